#include "library/ImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace moyin {

const char* const ImageTableName = "ImageTable";
const char* const ColID = "ID";
const char* const ColImageName = "ImageName";
const char* const ColHeight = "Height";
const char* const ColWidth = "Width";
const char* const ColPngImage = "PngImage";

namespace {

QString ErrorText(int code, const QString& message) {
    if (message.isNull())
        return QStringLiteral("SQLite3 Error %1").arg(code);
    return QStringLiteral("SQLite3 Error %1 - %2").arg(code).arg(message);
}

// Holds the connection's own (recursive) mutex so that a sequence of calls and the error message
// that follows them belong together, even when workers use the connection at the same time.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* db) : FMutex(db ? sqlite3_db_mutex(db) : nullptr) {
        if (FMutex)
            sqlite3_mutex_enter(FMutex);
    }
    ~ConnectionLock() {
        if (FMutex)
            sqlite3_mutex_leave(FMutex);
    }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* FMutex;
};

struct Statement {
    sqlite3_stmt* Handle = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(Handle); }
};

// A table name cannot be bound, so only plain identifiers ever reach a statement text.
bool ValidTableName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

bool KnownColumn(const QString& name) {
    for (const char* col : {ColID, ColImageName, ColHeight, ColWidth, ColPngImage})
        if (name == QLatin1String(col))
            return true;
    return false;
}

QByteArray CreateTableText(const QString& Table) {
    QByteArray sql = "CREATE TABLE IF NOT EXISTS " + Table.toUtf8() + " (";
    const std::pair<const char*, const char*> columns[] = {{ColID, " INTEGER,"},
                                                           {ColImageName, " STRING,"},
                                                           {ColHeight, " INTEGER,"},
                                                           {ColWidth, " INTEGER,"},
                                                           {ColPngImage, " BLOB);"}};
    for (const auto& [name, type] : columns)
        sql += QByteArray("\r\n  ") + name + type;
    return sql;
}

std::atomic<TSQliteStraw*> ImageLibrary{nullptr};

// Writers of other processes wait this long for each other before a lock counts as an error.
constexpr int BusyTimeoutMs = 10000;
const char* const JournalSuffix = "-journal";

