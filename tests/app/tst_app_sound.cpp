// The main window's sounds, heard for real: the program's own Sound.dat and libbass.so beside this
// test program, and SDL's disk audio driver as the sound card. Each command is judged by the loudest
// sample the output gained after it.
#include "AppTestUtil.h"

#include "../sound/AudioWait.h"
#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "components/LmPath.h"

#include "capture/GrabberTesting.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

// The player opens the output at 44100 Hz, two channels of 32-bit floats.
constexpr qint64 kBytesPerSecond = 44100 * 2 * 4;
// Long enough for a clip started by the command to have reached the output file.
constexpr qint64 kListen = kBytesPerSecond / 2;
// Mixing nothing writes exact zeros; the quietest clip peaks far above this.
constexpr float kSilence = 1e-4f;
constexpr float kAudible = 0.05f;

// Loudest sample written between byte from and byte to (the output as far as it goes).
float PeakBetween(const QString& path, qint64 from, qint64 to) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    from -= from % 4;
    if (!f.seek(from))
        return -1;
    return Peak(f.read(to - from));
}

// Waits until the output holds `bytes` more than `from`, then returns the loudest sample in that
// stretch; -1 when the output stopped growing.
float PeakOfNext(const QString& path, qint64 from, qint64 bytes) {
    if (!WaitFor([&] { return FileSize(path) >= from + bytes; }))
        return -1;
    return PeakBetween(path, from, from + bytes);
}

void CloseModal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

