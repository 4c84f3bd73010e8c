// The batch dialog's folder tree check box and its saved report, on the real main window.
#include "../app/TestSettings.h"
#include "BatchTestUtils.h"
#include "app/AppForms.h"
#include "app/MainForm.h"
#include "batch/BatchDrawImageForm.h"
#include "components/Seams.h"
#include "components/SmallControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace moyin;
using namespace moyin::test;

// One set of application forms serves every row; dlg is the batch dialog taken from the main form,
// and saveAnswers is a queue of paths handed out to folder and save-file requests.
class BatchDialogScaleTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TApplicationForms> forms;
    TBatchDrawImageForm* dlg = nullptr;
    QStringList saveAnswers;

private slots:
    void initTestCase() {
        forms = std::make_unique<TApplicationForms>();
        dlg = forms->MainForm().Dialogs().BatchDrawImageForm;
        QVERIFY(dlg);
        // Folder and save-file requests take the next queued path; with the queue empty they get 0
        // and no value, while every other request gets 1 unchanged.
        SetModalAnswerer([this](TModalRequest& r) {
            if (r.kind == TModalRequest::Folder || r.kind == TModalRequest::SaveFile) {
                if (saveAnswers.isEmpty())
                    return 0;
                r.value = saveAnswers.takeFirst();
            }
            return 1;
        });
    }
    void cleanupTestCase() {
        // The answerer is cleared before the forms go, so its captured this is not used
        // afterwards.
        SetModalAnswerer({});
        forms.reset();
    }

    void treeMirroredOnlyWhenCheckedAndTheReportSaved_data() {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("outputs");
        // Unchecked, only the top folder is processed; checked, the tree is mirrored, sub/a.jpg
        // and sub/a.png both map to a.png so one becomes "a (2).png", and c.bmp becomes c.png
        // under the dialog's output format.
        QTest::newRow("top folder") << false << QStringList{"top.png"};
        QTest::newRow("tree") << true
                              << QStringList{"sub/a (2).png", "sub/a.png", "sub/deeper/c.png", "top.png"};
    }
    void treeMirroredOnlyWhenCheckedAndTheReportSaved() {
        QFETCH(bool, recursive);
        QFETCH(QStringList, outputs);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString in = tmp.filePath("photos"), out = tmp.filePath("out");
        QVERIFY(QDir().mkpath(in + "/sub/deeper"));
        QVERIFY(QDir().mkpath(out));
        WritePicture(in + "/top.png", MakePicture(20, 10));
        WritePicture(in + "/sub/a.jpg", MakePicture(20, 10));
        WritePicture(in + "/sub/a.png", MakePicture(20, 10));
        WritePicture(in + "/sub/deeper/c.bmp", MakePicture(20, 10));
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        dlg->Edit_ImageFoler->setText(in);
        dlg->Edit_Path->setText(out);
        dlg->rb_OutFolder->setChecked(true);
        dlg->cb_Recursive->setChecked(recursive);
        QTest::mouseClick(dlg->Btn_Execute, Qt::LeftButton);
        // The run finishes asynchronously; the test waits until the dialog reports it is no longer
        // running.
        QVERIFY(WaitFor([this] { return !dlg->Running(); }));
        QStringList written;
        // Every written file in the output tree, as a path relative to the output folder.
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            written << QDir(out).relativeFilePath(it.next());
        written.sort();
        QCOMPARE(written, outputs);

        QVERIFY(dlg->Btn_SaveReport->isEnabled());
        const QString saved = tmp.filePath("report.jsonl");
        // Queued before the click so the save request triggered by the button receives this path.
        saveAnswers << saved;
        QTest::mouseClick(dlg->Btn_SaveReport, Qt::LeftButton);
        const QList<QByteArray> lines = ReadFile(saved).trimmed().split('\n');
        // One JSON line per written picture, then a last line marked as the summary; each picture
        // line has one of the three accepted statuses.
        QCOMPARE(lines.size(), outputs.size() + 1);
        QVERIFY(QJsonDocument::fromJson(lines.last()).object()["summary"].toBool());
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QString status = QJsonDocument::fromJson(lines[i]).object()["status"].toString();
            QVERIFY2(status == "written" || status == "renamed" || status == "clipped", qPrintable(status));
        }
        dlg->hide();
    }
};

// Runs when the application object is created, so settings point at a temporary store before any
// form reads them.
static void UseTestSettings() {
    moyin::test::UseTemporarySettings();
}
Q_COREAPP_STARTUP_FUNCTION(UseTestSettings)

QTEST_MAIN(BatchDialogScaleTest)
#include "BatchDialogScaleTest.moc"
