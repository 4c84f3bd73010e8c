// The main window's capture handlers against a main window made of real widgets: the library
// delivers a selected region, and the handlers make it the base image or write it as a file.
// Only the file dialog and message boxes are answered through the dialog seam.
#include "CaptureTestUtil.h"
#include "capture/CaptureHost.h"
#include "capture/GrabberTesting.h"
#include "components/MessageBox.h"
#include "components/Seams.h"
#include "dialogs/MainHost.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstring>
#include <vector>

using namespace moyin;
using namespace capturetest;

namespace {

const QString SaveFilter = QStringLiteral("( png File )|*.png|( Jpg File )|*.jpg|( Bmp File )|*.bmp");

// Stands in for the main window's workspace. It keeps a reference to the window's base image, so
// each repaint draws whatever that image currently holds.
class TWorkspacePanel : public QWidget {
public:
    TWorkspacePanel(QWidget* parent, TPaintImage& image) : QWidget(parent), FImage(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // When the image holds no bytes, as before any capture, nothing is painted.
        if (FImage.GetImageSize() > 0)
            FImage.Paint(painter);
    }

private:
    TPaintImage& FImage;
};

// A main window with the parts the capture handlers touch: workspace panel, path bar, the
// grayscale menu item, the message box and the save dialog that remembers how it was last run.
class TTestMainWindow : public QMainWindow, public IMainHost {
public:
    // Builds only the parts the capture handlers reach. The window starts at 792x650, so the
    // workspace panel can grow to the sizes the tests capture.
    TTestMainWindow() {
        auto* central = new QWidget(this);
        setCentralWidget(central);
        PanelBase = new TWorkspacePanel(central, FBaseImage);
        // The panel starts at 1,1 with no size. ResizeWorkspace later gives it the captured width
        // and height, which is why the tests expect QRect(1, 1, w, h).
        PanelBase->setGeometry(1, 1, 0, 0);
        auto* bar = new QWidget(this);
        auto* layout = new QHBoxLayout(bar);
        // Eight labels that alternate caption and value. The tests read index 1 as the height, 3
        // as the width and 7 as the file name: a 200x150 capture puts "150" at 1 and "200" at 3.
        const char* const captions[] = {"长", "", "宽", "", "标签", "", "文件", ""};
        for (const char* c : captions) {
            auto* label = new QLabel(QString::fromUtf8(c), bar);
            layout->addWidget(label);
            PathBar.push_back(label);
        }
        statusBar()->addWidget(bar);
        ImageGray1 = new QAction(QStringLiteral("底图灰度"), this);
        ImageGray1->setCheckable(true);
        lmMessageBox = new TlmMessageBox(this);
        resize(792, 650);
    }