QWidget* CaptureOverlay() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("CaptureOverlay") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class AppSoundTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FOutput;
    QString FDatabase;
    bool FDatabaseExisted = false;
    std::unique_ptr<ModalScript> script;
    std::unique_ptr<TApplicationForms> forms;

    TMainForm& Main() { return forms->MainForm(); }

    QToolButton* Button(const QString& name) {
        const QList<QPair<QString, QToolButton*>> buttons = {
            {"open", Main().Btn_OpenImage},      {"new", Main().Btn_NewBitmap},
            {"capture", Main().Btn_Capture},     {"text", Main().Btn_Text},
            {"image", Main().Btn_Image},         {"save", Main().Btn_DrawImage},
            {"batch", Main().Btn_BatchDrawImage}};
        for (const auto& b : buttons)
            if (b.first == name)
                return b.second;
        return nullptr;
    }

    TLabelFrame* AddText(const QString& text) {
        QFont f = Main().MainFont();
        f.setPointSize(14);
        return Main().PlaceTextLabel(text, f, Qt::black);
    }

    qint64 Written() const { return FileSize(FOutput); }

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        FOutput = FDir.filePath(QStringLiteral("output.raw"));
        // Read by the player when the window first shows.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(FOutput));
        QCOMPARE(TlmPath::Current(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        for (const char* name : {"Sound.dat", "libbass.so"})
            QVERIFY2(QFileInfo::exists(TlmPath::Current() + QLatin1String(name)),
                     qPrintable(QStringLiteral("%1 is not beside the test program").arg(name)));
        // The window opens the image store beside the program: a store that was there stays.
        FDatabase = TlmPath::Current() + QStringLiteral("DATA.db3");
        FDatabaseExisted = QFileInfo::exists(FDatabase);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        GrabberTestSetScreenImage(ColourfulPicture(screen.width(), screen.height()));
    }

    void cleanupTestCase() {
        GrabberTestSetScreenImage(QImage());
        if (!FDatabaseExisted)
            QFile::remove(FDatabase);
    }

    void init() {
        script = std::make_unique<ModalScript>();
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        QVERIFY(WaitFor([&] { return Written() > 0; }));
    }

    void cleanup() {
        forms.reset();
        script.reset();
    }

    void soundLoadsFromTheProgramFolder() {
        QVERIFY(Main().SoundLoaded());
        QVERIFY(script->Of(TModalRequest::Error).empty());
        // Nothing sounds until a command asks for it.
        const float peak = PeakOfNext(FOutput, Written(), kListen);
        QVERIFY2(peak >= 0, "the output stopped");
        QVERIFY2(peak < kSilence, qPrintable(QString::number(peak)));
    }

    void toolButtonClicks_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<bool>("clicks");
        QTest::addColumn<bool>("dialog"); // runs a dialog of its own (not through the seam)
        QTest::newRow("open") << "open" << false << true << true;
        QTest::newRow("new") << "new" << false << true << true;
        QTest::newRow("capture") << "capture" << false << true << false;
        QTest::newRow("text") << "text" << false << true << true;
        QTest::newRow("image") << "image" << false << true << true;
        QTest::newRow("save") << "save" << true << true << false;
        QTest::newRow("save without a base image") << "save" << false << false << false;
        QTest::newRow("batch") << "batch" << false << true << true;
    }

    void toolButtonClicks() {
        QFETCH(QString, button);
        QFETCH(bool, withBase);
        QFETCH(bool, clicks);
        QFETCH(bool, dialog);
        QVERIFY(Main().SoundLoaded());
        if (withBase)
            LoadBase(Main(), ColourfulPicture(80, 60));
        QToolButton* b = Button(button);
        QVERIFY(b);
        const qint64 before = Written();
        if (button == QLatin1String("capture")) {
            b->click();
            QVERIFY(!Main().isVisible());
            QWidget* overlay = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((overlay = CaptureOverlay()) != nullptr, 5000);
            QTest::keyClick(overlay, Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(Main().isVisible(), 5000);
        } else {
            // Dialogs that run on their own are cancelled at once; file dialogs and boxes are
            // answered through the seam (a save dialog is cancelled, a box gets OK).
            QString shown;
            QVERIFY(DriveModal([&] { b->click(); },
                               [&](QWidget* modal) {
                                   shown = QString::fromLatin1(modal->metaObject()->className());
                                   CloseModal(modal);
                               }));
            QCOMPARE(!shown.isEmpty(), dialog);
        }
        const float peak = PeakOfNext(FOutput, before, kListen);
        QVERIFY2(peak >= 0, "the output stopped");
        if (clicks)
            QVERIFY2(peak > kAudible, qPrintable(QStringLiteral("no click: peak %1").arg(peak)));
        else
            QVERIFY2(peak < kSilence, qPrintable(QStringLiteral("a sound: peak %1").arg(peak)));

        const auto errors = script->Of(TModalRequest::Error);
        if (button == QLatin1String("save") && !withBase) {
            QCOMPARE(errors.size(), std::size_t(1));
            QCOMPARE(errors[0].text, QStringLiteral("无可保存图像."));
        } else {
            QVERIFY(errors.empty());
        }
        if (button == QLatin1String("save"))
            QCOMPARE(script->Of(TModalRequest::SaveFile).size(), std::size_t(withBase ? 1 : 0));
    }

    void aboutChimeStopsWhenTheBoxCloses() {
        QVERIFY(Main().SoundLoaded());
        const qint64 before = Written();
        qint64 heard = -1;
        float stillSounding = -1;
        qint64 closedAt = -1;
        QPointer<QWidget> box;
        const bool closed =
            DriveModal([&] { Main().Btn_About->click(); },
                       [&](QWidget* modal) {
                           box = modal;
                           if (WaitFor([&] { return PeakBetween(FOutput, before, Written()) > kAudible; }))
                               heard = Written();
                           // While the box is open the chime rings on.
                           if (heard >= 0)
                               stillSounding =
                                   PeakOfNext(FOutput, heard + kBytesPerSecond / 5, kBytesPerSecond / 5);
                           closedAt = Written();
                           CloseModal(modal);
                       });
        QVERIFY(closed);
        QVERIFY(box);
        QVERIFY(!box->isVisible());
        QVERIFY2(heard >= 0, "the About box made no sound");
        QVERIFY2(stillSounding > 0.01f,
                 qPrintable(QStringLiteral("chime gone while the box was open: %1").arg(stillSounding)));
        // The chime lasts 1.4 s; after closing, past the output's own latency, nothing is left of it.
        const float after = PeakOfNext(FOutput, closedAt + kBytesPerSecond / 5, kListen);
        QVERIFY2(after >= 0, "the output stopped");
        QVERIFY2(after < kSilence, qPrintable(QStringLiteral("still sounding after closing: %1").arg(after)));
        QVERIFY(script->Of(TModalRequest::Error).empty());
    }

    void silentCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("delete a text label") << "Delete1";
        QTest::newRow("delete an image label") << "Delete2";
        QTest::newRow("bold") << "FsBold1";
        QTest::newRow("undo all") << "CLearAll1";
    }

    void silentCommands() {
        QFETCH(QString, command);
        QVERIFY(Main().SoundLoaded());
        LoadBase(Main(), ColourfulPicture(200, 120));
        QPointer<TLabelFrame> text = AddText(QStringLiteral("印"));
        TImageNode node;
        node.ID = 1;
        node.Text = QStringLiteral("logo");
        node.Width = 24;
        node.Height = 16;
        QPointer<TImageFrame> image = Main().PlaceImageLabel(EncodePng(SolidPicture(24, 16, Qt::red)), node);
        QVERIFY(text && image);
        const qint64 before = Written();
        if (command == QLatin1String("Delete1")) {
            Enter(text);
            Main().Delete1->trigger();
            QVERIFY(text.isNull());
        } else if (command == QLatin1String("Delete2")) {
            Enter(image);
            Main().Delete2->trigger();
            QVERIFY(image.isNull());
        } else if (command == QLatin1String("FsBold1")) {
            Enter(text);
            Main().FsBold1->trigger();
            QVERIFY(text->font().bold());
        } else {
            Main().CLearAll1->trigger();
            QCOMPARE(Main().LabelFrames.Count(), 0);
            QCOMPARE(Main().BaseImage().GetImageSize(), 0);
        }
        const float peak = PeakOfNext(FOutput, before, kListen);
        QVERIFY2(peak >= 0, "the output stopped");
        QVERIFY2(peak < kSilence, qPrintable(QStringLiteral("a sound: peak %1").arg(peak)));
        QVERIFY(script->Requests.empty());
    }
};

MOYIN_APP_TEST_MAIN(AppSoundTest)
#include "tst_app_sound.moc"
