// The image store on real SQLite files in a temporary folder.
#include "library/ImageStore.h"
#include "StoreTestUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace moyin;
using moyin::test::MakePng;
using moyin::test::RawDb;
using moyin::test::ReadAll;
using moyin::test::WriteAll;

namespace {

// Tests the image library's free functions and the TSQliteStraw connection class on real SQLite
// files, each in a fresh temporary folder. The free functions work on one library:
// OpenImageLibrary or OpenImageLibraryReadOnly opens it, and CloseImageLibrary ends it. Results
// are checked two ways: through the library's own readers, whose rows go from CollectRow into
// LibraryRow values, and through a separate RawDb connection on the same file. Tests that need a
// process without write rights, or a writer killed mid-transaction, run the work in a forked
// child. They use gtest death tests or fork and kill it directly.
struct LibraryRow {
    std::string id, name, height, width;
    bool hasPicture;
    std::vector<std::string> names;
};

// Row callback in the (user, column count, values, column names) form that ReadImageLibrary passes
// on. user must point to a std::vector<LibraryRow>, and each call appends one row.
int CollectRow(void* user, int count, char** values, char** names) {
    auto* rows = static_cast<std::vector<LibraryRow>*>(user);
    LibraryRow row{};
    // The library reads exactly five columns. Returning 1 on any other count makes the read stop
    // early, as CallbackReturningNonZeroStopsTheRead shows.
    EXPECT_EQ(count, 5);
    if (count != 5)
        return 1;
    // A NULL column arrives as a null pointer and is kept as the text "<null>", so it can be told
    // apart from an empty string.
    auto text = [](const char* v) { return v ? std::string(v) : std::string("<null>"); };
    row.id = text(values[0]);
    row.name = text(values[1]);
    row.height = text(values[2]);
    row.width = text(values[3]);
    // Only records whether the picture column is non-NULL. Tests compare the bytes themselves
    // through ReadLibraryImage.
    row.hasPicture = values[4] != nullptr;
    // Keeps the column names as the callback reports them, so a test can check their order.
    for (int c = 0; c < count; ++c)
        row.names.push_back(names[c]);
    rows->push_back(row);
    return 0;
}

std::vector<LibraryRow> ReadRows() {
    std::vector<LibraryRow> rows;
    // Needs an open library. Rows come back in table order, so rows[0] is the first one added.
    ReadImageLibrary(CollectRow, &rows);
    return rows;
}

class StoreTest : public ::testing::Test {
protected:
    // path is only computed here and no file is made, so each test decides whether the library
    // file exists before the first open.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("DATA.db3");
    }
    // The library stays open across test bodies unless closed. Closing it here keeps an assertion
    // that ends a test early from leaving the next test with an open library.
    void TearDown() override { CloseImageLibrary(); }
    // Every row of the table as the file holds it, for before/after comparisons.
    std::vector<std::vector<std::string>> Dump() {
        // A RawDb connection separate from the library's own. Including rowid makes a
        // deleted-and-re-added row differ from an untouched one.
        return RawDb(path).Rows("SELECT rowid, ID, ImageName, Height, Width, PngImage FROM ImageTable");
    }

    // The folder and everything in it are removed when the fixture ends. Tests that take away
    // write rights on it must give them back first.
    QTemporaryDir dir;
    QString path;
};

TEST_F(StoreTest, OpenCreatesFileAndTableWithTheExactStatement) {
    ASSERT_FALSE(QFileInfo::exists(path));
    OpenImageLibrary(path);
    EXPECT_TRUE(ImageLibraryOpened());
    EXPECT_TRUE(QFileInfo::exists(path));
    const auto schema = RawDb(path).Rows("SELECT name, sql FROM sqlite_master");
    ASSERT_EQ(schema.size(), 1u);
    EXPECT_EQ(schema[0][0], "ImageTable");
    // The schema text is compared exactly, including its CRLF line breaks, so any change to the
    // CREATE statement fails here.
    EXPECT_EQ(schema[0][1], "CREATE TABLE ImageTable (\r\n  ID INTEGER,\r\n  ImageName STRING,\r\n"
                            "  Height INTEGER,\r\n  Width INTEGER,\r\n  PngImage BLOB)");
    CloseImageLibrary();
    // After closing, the library reports itself not open, so a close must be followed by a new
    // open before further calls.
    EXPECT_FALSE(ImageLibraryOpened());
}

TEST_F(StoreTest, AddedPictureReadsBackByteForByteAndRowsComeInColumnOrder) {
    OpenImageLibrary(path);
    const QByteArray red = MakePng(30, 20, Qt::red), blue = MakePng(8, 9, Qt::blue);
    // The arguments go name, height, width, bytes, ID. Here height 20 and width 30 match a 30 by
    // 20 picture.
    AddLibraryImage("logo", 20, 30, red, 4711);
    AddLibraryImage("mark", 9, 8, blue, 12);
    // The old content must be replaced in full on success, not appended to.
    QByteArray out = "old content";
    ASSERT_TRUE(ReadLibraryImage(4711, out));
    EXPECT_EQ(out, red);
    ASSERT_TRUE(ReadLibraryImage(12, out));
    EXPECT_EQ(out, blue);

    const auto rows = ReadRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "4711");
    EXPECT_EQ(rows[0].name, "logo");
    EXPECT_EQ(rows[0].height, "20");
    EXPECT_EQ(rows[0].width, "30");
    EXPECT_TRUE(rows[0].hasPicture);
    EXPECT_EQ(rows[0].names, (std::vector<std::string>{"ID", "ImageName", "Height", "Width", "PngImage"}));
    EXPECT_EQ(rows[1].id, "12");
    // The numbers are stored as numbers, as the described literals would store them.
    EXPECT_EQ(RawDb(path).Rows("SELECT typeof(ID), typeof(Height), typeof(Width) FROM ImageTable")[0],
              (std::vector<std::string>{"integer", "integer", "integer"}));
}