    QWidget* HostWindow() override { return this; }
    TPaintImage& BaseImage() override { return FBaseImage; }
    TlmMessageBox& MessageBox() override { return *lmMessageBox; }
    void PlaySound(int) override {}
    // The alpha and gray values are logged at the moment of the resize. That lets a test check
    // that they were already reset before the workspace repaints. repaint() draws at once, so a
    // grab taken afterwards shows the new picture.
    void ResizeWorkspace(int w, int h) override {
        Log << QStringLiteral("resize %1x%2 alpha %3 gray %4")
                   .arg(w)
                   .arg(h)
                   .arg(FBaseImage.GetAlpha())
                   .arg(FBaseImage.GetGray());
        PanelBase->setGeometry(1, 1, w, h);
        PanelBase->repaint();
    }
    void SetPathItem(int index, const QString& text) override {
        Log << QStringLiteral("path %1").arg(index);
        // at() throws std::out_of_range for any index past the eight labels.
        PathBar.at(std::size_t(index))->setText(text);
    }
    QString PathItem(int index) const override { return PathBar.at(std::size_t(index))->text(); }
    void SetImageGrayState(bool enabled, bool checked) override {
        Log << QStringLiteral("gray item");
        ImageGray1->setEnabled(enabled);
        ImageGray1->setChecked(checked);
    }
    void UpdateLabelBounds() override {
        const TPanelRect r = WorkspaceRect();
        Log << QStringLiteral("bounds %1,%2 %3x%4").arg(r.Left).arg(r.Top).arg(r.Width).arg(r.Height);
    }
    TPanelRect WorkspaceRect() const override {
        return {PanelBase->x(), PanelBase->y(), PanelBase->height(), PanelBase->width()};
    }
    TImageFrame* PlaceImageLabel(const QByteArray&, const TImageNode&) override { return nullptr; }
    DrawScene CurrentScene() const override { return {}; }
    bool RunOpenDialog(const QString&, QString&) override { return false; }
    // The filter is stored before the dialog runs. The name and type index are stored only when
    // the dialog is confirmed, so a cancelled run keeps the previously remembered pair.
    bool RunSaveDialog(const QString& filter, const QString& defaultExt, QString& fileName,
                       int& filterIndex) override {
        FSaveFilter = filter;
        if (!RunSaveFileDialog(this, QStringLiteral("另存为"), filter, fileName, filterIndex, defaultExt))
            return false;
        FSaveFileName = fileName;
        FSaveFilterIndex = filterIndex;
        return true;
    }
    // Reruns the save dialog with the last confirmed name, type index and filter. SaveFilter is
    // used when no filter has been stored yet. It works on copies, so a cancel leaves fileName as
    // the caller passed it. With UseFallbackSaveDialog set, the interface's own version runs
    // instead.
    bool RunLastSaveDialog(QString& fileName) override {
        if (UseFallbackSaveDialog)
            return IMainHost::RunLastSaveDialog(fileName);
        QString name = FSaveFileName;
        int index = FSaveFilterIndex;
        if (!RunSaveDialog(FSaveFilter.isEmpty() ? SaveFilter : FSaveFilter, QString(), name, index))
            return false;
        fileName = name;
        return true;
    }
    bool RunColorDialog(QColor&) override { return false; }

    TWorkspacePanel* PanelBase = nullptr;
    std::vector<QLabel*> PathBar;
    QAction* ImageGray1 = nullptr;
    TlmMessageBox* lmMessageBox = nullptr;
    // Each host call the handlers make appends one entry here. The tests compare both the entries
    // and their order.
    QStringList Log;
    bool UseFallbackSaveDialog = false;
    QString FSaveFilter;
    QString FSaveFileName;
    // Starts at the first type in the filter, png.
    int FSaveFilterIndex = 1;

private:
    TPaintImage FBaseImage;
};

// Every dialog the handlers open, answered as a person would.
struct TAnswers {
    // A copy of every dialog request in the order it arrived, including its text. Count() and
    // back() read from here.
    std::vector<TModalRequest> Seen;
    // When false, the answerer returns 0 for the save dialog, which the handlers see as a cancel.
    bool SaveConfirmed = true;
    QString SaveName;
    int SaveIndex = 1;
};

// Encodes the image as PNG in memory, in the form UpdateImage takes as a base image.
QByteArray PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class HostTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestMainWindow> FWindow;
    std::unique_ptr<TCaptureHost> FCapture;
    TAnswers FAnswers;
    QImage FScreen;
    QTemporaryDir FDir;

