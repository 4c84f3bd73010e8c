// Capture through the desktop portal, against a portal of our own on a private session bus: the
// real main window's capture button, the portal's picture in the selection overlay, its refusals and
// its absence. Offscreen no screen can be grabbed, so the library turns to the portal; under Xvfb
// the run says it is a Wayland session, so the portal comes first although a grab would work. Run
// on two offscreen screens, the portal's picture of the whole desktop is cut to the overlay's screen.
#include "../app/TestSettings.h"
#include "CaptureTestUtil.h"
#include "app/MainForm.h"
#include "capture/GrabberTesting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace moyin;
using namespace capturetest;

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A dbus-daemon of this run only, with no services to start on demand, so that no real portal of
// the machine can answer in place of ours.
class TPrivateBus {
public:
    // Before any QCoreApplication: Qt may reach for the session bus while it starts.
    bool Start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            FError = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
            return false;
        }
        if (!FDir.isValid()) {
            FError = QStringLiteral("no temporary folder");
            return false;
        }
        const QString config = FDir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            FError = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:tmpdir=%1</listen>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(FDir.path().toHtmlEscaped())
                       .toUtf8());
        file.close();

        int out[2];
        if (pipe(out) != 0) {
            FError = QStringLiteral("no pipe");
            return false;
        }
        const QByteArray program = daemon.toLocal8Bit();
        const QByteArray configArg = "--config-file=" + config.toLocal8Bit();
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(configArg.constData()),
                        const_cast<char*>("--print-address"), const_cast<char*>("--nofork"), nullptr};
        const pid_t parent = getpid();
        FPid = fork();
        if (FPid == 0) {
            // Goes with the test, however the test ends (a timeout kills it outright).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv(program.constData(), argv);
            _exit(127);
        }
        close(out[1]);
        if (FPid < 0) {
            close(out[0]);
            FError = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        // The address is the daemon's first line.
        QByteArray line;
        pollfd fd{out[0], POLLIN, 0};
        while (!line.contains('\n') && poll(&fd, 1, 10000) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, n);
        }
        close(out[0]);
        FAddress = line.left(line.indexOf('\n')).trimmed();
        if (FAddress.isEmpty()) {
            FError = QStringLiteral("dbus-daemon gave no address within 10 s");
            Stop();
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress);
        return true;
    }
    void Stop() {
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    ~TPrivateBus() { Stop(); }

    QString Error() const { return FError; }
    QString Address() const { return QString::fromLocal8Bit(FAddress); }

private:
    QTemporaryDir FDir;
    pid_t FPid = -1;
    QByteArray FAddress;
    QString FError;
};

TPrivateBus* Bus = nullptr;
QString BusError;

// The request object the portal makes for each call; the caller may close it.
class TFakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    int Closed = 0;
public slots:
    void Close() { ++Closed; }
};

// The portal's Screenshot interface: answers each call on the request path the caller can foresee,
// with the response code and picture the test sets.
class TFakeScreenshot : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    explicit TFakeScreenshot(const QDBusConnection& Connection) : FBus(Connection) {}

    bool Answers = true;
    bool OwnPaths = false; // as older portals, which did not take the caller's token
    uint Response = 0;
    QString Uri;
    QList<QVariantMap> Options;
    QStringList RequestPaths;
    TFakeRequest Request;

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& message) {
        Options << options;
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = OwnPaths ? QStringLiteral("portal%1").arg(RequestPaths.size())
                                       : options.value(QStringLiteral("handle_token")).toString();
        const QString path = PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
        RequestPaths << path;
        FBus.unregisterObject(path);
        FBus.registerObject(path, &Request, QDBusConnection::ExportAllSlots);
        if (Answers)
            // After the call's reply, as a portal answers once the user has chosen.
            QTimer::singleShot(20, this, [this, path] {
                QDBusMessage signal = QDBusMessage::createSignal(
                    path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
                signal << Response << QVariantMap{{QStringLiteral("uri"), Uri}};
                FBus.send(signal);
                FBus.unregisterObject(path);
            });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection FBus;
};

} // namespace