TEST_F(StoreTest, EmptyPictureMakesARowWithoutPicture) {
    OpenImageLibrary(path);
    // An empty QByteArray stores NULL in PngImage rather than an empty blob. ReadLibraryImage then
    // reports false.
    AddLibraryImage("nothing", 5, 6, QByteArray(), 3);
    const auto dump = Dump();
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0][1], "3");
    // RawDb shows the name with the "blob:" prefix, so the name is expected to be written as a
    // blob, not as text.
    EXPECT_EQ(dump[0][2], "blob:nothing");
    EXPECT_EQ(dump[0][3], "5");
    EXPECT_EQ(dump[0][4], "6");
    EXPECT_EQ(dump[0][5], "<null>");
    QByteArray out = "untouched";
    EXPECT_FALSE(ReadLibraryImage(3, out));
    // A failed read leaves the output buffer as it was.
    EXPECT_EQ(out, "untouched");
}

TEST_F(StoreTest, UnknownIdReadsNothingAndChangesNothing) {
    OpenImageLibrary(path);
    AddLibraryImage("a", 1, 1, MakePng(1, 1, Qt::green), 1);
    const auto before = Dump();
    QByteArray out;
    // On an unknown ID, reading returns false.
    EXPECT_FALSE(ReadLibraryImage(99, out));
    EXPECT_TRUE(out.isEmpty());
    // Update and delete still return true, because true means the statement ran, not that a row
    // matched. Only the unchanged Dump shows that nothing happened.
    EXPECT_TRUE(UpdateLibraryImage(99, MakePng(2, 2, Qt::red)));
    EXPECT_TRUE(UpdateLibraryString(99, "ImageName", "other"));
    EXPECT_TRUE(DeleteLibraryImage(99));
    EXPECT_EQ(Dump(), before);
    // Existence is a real lookup by ID, unlike the update and delete results above.
    EXPECT_FALSE(LibraryImageExists(99));
    EXPECT_TRUE(LibraryImageExists(1));
}

TEST_F(StoreTest, TwoRowsWithOneIdReadTheFirstAndChangeBoth) {
    OpenImageLibrary(path);
    const QByteArray first = MakePng(2, 2, Qt::red), second = MakePng(3, 3, Qt::blue);
    AddLibraryImage("first", 2, 2, first, 7);
    // IDs are not unique. A second add with ID 7 makes a second row instead of replacing the
    // first.
    AddLibraryImage("second", 3, 3, second, 7);
    // Adding the second row leaves the first one as it was.
    const auto rows = ReadRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "first");
    EXPECT_EQ(rows[0].height, "2");
    EXPECT_EQ(rows[1].name, "second");
    EXPECT_EQ(rows[1].height, "3");
    QByteArray out;
    // With two rows under one ID, the read returns the first row in table order, here the 2 by 2
    // red picture.
    ASSERT_TRUE(ReadLibraryImage(7, out));
    EXPECT_EQ(out, first);

    const QByteArray replaced = MakePng(4, 4, Qt::yellow);
    EXPECT_TRUE(UpdateLibraryImage(7, replaced));
    // Height is given as text and stored as the number 44.
    EXPECT_TRUE(UpdateLibraryString(7, "Height", "44"));
    // Updates and deletes act on every row with the ID, so both rows change and then both go away.
    const auto dump = Dump();
    ASSERT_EQ(dump.size(), 2u);
    for (const auto& row : dump) {
        EXPECT_EQ(row[3], "44");
        EXPECT_EQ(row[5], "blob:" + replaced.toStdString());
    }
    EXPECT_TRUE(DeleteLibraryImage(7));
    EXPECT_TRUE(Dump().empty());
}

