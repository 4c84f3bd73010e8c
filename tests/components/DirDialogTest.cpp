// The folder picker, answered through the seam, and its folder display names.
#include "ModalRecorder.h"

#include "components/DirDialog.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace moyin;

class DirDialogTest : public QObject {
    Q_OBJECT
private slots:
    void extractDirName_data();
    void extractDirName();
    void extractDirNameOfRootIsVolumeLabel();
    void executeConfirmed_data();
    void executeConfirmed();
    void executeCancelledLeavesPathEmpty();
    void confirmedFolderThatDoesNotExist();
    void passesCaptionAndRoot();
};

// Each row pairs a path with the expected name: a trailing separator is ignored, the last segment
// is returned as is, dots included, and empty or drive-style roots give an empty name.
void DirDialogTest::extractDirName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("with separator") << "/home/user/pics/"
                                    << "pics";
    QTest::newRow("without separator") << "/home/user/pics"
                                       << "pics";
    QTest::newRow("chinese, with") << "/图片/二〇二四/"
                                   << "二〇二四";
    QTest::newRow("chinese, without") << "/图片/二〇二四"
                                      << "二〇二四";
    QTest::newRow("top level folder") << "/data"
                                      << "data";
    QTest::newRow("relative") << "pics"
                              << "pics";
    QTest::newRow("relative, with") << "a/b/"
                                    << "b";
    QTest::newRow("dots kept") << "/x/my.photos/"
                               << "my.photos";
    QTest::newRow("empty") << ""
                           << "";
    // Drive roots of the described platform are not folders here: no volume, no label.
    QTest::newRow("drive root") << "C:\\"
                                << "";
    QTest::newRow("drive root without separator") << "C:"
                                                  << "";
    QTest::newRow("drive root, slash") << "D:/"
                                       << "";
}

void DirDialogTest::extractDirName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(TlmDirDialog::ExtractDirName(path), name);
}

// The second check guards against the root path itself being handed back as its name.
void DirDialogTest::extractDirNameOfRootIsVolumeLabel() {
    // A root has no folder name; it is named by its volume label (often empty on Linux).
    QCOMPARE(TlmDirDialog::ExtractDirName("/"), QStorageInfo::root().name());
    QVERIFY(TlmDirDialog::ExtractDirName("/") != "/");
}

// Rows differ only in whether the answered path ends in a separator; DirPath must come out the
// same either way.
void DirDialogTest::executeConfirmed_data() {
    QTest::addColumn<bool>("answerWithSeparator");
    QTest::newRow("answer without separator") << false;
    QTest::newRow("answer with separator") << true;
}

void DirDialogTest::executeConfirmed() {
    QFETCH(bool, answerWithSeparator);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("输出"));
    const QString chosen = dir.path() + "/输出";
    // The answerer writes the chosen folder into the request's value and returns 1 for a confirmed
    // choice.
    ModalRecorder answer([&](TModalRequest& r) {
        r.value = answerWithSeparator ? chosen + "/" : chosen;
        return 1;
    });
    TlmDirDialog picker;
    QStringList events;
    // OnShow fires before the answer arrives, so DirPath is still empty there.
    picker.SetOnShow([&](QObject* s) {
        QCOMPARE(s, &picker);
        QVERIFY(picker.DirPath().isEmpty());
        events << "show";
    });
    // OnClose fires after the answer has been stored, so it logs the final path with its trailing
    // slash.
    picker.SetOnClose([&](QObject*) { events << "close:" + picker.DirPath(); });
    QVERIFY(picker.Execute());
    // Exactly one separator is appended whatever the answer ended in: chosen + "/" must not become
    // chosen + "//".
    QCOMPARE(picker.DirPath(), chosen + QDir::separator());
    QVERIFY(picker.DirPath().endsWith('/'));
    QVERIFY(!picker.DirPath().endsWith("//"));
    QCOMPARE(picker.DirName(), QString("输出"));
    QCOMPARE(events, (QStringList{"show", "close:" + chosen + "/"}));
    QCOMPARE(answer.requests[0].kind, TModalRequest::Folder);
}

// code is captured by reference, so the same answerer confirms the first run and cancels the
// second.
void DirDialogTest::executeCancelledLeavesPathEmpty() {
    QTemporaryDir dir;
    int code = 1;
    ModalRecorder answer([&](TModalRequest& r) {
        r.value = dir.path();
        return code;
    });
    TlmDirDialog picker;
    QVERIFY(picker.Execute());
    QVERIFY(!picker.DirPath().isEmpty());
    code = 0;
    // A cancel returns false and clears the path left from the first run rather than keeping it.
    QVERIFY(!picker.Execute());
    QVERIFY(picker.DirPath().isEmpty());
    QVERIFY(picker.DirName().isEmpty());
}

// A confirmed answer naming a folder that does not exist still makes Execute return true, yet
// nothing is stored.
void DirDialogTest::confirmedFolderThatDoesNotExist() {
    QTemporaryDir dir;
    ModalRecorder answer([&](TModalRequest& r) {
        r.value = dir.path() + "/gone";
        return 1;
    });
    TlmDirDialog picker;
    QVERIFY(picker.Execute()); // confirmed, but nothing usable was chosen
    QVERIFY(picker.DirPath().isEmpty());
    QVERIFY(picker.DirName().isEmpty());
}

// Every answer is 0, so only the request's fields matter: the caption travels in caption and the
// root in value.
void DirDialogTest::passesCaptionAndRoot() {
    ModalRecorder answer([](TModalRequest&) { return 0; });
    TlmDirDialog picker;
    // F_NEWDIALOGSTYLE is the flag value a freshly built picker holds.
    QCOMPARE(picker.UlFlags(), F_NEWDIALOGSTYLE);
    QCOMPARE(picker.About(), QString("关于."));
    picker.SetCaption("选择文件夹");
    picker.SetRoot("/tmp");
    picker.Execute();
    QCOMPARE(answer.requests[0].caption, QString("选择文件夹"));
    QCOMPARE(answer.requests[0].value, QString("/tmp"));
}

QTEST_MAIN(DirDialogTest)
#include "DirDialogTest.moc"