// A writer killed inside a transaction leaves a hot journal, and only a connection that may write
// can roll it back; a read-only connection would fail on it (or, worse, must never read the
// half-written pages). So a reader first lets the engine roll the journal back, losing nothing
// that was committed. A file the process may not write is left to the read-only open to report.
void RecoverInterruptedWrite(const QString& FileName) {
    if (!QFileInfo::exists(FileName + JournalSuffix))
        return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(FileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        // The first read of the schema rolls a hot journal back.
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

TSQliteStraw& Library() {
    TSQliteStraw* lib = ImageLibrary.load(std::memory_order_acquire);
    if (!lib)
        throw ESQLiteError(SQLITE_MISUSE, QCoreApplication::translate("ImageStore", "图像库未打开"));
    return *lib;
}

} // namespace

ESQLiteError::ESQLiteError(int code, const QString& message)
    : std::runtime_error(ErrorText(code, message).toUtf8().toStdString()), FCode(code) {}

TSQliteStraw::TSQliteStraw() = default;

TSQliteStraw::~TSQliteStraw() {
    Close();
}

void TSQliteStraw::RaiseError(int code) const {
    if (!FDataBase)
        throw ESQLiteError(code, QString());
    throw ESQLiteError(code, QString::fromUtf8(sqlite3_errmsg(FDataBase)));
}

void TSQliteStraw::Open() {
    Close();
    if (FReadOnly)
        RecoverInterruptedWrite(FFileName);
    // Workers read through this connection: an engine built without locking cannot serve them.
    if (sqlite3_threadsafe() == 0)
        throw ESQLiteError(SQLITE_MISUSE, QStringLiteral("SQLite engine built without thread safety"));
    sqlite3_initialize();
    const int flags = (FReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_FULLMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(FFileName.toUtf8().constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        // The engine reads the file lazily; a file that is not a database must fail here, before
        // anything could be written into it.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        if (FReadOnly && (rc & 0xff) == SQLITE_READONLY && QFileInfo::exists(FFileName + JournalSuffix))
            message = QCoreApplication::translate(
                          "ImageStore", "图像库有一次未完成的写入 (%1), 需要能写入该文件才能恢复: %2")
                          .arg(QDir::toNativeSeparators(FFileName + JournalSuffix), message);
        const ESQLiteError error = message.isNull() ? ESQLiteError(rc, QString()) : ESQLiteError(rc, message);
        sqlite3_close_v2(db);
        throw error;
    }
    // The plain engine has no encryption codec: a password is never applied.
    FDataBase = db;
    FOpened = true;
}

void TSQliteStraw::Close() {
    // The engine itself stays initialised: another connection of the process may still be open.
    if (FDataBase)
        sqlite3_close_v2(FDataBase);
    FDataBase = nullptr;
    FOpened = false;
}

bool TSQliteStraw::WriteRefused() const {
    return FDataBase && sqlite3_db_readonly(FDataBase, "main") == 1;
}

void TSQliteStraw::RunScript(const QByteArray& sql) {
    if (!FDataBase)
        RaiseError(SQLITE_MISUSE);
    ConnectionLock lock(FDataBase);
    const char* rest = sql.constData();
    while (rest && *rest) {
        Statement st;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(FDataBase, rest, -1, &st.Handle, &tail);
        if (rc != SQLITE_OK)
            RaiseError(rc);
        rest = tail;
        if (!st.Handle)
            continue; // only white space or a comment was left
        do
            rc = sqlite3_step(st.Handle);
        while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE)
            RaiseError(rc);
        rc = sqlite3_finalize(st.Handle);
        st.Handle = nullptr;
        if (rc != SQLITE_OK)
            RaiseError(rc);
    }
}

void TSQliteStraw::CreateTable(const QString& Table) {
    if (!ValidTableName(Table))
        throw ESQLiteError(SQLITE_MISUSE, QStringLiteral("bad table name"));
    RunScript(CreateTableText(Table));
}

QStringList TSQliteStraw::Tables() {
    QStringList result;
    if (!FDataBase)
        return result;
    ConnectionLock lock(FDataBase);
    char** table = nullptr;
    int rows = 0, columns = 0;
    if (sqlite3_get_table(FDataBase, R"(select name from sqlite_master where type="table" order by name;)",
                          &table, &rows, &columns, nullptr) != SQLITE_OK) {
        sqlite3_free_table(table);
        return result;
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < columns; ++c)
            result << QString::fromUtf8(table[r * columns + c]);
    sqlite3_free_table(table);
    return result;
}

void TSQliteStraw::CheckCall(const QString& Table) const {
    if (!ValidTableName(Table))
        throw ESQLiteError(SQLITE_MISUSE, QStringLiteral("bad table name"));
    if (!FDataBase)
        RaiseError(SQLITE_MISUSE);
}

bool TSQliteStraw::TableExistsed(const QString& table) {
    return Tables().contains(table, Qt::CaseSensitive);
}

void TSQliteStraw::InsertData(const QString& Table, const QString& ImageName, int Height, int Width,
                              const QByteArray& Image, int ID) {
    CheckCall(Table);
    // Held for the whole insert, so no other thread sees or joins a half-made row.
    ConnectionLock lock(FDataBase);
    // On its own the insert takes the write lock at once: a deferred transaction that read first
    // could not wait for another writer (the engine reports the deadlock as busy instead).
    const bool own = sqlite3_get_autocommit(FDataBase) != 0;
    RunScript(own ? "BEGIN IMMEDIATE;" : "SAVEPOINT InsertData;");
    try {
        if (!TableExistsed(Table))
            CreateTable(Table);
        {
            Statement st;
            const QByteArray sql = "INSERT INTO \"" + Table.toUtf8() + "\"(\"" + ColID + "\")VALUES(?);";
            int rc = sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr);
            if (rc != SQLITE_OK)
                RaiseError(rc);
            rc = sqlite3_bind_int(st.Handle, 1, ID);
            if (rc != SQLITE_OK)
                RaiseError(rc);
            rc = sqlite3_step(st.Handle);
            if (rc != SQLITE_DONE)
                RaiseError(rc);
        }
        // The new row only: an older row with the same ID keeps its values.
        const qint64 row = sqlite3_last_insert_rowid(FDataBase);
        const std::pair<const char*, QString> values[] = {{ColImageName, ImageName},
                                                          {ColHeight, QString::number(Height)},
                                                          {ColWidth, QString::number(Width)}};
        for (const auto& [column, value] : values)
            if (!SetString(Table, "rowid", row, QLatin1String(column), value))
                RaiseError(sqlite3_errcode(FDataBase));
        if (Image.size() > 0)
            SetImage(Table, "rowid", row, Image);
        RunScript(own ? "COMMIT;" : "RELEASE InsertData;");
    } catch (...) {
        // A statement-level failure leaves the transaction or savepoint open; a fatal one has
        // already rolled back the whole transaction.
        if (!sqlite3_get_autocommit(FDataBase))
            sqlite3_exec(FDataBase, own ? "ROLLBACK;" : "ROLLBACK TO InsertData; RELEASE InsertData;",
                         nullptr, nullptr, nullptr);
        throw;
    }
}

