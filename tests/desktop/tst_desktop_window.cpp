// The window program as the desktop reaches it: a picture named on the command line (a file
// manager's "Open with") or dropped onto the workspace becomes the base image, and a folder
// dropped onto the batch dialog's input field becomes its input folder. Real windows on the
// offscreen platform.
#include "../app/AppTestUtil.h"
#include "app/AppForms.h"
#include "app/MainForm.h"
#include "batch/BatchDrawImageForm.h"
#include "components/SmallControls.h"
#include "dialogs/OpenImageForm.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

using namespace moyin;
using namespace moyin::test;

class DesktopWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<ModalScript> script;
    std::unique_ptr<TApplicationForms> forms;

    TMainForm& Main() { return forms->MainForm(); }
    TBatchDrawImageForm& Batch() { return *Main().Dialogs().BatchDrawImageForm; }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Sends a drag over the input field and then drops it, as the window system does; returns
    // whether the field took the drag and whether it took the drop.
    std::pair<bool, bool> DragAndDrop(QWidget* target, QMimeData* data) {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        enter.setAccepted(false);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
        drop.setAccepted(false);
        QApplication::sendEvent(target, &drop);
        return {enter.isAccepted(), drop.isAccepted()};
    }

private slots:
    void initTestCase() {
        UseTemporarySettings();
        QVERIFY(FDir.isValid());
        QVERIFY(ColourfulPicture(64, 48).save(Path("photo.png")));
        QVERIFY(ColourfulPicture(40, 30).save(Path("other.jpg"), "JPEG"));
        QFile text(Path("notes.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture at all");
        text.close();
        QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("in")));
        QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("in2")));
    }

    void init() {
        script = std::make_unique<ModalScript>();
        forms = std::make_unique<TApplicationForms>();
    }

    void cleanup() {
        forms.reset();
        script.reset();
    }

    void commandLineFileBecomesTheBaseImage_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("png") << "photo.png" << 64 << 48;
        QTest::newRow("jpeg") << "other.jpg" << 40 << 30;
    }

    void commandLineFileBecomesTheBaseImage() {
        QFETCH(QString, file);
        QFETCH(int, width);
        QFETCH(int, height);
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        // A base image with an adjustment pending: the opened picture starts afresh, as from the dialog.
        LoadBase(Main(), SolidPicture(10, 10, Qt::red));
        Main().BaseImage().SetAlpha(40);

        QVERIFY(Main().OpenBaseImageFile(Path(file)));
        QCOMPARE(int(Main().BaseImage().GetImageWidth()), width);
        QCOMPARE(int(Main().BaseImage().GetImageHeight()), height);
        QCOMPARE(int(Main().BaseImage().GetAlpha()), 100);
        QCOMPARE(Main().PathItem(1), QString::number(height));
        QCOMPARE(Main().PathItem(3), QString::number(width));
        QCOMPARE(Main().PathItem(7), Path(file));
        QCOMPARE(Main().WorkspaceRect().Width, width);
        QVERIFY(script->Requests.empty());
    }

    void commandLineFileThatDoesNotOpenIsReported_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("not a picture") << "notes.png";
        QTest::newRow("missing") << "gone.png";
    }

    void commandLineFileThatDoesNotOpenIsReported() {
        QFETCH(QString, file);
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        QVERIFY(!Main().OpenBaseImageFile(Path(file)));
        QCOMPARE(script->Requests.size(), size_t(1));
        QCOMPARE(script->Requests.front().kind, TModalRequest::Error);
        QCOMPARE(Main().BaseImage().GetImageSize(), std::int64_t(0));
        QCOMPARE(Main().PathItem(7), QString());
        // The open dialog does not keep the refused name for the next time.
        QCOMPARE(Main().Dialogs().OpenImageForm->Edit_Image->text(), QString());
    }

    void droppedPictureBecomesTheBaseImage_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("width"); // of the base image afterwards; 0 for none
        QTest::addColumn<int>("boxes");
        QTest::newRow("png") << QStringList{"photo.png"} << true << 64 << 0;
        QTest::newRow("jpeg") << QStringList{"other.jpg"} << true << 40 << 0;
        QTest::newRow("no picture inside") << QStringList{"notes.png"} << true << 0 << 1;
        QTest::newRow("two pictures") << QStringList{"photo.png", "other.jpg"} << false << 0 << 0;
        QTest::newRow("folder") << QStringList{"in"} << false << 0 << 0;
        QTest::newRow("remote") << QStringList{"https://www.example.com/a.png"} << false << 0 << 0;
    }

    void droppedPictureBecomesTheBaseImage() {
        QFETCH(QStringList, urls);
        QFETCH(bool, taken);
        QFETCH(int, width);
        QFETCH(int, boxes);
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        QWidget* workspace = Main().findChild<QAbstractScrollArea*>(QStringLiteral("ScrollBox"))->viewport();
        QVERIFY(workspace->acceptDrops());
        QList<QUrl> list;
        for (const QString& u : urls)
            list << (u.contains(QLatin1Char(':')) ? QUrl(u) : QUrl::fromLocalFile(Path(u)));
        QMimeData data;
        data.setUrls(list);
        const auto [entered, dropped] = DragAndDrop(workspace, &data);
        QCOMPARE(entered, taken);
        QCOMPARE(dropped, taken);
        if (width > 0)
            QTRY_COMPARE_WITH_TIMEOUT(int(Main().BaseImage().GetImageWidth()), width, 5000);
        else
            QTest::qWait(50); // the queued open, when there is one, has run
        QCOMPARE(int(Main().BaseImage().GetImageWidth()), width);
        QCOMPARE(int(script->Requests.size()), boxes);
        if (width > 0)
            QCOMPARE(Main().PathItem(7), Path(urls.first()));
    }

    void droppedFolderSetsTheInputFolder_data() {
        QTest::addColumn<QStringList>("urls"); // names in the temporary folder, or full URLs
        QTest::addColumn<bool>("taken");
        QTest::newRow("one folder") << QStringList{"in"} << true;
        QTest::newRow("one file") << QStringList{"photo.png"} << false;
        QTest::newRow("two folders") << QStringList{"in", "in2"} << false;
        QTest::newRow("folder and file") << QStringList{"in", "photo.png"} << false;
        QTest::newRow("missing folder") << QStringList{"nowhere"} << false;
        QTest::newRow("remote") << QStringList{"https://www.example.com/in/"} << false;
    }

    void droppedFolderSetsTheInputFolder() {
        QFETCH(QStringList, urls);
        QFETCH(bool, taken);
        Batch().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Batch()));
        TlmLabBtnEdit* field = Batch().Edit_ImageFoler;
        QVERIFY(field->acceptDrops());
        field->setText(QStringLiteral("/before/"));
        QList<QUrl> list;
        for (const QString& u : urls)
            list << (u.contains(QLatin1Char(':')) ? QUrl(u) : QUrl::fromLocalFile(Path(u)));
        QMimeData data;
        data.setUrls(list);
        // File managers send the paths as text too, which a plain edit would paste.
        QStringList text;
        for (const QUrl& u : list)
            text << (u.isLocalFile() ? u.toLocalFile() : u.toString());
        data.setText(text.join(QLatin1Char('\n')));
        const auto [entered, dropped] = DragAndDrop(field, &data);
        QCOMPARE(entered, taken);
        QCOMPARE(dropped, taken);
        // As the folder picker gives it: the folder with its trailing separator.
        QCOMPARE(field->text(), taken ? Path(urls.first()) + QLatin1Char('/') : QStringLiteral("/before/"));
        // The output field is not a drop target.
        QCOMPARE(Batch().Edit_Path->text(), QString());
        Batch().hide();
    }
};

QTEST_MAIN(DesktopWindowTest)
#include "tst_desktop_window.moc"