// Runs the same check for each name in the Names list below. The list includes quotes, a SQL
// fragment, printf-style format codes, non-Latin text, a column name, numeric-looking text and the
// empty string.
class NameRoundTrip : public StoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NameRoundTrip, IsStoredAndReadBackUnchanged) {
    const QString name = QString::fromUtf8(GetParam());
    OpenImageLibrary(path);
    // Covers both ways a name is written: passed when the row is added, and set later through
    // UpdateLibraryString on row 11.
    AddLibraryImage(name, 1, 1, MakePng(1, 1, Qt::black), 10);
    AddLibraryImage("placeholder", 1, 1, MakePng(1, 1, Qt::black), 11);
    EXPECT_TRUE(UpdateLibraryString(11, "ImageName", name));
    const auto rows = ReadRows();
    ASSERT_EQ(rows.size(), 2u);
    // "007", "1e3" and "-0" must come back as written, not turned into numbers. Likewise "" must
    // not become NULL, and padding must not be trimmed.
    EXPECT_EQ(rows[0].name, name.toStdString());
    EXPECT_EQ(rows[1].name, name.toStdString());
    // The table itself holds the same bytes, so another program sees the same name.
    for (const auto& row : Dump())
        EXPECT_EQ(row[2], "blob:" + name.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Names, NameRoundTrip,
                         ::testing::Values("100%", "it's", "say \"hi\"", "墨印工坊 логотип", "Width", "007",
                                           "1e3", "-0", "  padded  ", "", "x'); DROP TABLE ImageTable; --",
                                           "%s%d%n"));

TEST_F(StoreTest, HeightAndWidthKeepNumericStorage) {
    OpenImageLibrary(path);
    AddLibraryImage("n", 0, 0, QByteArray(), 5);
    // The new values come in as text, yet the typeof checks below expect integers, matching what
    // AddLibraryImage stores.
    EXPECT_TRUE(UpdateLibraryString(5, "Height", "120"));
    EXPECT_TRUE(UpdateLibraryString(5, "Width", "80"));
    EXPECT_EQ(RawDb(path).Rows("SELECT Height, typeof(Height), Width, typeof(Width) FROM ImageTable")[0],
              (std::vector<std::string>{"120", "integer", "80", "integer"}));
}

TEST_F(StoreTest, UpdateStringRefusesNamesThatAreNotColumns) {
    OpenImageLibrary(path);
    AddLibraryImage("keep", 1, 1, QByteArray(), 5);
    const auto before = Dump();
    // Column names are matched exactly and with case. "imagename" is refused like an unknown or
    // quoted name, by returning false rather than raising.
    for (const char* bad : {"Colour", "imagename", "ImageName\"='x' --", ""})
        EXPECT_FALSE(UpdateLibraryString(5, bad, "changed")) << bad;
    EXPECT_EQ(Dump(), before);
}

TEST_F(StoreTest, ExistingFileWithoutTheTableGetsIt) {
    {
        RawDb raw(path);
        // Builds a file with an unrelated table and no ImageTable before the library first sees
        // it.
        raw.Exec("CREATE TABLE Other (x TEXT); INSERT INTO Other VALUES ('kept');");
    }
    OpenImageLibrary(path);
    AddLibraryImage("a", 1, 1, QByteArray(), 1);
    CloseImageLibrary();
    RawDb raw(path);
    EXPECT_EQ(raw.Rows("SELECT x FROM Other"), (std::vector<std::vector<std::string>>{{"kept"}}));
    // Opening adds ImageTable beside the existing table, and the row lands in it.
    EXPECT_EQ(raw.Rows("SELECT count(*) FROM ImageTable")[0][0], "1");
}

TEST_F(StoreTest, ExistingTableIsNeverAltered) {
    // Same five columns plus a Note column, and none of the CRLF layout of the library's own
    // statement.
    const std::string custom = "CREATE TABLE ImageTable (ID INTEGER, ImageName STRING, Height INTEGER, "
                               "Width INTEGER, PngImage BLOB, Note TEXT)";
    {
        RawDb raw(path);
        raw.Exec(custom + "; INSERT INTO ImageTable VALUES (1, 'old', 2, 3, NULL, 'n');");
    }
    OpenImageLibrary(path);
    CloseImageLibrary();
    RawDb raw(path);
    // The stored CREATE text stays exactly as written. Opening neither checks the layout against
    // its own nor rebuilds the table, and the extra column's data survives.
    EXPECT_EQ(raw.Rows("SELECT sql FROM sqlite_master WHERE name='ImageTable'")[0][0], custom);
    EXPECT_EQ(raw.Rows("SELECT ID, ImageName, Note FROM ImageTable"),
              (std::vector<std::vector<std::string>>{{"1", "old", "n"}}));
}

TEST_F(StoreTest, TableNameInOtherCaseIsNotFoundYetNotDuplicated) {
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE imagetable (ID INTEGER, ImageName STRING, Height INTEGER, Width INTEGER, "
                 "PngImage BLOB);");
    }
    TSQliteStraw straw;
    straw.SetFileName(path);
    straw.Open();
    // TableExistsed compares names with case: "imagetable" is found and "ImageTable" is not.
    EXPECT_TRUE(straw.TableExistsed("imagetable"));
    EXPECT_FALSE(straw.TableExistsed("ImageTable"));
    // SQLite table names ignore case, so a table under the other spelling already exists.
    // CreateTable still leaves the file with the one table, under its original spelling.
    straw.CreateTable("ImageTable");
    EXPECT_EQ(straw.Tables(), QStringList{"imagetable"});
    straw.Close();
    EXPECT_FALSE(straw.Opened());
}

TEST_F(StoreTest, TablesAreListedInNameOrder) {
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE Zeta (x); CREATE TABLE Alpha (x); CREATE TABLE Mid (x);");
    }
    TSQliteStraw straw;
    straw.SetFileName(path);
    straw.Open();
    EXPECT_TRUE(straw.Opened());
    // The names come back sorted, not in creation order: Zeta, Alpha and Mid are listed as Alpha,
    // Mid, Zeta.
    EXPECT_EQ(straw.Tables(), (QStringList{"Alpha", "Mid", "Zeta"}));
}

TEST_F(StoreTest, ReadDataWithoutCallbackRunsNoStatement) {
    TSQliteStraw straw;
    straw.SetFileName(path);
    straw.Open();
    // The table does not exist: only a statement that actually runs can fail.
    EXPECT_NO_THROW(straw.ReadData("Missing"));
    std::vector<LibraryRow> rows;
    // Once a callback is set, ReadData runs its statement, and the missing table surfaces as
    // SQLite's error 1.
    straw.SetReadCallBack(CollectRow, &rows);
    try {
        straw.ReadData("Missing");
        FAIL() << "a statement on a missing table must raise";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.Code(), 1);
        // The message form is "SQLite3 Error <code> - <SQLite's message>".
        EXPECT_STREQ(e.what(), "SQLite3 Error 1 - no such table: Missing");
    }
}

TEST_F(StoreTest, CallbackReturningNonZeroStopsTheRead) {
    OpenImageLibrary(path);
    for (int id : {1, 2, 3})
        AddLibraryImage("n", 1, 1, QByteArray(), id);
    int calls = 0;
    ReadImageLibrary(
        [](void* user, int, char**, char**) {
            ++*static_cast<int*>(user);
            // Nonzero asks the read to stop after the first row. The call is not wrapped in a try,
            // so stopping this way must not raise.
            return 1;
        },
        &calls);
    EXPECT_EQ(calls, 1);
}

