// The capture button of the real main window, end to end: the window hides, the library shows the
// screen, and the chosen region comes back as the base image or a BMP file. Offscreen the screen
// picture is fed to the library; on X (Xvfb) it is a real grab of a full-screen window behind the
// main window.
#include "../app/TestSettings.h"
#include "CaptureTestUtil.h"
#include "app/MainForm.h"
#include "capture/Capture.h"
#include "capture/GrabberTesting.h"
#include "components/Seams.h"

#include <QAction>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <memory>

using namespace moyin;
using namespace capturetest;

class MainFormCaptureTest : public QObject {
    Q_OBJECT

    QImage FScreen;
    QTemporaryDir FDir;
    std::vector<TModalRequest> FSeen;
    QString FSaveName;
    std::unique_ptr<TPictureWindow> FWallpaper;

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        FScreen = PatternImage(screen.size());
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            FWallpaper = std::make_unique<TPictureWindow>(FScreen, screen.topLeft());
            FWallpaper->show();
            QVERIFY(QTest::qWaitForWindowExposed(FWallpaper.get()));
        } else {
            GrabberTestSetScreenImage(FScreen);
        }
        SetModalAnswerer([this](TModalRequest& r) {
            FSeen.push_back(r);
            if (r.kind == TModalRequest::SaveFile) {
                if (FSaveName.isEmpty())
                    return 0;
                r.value = FSaveName;
            }
            return 1;
        });
    }
    void cleanupTestCase() {
        FWallpaper.reset();
        GrabberTestSetScreenImage(QImage());
        SetModalAnswerer({});
    }

    void captureButtonUseAndSave() {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTest::mouseClick(form.Btn_Capture, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 5000);
        Drag(overlay, {120, 60}, {440, 300});
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(form.BaseImage().GetImageWidth(), 320u);
        QCOMPARE(form.BaseImage().GetImageHeight(), 240u);
        QCOMPARE(CompareWithRegion(form.BaseImage().DecodedImage(), FScreen, QRect(120, 60, 320, 240)),
                 QString());
        QCOMPARE(form.PathItem(1), QStringLiteral("240"));
        QCOMPARE(form.PathItem(3), QStringLiteral("320"));
        QCOMPARE(form.PathItem(7), QString());
        QVERIFY(form.ImageGray1->isEnabled());
        QVERIFY(!form.ImageGray1->isChecked());
        const TPanelRect r = form.WorkspaceRect();
        QCOMPARE(QRect(r.Left, r.Top, r.Width, r.Height), QRect(1, 1, 320, 240));

        // Saved in the format the name says.
        FSaveName = FDir.filePath("capture.png");
        QTest::mouseClick(form.Btn_Capture, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 5000);
        Drag(overlay, {5, 5}, {69, 37});
        QTest::mouseClick(overlay->findChild<QPushButton*>("Btn_Save"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FSaveName), 5000);
        QVERIFY(form.isVisible());
        QImageReader reader(FSaveName);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(CompareWithRegion(reader.read(), FScreen, QRect(5, 5, 64, 32)), QString());
        // The base image is still the first capture.
        QCOMPARE(form.BaseImage().GetImageWidth(), 320u);

        // Escape only brings the window back.
        QTest::mouseClick(form.Btn_Capture, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 5000);
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(form.BaseImage().GetImageWidth(), 320u);
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);

        // So does closing the capture screen as the window manager would.
        QTest::mouseClick(form.Btn_Capture, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 5000);
        QVERIFY(!form.isVisible());
        QVERIFY(overlay->windowHandle());
        overlay->windowHandle()->close();
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(form.BaseImage().GetImageWidth(), 320u);
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
    }
};

// The main window remembers folders: this run keeps them out of the user's settings.
static void UseTestSettings() {
    moyin::test::UseTemporarySettings();
}
Q_COREAPP_STARTUP_FUNCTION(UseTestSettings)

QTEST_MAIN(MainFormCaptureTest)
#include "MainFormCaptureTest.moc"
