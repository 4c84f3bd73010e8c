#pragma once
// Why a file operation failed, said the way the program speaks to its user.
#include <QByteArray>
#include <QString>

namespace moyin {

// The system's reason for a failed file operation (errno), in the program's language.
QString SystemReason(int Errno);
// True for causes that hit every file written to the same place (a full disk, no rights).
bool HitsEveryFile(int Errno);

// Writes Bytes to Path through a temporary file in the same folder, synced, then renamed over
// Path: a reader never sees half a file, and a failure leaves the old file. Returns 0 or the
// errno of the failing step.
int WriteWholeFile(const QString& Path, const QByteArray& Bytes);

// The costly half of WriteWholeFile done ahead, where the bytes are made: written and synced
// under a temporary name in Folder. Commit gives the file its name (in the same file system);
// a staged file never committed is removed.
class TStagedFile {
public:
    TStagedFile(const QString& Folder, const QByteArray& Bytes);
    ~TStagedFile();
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    // 0 when the bytes are on disk under the temporary name, else the errno of the failing step.
    int Error() const { return FError; }
    // Renames the staged file to Path; 0 or the errno (the staged file stays for another try).
    int Commit(const QString& Path);

private:
    QByteArray FTemp;
    int FError = 0;
    bool FCommitted = false;
};

} // namespace moyin