class PortalTest : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QImage FPicture;
    QString FPictureFile;
    std::unique_ptr<QDBusConnection> FPortalBus;
    std::unique_ptr<TFakeScreenshot> FPortal;

    bool OfferPortal(bool offered) {
        if (!offered)
            return FPortalBus->unregisterService(PortalService) ||
                   !FPortalBus->interface()->isServiceRegistered(PortalService);
        return FPortalBus->registerService(PortalService) ||
               FPortalBus->interface()->isServiceRegistered(PortalService);
    }

    // The main window's capture button: the window goes away while the capture runs.
    static void Capture(TMainForm& form) {
        QTest::mouseClick(form.Btn_Capture, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

private slots:
    void initTestCase() {
        if (!Bus)
            QSKIP(qPrintable(BusError));
        QVERIFY(FDir.isValid());
        // The whole desktop, as the portal pictures it, and unlike any screen: the overlay must show
        // this very picture, or with several screens the part of it that is its own screen.
        FPicture = PatternImage(QGuiApplication::primaryScreen()->virtualGeometry().size());
        FPicture.invertPixels();
        FPictureFile = FDir.filePath(QStringLiteral("portal shot.png"));
        QVERIFY(FPicture.save(FPictureFile, "PNG"));

        FPortalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(Bus->Address(), QStringLiteral("fake-portal")));
        QVERIFY2(FPortalBus->isConnected(), qPrintable(FPortalBus->lastError().message()));
        FPortal = std::make_unique<TFakeScreenshot>(*FPortalBus);
        QVERIFY(FPortalBus->registerObject(PortalPath, FPortal.get(), QDBusConnection::ExportAllSlots));
        GrabberTestSetScreenImage(QImage());
    }
    void init() {
        if (!FPortal)
            return;
        QVERIFY(OfferPortal(true));
        FPortal->Answers = true;
        FPortal->OwnPaths = false;
        FPortal->Response = 0;
        FPortal->Uri = QUrl::fromLocalFile(FPictureFile).toString();
        FPortal->Options.clear();
        FPortal->RequestPaths.clear();
        FPortal->Request.Closed = 0;
    }
    void cleanupTestCase() {
        if (FPortalBus) {
            FPortalBus->unregisterObject(PortalPath);
            OfferPortal(false);
        }
        FPortal.reset();
        FPortalBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void portalPictureBecomesTheBaseImage() {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Capture(form);
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        QCOMPARE(FPortal->Options.size(), 1);
        const QVariantMap options = FPortal->Options.first();
        QCOMPARE(options.value(QStringLiteral("interactive")), QVariant(true));
        QVERIFY(!options.value(QStringLiteral("handle_token")).toString().isEmpty());
        QScreen* screen = QGuiApplication::screenAt(overlay->geometry().center());
        QVERIFY(screen);
        QCOMPARE(overlay->geometry(), screen->geometry());
        const QRect part = screen->geometry().translated(-screen->virtualGeometry().topLeft());
        QCOMPARE(overlay->property("pictureRect").toRect(), overlay->rect());

        Drag(overlay, {120, 60}, {440, 300});
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(form.BaseImage().GetImageWidth(), 320u);
        QCOMPARE(form.BaseImage().GetImageHeight(), 240u);
        QCOMPARE(CompareWithRegion(form.BaseImage().DecodedImage(), FPicture,
                                   QRect(part.topLeft() + QPoint(120, 60), QSize(320, 240))),
                 QString());
        QTRY_VERIFY_WITH_TIMEOUT(Overlay() == nullptr, 5000);
        QVERIFY(FailureBox() == nullptr);
        // The portal's file is not ours to delete.
        QVERIFY(QFile::exists(FPictureFile));

        // A second capture asks the portal again, on a request of its own.
        Capture(form);
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        QCOMPARE(FPortal->RequestPaths.size(), 2);
        QVERIFY(FPortal->RequestPaths.at(0) != FPortal->RequestPaths.at(1));
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(form.BaseImage().GetImageWidth(), 320u);
    }

    void answerOnThePortalsOwnPathIsHeard() {
        FPortal->OwnPaths = true;
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Capture(form);
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        QCOMPARE(FPortal->RequestPaths.size(), 1);
        QVERIFY(!FPortal->RequestPaths.first().endsWith(
            FPortal->Options.first().value(QStringLiteral("handle_token")).toString()));
        QTest::keyClick(overlay, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
    }

    void pictureOfAnotherShapeIsNotStretched() {
        // One window or an area, as the user may choose in the desktop's own dialog.
        QImage area = PatternImage({300, 200});
        area.invertPixels();
        const QString file = FDir.filePath(QStringLiteral("area.png"));
        QVERIFY(area.save(file, "PNG"));
        FPortal->Uri = QUrl::fromLocalFile(file).toString();

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Capture(form);
        QWidget* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
        // In the middle at its own size (one picture pixel per screen pixel here).
        const QRect shown(QPoint((overlay->width() - 300) / 2, (overlay->height() - 200) / 2),
                          QSize(300, 200));
        QCOMPARE(overlay->property("pictureRect").toRect(), shown);
        // Dragged from outside the picture: the selection stops at its edge.
        Drag(overlay, shown.topLeft() - QPoint(40, 30), shown.topLeft() + QPoint(100, 50));
        QCOMPARE(overlay->property("selection").toRect(), QRect(shown.topLeft(), QSize(100, 50)));
        QTest::keyClick(overlay, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QCOMPARE(CompareWithRegion(form.BaseImage().DecodedImage(), area, QRect(0, 0, 100, 50)), QString());
    }

    void refusalBringsTheWindowBack_data() {
        QTest::addColumn<uint>("response");
        QTest::newRow("cancelled by the user") << 1u;
        QTest::newRow("ended otherwise") << 2u;
    }
    void refusalBringsTheWindowBack() {
        QFETCH(uint, response);
        FPortal->Response = response;
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Capture(form);
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 10000);
        QCOMPARE(FPortal->Options.size(), 1);
        QVERIFY(Overlay() == nullptr);
        QVERIFY(FailureBox() == nullptr);
        QCOMPARE(form.BaseImage().GetImageWidth(), 0u);
        // Nothing turns up later either.
        QTest::qWait(200);
        QVERIFY(Overlay() == nullptr);
        QVERIFY(FailureBox() == nullptr);
    }

    void failureIsReported_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("no portal") << "none";
        QTest::newRow("portal leaves while asking") << "leaves";
        QTest::newRow("picture file missing") << "missing";
        QTest::newRow("picture not a file") << "remote";
    }
    void failureIsReported() {
        QFETCH(QString, failure);
        if (failure == QLatin1String("none"))
            QVERIFY(OfferPortal(false));
        else if (failure == QLatin1String("leaves"))
            FPortal->Answers = false;
        else if (failure == QLatin1String("missing"))
            FPortal->Uri = QUrl::fromLocalFile(FDir.filePath(QStringLiteral("gone.png"))).toString();
        else
            FPortal->Uri = QStringLiteral("https://example.org/shot.png");

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Capture(form);
        if (failure == QLatin1String("leaves")) {
            QTRY_COMPARE_WITH_TIMEOUT(FPortal->Options.size(), 1, 10000);
            QVERIFY(!form.isVisible());
            QVERIFY(OfferPortal(false));
        }
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = FailureBox()) != nullptr, 10000);
        QCOMPARE(box->text(), QStringLiteral("无法抓取屏幕图像."));
        QVERIFY(form.isVisible());
        QVERIFY(Overlay() == nullptr);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(FailureBox() == nullptr, 5000);
        QCOMPARE(form.BaseImage().GetImageWidth(), 0u);
        QCOMPARE(FPortal->Options.size(), failure == QLatin1String("none") ? 0 : 1);
    }

    // MOYIN_SCREEN_SOURCE names the one source to use, whatever the session says.
    void namedSourceIsTheOnlyOneTried_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("portalAsked");
        QTest::addColumn<bool>("pictureShown");
        const bool grabWorks = QGuiApplication::platformName() == QLatin1String("xcb");
        QTest::newRow("portal") << "portal" << true << true;
        QTest::newRow("grab") << "grab" << false << grabWorks;
        QTest::newRow("none") << "none" << false << false;
    }
    void namedSourceIsTheOnlyOneTried() {
        QFETCH(QString, source);
        QFETCH(bool, portalAsked);
        QFETCH(bool, pictureShown);
        qputenv("MOYIN_SCREEN_SOURCE", source.toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("MOYIN_SCREEN_SOURCE"); });

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Capture(form);
        if (pictureShown) {
            QWidget* overlay = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((overlay = Overlay()) != nullptr, 10000);
            const QRect part =
                overlay->geometry().translated(-overlay->screen()->virtualGeometry().topLeft());
            Drag(overlay, {120, 60}, {440, 300});
            QTest::keyClick(overlay, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
            const QString differs =
                CompareWithRegion(form.BaseImage().DecodedImage(), FPicture,
                                  QRect(part.topLeft() + QPoint(120, 60), QSize(320, 240)));
            // The portal's picture exactly when the portal was asked; a grab shows the real screen.
            QCOMPARE(differs.isEmpty(), portalAsked);
        } else {
            QMessageBox* box = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((box = FailureBox()) != nullptr, 10000);
            QCOMPARE(box->text(), QStringLiteral("无法抓取屏幕图像."));
            QVERIFY(form.isVisible());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(FailureBox() == nullptr, 5000);
        }
        QCOMPARE(FPortal->Options.size(), portalAsked ? 1 : 0);
    }

    void closingTheProgramClosesTheOpenRequest() {
        FPortal->Answers = false;
        {
            TMainForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            Capture(form);
            QTRY_COMPARE_WITH_TIMEOUT(FPortal->Options.size(), 1, 10000);
            QCOMPARE(FPortal->Request.Closed, 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(FPortal->Request.Closed, 1, 5000);
        QVERIFY(Overlay() == nullptr);
        QVERIFY(FailureBox() == nullptr);
    }
};

// The main window remembers folders: this run keeps them out of the user's settings.
static void UseTestSettings() {
    moyin::test::UseTemporarySettings();
}
Q_COREAPP_STARTUP_FUNCTION(UseTestSettings)

int main(int argc, char** argv) {
    TPrivateBus bus;
    const bool started = bus.Start();
    if (started)
        Bus = &bus;
    else
        BusError = bus.Error();
    QApplication app(argc, argv);
    PortalTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&test, argc, argv);
    Bus = nullptr;
    return result;
}

#include "PortalTest.moc"
