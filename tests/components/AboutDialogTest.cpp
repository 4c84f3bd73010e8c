// The About box: layout from its properties, a real modal showing closed by a timer, and the
// order of its show and hide events.
#include "components/AboutDialog.h"
#include "components/MessageBox.h"
#include "components/SmallControls.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QtTest>

using namespace moyin;

namespace {

// Filled with one flat colour, so only the pixmap's size matters to the layout checks.
QPixmap Picture(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(QColor(40, 120, 200));
    return pm;
}

// The main window's About box settings.
void SetUpLikeMainWindow(TlmAboutDialog& about) {
    // Both aoImage and aoWebLink are on, so the picture and the link label are laid out; tests
    // that want one of them off override the options after this call.
    about.SetCaption("关于.");
    about.SetOptions(aoImage | aoWebLink);
    about.SetImage(Picture(98, 128));
    about.SetText({"软件: 墨印工坊", "版本: 1.0.0.3", "给图片加上水印"});
    // ColorFromBGR takes the bytes in blue-green-red order: mainWindowGeometry expects this value
    // to come out as the window colour #FFFBF0.
    about.SetColor(ColorFromBGR(0xF0FBFF)); // cream
    // mainWindowGeometry checks the link colours set here against the same values defaults() finds
    // before anything is set.
    about.SetLinkFontColor(ColorFromBGR(16749092));
    about.SetLinkEnterFontColor(ColorFromBGR(9181951));
    about.SetWidth(258);
    // Height 0 lets the picture decide: mainWindowGeometry expects the dialog to be the picture's
    // height plus 16.
    about.SetHeight(0);
    about.SetLinkTitle("访问主页");
    about.SetLinkWeb("https://example.org/moyin");
}

// Closes the About window once it is shown modally; records whether it was.
void CloseWhenShown(TlmAboutDialog& about, QStringList& log) {
    // A zero-delay timer fires only once an event loop runs, which is the modal loop Show enters
    // after OnShow returns, so the check sees the dialog up and active.
    QTimer::singleShot(0, [&about, &log] {
        QDialog* dlg = about.AboutDlg();
        log << (dlg && dlg->isVisible() && QApplication::activeModalWidget() == dlg ? "shown modal"
                                                                                    : "not shown");
        // Closing ends the modal loop and lets Show return; without a dialog only "not shown" is
        // logged and the log comparison fails.
        if (dlg)
            dlg->close();
    });
}

} // namespace

class AboutDialogTest : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void mainWindowGeometry_data();
    void mainWindowGeometry();
    void withoutPictureTextAtMargin();
    void withoutLinkNoLabel();
    void showOrderAndReuse();
    void pictureClickAndClip();
};

// The defaults hold before anything builds the dialog; AboutDlg stays null until Prepare or Show
// builds it.
void AboutDialogTest::defaults() {
    TlmAboutDialog about;
    QCOMPARE(about.Width(), 318);
    QCOMPARE(about.LinkFontColor(), QColor("#2492FF"));
    QCOMPARE(about.LinkEnterFontColor(), QColor("#FF1A8C"));
    QCOMPARE(about.About(), QString("关于."));
    QVERIFY(about.AboutDlg() == nullptr); // built on first use
}

void AboutDialogTest::mainWindowGeometry_data() {
    QTest::addColumn<QSize>("picture");
    QTest::newRow("98 x 128") << QSize(98, 128);
    QTest::newRow("64 x 200") << QSize(64, 200);
}