TEST(StoreError, MessageForm) {
    EXPECT_STREQ(ESQLiteError(5, "database is locked").what(), "SQLite3 Error 5 - database is locked");
    // With an empty message, the " - " part is left out.
    EXPECT_STREQ(ESQLiteError(21, QString()).what(), "SQLite3 Error 21");
    // A straw whose Open was never called raises code 21, SQLite's misuse code, with no message.
    TSQliteStraw straw; // never opened: no connection handle
    QByteArray out;
    try {
        straw.ReadImage("ImageTable", 1, out);
        FAIL() << "reading without a connection must raise";
    } catch (const ESQLiteError& e) {
        EXPECT_STREQ(e.what(), "SQLite3 Error 21");
    }
}

TEST_F(StoreTest, FileThatIsNotADatabaseIsReportedAndLeftUntouched) {
    QByteArray junk;
    // 4096 bytes computed from the index, so the file has no valid SQLite header.
    for (int i = 0; i < 4096; ++i)
        junk.append(char(i * 7 + 3));
    WriteAll(path, junk);
    try {
        OpenImageLibrary(path);
        FAIL() << "opening a file that is not a database must raise";
    } catch (const ESQLiteError& e) {
        // Code 26 is SQLite's "not a database" result.
        EXPECT_EQ(e.Code(), 26);
        EXPECT_STREQ(e.what(), "SQLite3 Error 26 - file is not a database");
    }
    EXPECT_FALSE(ImageLibraryOpened());
    EXPECT_EQ(ReadAll(path), junk);
    // Besides the file keeping its bytes, the folder must hold only the one file: a failed open
    // leaves no journal or other file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"DATA.db3"});
}

TEST_F(StoreTest, MissingFolderIsAStoreError) {
    try {
        // Missing folders are not created. The open fails with code 14, SQLite's cannot-open code,
        // and the rest of the message comes from SQLite.
        OpenImageLibrary(dir.filePath("no/such/folder/DATA.db3"));
        FAIL() << "a file in a missing folder cannot be opened";
    } catch (const ESQLiteError& e) {
        EXPECT_EQ(e.Code(), 14);
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("SQLite3 Error 14 - ")) << e.what();
    }
    EXPECT_FALSE(ImageLibraryOpened());
}

// Checks on a file the calling process may not write; returns 0 when every check holds.
int CheckUnwritableLibrary(const QString& path, const QString& bare, const QByteArray& png) {
    // Each failing check returns its own code from 10 to 19. When run in a child, the exit code
    // shows which check failed.
    auto fail = [](int code, const char* what) {
        std::fprintf(stderr, "unwritable library: %s\n", what);
        return code;
    };
    // Guards the setup. If the file can still be written, as it can for the superuser, the
    // read-only checks would prove nothing.
    if (access(path.toUtf8().constData(), W_OK) == 0)
        return fail(10, "file is writable");
    const QByteArray before = ReadAll(path);
    try {
        // An existing library whose table is present must open even though the file cannot be
        // written.
        OpenImageLibrary(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return fail(11, "an existing library could not be opened for reading");
    }
    QByteArray out;
    if (!ReadLibraryImage(1, out) || out != png)
        return fail(12, "picture not read back");
    try {
        AddLibraryImage("new", 1, 1, png, 2);
        return fail(13, "write into a read-only file did not raise");
    } catch (const ESQLiteError& e) {
        // Writing raises code 8 with SQLite's read-only message, not a generic failure.
        if (QByteArray(e.what()) != "SQLite3 Error 8 - attempt to write a readonly database")
            return fail(14, e.what());
    }
    CloseImageLibrary();
    // The failed write and the close must leave the file's bytes unchanged.
    if (ReadAll(path) != before)
        return fail(15, "file changed");
    // Without the table the library cannot be made: a store error, and the file stays as it is.
    const QByteArray bareBefore = ReadAll(bare);
    try {
        // The file has no ImageTable, and creating it needs a write, so the open must fail with
        // code 8.
        OpenImageLibrary(bare);
        return fail(16, "a library without its table opened on a read-only file");
    } catch (const ESQLiteError& e) {
        if (e.Code() != 8)
            return fail(17, e.what());
    }
    // A failed open must not leave the library marked as open.
    if (ImageLibraryOpened())
        return fail(18, "library left open after a failed open");
    if (ReadAll(bare) != bareBefore)
        return fail(19, "file without the table changed");
    return 0;
}

// A file this process may not write (permissions). The superuser may write any file, so there
// the checks run in a child process that has given up its rights.
TEST_F(StoreTest, UnwritableFileReadsButRefusesWritesWithoutChange) {
    // Writes a library with one picture while the files are still writable. bare is a second file
    // that lacks ImageTable.
    const QByteArray png = MakePng(3, 3, Qt::red);
    OpenImageLibrary(path);
    AddLibraryImage("kept", 3, 3, png, 1);
    CloseImageLibrary();
    const QString bare = dir.filePath("bare.db3");
    RawDb(bare).Exec("CREATE TABLE Other (x);");
    for (const QString& file : {path, bare})
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    // The folder also loses write rights, so no new file such as a journal can be made beside the
    // libraries.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readable));
    // A process with effective user ID 0 can write regardless of these bits. In that case the
    // checks run in a death-test child that first switches to user and group 65534. Exit code 20
    // marks a failed switch.
    if (geteuid() != 0) {
        EXPECT_EQ(CheckUnwritableLibrary(path, bare, png), 0);
    } else {
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    std::_Exit(20);
                std::_Exit(CheckUnwritableLibrary(path, bare, png));
            },
            ::testing::ExitedWithCode(0), "");
    }
    // Gives the owner write rights on the folder back so the temporary folder can be removed when
    // the fixture ends.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(StoreTest, ReadOnlyOpenNeverCreatesOrChangesTheFile) {
    // Unlike OpenImageLibrary, the read-only open raises when the file is missing and does not
    // create it.
    EXPECT_THROW(OpenImageLibraryReadOnly(path), ESQLiteError);
    EXPECT_FALSE(QFileInfo::exists(path));

    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE Other (x);");
    }
    QByteArray before = ReadAll(path);
    try {
        OpenImageLibraryReadOnly(path);
        FAIL() << "a library without its table cannot be read";
    } catch (const ESQLiteError& e) {
        // A file that exists but has no ImageTable is refused with SQLite's "no such table"
        // message.
        EXPECT_STREQ(e.what(), "SQLite3 Error 1 - no such table: ImageTable");
    }
    EXPECT_FALSE(ImageLibraryOpened());
    EXPECT_EQ(ReadAll(path), before);

    const QByteArray png = MakePng(2, 2, Qt::blue);
    OpenImageLibrary(path);
    AddLibraryImage("p", 2, 2, png, 9);
    CloseImageLibrary();
    before = ReadAll(path);
    {
        // A file that may only be read still accepts the creation of a table it already holds.
        TSQliteStraw straw;
        straw.SetFileName(path);
        // SetReadOnly must be called before Open for the connection to open read-only.
        // WriteRefused then reports true.
        straw.SetReadOnly(true);
        straw.Open();
        EXPECT_TRUE(straw.WriteRefused());
        // CreateTable on a table that is already present succeeds without writing. Only a new
        // table raises.
        EXPECT_NO_THROW(straw.CreateTable("ImageTable"));
        EXPECT_THROW(straw.CreateTable("Another"), ESQLiteError);
    }
    OpenImageLibraryReadOnly(path);
    QByteArray out;
    EXPECT_TRUE(ReadLibraryImage(9, out));
    EXPECT_EQ(out, png);
    try {
        AddLibraryImage("q", 1, 1, png, 10);
        FAIL() << "a read-only library must refuse writes";
    } catch (const ESQLiteError& e) {
        // Adding raises code 8. Updating and deleting below report false instead of raising.
        EXPECT_EQ(e.Code(), 8);
    }
    EXPECT_FALSE(UpdateLibraryString(9, "ImageName", "x"));
    EXPECT_FALSE(DeleteLibraryImage(9));
    CloseImageLibrary();
    // All the read-only activity above leaves the file byte-for-byte as it was.
    EXPECT_EQ(ReadAll(path), before);
}