    // The main window's capture button: hide, then start.
    QWidget* CaptureClick() {
        FWindow->hide();
        StartCapture();
        QWidget* overlay = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 5000); }();
        return overlay;
    }
    int Count(TModalRequest::Kind kind) const {
        int n = 0;
        // A bool adds 0 or 1, so each request of the given kind counts once.
        for (const TModalRequest& r : FAnswers.Seen)
            n += r.kind == kind;
        return n;
    }
    // A previous base image with adjustments and a disabled grayscale item, as after a committed gray.
    void LoadPreviousImage() {
        QImage old(50, 40, QImage::Format_RGB32);
        old.fill(Qt::darkCyan);
        FWindow->BaseImage().UpdateImage(PngOf(old));
        FWindow->BaseImage().SetAlpha(40);
        FWindow->BaseImage().SetGray(true);
        FWindow->ImageGray1->setChecked(true);
        FWindow->ImageGray1->setEnabled(false);
        FWindow->SetPathItem(1, "40");
        FWindow->SetPathItem(3, "50");
        FWindow->SetPathItem(7, "old.png");
        FWindow->Log.clear();
    }

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        // The pattern has the primary screen's size, so any selected region can be compared pixel
        // by pixel with the matching area.
        FScreen = PatternImage(QGuiApplication::primaryScreen()->geometry().size());
    }
    void init() {
        FAnswers = TAnswers();
        // Records every request. The save dialog is filled from FAnswers, or returns 0 when
        // unconfirmed. Every other kind, such as a question or an error box, is answered with 1.
        SetModalAnswerer([this](TModalRequest& r) {
            FAnswers.Seen.push_back(r);
            if (r.kind == TModalRequest::SaveFile) {
                if (!FAnswers.SaveConfirmed)
                    return 0;
                r.value = FAnswers.SaveName;
                r.filterIndex = FAnswers.SaveIndex;
                return 1;
            }
            return 1;
        });
        FWindow = std::make_unique<TTestMainWindow>();
        // The host must exist before CreateCapture. InitCaptureEvents fills the record from it,
        // and with no host the record stays empty, as withoutHostTheRecordStaysEmpty shows.
        FCapture = std::make_unique<TCaptureHost>(*FWindow);
        CreateCapture(&InitCaptureEvents);
        // The grabber is given the pattern in place of a real screen.
        GrabberTestSetScreenImage(FScreen);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    }
    void cleanup() {
        // Teardown runs in the reverse order of init. The final check requires that no bitmap
        // block outlives the test.
        DestroyCapture();
        FCapture.reset();
        FWindow.reset();
        GrabberTestSetScreenImage(QImage());
        SetModalAnswerer({});
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        QCOMPARE(LiveBitmapBytes(), 0);
    }

    void handlersSitAtTheirByteOffsets() {
        TCaptureEvents events;
        // The fill byte marks every slot, so any slot InitCaptureEvents does not write can be told
        // apart afterwards.
        std::memset(static_cast<void*>(&events), 0xA5, sizeof events);
        InitCaptureEvents(&events);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&events);
        // The record is read as pointer-sized slots. The pairs 4/5, 6/7 and 10/11 hold a handler
        // and its data pointer, and each data pointer is the host.
        const std::size_t slot = sizeof(void*);
        auto slotValue = [&](std::size_t i) {
            void* p = nullptr;
            std::memcpy(&p, bytes + i * slot, slot);
            return p;
        };
        for (std::size_t i : {5u, 7u, 11u})
            QCOMPARE(slotValue(i), static_cast<void*>(FCapture.get()));
        for (std::size_t i : {4u, 6u, 10u})
            QVERIFY(slotValue(i) != nullptr);
        // The two picture handlers must be different functions.
        QVERIFY(slotValue(4) != slotValue(6));
        // The library's own bytes are left as they were.
        for (std::size_t i : {0u, 1u, 2u, 3u, 8u, 9u})
            for (std::size_t b = 0; b < slot; ++b)
                QCOMPARE(int(bytes[i * slot + b]), 0xA5);
        // The end handler brings the window back.
        FWindow->hide();
        // Slot 10 is called as a TNotifyProc with slot 11 as its argument, just as the library
        // would call the end handler.
        TNotifyProc end = nullptr;
        std::memcpy(&end, bytes + 10 * slot, slot);
        end(slotValue(11));
        QVERIFY(FWindow->isVisible());
    }

    void withoutHostTheRecordStaysEmpty() {
        FCapture.reset();
        TCaptureEvents events;
        InitCaptureEvents(&events);
        // With no host, all three handler pairs must come back null.
        QVERIFY(events.OnSaveImage.Code == nullptr && events.OnSaveImage.Data == nullptr);
        QVERIFY(events.OnUseImage.Code == nullptr && events.OnCaptureEnd.Code == nullptr);
        // A null record must be accepted without writing anything.
        InitCaptureEvents(nullptr);
    }

    void useMakesTheRegionTheNewBaseImage() {
        LoadPreviousImage();
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        QVERIFY(!FWindow->isVisible());
        // Dragging from 100,80 to 300,230 selects a 200x150 region, and Return hands it to the use
        // handler.
        Drag(overlay, {100, 80}, {300, 230});
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(FWindow->isVisible(), 5000);

        TPaintImage& image = FWindow->BaseImage();
        QCOMPARE(image.GetImageWidth(), 200u);
        QCOMPARE(image.GetImageHeight(), 150u);
        // The block's bytes as they are: a BMP file.
        QVERIFY(image.GetBaseBitmap().startsWith("BM"));
        QCOMPARE(image.GetImageSize(), qint64(image.GetBaseBitmap().size()));
        QCOMPARE(CompareWithRegion(image.DecodedImage(), FScreen, QRect(100, 80, 200, 150)), QString());
        // Alpha 40 and gray, set by LoadPreviousImage, are both reset by the new capture.
        QCOMPARE(int(image.GetAlpha()), 100);
        QCOMPARE(image.GetGray(), false);
        QVERIFY(!image.Adjusted());
        QVERIFY(FWindow->ImageGray1->isEnabled());
        QVERIFY(!FWindow->ImageGray1->isChecked());
        QCOMPARE(FWindow->PathItem(1), QStringLiteral("150"));
        QCOMPARE(FWindow->PathItem(3), QStringLiteral("200"));
        QCOMPARE(FWindow->PathItem(7), QString());
        QCOMPARE(FWindow->PanelBase->geometry(), QRect(1, 1, 200, 150));
        // The workspace repaints with the adjustments already reset, and the labels get the new
        // bounds last.
        QCOMPARE(FWindow->Log, QStringList({"resize 200x150 alpha 100 gray 0", "gray item", "path 1",
                                            "path 3", "path 7", "bounds 1,1 200x150"}));
        // Using a region opens no dialog at all.
        QCOMPARE(FAnswers.Seen.size(), 0u);
        // What the workspace shows is the captured region.
        const QImage shown = FWindow->PanelBase->grab().toImage();
        QCOMPARE(CompareWithRegion(shown, FScreen, QRect(100, 80, 200, 150)), QString());
    }

    // Each row pairs the name typed in the dialog with the file that must appear and the format
    // its bytes must have. The type index never changes the outcome.
    void saveWritesTheFormatTheNameSays_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index"); // the type chosen in the dialog: the name decides all the same
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png name, png type") << "shot.png" << 1 << "shot.png" << QByteArray("png");
        QTest::newRow("png name, bmp type") << "capture2.png" << 3 << "capture2.png" << QByteArray("png");
        QTest::newRow("jpg name") << "shot.jpg" << 2 << "shot.jpg" << QByteArray("jpeg");
        QTest::newRow("JPEG name in capitals") << "SHOT.JPEG" << 1 << "SHOT.JPEG" << QByteArray("jpeg");
        QTest::newRow("bmp name") << "shot.bmp" << 1 << "shot.bmp" << QByteArray("bmp");
        // A name without an extension, or with an empty one, gets ".png" appended.
        QTest::newRow("no extension") << "shot" << 3 << "shot.png" << QByteArray("png");
        QTest::newRow("trailing dot") << "shot." << 1 << "shot.png" << QByteArray("png");
        // An extension outside the three types is kept, and ".png" is added after it.
        QTest::newRow("another extension") << "shot.gif" << 1 << "shot.gif.png" << QByteArray("png");
    }
    void saveWritesTheFormatTheNameSays() {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        LoadPreviousImage();
        const qint64 before = FWindow->BaseImage().GetImageSize();
        FAnswers.SaveName = FDir.filePath(name);
        FAnswers.SaveIndex = index;
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        // From 10,20 to 130,110 selects 120x90.
        Drag(overlay, {10, 20}, {130, 110});
        QTest::mouseClick(overlay->findChild<QPushButton*>("Btn_Save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Count(TModalRequest::SaveFile), 1, 5000);
        QVERIFY(FWindow->isVisible());
        const QString path = FDir.filePath(written);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
        // When an extension was added, the bare name must not have been written as well.
        if (written != name)
            QVERIFY(!QFile::exists(FAnswers.SaveName));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QImageReader reader(&file);
        QCOMPARE(reader.format(), format);
        const QImage saved = reader.read();
        if (format == "jpeg") // lossy: the size is what can be compared
            QCOMPARE(saved.size(), QSize(120, 90));
        else
            QCOMPARE(CompareWithRegion(saved, FScreen, QRect(10, 20, 120, 90)), QString());
        // Saving leaves the base image alone.
        QCOMPARE(FWindow->BaseImage().GetImageSize(), before);
        QCOMPARE(FWindow->PathItem(7), QStringLiteral("old.png"));
        QCOMPARE(Count(TModalRequest::Error), 0);
        QCOMPARE(Count(TModalRequest::Question), 0);
        file.close();
        // Every row shares FDir, so the file is removed so that the next row starts with none.
        QVERIFY(QFile::remove(path));
    }

    void anAddedExtensionAsksBeforeReplacing_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("No keeps the file") << int(mrBoxNo) << false;
        QTest::newRow("Yes replaces it") << int(mrBoxYes) << true;
    }
    // The dialog answers "kept" without an extension while "kept.png" already exists. The added
    // extension therefore leads to a question before anything is replaced.
    void anAddedExtensionAsksBeforeReplacing() {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        // The dialog asked about "shot", which does not exist; "shot.png" does.
        const QString path = FDir.filePath("kept.png");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an older file");
        }
        // Replaces the answerer from init for this test only. cleanup resets it.
        SetModalAnswerer([this, answer](TModalRequest& r) {
            FAnswers.Seen.push_back(r);
            if (r.kind == TModalRequest::SaveFile) {
                r.value = FDir.filePath("kept");
                return 1;
            }
            return r.kind == TModalRequest::Question ? answer : 1;
        });
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        // From 10,20 to 30,40 gives the 20x20 picture that a Yes writes.
        Drag(overlay, {10, 20}, {30, 40});
        QTest::keyClick(overlay, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(Count(TModalRequest::Question), 1, 5000);
        const TModalRequest& question = FAnswers.Seen.back();
        QCOMPARE(question.text,
                 QStringLiteral("\"%1\" 已存在.\r\n是否替换?").arg(QDir::toNativeSeparators(path)));
        QVERIFY(FWindow->isVisible());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (replaced)
            QCOMPARE(QImage::fromData(bytes, "PNG").size(), QSize(20, 20));
        else
            QCOMPARE(bytes, QByteArray("an older file"));
        QVERIFY(!QFile::exists(FDir.filePath("kept")));
        file.close();
        QVERIFY(QFile::remove(path));
    }

    void closingTheCaptureScreenBringsTheWindowBack_data() {
        QTest::addColumn<bool>("withSelection");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("a region selected") << true;
    }
    void closingTheCaptureScreenBringsTheWindowBack() {
        QFETCH(bool, withSelection);
        LoadPreviousImage();
        const QByteArray before = FWindow->BaseImage().GetBaseBitmap();
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        QVERIFY(!FWindow->isVisible());
        if (withSelection)
            Drag(overlay, {10, 10}, {60, 60});
        // As the window manager closes a window: through the window, not the widget.
        QVERIFY(overlay->windowHandle());
        // The capture screen is closed through its QWindow, as a window manager would close it.
        overlay->windowHandle()->close();
        QTRY_VERIFY_WITH_TIMEOUT(FWindow->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        // Closing uses nothing: the base image, the log and the dialogs are untouched.
        QCOMPARE(FWindow->BaseImage().GetBaseBitmap(), before);
        QVERIFY(FWindow->Log.isEmpty());
        QCOMPARE(FAnswers.Seen.size(), 0u);
    }

    void saveDialogRunsAsLastSet() {
        // The save command last ran the dialog with the JPEG type and a name.
        QString name;
        int index = 2;
        FAnswers.SaveName = FDir.filePath("composite.jpg");
        FAnswers.SaveIndex = 2;
        // Runs the save dialog directly, as the save command would, so that composite.jpg and type
        // 2 become the remembered pair.
        QVERIFY(FWindow->RunSaveDialog(SaveFilter, QString(), name, index));
        FAnswers.Seen.clear();
        // From here on, save dialogs are cancelled.
        FAnswers.SaveConfirmed = false;
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        Drag(overlay, {10, 10}, {20, 20});
        QTest::keyClick(overlay, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(Count(TModalRequest::SaveFile), 1, 5000);
        // Seen was cleared, so front() is the dialog the capture opened. It must carry the
        // remembered filter, name and index.
        const TModalRequest& r = FAnswers.Seen.front();
        QCOMPARE(r.text, SaveFilter);
        QCOMPARE(r.value, FDir.filePath("composite.jpg"));
        QCOMPARE(r.filterIndex, 2);
        // Cancelled: nothing written, window back.
        QVERIFY(FWindow->isVisible());
        QVERIFY(!QFile::exists(FDir.filePath("composite.jpg")));
    }

    void hostWithoutSaveStateOffersThePictureTypes() {
        // Makes RunLastSaveDialog fall through to the interface's default.
        FWindow->UseFallbackSaveDialog = true;
        FAnswers.SaveName = FDir.filePath("fallback.png");
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        Drag(overlay, {10, 10}, {30, 40});
        QTest::keyClick(overlay, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FAnswers.SaveName), 5000);
        QCOMPARE(Count(TModalRequest::SaveFile), 1);
        QCOMPARE(FAnswers.Seen.front().text, SaveFilter);
        // The default offers the picture types with no name filled in.
        QCOMPARE(FAnswers.Seen.front().value, QString());
        // From 10,10 to 30,40 gives 20x30.
        QCOMPARE(QImage(FAnswers.SaveName, "PNG").size(), QSize(20, 30));
    }

    void saveIntoAMissingFolderIsReported() {
        FAnswers.SaveName = FDir.filePath("no such folder/shot.bmp");
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        Drag(overlay, {10, 10}, {60, 60});
        QTest::keyClick(overlay, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(Count(TModalRequest::Error), 1, 5000);
        // A path inside a missing folder cannot be written, which leads to one error box with this
        // text.
        QCOMPARE(FAnswers.Seen.back().text, QStringLiteral("无法保存图像文件."));
        QVERIFY(!QFile::exists(FAnswers.SaveName));
        QVERIFY(FWindow->isVisible());
    }

    void saveReplacesAnExistingFileWhole() {
        const QString path = FDir.filePath("existing.bmp");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The old file is larger than any BMP of the region that will be saved.
            f.write(QByteArray(100000, 'x'));
        }
        FAnswers.SaveName = path;
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        Drag(overlay, {1, 2}, {17, 10});
        QTest::keyClick(overlay, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(Count(TModalRequest::SaveFile), 1, 5000);
        const QImage saved(path, "BMP");
        QCOMPARE(CompareWithRegion(saved, FScreen, QRect(1, 2, 16, 8)), QString());
        // A 16x8 BMP is far smaller than 100000 bytes, so a smaller size shows that the old
        // contents were not kept.
        QVERIFY(QFileInfo(path).size() < 100000);
    }

    void cancelOnlyBringsTheWindowBack_data() {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("Escape") << false;
        QTest::newRow("right click") << true;
    }
    void cancelOnlyBringsTheWindowBack() {
        QFETCH(bool, rightClick);
        LoadPreviousImage();
        const QByteArray before = FWindow->BaseImage().GetBaseBitmap();
        QWidget* overlay = CaptureClick();
        QVERIFY(overlay);
        Drag(overlay, {10, 10}, {60, 60});
        // Both Escape and a right click inside the selection cancel.
        if (rightClick)
            QTest::mouseClick(overlay, Qt::RightButton, {}, {30, 30});
        else
            QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(FWindow->isVisible(), 5000);
        QCOMPARE(FWindow->BaseImage().GetBaseBitmap(), before);
        // Alpha stays at the 40 set by LoadPreviousImage.
        QCOMPARE(int(FWindow->BaseImage().GetAlpha()), 40);
        QCOMPARE(FWindow->PathItem(7), QStringLiteral("old.png"));
        QVERIFY(FWindow->Log.isEmpty());
        QCOMPARE(FAnswers.Seen.size(), 0u);
    }

    void noScreenBringsTheWindowBackWithTheMessage() {
        // No picture to show: the offscreen platform has no screen to grab.
        GrabberTestSetScreenImage(QImage());
        FWindow->hide();
        StartCapture();
        QTRY_VERIFY_WITH_TIMEOUT(FWindow->isVisible(), 5000);
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = FailureBox()) != nullptr, 5000);
        QCOMPARE(box->text(), QStringLiteral("无法抓取屏幕图像."));
        // Pressing OK must close the failure box.
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(FailureBox() == nullptr, 5000);
        // The window from init never had a base image, and the failed capture gives it none.
        QCOMPARE(FWindow->BaseImage().GetImageSize(), qint64(0));
    }

    void handlersHoldTheBlockOnlyWhileTheyRun() {
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "BMP"));
        // The data is a real BMP of a 3x2 red picture, held in a block that the test owns.
        TBitmapBytes block = NewBitmapBytes(bmp.constData(), std::int32_t(bmp.size()));
        FCapture->CaptureUseImage(block);
        // Back at one reference: the use handler keeps no hold on the block once it returns.
        QCOMPARE(BitmapBytesRefCount(block), 1);
        QCOMPARE(FWindow->BaseImage().GetImageWidth(), 3u);
        // The save handler's dialog is cancelled, so only the block's reference count matters
        // here.
        FAnswers.SaveConfirmed = false;
        FCapture->CaptureSaveImage(block);
        QCOMPARE(BitmapBytesRefCount(block), 1);
        // Releasing the test's own reference must leave no live block.
        BitmapBytesRelease(block);
        QCOMPARE(LiveBitmapBytes(), 0);
    }

    void brokenBlockKeepsTheOldBaseImage() {
        LoadPreviousImage();
        const QByteArray before = FWindow->BaseImage().GetBaseBitmap();
        // The bytes start with "BM", like the BMP blocks in the other tests, but they cannot be
        // read as a picture.
        TBitmapBytes block = NewBitmapBytes("BM not really a bitmap", 22);
        FWindow->hide();
        FCapture->CaptureUseImage(block);
        QVERIFY(FWindow->isVisible());
        QCOMPARE(Count(TModalRequest::Error), 1);
        QCOMPARE(FAnswers.Seen.back().text, QStringLiteral("抓取的图像无法读取."));
        QCOMPARE(FWindow->BaseImage().GetBaseBitmap(), before);
        // The handler leaves the block's last reference to the test.
        QVERIFY(FWindow->Log.isEmpty());
        BitmapBytesRelease(block);
    }
};

QTEST_MAIN(HostTest)
#include "HostTest.moc"