// Worked for 98 x 128: the dialog is 98 + 258 + 16 = 372 by 128 + 16 = 144, the text starts at x
// 118, and the link sits at x 357 minus its width, y 94.
void AboutDialogTest::mainWindowGeometry() {
    QFETCH(QSize, picture);
    TlmAboutDialog about;
    SetUpLikeMainWindow(about);
    about.SetImage(Picture(picture.width(), picture.height()));
    about.Prepare();
    QDialog* dlg = about.AboutDlg();
    QVERIFY(dlg);
    const int W = picture.width() + 258 + 16, H = picture.height() + 16;
    QCOMPARE(dlg->size(), QSize(W, H));
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize()); // single border: not resizable
    QCOMPARE(about.AboutImage()->geometry(), QRect(QPoint(8, 8), picture));
    QCOMPARE(about.AboutText()->pos(), QPoint(picture.width() + 20, 8));
    QCOMPARE(about.AboutText()->Lines().mid(0, 2), (QStringList{"软件: 墨印工坊", "版本: 1.0.0.3"}));
    TlmLabelLink* link = about.AboutLinkLab();
    QCOMPARE(link->pos(), QPoint(W - link->width() - 15, H - 50));
    QCOMPARE(link->Caption(), QString("访问主页"));
    QCOMPARE(link->Link(), QString("https://example.org/moyin"));
    QCOMPARE(link->FontColor(), QColor("#2492FF"));
    QCOMPARE(link->EnterFontColor(), QColor("#FF1A8C"));
    QCOMPARE(dlg->windowTitle(), QString("关于."));
    QCOMPARE(dlg->palette().color(QPalette::Window), QColor("#FFFBF0"));
    QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(dlg->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dlg->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(dlg->findChildren<QAbstractButton*>().isEmpty()); // no buttons
}

// Without aoImage the picture is hidden and takes no room: the text moves to the 8 px margin and
// the dialog is exactly Width by Height, 258 by 120.
void AboutDialogTest::withoutPictureTextAtMargin() {
    TlmAboutDialog about;
    SetUpLikeMainWindow(about);
    about.SetOptions(aoWebLink);
    about.SetHeight(120);
    about.Prepare();
    QVERIFY(about.AboutImage()->isHidden());
    QCOMPARE(about.AboutText()->pos(), QPoint(8, 8));
    QCOMPARE(about.AboutDlg()->size(), QSize(258, 120));
}

void AboutDialogTest::withoutLinkNoLabel() {
    TlmAboutDialog about;
    SetUpLikeMainWindow(about);
    about.SetOptions(aoImage);
    about.Prepare();
    QVERIFY(about.AboutLinkLab()->isHidden());
}

// OnShow runs before the dialog is modal, so it only queues the check; OnHide must follow the
// timer's entry, which shows Show blocked until the dialog closed.
void AboutDialogTest::showOrderAndReuse() {
    TlmAboutDialog about;
    SetUpLikeMainWindow(about);
    QStringList log;
    about.SetOnShow([&](QObject* sender) {
        QCOMPARE(sender, &about);
        log << "OnShow";
        CloseWhenShown(about, log);
    });
    about.SetOnHide([&](QObject*) { log << "OnHide"; });
    about.Show();
    QCOMPARE(log, (QStringList{"OnShow", "shown modal", "OnHide"}));
    QDialog* first = about.AboutDlg();
    QVERIFY(!first->isVisible());

    // The second Show must reuse the hidden dialog and fire both events again in the same order.
    log.clear();
    about.Show();
    QCOMPARE(log, (QStringList{"OnShow", "shown modal", "OnHide"}));
    QCOMPARE(about.AboutDlg(), first); // built once and kept
}

void AboutDialogTest::pictureClickAndClip() {
    TlmAboutDialog about;
    SetUpLikeMainWindow(about);
    // A clip is loaded and WavePlay set, so showing the box should play it; the click and close
    // are queued as in CloseWhenShown to run inside the modal loop.
    about.Wave()->SetData("RIFF");
    about.SetWavePlay(true);
    int imageClicks = 0;
    bool playingWhileShown = false;
    about.SetOnImageClick([&](QObject*) { ++imageClicks; });
    about.SetOnShow([&](QObject*) {
        QTimer::singleShot(0, [&] {
            playingWhileShown = about.Wave()->Playing();
            QTest::mouseClick(about.AboutImage(), Qt::LeftButton);
            about.AboutDlg()->close();
        });
    });
    about.Show();
    // One queued click reached OnImageClick, the clip played while the box was up, and it stopped
    // once Show returned.
    QCOMPARE(imageClicks, 1);
    QVERIFY(playingWhileShown);
    QVERIFY(!about.Wave()->Playing());
}

// QTEST_MAIN creates the application object the widgets and timers need, then runs each private
// slot as a test.
QTEST_MAIN(AboutDialogTest)
#include "AboutDialogTest.moc"
