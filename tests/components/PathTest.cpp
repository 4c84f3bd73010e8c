// The program folder, where an installed copy finds its files, and where the image library goes.
#include "components/LmPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace moyin;

class PathTest : public QObject {
    Q_OBJECT

    static bool Touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    }

private slots:
    void currentIsTheProgramFolder();
    void searchFoldersAreRelativeToTheProgram();
    void locateFindsTheFirstFolderHoldingTheFile_data();
    void locateFindsTheFirstFolderHoldingTheFile();
    void libraryStaysInAWritableProgramFolder();
    void libraryGoesToTheUserDataFolderOtherwise();
    void readOnlyProgramFolderFollowsRealWritability();
};

void PathTest::currentIsTheProgramFolder() {
    const QString current = TlmPath::Current();
    QVERIFY(current.endsWith('/'));
    QVERIFY(!current.endsWith("//"));
    // This test program itself lies in that folder.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY(QFileInfo::exists(current + self));
    QCOMPARE(QDir(current).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

void PathTest::searchFoldersAreRelativeToTheProgram() {
    QCOMPARE(TlmPath::SearchFolders(QStringLiteral("/opt/x/bin")),
             QStringList({"/opt/x/bin/", "/opt/x/share/moyin/", "/opt/x/lib/moyin/"}));
    QCOMPARE(TlmPath::SearchFolders(QStringLiteral("/usr/bin/")),
             QStringList({"/usr/bin/", "/usr/share/moyin/", "/usr/lib/moyin/"}));
}

void PathTest::locateFindsTheFirstFolderHoldingTheFile_data() {
    QTest::addColumn<QStringList>("present"); // files made under the prefix
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // relative to the prefix
    QTest::newRow("build folder") << QStringList{"bin/Sound.dat"} << "Sound.dat"
                                  << "bin/Sound.dat";
    QTest::newRow("installed data") << QStringList{"share/moyin/Sound.dat"} << "Sound.dat"
                                    << "share/moyin/Sound.dat";
    QTest::newRow("installed library") << QStringList{"lib/moyin/libbass.so"} << "libbass.so"
                                       << "lib/moyin/libbass.so";
    QTest::newRow("program folder first")
        << QStringList{"bin/Sound.dat", "share/moyin/Sound.dat"} << "Sound.dat"
        << "bin/Sound.dat";
    QTest::newRow("data before library")
        << QStringList{"share/moyin/libbass.so", "lib/moyin/libbass.so"} << "libbass.so"
        << "share/moyin/libbass.so";
    QTest::newRow("missing: beside the program") << QStringList{} << "Sound.dat"
                                                 << "bin/Sound.dat";
    QTest::newRow("a folder is not the file")
        << QStringList{"bin/Sound.dat/x", "share/moyin/Sound.dat"} << "Sound.dat"
        << "share/moyin/Sound.dat";
}

void PathTest::locateFindsTheFirstFolderHoldingTheFile() {
    QFETCH(QStringList, present);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    for (const QString& p : present)
        QVERIFY(Touch(prefix.filePath(p)));
    QCOMPARE(TlmPath::Locate(name, prefix.filePath(QStringLiteral("bin"))), prefix.filePath(expected));
}

void PathTest::libraryStaysInAWritableProgramFolder() {
    QTemporaryDir program;
    QTemporaryDir data;
    QVERIFY(program.isValid() && data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCOMPARE(TlmPath::DataFolder(program.path()), program.path() + QLatin1Char('/'));
    QVERIFY(!QFileInfo::exists(data.filePath(QStringLiteral("moyin"))));
    // The check leaves nothing behind.
    QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // The test's own program folder is writable: the library lies beside the program.
    QCOMPARE(TlmPath::LibraryFile(), TlmPath::Current() + QStringLiteral("DATA.db3"));
}

void PathTest::libraryGoesToTheUserDataFolderOtherwise() {
    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // A program folder that is not there cannot take the library.
    const QString missing = data.filePath(QStringLiteral("no/such/bin"));
    const QString expected = data.path() + QStringLiteral("/moyin/");
    QCOMPARE(TlmPath::DataFolder(missing), expected);
    QVERIFY(QFileInfo(expected).isDir()); // created
    QVERIFY(!QFileInfo::exists(missing));
}

void PathTest::readOnlyProgramFolderFollowsRealWritability() {
    QTemporaryDir program;
    QTemporaryDir data;
    QVERIFY(program.isValid() && data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QVERIFY(QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString folder = TlmPath::DataFolder(program.path());
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root writes into a folder without write bits, so for root it still is the program's folder;
    // anyone else gets the user data folder. (The installed-program test covers a user who cannot
    // write there while the tests run as root.)
    if (geteuid() == 0)
        QCOMPARE(folder, program.path() + QLatin1Char('/'));
    else
        QCOMPARE(folder, data.path() + QStringLiteral("/moyin/"));
}

QTEST_GUILESS_MAIN(PathTest)
#include "PathTest.moc"