// A trigger makes one of the insert's steps fail; nothing of the row may remain.
class InsertFailure : public StoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InsertFailure, LeavesNoHalfMadeRow) {
    // The trigger is created per run as BEFORE UPDATE OF one column, for each of ImageName,
    // Height, Width and PngImage. It fires only for the row with ID 2.
    OpenImageLibrary(path);
    AddLibraryImage("before", 1, 1, MakePng(1, 1, Qt::red), 1);
    {
        RawDb raw(path);
        // The trigger is added through a second connection while the library is open. The
        // library's connection must see the new schema on its next statement.
        raw.Exec(std::string("CREATE TRIGGER Refuse BEFORE UPDATE OF ") + GetParam() +
                 " ON ImageTable WHEN NEW.ID = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    const auto before = Dump();
    try {
        // The add fails even though the trigger only watches updates. So adding a row includes an
        // update of each of these columns after the insert.
        AddLibraryImage("half", 5, 5, MakePng(5, 5, Qt::blue), 2);
        FAIL() << "the refused step must raise";
    } catch (const ESQLiteError& e) {
        // RAISE(ABORT) gives code 19, SQLite's constraint result, and its text becomes the
        // message.
        EXPECT_EQ(e.Code(), 19);
        EXPECT_STREQ(e.what(), "SQLite3 Error 19 - refused");
    }
    // The row inserted before the failing update is gone as well, so the add's steps are undone
    // together.
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(LibraryImageExists(2));
    // The connection is usable afterwards and not left inside a transaction.
    AddLibraryImage("after", 1, 1, QByteArray(), 3);
    CloseImageLibrary();
    EXPECT_EQ(RawDb(path).Rows("SELECT ID FROM ImageTable"),
              (std::vector<std::vector<std::string>>{{"1"}, {"3"}}));
}

INSTANTIATE_TEST_SUITE_P(Steps, InsertFailure, ::testing::Values("ImageName", "Height", "Width", "PngImage"));

TEST_F(StoreTest, FailedInsertInsideATransactionUndoesOnlyItself) {
    TSQliteStraw straw;
    straw.SetFileName(path);
    straw.Open();
    straw.CreateTable("ImageTable");
    {
        RawDb raw(path);
        raw.Exec("CREATE TRIGGER Refuse BEFORE UPDATE OF Width ON ImageTable WHEN NEW.ID = 2 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    // An explicit transaction around two inserts, where the second is refused at its Width step.
    straw.BeginTransaction();
    straw.InsertData("ImageTable", "one", 1, 1, QByteArray(), 1);
    EXPECT_THROW(straw.InsertData("ImageTable", "two", 1, 1, QByteArray(), 2), ESQLiteError);
    // The refused insert undoes only its own steps. The commit still keeps row 1.
    straw.CommitTransaction();
    straw.Close();
    EXPECT_EQ(RawDb(path).Rows("SELECT ID FROM ImageTable"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(StoreTest, InsertCreatesAMissingTable) {
    TSQliteStraw straw;
    straw.SetFileName(path);
    straw.Open();
    EXPECT_FALSE(straw.TableExistsed("Logos"));
    // InsertData creates a table it does not find, then inserts. This lets a library table appear
    // on first add.
    straw.InsertData("Logos", "x", 1, 2, MakePng(2, 1, Qt::red), 5);
    EXPECT_TRUE(straw.TableExistsed("Logos"));
    QByteArray out;
    EXPECT_TRUE(straw.ReadImage("Logos", 5, out));
}

TEST_F(StoreTest, TableNamesThatAreNotPlainIdentifiersAreRefused) {
    TSQliteStraw straw;
    straw.SetFileName(path);
    straw.Open();
    QByteArray out;
    // Names with a space, quotes, an empty name and a leading digit are all refused before any
    // statement runs on them.
    for (const char* bad : {"Image Table", "x\"; DROP TABLE y; --", "", "1abc"}) {
        EXPECT_THROW(straw.CreateTable(bad), ESQLiteError) << bad;
        EXPECT_THROW(straw.InsertData(bad, "n", 1, 1, QByteArray(), 1), ESQLiteError) << bad;
        EXPECT_THROW(straw.ReadImage(bad, 1, out), ESQLiteError) << bad;
        // The methods that return a result report false. The others raise ESQLiteError.
        EXPECT_FALSE(straw.UpdateString(bad, 1, "ImageName", "n")) << bad;
        EXPECT_FALSE(straw.DeleteData(bad, 1)) << bad;
    }
    // No refused name led to a table being created.
    EXPECT_TRUE(straw.Tables().isEmpty());
}

TEST_F(StoreTest, DeleteTableAndTabNames) {
    {
        RawDb raw(path);
        // The TABNames table, its ID and TABNAME columns and their rows are made by hand. The
        // straw has no creator for it in this test.
        raw.Exec("CREATE TABLE TABNames (ID INTEGER, TABNAME TEXT);"
                 "INSERT INTO TABNames VALUES (1, '第一页'), (2, 'second');"
                 "CREATE TABLE Scratch (x);");
    }
    TSQliteStraw straw;
    straw.SetFileName(path);
    straw.Open();
    EXPECT_EQ(straw.ReadTabName(1), QString::fromUtf8("第一页"));
    // An ID with no row gives an empty QString, not an exception.
    EXPECT_EQ(straw.ReadTabName(3), QString());
    EXPECT_TRUE(straw.DeleteTabName(1));
    EXPECT_EQ(straw.ReadTabName(1), QString());
    EXPECT_EQ(straw.ReadTabName(2), "second");
    EXPECT_TRUE(straw.DeleteTable("Scratch"));
    // Dropping a table that no longer exists returns false rather than raising.
    EXPECT_FALSE(straw.DeleteTable("Scratch"));
    EXPECT_EQ(straw.Tables(), QStringList{"TABNames"});
}

TEST_F(StoreTest, VacuumGivesDeletedSpaceBack) {
    OpenImageLibrary(path);
    // A 2 MiB picture whose bytes vary with their position, computed from the index.
    QByteArray big(2 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 24);
    AddLibraryImage("big", 1, 1, big, 1);
    QByteArray out;
    ASSERT_TRUE(ReadLibraryImage(1, out));
    EXPECT_EQ(out, big);
    EXPECT_TRUE(DeleteLibraryImage(1));
    const qint64 before = QFileInfo(path).size();
    VacuumImageLibrary();
    const qint64 after = QFileInfo(path).size();
    // Deleting the row alone leaves the file over 2 MiB. Only the vacuum brings it under 64 KiB.
    EXPECT_GT(before, 2 * 1024 * 1024);
    EXPECT_LT(after, 64 * 1024);
}

TEST_F(StoreTest, FunctionsRaiseWhenNoLibraryIsOpen) {
    QByteArray out;
    // With no open library, reading, adding and drawing an ID all raise rather than returning a
    // failure value.
    EXPECT_THROW(ReadLibraryImage(1, out), ESQLiteError);
    EXPECT_THROW(AddLibraryImage("x", 1, 1, out, 1), ESQLiteError);
    EXPECT_THROW(NewLibraryImageID(), ESQLiteError);
}

TEST_F(StoreTest, NewIdSkipsDrawsThatAreTaken) {
    OpenImageLibrary(path);
    for (int id : {5, 7})
        AddLibraryImage("n", 1, 1, QByteArray(), id);
    const std::vector<int> draws{5, 5, 7, 9, 11};
    size_t next = 0;
    // The draw function returns 5, 5, 7 and then 9. IDs 5 and 7 are taken, so 9 is the first free
    // draw, returned after four calls.
    EXPECT_EQ(NewLibraryImageID([&] { return draws.at(next++); }), 9);
    EXPECT_EQ(next, 4u);
}

TEST_F(StoreTest, NewIdWalksOnWhenEveryDrawIsTaken) {
    OpenImageLibrary(path);
    // Takes 5, 6 and 7, both ends of the range (0 and 999998), and nothing else nearby.
    for (int id : {5, 6, 7, 999998, 0})
        AddLibraryImage("n", 1, 1, QByteArray(), id);
    int draws = 0;
    // Every draw gives the taken 5. After more than one draw the function stops drawing and walks
    // upward: 6 and 7 are taken, so 8 is returned.
    EXPECT_EQ(NewLibraryImageID([&] {
                  ++draws;
                  return 5;
              }),
              8);
    EXPECT_GT(draws, 1);
    // From the last identifier the walk wraps round to the start of the range.
    EXPECT_EQ(NewLibraryImageID([] { return 999998; }), 1);
    // Draws outside the range are brought into it.
    EXPECT_EQ(NewLibraryImageID([] { return 999999 + 3; }), 3);
    // Whichever taken end -1 is brought to, 0 or 999998, the walk ends at 1.
    EXPECT_EQ(NewLibraryImageID([] { return -1; }), 1);
}

TEST_F(StoreTest, NewIdFromTheRandomSourceIsInRangeAndUnused) {
    OpenImageLibrary(path);
    {
        // Every hundredth identifier is taken: 1000 unchecked draws would hit about ten.
        RawDb raw(path);
        // Inserts IDs 0, 100, up to 999900 through a separate connection, leaving the other
        // columns NULL.
        raw.Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 100 FROM n WHERE i < 999900) "
                 "INSERT INTO ImageTable (ID) SELECT i FROM n;");
    }
    ASSERT_TRUE(LibraryImageExists(999900));
    std::set<int> drawn;
    for (int i = 0; i < 1000; ++i) {
        // Without an argument, the default random source supplies the draws.
        const int id = NewLibraryImageID();
        ASSERT_GE(id, 0);
        ASSERT_LE(id, 999998);
        ASSERT_NE(id % 100, 0) << "identifier " << id << " is in use";
        drawn.insert(id);
    }
    // Spread over the range, not a walk from one place.
    EXPECT_GT(drawn.size(), 990u);
    // With the lowest draw under 100000 and the highest over 900000, the draws cover the whole
    // range.
    EXPECT_LT(*drawn.begin(), 100000);
    EXPECT_GT(*drawn.rbegin(), 900000);
}

// Workers read pictures through the one connection while the main thread keeps adding rows.
TEST_F(StoreTest, ConcurrentReadsFromWorkersSeeWholePictures) {
    OpenImageLibrary(path);
    std::vector<QByteArray> pictures;
    for (int i = 0; i < 8; ++i) {
        pictures.push_back(MakePng(10 + i, 10 + i, QColor::fromHsv(i * 40, 255, 255)));
        // Picture i is stored under ID i, so IDs 0 to 7 are filled.
        AddLibraryImage(QString("p%1").arg(i), 10 + i, 10 + i, pictures.back(), i);
    }
    std::atomic<int> mismatches{0}, failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int n = 0; n < 300; ++n) {
                // Each worker starts at a different ID and cycles through all eight.
                const int id = (n + w) % 8;
                QByteArray out;
                try {
                    // Returning false and raising both count as failures. A picture that differs
                    // from the one stored counts as a mismatch.
                    if (!ReadLibraryImage(id, out))
                        ++failures;
                    else if (out != pictures[id])
                        ++mismatches;
                } catch (...) {
                    ++failures;
                }
            }
        });
    // The 30 adds run while the workers read through the same library connection.
    for (int i = 0; i < 30; ++i)
        AddLibraryImage("more", 1, 1, pictures[0], 1000 + i);
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    // 8 starting rows plus 30 added rows make 38, so no add was lost among the reads.
    EXPECT_EQ(RawDb(path).Rows("SELECT count(*) FROM ImageTable")[0][0], "38");
}

} // namespace

// ---- readers of odd and interrupted libraries, writers at the same time --------------------------

TEST_F(StoreTest, ReadOnlyOpenOfAnEmptyDatabaseReadsAnEmptyLibrary) {
    // A zero-length file is treated as an empty database, unlike a missing file.
    WriteAll(path, QByteArray());
    OpenImageLibraryReadOnly(path);
    // The read-only open accepts it without ImageTable and reads as a library with no rows. A file
    // with other tables but no ImageTable is refused instead.
    EXPECT_TRUE(ReadRows().empty());
    QByteArray out;
    EXPECT_FALSE(ReadLibraryImage(1, out));
    EXPECT_FALSE(LibraryImageExists(1));
    EXPECT_THROW(AddLibraryImage("p", 1, 1, MakePng(1, 1, Qt::red), 1), ESQLiteError);
    CloseImageLibrary();
    // The file must stay zero bytes. Reading it must not write a header or make the table.
    EXPECT_EQ(ReadAll(path), QByteArray()) << "reading wrote into the file";
}

TEST_F(StoreTest, ReadOnlyOpenTakesTheTableInAnyLetterCase) {
    const QByteArray png = MakePng(2, 3, Qt::green);
    {
        RawDb raw(path);
        // The table is named imageTABLE. Both the writer and the read-only reader must find it
        // without regard to case.
        raw.Exec("CREATE TABLE imageTABLE (ID INTEGER, ImageName STRING, Height INTEGER, Width INTEGER, "
                 "PngImage BLOB);");
    }
    OpenImageLibrary(path); // a writer finds it too and makes no second table
    AddLibraryImage("p", 3, 2, png, 4);
    CloseImageLibrary();
    OpenImageLibraryReadOnly(path);
    const std::vector<LibraryRow> rows = ReadRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "4");
    QByteArray out;
    EXPECT_TRUE(ReadLibraryImage(4, out));
    EXPECT_EQ(out, png);
}