bool TSQliteStraw::SetString(const QString& Table, const char* Key, qint64 KeyValue, const QString& Name,
                             const QString& Value) {
    if (!FDataBase || !ValidTableName(Table) || !KnownColumn(Name))
        return false;
    ConnectionLock lock(FDataBase);
    Statement st;
    const QByteArray sql =
        "UPDATE " + Table.toUtf8() + " SET \"" + Name.toUtf8() + "\"=? WHERE " + QByteArray(Key) + "=?";
    if (sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr) != SQLITE_OK)
        return false;
    const QByteArray value = Value.toUtf8();
    // The name column has numeric affinity ("STRING"): a name such as "007" would come back as
    // "7". A BLOB is stored as given and still reads back as the same UTF-8 text.
    const int rc =
        Name == QLatin1String(ColImageName)
            ? sqlite3_bind_blob(st.Handle, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT)
            : sqlite3_bind_text(st.Handle, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK || sqlite3_bind_int64(st.Handle, 2, KeyValue) != SQLITE_OK)
        return false;
    return sqlite3_step(st.Handle) == SQLITE_DONE;
}

void TSQliteStraw::SetImage(const QString& Table, const char* Key, qint64 KeyValue,
                            const QByteArray& Stream) {
    CheckCall(Table);
    ConnectionLock lock(FDataBase);
    Statement st;
    const QByteArray sql =
        "UPDATE \"" + Table.toUtf8() + "\" SET \"" + ColPngImage + "\"=? WHERE " + QByteArray(Key) + "=?";
    int rc = sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    // Bound without a copy: Stream outlives the statement, which ends with this call.
    rc = sqlite3_bind_blob(st.Handle, 1, Stream.constData(), int(Stream.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    rc = sqlite3_bind_int64(st.Handle, 2, KeyValue);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    rc = sqlite3_step(st.Handle);
    if (rc != SQLITE_DONE)
        RaiseError(rc);
}

bool TSQliteStraw::UpdateString(const QString& Table, int ID, const QString& Name, const QString& Value) {
    return SetString(Table, ColID, ID, Name, Value);
}

bool TSQliteStraw::UpdateImage(const QString& Table, int ID, const QByteArray& Stream) {
    SetImage(Table, ColID, ID, Stream);
    return true;
}

bool TSQliteStraw::ReadImage(const QString& Table, int ID, QByteArray& Stream) {
    CheckCall(Table);
    ConnectionLock lock(FDataBase);
    Statement st;
    const QByteArray sql = "SELECT " + QByteArray(ColPngImage) + " FROM " + Table.toUtf8() + " WHERE ID=?";
    int rc = sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    rc = sqlite3_bind_int(st.Handle, 1, ID);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    rc = sqlite3_step(st.Handle);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        RaiseError(rc);
    const void* data = sqlite3_column_blob(st.Handle, 0);
    const int size = sqlite3_column_bytes(st.Handle, 0);
    if (!data || size <= 0)
        return false;
    // The single copy of the read path: from the engine's buffer into the caller's array.
    Stream = QByteArray(static_cast<const char*>(data), size);
    return true;
}

void TSQliteStraw::ReadData(const QString& Table) {
    if (!FCallBack)
        return;
    CheckCall(Table);
    ConnectionLock lock(FDataBase);
    Statement st;
    const QByteArray sql = "SELECT * from " + Table.toUtf8() + ";";
    int rc = sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    const int count = sqlite3_column_count(st.Handle);
    std::vector<char*> names(count), values(count);
    for (int c = 0; c < count; ++c)
        names[c] = const_cast<char*>(sqlite3_column_name(st.Handle, c));
    static char empty[] = "";
    while ((rc = sqlite3_step(st.Handle)) == SQLITE_ROW) {
        for (int c = 0; c < count; ++c) {
            if (sqlite3_column_type(st.Handle, c) == SQLITE_NULL) {
                values[c] = nullptr;
            } else {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle, c));
                values[c] = text ? const_cast<char*>(text) : empty; // a zero-length value
            }
        }
        if (FCallBack(FCallBackUser, count, values.data(), names.data()) != 0)
            return;
    }
    if (rc != SQLITE_DONE)
        RaiseError(rc);
}

