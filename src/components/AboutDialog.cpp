/*
 * Shows a modal About window made of an optional picture, lines of text and an optional link, laid
 * out from properties set beforehand. Show calls Prepare, which builds the window and its three
 * child labels on first use through Build and reuses them afterwards. Prepare then sizes and
 * places the labels, fixes the window size and centres it. Show then runs OnShow, plays the sound
 * if asked, blocks in the modal loop, stops the sound and runs OnHide. Clicks on the picture reach
 * OnImageClick through this object's event filter.
 */
#include "components/AboutDialog.h"

#include "components/MessageBox.h"
#include "components/SmallControls.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace moyin {

TlmAboutDialog::TlmAboutDialog(QObject* parent)
    : QObject(parent), FLinkFontColor(ColorFromBGR(16749092)), FLinkEnterFontColor(ColorFromBGR(9181951)),
      FWave(std::make_unique<TlmWave>()), FAbout(QStringLiteral("关于.")) {}

// The window has no Qt parent, so it is deleted here; its child labels are deleted with it as its
// Qt children.
TlmAboutDialog::~TlmAboutDialog() {
    delete FAboutDlg;
}

void TlmAboutDialog::Build() {
    // A single border with only the close box, above other windows.
    const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                  Qt::WindowStaysOnTopHint;
    FAboutDlg = new QDialog(nullptr, flags);
    FAboutDlg->setObjectName(QStringLiteral("AboutDlg"));
    FAboutDlg->setModal(true);
    FAboutDlg->setAutoFillBackground(true);
    FAboutImage = new QLabel(FAboutDlg);
    FAboutImage->setObjectName(QStringLiteral("AboutImage"));
    // Without this filter, clicks on the picture would never reach eventFilter.
    FAboutImage->installEventFilter(this);
    FAboutText = new TlmLabelText(FAboutDlg);
    FAboutText->setObjectName(QStringLiteral("AboutText"));
    FAboutLinkLab = new TlmLabelLink(FAboutDlg);
    FAboutLinkLab->setObjectName(QStringLiteral("AboutLinkLab"));
}

void TlmAboutDialog::Prepare() {
    if (!FAboutDlg)
        Build();
    FAboutDlg->setWindowTitle(FCaption);
    FAboutDlg->setWindowIcon(FIcon);
    QPalette pal = FAboutDlg->palette();
    // An unset (invalid) Color falls back to the application's button colour.
    const QColor color = FColor.isValid() ? FColor : QGuiApplication::palette().color(QPalette::Button);
    pal.setColor(QPalette::Window, color);
    FAboutDlg->setPalette(pal);

    int clientWidth = FWidth;
    int clientHeight = FHeight;
    const bool withImage = (FOptions & aoImage) && !FImage.isNull();
    QSize picture;
    if (withImage) {
        picture = FImage.deviceIndependentSize().toSize();
        FAboutImage->setPixmap(FImage);
        FAboutImage->setGeometry(8, 8, picture.width(), picture.height());
        FAboutImage->show();
        // With a picture, Width and Height are extra room beside and below it. For example, a
        // 100x80 picture with Width 318 and Height 0 gives a 434x96 client area.
        clientWidth = picture.width() + FWidth + 16;
        clientHeight = picture.height() + FHeight + 16;
    } else {
        FAboutImage->hide();
    }

    FAboutText->setFont(FTextFont);
    FAboutText->SetLines(FText);
    FAboutText->move(withImage ? picture.width() + 20 : 8, 8);
    if (!withImage) {
        // Without a picture the properties alone may leave no room: never cut the text off.
        clientWidth = qMax(clientWidth, FAboutText->geometry().right() + 9);
        clientHeight = qMax(clientHeight, FAboutText->geometry().bottom() + 9);
    }

    if (FOptions & aoWebLink) {
        FAboutLinkLab->SetCaption(FLinkTitle);
        FAboutLinkLab->SetLinkType(TyURL);
        FAboutLinkLab->SetLink(FLinkWeb);
        FAboutLinkLab->SetFontColor(FLinkFontColor);
        FAboutLinkLab->SetEnterFontColor(FLinkEnterFontColor);
        // The link is anchored 15 px from the right edge and 50 px above the bottom of the size
        // computed so far, so this must follow the text sizing.
        FAboutLinkLab->move(clientWidth - FAboutLinkLab->width() - 15, clientHeight - 50);
        FAboutLinkLab->show();
    } else {
        FAboutLinkLab->hide();
    }

    FAboutDlg->setFixedSize(clientWidth, clientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        // With no primary screen, the position is left to the window system.
        FAboutDlg->move(desk.center() - QPoint(clientWidth / 2, clientHeight / 2));
    }
}

void TlmAboutDialog::Show() {
    Prepare();
    if (FOnShow)
        FOnShow(this);
    // Stop is called only if Play reported success; an empty wave is never played.
    const bool playing = FWavePlay && FWave->Size() > 0 && FWave->Play();
    FAboutDlg->exec();
    if (playing)
        FWave->Stop();
    if (FOnHide)
        FOnHide(this);
}

bool TlmAboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FAboutImage && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && FOnImageClick)
        FOnImageClick(this);
    // The base result is returned so the label still receives its own events.
    return QObject::eventFilter(watched, event);
}

} // namespace moyin
