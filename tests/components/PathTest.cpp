// The program folder.
#include "components/LmPath.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace moyin;

class PathTest : public QObject {
    Q_OBJECT
private slots:
    void currentIsTheProgramFolder();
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

QTEST_GUILESS_MAIN(PathTest)
#include "PathTest.moc"