bool TSQliteStraw::DeleteData(const QString& Table, int ID) {
    if (!FDataBase || !ValidTableName(Table))
        return false;
    ConnectionLock lock(FDataBase);
    Statement st;
    const QByteArray sql = "DELETE FROM " + Table.toUtf8() + " WHERE ID=?";
    if (sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr) != SQLITE_OK)
        return false;
    if (sqlite3_bind_int(st.Handle, 1, ID) != SQLITE_OK)
        return false;
    return sqlite3_step(st.Handle) == SQLITE_DONE;
}

void TSQliteStraw::Vacuum() {
    if (FDataBase)
        sqlite3_exec(FDataBase, "VACUUM;", nullptr, nullptr, nullptr);
}

bool TSQliteStraw::DeleteTable(const QString& Table) {
    if (!ValidTableName(Table))
        return false;
    if (!FDataBase)
        RaiseError(SQLITE_MISUSE);
    ConnectionLock lock(FDataBase);
    BeginTransaction();
    const QByteArray sql = "DROP TABLE " + Table.toUtf8() + ";";
    const bool dropped = sqlite3_exec(FDataBase, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    CommitTransaction();
    return dropped;
}

void TSQliteStraw::BeginTransaction() {
    RunScript("BEGIN TRANSACTION;");
}

void TSQliteStraw::CommitTransaction() {
    RunScript("COMMIT TRANSACTION;");
}

bool TSQliteStraw::DeleteTabName(int TabID) {
    if (!FDataBase)
        return false;
    ConnectionLock lock(FDataBase);
    Statement st;
    if (sqlite3_prepare_v2(FDataBase, "DELETE FROM TABNames WHERE ID=?", -1, &st.Handle, nullptr) !=
        SQLITE_OK)
        return false;
    if (sqlite3_bind_int(st.Handle, 1, TabID) != SQLITE_OK)
        return false;
    return sqlite3_step(st.Handle) == SQLITE_DONE;
}

QString TSQliteStraw::ReadTabName(int TabID) {
    if (!FDataBase)
        return {};
    ConnectionLock lock(FDataBase);
    Statement st;
    if (sqlite3_prepare_v2(FDataBase, "SELECT TABNAME FROM TABNames WHERE ID=?", -1, &st.Handle, nullptr) !=
        SQLITE_OK)
        return {};
    if (sqlite3_bind_int(st.Handle, 1, TabID) != SQLITE_OK)
        return {};
    if (sqlite3_step(st.Handle) != SQLITE_ROW)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle, 0));
    const int size = sqlite3_column_bytes(st.Handle, 0);
    return text ? QString::fromUtf8(text, size) : QString();
}

QStringList TSQliteStraw::Columns(const QString& Table) {
    CheckCall(Table);
    ConnectionLock lock(FDataBase);
    Statement st;
    const QByteArray sql = "PRAGMA table_info(\"" + Table.toUtf8() + "\");";
    int rc = sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    QStringList names;
    while ((rc = sqlite3_step(st.Handle)) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.Handle, 1)));
    if (rc != SQLITE_DONE)
        RaiseError(rc);
    return names;
}