TEST_F(StoreTest, ReadOnlyOpenNamesTheMissingColumns) {
    const struct {
        const char* columns;
        const char* missing;
    } cases[] = {
        {"ID INTEGER, ImageName STRING, Height INTEGER, PngImage BLOB", "Width"},
        {"ID INTEGER, ImageName STRING, Width INTEGER, PngImage BLOB", "Height"},
        {"ImageName STRING, Height INTEGER, Width INTEGER, PngImage BLOB", "ID"},
        {"ID INTEGER, Height INTEGER, Width INTEGER", "ImageName, PngImage"},
    };
    for (const auto& c : cases) {
        // Each case starts from a new file.
        QFile::remove(path);
        {
            RawDb raw(path);
            raw.Exec(std::string("CREATE TABLE ImageTable (") + c.columns + ");");
        }
        try {
            OpenImageLibraryReadOnly(path);
            ADD_FAILURE() << c.columns;
        } catch (const ESQLiteError& e) {
            // The message must name each missing column. When two are missing they follow the text
            // "缺少列 " joined by ", " in the order ImageName, PngImage.
            EXPECT_NE(std::string(e.what()).find(std::string("缺少列 ") + c.missing), std::string::npos)
                << e.what();
        }
        // A refused open leaves no library open for the next case.
        EXPECT_FALSE(ImageLibraryOpened());
    }
}

