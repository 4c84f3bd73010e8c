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

} // namespace moyin