bool TSQliteStraw::IDExists(const QString& Table, int ID) {
    CheckCall(Table);
    ConnectionLock lock(FDataBase);
    Statement st;
    const QByteArray sql = "SELECT 1 FROM " + Table.toUtf8() + " WHERE ID=? LIMIT 1";
    int rc = sqlite3_prepare_v2(FDataBase, sql.constData(), -1, &st.Handle, nullptr);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    rc = sqlite3_bind_int(st.Handle, 1, ID);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    rc = sqlite3_step(st.Handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        RaiseError(rc);
    return false;
}

namespace {

void Publish(std::unique_ptr<TSQliteStraw> lib) {
    CloseImageLibrary();
    ImageLibrary.store(lib.release(), std::memory_order_release);
}

} // namespace

void OpenImageLibrary(const QString& FileName) {
    auto lib = std::make_unique<TSQliteStraw>();
    lib->SetFileName(FileName);
    lib->Open();
    lib->CreateTable(QLatin1String(ImageTableName));
    Publish(std::move(lib));
}

void OpenImageLibraryReadOnly(const QString& FileName) {
    auto lib = std::make_unique<TSQliteStraw>();
    lib->SetFileName(FileName);
    lib->SetReadOnly(true);
    lib->Open();
    const QString table = QLatin1String(ImageTableName);
    const QStringList tables = lib->Tables();
    if (tables.isEmpty()) {
        // An empty database (an empty file included) is an empty library. A read-only connection
        // cannot create the table; a view in its private temporary schema stands in for it, so
        // reads find nothing and writes are still refused.
        QByteArray sql = "CREATE TEMP VIEW " + table.toUtf8() + " AS SELECT";
        const char* separator = " ";
        for (const char* column : {ColID, ColImageName, ColHeight, ColWidth, ColPngImage}) {
            sql += separator + QByteArray("NULL AS ") + column;
            separator = ", ";
        }
        lib->RunStatement(sql + " WHERE 0;");
        Publish(std::move(lib));
        return;
    }
    // Table names are compared without regard to case, as the engine does.
    if (!tables.contains(table, Qt::CaseInsensitive))
        throw ESQLiteError(SQLITE_ERROR, QStringLiteral("no such table: %1").arg(table));
    const QStringList present = lib->Columns(table);
    QStringList missing;
    for (const char* column : {ColID, ColImageName, ColHeight, ColWidth, ColPngImage})
        if (!present.contains(QLatin1String(column), Qt::CaseInsensitive))
            missing << QLatin1String(column);
    if (!missing.isEmpty())
        throw ESQLiteError(SQLITE_ERROR,
                           QCoreApplication::translate("ImageStore", "图像库的表 \"%1\" 缺少列 %2")
                               .arg(table, missing.join(QStringLiteral(", "))));
    Publish(std::move(lib));
}

void CloseImageLibrary() {
    delete ImageLibrary.exchange(nullptr, std::memory_order_acq_rel);
}

bool ImageLibraryOpened() {
    return ImageLibrary.load(std::memory_order_acquire) != nullptr;
}

void ReadImageLibrary(TSQLite3_Callback Callback, void* user) {
    TSQliteStraw& lib = Library();
    lib.SetReadCallBack(Callback, user);
    lib.ReadData(QLatin1String(ImageTableName));
}

void AddLibraryImage(const QString& ImageName, int Height, int Width, const QByteArray& Image, int ID) {
    Library().InsertData(QLatin1String(ImageTableName), ImageName, Height, Width, Image, ID);
}

bool DeleteLibraryImage(int ID) {
    return Library().DeleteData(QLatin1String(ImageTableName), ID);
}

bool ReadLibraryImage(int ID, QByteArray& Stream) {
    return Library().ReadImage(QLatin1String(ImageTableName), ID, Stream);
}

bool UpdateLibraryImage(int ID, const QByteArray& Stream) {
    return Library().UpdateImage(QLatin1String(ImageTableName), ID, Stream);
}

bool UpdateLibraryString(int ID, const QString& Name, const QString& Value) {
    return Library().UpdateString(QLatin1String(ImageTableName), ID, Name, Value);
}

void VacuumImageLibrary() {
    Library().Vacuum();
}

bool LibraryImageExists(int ID) {
    return Library().IDExists(QLatin1String(ImageTableName), ID);
}

int NewLibraryImageID() {
    return NewLibraryImageID([] { return int(QRandomGenerator::global()->bounded(999999)); });
}

int NewLibraryImageID(const std::function<int()>& Draw) {
    constexpr int Range = 999999; // identifiers 0..999998
    constexpr int MaxDraws = 64;
    int candidate = 0;
    for (int i = 0; i < MaxDraws; ++i) {
        candidate = ((Draw() % Range) + Range) % Range;
        if (!LibraryImageExists(candidate))
            return candidate;
    }
    // Many taken draws in a row: the table is nearly full, so walk on from the last draw.
    for (int step = 1; step < Range; ++step) {
        const int next = (candidate + step) % Range;
        if (!LibraryImageExists(next))
            return next;
    }
    throw std::runtime_error(
        QCoreApplication::translate("ImageStore", "图像库的编号 0..999998 已全部使用").toStdString());
}

} // namespace moyin
