#pragma once
// The image library store: one SQLite file, one table of watermark pictures.
//
// Threading: the connection runs in SQLite's serialized mode, so the store functions may be
// called from several threads at once (the compositor reads pictures on pool workers). The
// process-wide instance must be opened on the main thread before any worker uses it and closed
// only after every worker is done with it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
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

// Row callback: column count, values (UTF-8 text, null for SQL NULL), column names;
// return 0 to go on, anything else stops the read quietly.
using TSQLite3_Callback = int (*)(void* user, int count, char** values, char** names);

// One connection and the fixed statements run on a table whose name is passed in.
// Table names must be plain identifiers (letters, digits, underscore); anything else is refused
// with ESQLiteError(SQLITE_MISUSE), because a table name cannot be a bound parameter.
class TSQliteStraw {
public:
    TSQliteStraw();
    virtual ~TSQliteStraw();
    TSQliteStraw(const TSQliteStraw&) = delete;
    TSQliteStraw& operator=(const TSQliteStraw&) = delete;

    // Opens FileName (created when missing, unless ReadOnly). A file that exists but is not a
    // database raises here; it is never changed. A file the process may not write opens for
    // reading only, and every write then raises. Writers of other processes are waited for up
    // to 10 seconds. A read-only open first rolls back what a writer killed inside a transaction
    // left behind (that needs the right to write the file; without it the open raises and says so).
    void Open();
    void Close();
    void CreateTable(const QString& Table);
    bool TableExistsed(const QString& table);
    // All table names in name order; empty when the schema cannot be read.
    QStringList Tables();
    // One transaction: either the whole row (ID, name, height, width, picture when non-empty)
    // is stored, or nothing is and ESQLiteError is raised. Other rows that hold the same ID
    // are left as they are.
    void InsertData(const QString& Table, const QString& ImageName, int Height, int Width,
                    const QByteArray& Image, int ID);
    // Name must be one of the five column constants; anything else returns false. Never raises.
    bool UpdateString(const QString& Table, int ID, const QString& Name, const QString& Value);
    bool UpdateImage(const QString& Table, int ID, const QByteArray& Stream);
    // Replaces Stream with the picture of the first row holding ID; false when none or empty.
    bool ReadImage(const QString& Table, int ID, QByteArray& Stream);
    // Every row to ReadCallBack in column order, as text; does nothing without a callback. The
    // callback runs while this thread holds the connection, so it must not wait for another
    // thread that uses the store.
    void ReadData(const QString& Table);
    bool DeleteData(const QString& Table, int ID);
    void Vacuum();
    bool DeleteTable(const QString& Table);
    void BeginTransaction();
    void CommitTransaction();
    bool DeleteTabName(int TabID);
    QString ReadTabName(int TabID);
    // True when some row of Table holds ID.
    bool IDExists(const QString& Table, int ID);
    // The column names of Table, in table order; raises on engine errors.
    QStringList Columns(const QString& Table);
    // Runs one whole statement text; raises on failure.
    void RunStatement(const QByteArray& sql) { RunScript(sql); }

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    bool Opened() const { return FOpened; }
    QString Password() const { return FPassword; }
    // Kept for completeness; the plain engine has no encryption codec, so it is never applied.
    void SetPassword(const QString& Value) { FPassword = Value; }
    TSQLite3_Callback ReadCallBack() const { return FCallBack; }
    void SetReadCallBack(TSQLite3_Callback Value, void* user = nullptr) {
        FCallBack = Value;
        FCallBackUser = user;
    }
    // Open for reading only: a missing file is not created and nothing can be written.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    // True once opened when the engine refuses writes (read-only open or unwritable file).
    bool WriteRefused() const;

private:
    // The updates behind UpdateString and UpdateImage on the rows where Key (ID or rowid) = Value.
    bool SetString(const QString& Table, const char* Key, qint64 KeyValue, const QString& Name,
                   const QString& Value);
    void SetImage(const QString& Table, const char* Key, qint64 KeyValue, const QByteArray& Stream);
    void RunScript(const QByteArray& sql);
    [[noreturn]] void RaiseError(int code) const;
    // Raises the store error for a table name that is not a plain identifier or a closed connection.
    void CheckCall(const QString& Table) const;

    sqlite3* FDataBase = nullptr;
    bool FOpened = false;
    QString FFileName;
    QString FPassword;
    TSQLite3_Callback FCallBack = nullptr;
    void* FCallBackUser = nullptr;
    bool FReadOnly = false;
};

// The process-wide store on "ImageTable"; valid between OpenImageLibrary and CloseImageLibrary.
// OpenImageLibrary creates a missing file and a missing table; on any failure it raises
// ESQLiteError and leaves no library open.
void OpenImageLibrary(const QString& FileName);
// For readers that must not change anything (rendering): the file must exist. An empty database
// reads as an empty library; otherwise it must hold the table (its name in any letter case) with
// all five columns, or ESQLiteError names what is missing.
void OpenImageLibraryReadOnly(const QString& FileName);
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
// The same with the draws taken from Draw (each call yields a candidate in 0..999998); when
// many draws in a row are taken, the first free identifier after the last draw is used, so the
// call ends even on a nearly full table. Raises std::runtime_error when every identifier is used.
int NewLibraryImageID(const std::function<int()>& Draw);

} // namespace moyin