// Kills a child process inside a transaction that has written past the page cache, leaving a hot
// journal and half-written pages in the file.
void LeaveHotJournal(const QString& path) {
    // A pipe lets the parent wait until the child is inside its transaction.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child closes its read end and the parent closes its write end. Then if the child
        // dies before writing, the parent's read returns 0 and the assertion fails instead of
        // hanging.
        close(ready[0]);
        try {
            TSQliteStraw writer;
            writer.SetFileName(path);
            writer.Open();
            writer.BeginTransaction();
            // More than the page cache holds, so changed pages reach the file before the commit.
            const QByteArray big(256 * 1024, 'x');
            // 40 inserts of 256 KiB, about 10 MiB in all, into ImageTable under IDs 100 to 139.
            for (int i = 0; i < 40; ++i)
                writer.InsertData("ImageTable", "lost", 1, 1, big, 100 + i);
            // Still inside the transaction, with the connection open, when the kill comes.
            (void)!write(ready[1], "r", 1);
            for (;;)
                pause();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writer: %s\n", e.what());
            // _Exit ends the child without running the parent's gtest teardown or destructors
            // copied by fork.
            std::_Exit(1);
        }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1); // the child ends the pipe if it fails
    close(ready[0]);
    // SIGKILL gives the child no chance to roll back or close. waitpid then reaps it.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
}

