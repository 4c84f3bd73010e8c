#pragma once
// The image library store: one SQLite file, one table of watermark pictures.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

struct sqlite3;

namespace moyin {

// "SQLite3 Error %d - %s" (or "SQLite3 Error %d" without a connection).
class ESQLiteError : public std::runtime_error {
public:
    ESQLiteError(int code, const QString& message);
    int Code() const { return FCode; }

private:
    int FCode;
};

extern const char* const ImageTableName; // "ImageTable"
extern const char* const ColID;          // "ID"
extern const char* const ColImageName;   // "ImageName"
extern const char* const ColHeight;      // "Height"
extern const char* const ColWidth;       // "Width"
extern const char* const ColPngImage;    // "PngImage"

// Row callback: column count, values (UTF-8 text), column names; return 0 to go on.
using TSQLite3_Callback = int (*)(void* user, int count, char** values, char** names);

class TSQliteStraw {
public:
    TSQliteStraw();
    virtual ~TSQliteStraw();
    // ... declared in full by the implementation
};

// The process-wide store on "ImageTable"; valid between OpenImageLibrary and CloseImageLibrary.
void OpenImageLibrary(const QString& FileName);
void CloseImageLibrary();
bool ImageLibraryOpened();
void ReadImageLibrary(TSQLite3_Callback Callback, void* user = nullptr);
void AddLibraryImage(const QString& ImageName, int Height, int Width, const QByteArray& Image, int ID);
bool DeleteLibraryImage(int ID);
bool ReadLibraryImage(int ID, QByteArray& Stream);
bool UpdateLibraryImage(int ID, const QByteArray& Stream);
bool UpdateLibraryString(int ID, const QString& Name, const QString& Value);
void VacuumImageLibrary();
// True when some row holds ID.
bool LibraryImageExists(int ID);
// A random identifier in 0..999998 that no row holds yet.
int NewLibraryImageID();

} // namespace moyin
