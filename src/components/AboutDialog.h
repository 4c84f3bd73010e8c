#pragma once
// The About box of the component library: a picture, lines of text and a link, in a modal window
// built on the first Show and kept.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QDialog;
class QLabel;

namespace moyin {

class TlmWave;
class TlmLabelText;
class TlmLabelLink;

enum TAboutOption : std::uint8_t { aoImage = 1, aoWebLink = 2 };
using TAboutOptions = std::uint8_t; // a set of TAboutOption bits

class TlmAboutDialog : public QObject {
    Q_OBJECT
public:
    using TNotify = std::function<void(QObject* Sender)>;

    explicit TlmAboutDialog(QObject* parent = nullptr);
    ~TlmAboutDialog() override;

    // Builds the window on first use, lays it out from the properties and shows it modally;
    // OnShow runs just before and OnHide just after.
    void Show();

    // The window and its parts; null until the first Show.
    QDialog* AboutDlg() const { return FAboutDlg; }
    QLabel* AboutImage() const { return FAboutImage; }
    TlmLabelText* AboutText() const { return FAboutText; }
    TlmLabelLink* AboutLinkLab() const { return FAboutLinkLab; }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    QStringList Text() const { return FText; }
    void SetText(const QStringList& value) { FText = value; }
    QPixmap Image() const { return FImage; }
    void SetImage(const QPixmap& value) { FImage = value; }
    TAboutOptions Options() const { return FOptions; }
    void SetOptions(TAboutOptions value) { FOptions = value; }
    QString LinkTitle() const { return FLinkTitle; }
    void SetLinkTitle(const QString& value) { FLinkTitle = value; }
    QString LinkWeb() const { return FLinkWeb; }
    void SetLinkWeb(const QString& value) { FLinkWeb = value; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value) { FColor = value; }
    QColor LinkFontColor() const { return FLinkFontColor; }
    void SetLinkFontColor(const QColor& value) { FLinkFontColor = value; }
    QColor LinkEnterFontColor() const { return FLinkEnterFontColor; }
    void SetLinkEnterFontColor(const QColor& value) { FLinkEnterFontColor = value; }
    int Height() const { return FHeight; }
    void SetHeight(int value) { FHeight = value; }
    int Width() const { return FWidth; }
    void SetWidth(int value) { FWidth = value; }
    QIcon Icon() const { return FIcon; }
    void SetIcon(const QIcon& value) { FIcon = value; }
    QFont TextFont() const { return FTextFont; }
    void SetTextFont(const QFont& value) { FTextFont = value; }
    void SetOnImageClick(TNotify handler) { FOnImageClick = std::move(handler); }
    void SetOnShow(TNotify handler) { FOnShow = std::move(handler); }
    void SetOnHide(TNotify handler) { FOnHide = std::move(handler); }
    TlmWave* Wave() const { return FWave.get(); }
    bool WavePlay() const { return FWavePlay; }
    void SetWavePlay(bool value) { FWavePlay = value; }
    // Stored only: the picture is a still image, so there is no animation to run.
    bool GifImage() const { return FGifImage; }
    void SetGifImage(bool value) { FGifImage = value; }
    QString About() const { return FAbout; }
    void SetAbout(const QString& value) { FAbout = value; }

    // Lays the window out as Show does, without showing it.
    void Prepare();

private:
    void Build();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString FCaption;
    QStringList FText;
    QPixmap FImage;
    TAboutOptions FOptions = 0;
    QString FLinkTitle;
    QString FLinkWeb;
    QColor FColor;
    QColor FLinkFontColor;
    QColor FLinkEnterFontColor;
    int FHeight = 0;
    int FWidth = 318;
    QIcon FIcon;
    QFont FTextFont;
    TNotify FOnImageClick;
    TNotify FOnShow;
    TNotify FOnHide;
    std::unique_ptr<TlmWave> FWave;
    bool FWavePlay = false;
    bool FGifImage = false;
    QString FAbout;

    QDialog* FAboutDlg = nullptr;
    QLabel* FAboutImage = nullptr;
    TlmLabelText* FAboutText = nullptr;
    TlmLabelLink* FAboutLinkLab = nullptr;
};

} // namespace moyin