// A writer killed inside its transaction leaves a hot journal and half-written pages: a reader
// rolls them back and sees exactly what was committed.
TEST_F(StoreTest, ReadOnlyOpenRecoversAKilledWriter) {
    const QByteArray png = MakePng(3, 3, Qt::blue);
    OpenImageLibrary(path);
    AddLibraryImage("kept", 3, 3, png, 1);
    CloseImageLibrary();
    // The bytes of the committed file, to compare against after the kill.
    const QByteArray committed = ReadAll(path);

    LeaveHotJournal(path);
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
    // The kill must leave changed pages in the file. Otherwise recovery would have nothing to
    // undo.
    ASSERT_NE(ReadAll(path), committed) << "the killed transaction never reached the file";

    // Even though it is read-only, this open must roll back the hot journal so only committed data
    // is read.
    OpenImageLibraryReadOnly(path);
    const std::vector<LibraryRow> rows = ReadRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "kept");
    QByteArray out;
    EXPECT_TRUE(ReadLibraryImage(1, out));
    EXPECT_EQ(out, png);
    // None of the killed writer's rows, IDs 100 and up, survive.
    EXPECT_FALSE(LibraryImageExists(100));
    CloseImageLibrary();
    // The rollback deletes the journal, which needs the folder's write rights the test still has.
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
}

// Checks run by a process that may not write the library or its folder; 0 when every one holds.
int CheckUnrecoverableLibrary(const QString& path) {
    try {
        // Without rights to write the file or the folder, the journal cannot be rolled back.
        // Opening must then fail instead of reading the uncommitted pages.
        OpenImageLibraryReadOnly(path);
        std::fprintf(stderr, "a hot journal was read past without rolling it back\n");
        return 10;
    } catch (const ESQLiteError& e) {
        // The error must be code 8 and name the journal file, DATA.db3-journal, so the reader can
        // tell why it failed.
        if (e.Code() != 8 || !QString::fromUtf8(e.what()).contains(QStringLiteral("DATA.db3-journal"))) {
            std::fprintf(stderr, "%s\n", e.what());
            return 11;
        }
    }
    // Returns 12 if the failed open left the library marked open, else 0 for all checks passed.
    return ImageLibraryOpened() ? 12 : 0;
}

// Without the right to write, the journal cannot be rolled back: the reader says so, and a later
// reader that may write still recovers everything.
TEST_F(StoreTest, ReadOnlyOpenSaysWhyItCannotRecover) {
    OpenImageLibrary(path);
    AddLibraryImage("kept", 3, 3, MakePng(3, 3, Qt::blue), 1);
    CloseImageLibrary();
    LeaveHotJournal(path);
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto folder = readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // Read-only rights on the library file and read-and-enter rights on its folder.
    ASSERT_TRUE(QFile::setPermissions(path, readOnly));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), folder));
    // As with CheckUnwritableLibrary, the superuser is switched to user and group 65534 in a
    // death-test child. Exit code 20 again marks a failed switch.
    if (geteuid() != 0) {
        EXPECT_EQ(CheckUnrecoverableLibrary(path), 0);
    } else {
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    std::_Exit(20);
                std::_Exit(CheckUnrecoverableLibrary(path));
            },
            ::testing::ExitedWithCode(0), "");
    }
    // With write rights back on both, the next read-only open can roll the journal back and reads
    // only the committed row.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    OpenImageLibraryReadOnly(path);
    const std::vector<LibraryRow> rows = ReadRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "kept");
}

// Another connection holds the write lock for a moment; the insert waits for it instead of
// failing at once with "database is locked".
TEST_F(StoreTest, AnInsertWaitsForAnotherWriter) {
    OpenImageLibrary(path);
    AddLibraryImage("first", 1, 1, MakePng(1, 1, Qt::red), 1);
    RawDb other(path);
    // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted insert of ID 2 holds it.
    other.Exec("BEGIN IMMEDIATE; INSERT INTO ImageTable (ID) VALUES (2);");
    std::atomic<bool> inserted{false};
    // Commits after 300 ms from another thread, so the main thread's add starts while the lock is
    // held.
    std::thread committer([&] {
        // Gives the insert below time to start waiting; its outcome does not depend on this.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Exec("COMMIT;");
    });
    try {
        // Must wait for the commit rather than raise "database is locked". A raise is reported as
        // a failure.
        AddLibraryImage("second", 1, 1, MakePng(1, 1, Qt::red), 3);
        inserted = true;
    } catch (const ESQLiteError& e) {
        ADD_FAILURE() << e.what();
    }
    committer.join();
    EXPECT_TRUE(inserted);
    // Three rows: ID 1, the other connection's committed ID 2, and ID 3 added after waiting.
    EXPECT_EQ(ReadRows().size(), 3u);
}
