/*
 * Shows the application's modal boxes. Each entry point first asks whether a modal answerer is
 * installed; if so, it hands a TModalRequest to that answerer and returns its answer. Otherwise it
 * builds a QMessageBox or QInputDialog, widens the button row so the caption fits, and maps the
 * clicked button to a TMessageBoxResult code. Execute and the Box family share the object's icon,
 * type, caption and text fields, which RunBoxFamily overwrites before showing its box. TlmWave
 * only tracks a playing flag, which Execute sets around a custom-icon box.
 */
#include "components/MessageBox.h"

#include "components/Seams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QIcon>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>
#include <vector>

namespace moyin {

void TlmWave::SetData(const QByteArray& data) {
    // Stopping first means a replaced clip never counts as playing.
    Stop();
    FData = data;
}

void TlmWave::Clear() {
    SetData(QByteArray());
}

bool TlmWave::Play() {
    // Empty data leaves FPlaying false, so Play on a cleared clip returns false.
    FPlaying = !FData.isEmpty();
    return FPlaying;
}

void TlmWave::Stop() {
    FPlaying = false;
}

namespace {

struct TBoxButton {
    QMessageBox::StandardButton button;
    int code;
};

// Order matters: ShowExecuteBox adds the buttons in this order and the default-button index counts
// in it, so mdbButton2 on mbtYesNo makes No the default. The fallback after the switch covers a
// value outside the enum.
std::vector<TBoxButton> ButtonsOf(TMessageBoxType type) {
    using B = QMessageBox;
    switch (type) {
    case mbtOk:
        return {{B::Ok, mrBoxOk}};
    case mbtYesNo:
        return {{B::Yes, mrBoxYes}, {B::No, mrBoxNo}};
    case mbtOkCancel:
        return {{B::Ok, mrBoxOk}, {B::Cancel, mrBoxCancel}};
    case mbtAbortRetryIgnore:
        return {{B::Abort, mrBoxAbort}, {B::Retry, mrBoxRetry}, {B::Ignore, mrBoxIgnore}};
    case mbtYesNoCancel:
        return {{B::Yes, mrBoxYes}, {B::No, mrBoxNo}, {B::Cancel, mrBoxCancel}};
    case mbtRetryCancel:
        return {{B::Retry, mrBoxRetry}, {B::Cancel, mrBoxCancel}};
    }
    return {{B::Ok, mrBoxOk}};
}

QMessageBox::Icon StandardIconOf(TMessageBoxIcon icon) {
    switch (icon) {
    case mbiInformation:
        return QMessageBox::Information;
    case mbiQuestion:
        return QMessageBox::Question;
    case mbiWarning:
        return QMessageBox::Warning;
    case mbiError:
        return QMessageBox::Critical;
    case mbiNone:
    // mbCustom maps to NoIcon here; ShowExecuteBox sets the pixmap itself afterwards.
    case mbCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QPixmap CustomIcon(const QString& name) {
    if (name.isEmpty())
        return {};
    // A name starting with ':' is read as a Qt resource and anything else as a theme icon; an
    // unknown name gives a null pixmap, which the caller skips.
    QIcon icon(name.startsWith(QLatin1Char(':')) ? QIcon(name) : QIcon::fromTheme(name));
    return icon.isNull() ? QPixmap() : icon.pixmap(32, 32);
}

// Line breaks are written CR LF in the messages; Qt's labels break on LF alone.
QString DisplayText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

int SeamDlg(TModalRequest::Kind kind, const QString& caption, const QString& text,
            const QString& details = QString()) {
    // Packs a plain box into a TModalRequest; the answerer's int is returned unchanged as the
    // button code.
    TModalRequest request;
    request.kind = kind;
    request.caption = caption;
    request.text = text;
    request.details = details;
    return AnswerModal(request);
}

// Qt sizes a box by its message and leaves the caption only 50 px beyond its text, while the
// window manager also puts an icon and up to three buttons into the title bar: a short message
// under a longer caption came out as "Inf... ion". Reserve room for those too; titles are often
// drawn bold.
constexpr int TitleBarDecorations = 140;

void FitCaption(QMessageBox& box) {
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (!buttons || box.windowTitle().isEmpty())
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // Worked example: a title 200 px wide in the bold title font asks for 340 px; with 11 px
    // layout margins on each side, the button row gets at least 318 px.
    const int wanted = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + TitleBarDecorations;
    // The button row spans the box; its minimum holds through every later sizing of the box,
    // unfolding the details included.
    int margins = 0;
    if (QLayout* layout = box.layout()) {
        const QMargins m = layout->contentsMargins();
        margins = m.left() + m.right();
    }
    // Taking the max keeps any larger minimum already set on the row.
    buttons->setMinimumWidth(std::max(buttons->minimumWidth(), wanted - margins));
}

// Keeps the caption of the details button in Chinese: the box writes its own English caption
// just before it shows or hides the area, so the caption follows the area's visibility.
class TDetailsCaption : public QObject {
public:
    // Parenting to the toggle ties the filter's lifetime to the button; the first caption is the
    // folded one because the area starts hidden.
    TDetailsCaption(QAbstractButton* toggle, QWidget* area) : QObject(toggle), FToggle(toggle) {
        area->installEventFilter(this);
        Label(false);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            Label(event->type() == QEvent::ShowToParent);
        // Returning false lets the area process the event as usual.
        return false;
    }

private:
    void Label(bool unfolded) {
        FToggle->setText(unfolded ? QCoreApplication::translate("moyin::TlmMessageBox", "隐藏详细信息...")
                                  : QCoreApplication::translate("moyin::TlmMessageBox", "显示详细信息..."));
    }
    QAbstractButton* FToggle;
};

// The toolkit's details area: read-only, selectable, folded until the user asks for it.
void AddDetails(QMessageBox& box, const QString& details) {
    if (details.isEmpty())
        return;
    // setDetailedText adds the toggle without returning it, so the new button is found by
    // comparing the child lists before and after.
    const QList<QAbstractButton*> before = box.findChildren<QAbstractButton*>();
    box.setDetailedText(details);
    QAbstractButton* toggle = nullptr;
    for (QAbstractButton* b : box.findChildren<QAbstractButton*>())
        if (!before.contains(b))
            toggle = b;
    auto* text = box.findChild<QTextEdit*>();
    // If either widget is not found, the box keeps its own English caption.
    if (!toggle || !text)
        return;
    toggle->setObjectName(QStringLiteral("DetailsButton"));
    text->setObjectName(QStringLiteral("DetailsText"));
    // The box shows and hides the frame around the text, not the text itself.
    QWidget* area = text->parentWidget() && text->parentWidget() != &box ? text->parentWidget() : text;
    new TDetailsCaption(toggle, area);
}

} // namespace

TlmMessageBox::TlmMessageBox(QObject* parent)
    : QObject(parent), FAbout(QStringLiteral("关于.")), FWave(std::make_unique<TlmWave>()) {}

TlmMessageBox::~TlmMessageBox() = default;

// kind is a TModalRequest::Kind among Error, Warning, Information and Question.
int TlmMessageBox::StandardDlg(int kind, const QString& MText, const QString& Details) {
    // Both tables are indexed by kind, so kind must be 0 to 3 with the kinds in table order; the
    // caption stays English whatever MessageLanguage says.
    static const char* const captions[] = {"Error", "Warning", "Information", "Confirm"};
    const auto requestKind = static_cast<TModalRequest::Kind>(kind);
    const QString caption = QString::fromLatin1(captions[kind]);
    // With an answerer installed, no widget is built and Details travel in the request.
    if (HasModalAnswerer())
        return SeamDlg(requestKind, caption, MText, Details);

    static const QMessageBox::Icon icons[] = {QMessageBox::Critical, QMessageBox::Warning,
                                              QMessageBox::Information, QMessageBox::Question};
    QMessageBox box(icons[kind], caption, DisplayText(MText), QMessageBox::NoButton);
    // A question has Yes as default and No on Escape, and its Details are not shown; any way of
    // closing other than Yes returns mrBoxNo.
    if (requestKind == TModalRequest::Question) {
        QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        FitCaption(box);
        box.exec();
        if (box.clickedButton() == yes)
            return mrBoxYes;
        return mrBoxNo;
    }
    // Other kinds have a single OK button that also takes Escape, so they always return mrBoxOk.
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    AddDetails(box, DisplayText(Details));
    FitCaption(box);
    box.exec();
    return mrBoxOk;
}

void TlmMessageBox::ErrorDlg(const QString& MText) {
    StandardDlg(TModalRequest::Error, MText);
}

void TlmMessageBox::WarningDlg(const QString& MText) {
    StandardDlg(TModalRequest::Warning, MText);
}

void TlmMessageBox::InformationDlg(const QString& MText) {
    StandardDlg(TModalRequest::Information, MText);
}

bool TlmMessageBox::QuestionDlg(const QString& MText) {
    return StandardDlg(TModalRequest::Question, MText) == mrBoxYes;
}

void TlmMessageBox::ErrorDlg(const QString& MText, const QString& Details) {
    StandardDlg(TModalRequest::Error, MText, Details);
}

void TlmMessageBox::WarningDlg(const QString& MText, const QString& Details) {
    StandardDlg(TModalRequest::Warning, MText, Details);
}

void TlmMessageBox::InformationDlg(const QString& MText, const QString& Details) {
    StandardDlg(TModalRequest::Information, MText, Details);
}

// Returns 1 for OK (text then holds the edited value) and 0 for Cancel.
int TlmMessageBox::ShowInput(QString& text) {
    // The answerer signals OK by returning 1; only then is its edited value copied back into text.
    if (HasModalAnswerer()) {
        TModalRequest request;
        request.kind = TModalRequest::Input;
        request.caption = FMessageCaption;
        request.text = FMessageText;
        request.value = text;
        if (AnswerModal(request) != 1)
            return 0;
        text = request.value;
        return 1;
    }
    // Parented to OwnerWindow; the Handle property plays no part here.
    QInputDialog dialog(FHandle);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(FMessageCaption);
    dialog.setLabelText(DisplayText(FMessageText));
    dialog.setTextValue(text);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    text = dialog.textValue();
    return 1;
}

bool TlmMessageBox::InputBox(QString& S) {
    QString edited = S;
    const bool ok = ShowInput(edited) == 1;
    if (ok)
        S = edited;
    // Empty text after OK counts as failure, yet S still takes the empty value; the callback
    // receives the same verdict the caller gets.
    const bool result = ok && !S.isEmpty();
    if (FOnInputdlg)
        FOnInputdlg(S, result);
    return result;
}

bool TlmMessageBox::InputBox() {
    QString text;
    // The typed text reaches only the callback; the result ignores whether it is empty.
    const bool result = ShowInput(text) == 1;
    if (FOnInputdlg)
        FOnInputdlg(text, result);
    return result;
}

int TlmMessageBox::ShowExecuteBox(QWidget* owner) {
    // The answerer receives only the caption and text, not the icon or buttons, and its answer is
    // returned as the button code.
    if (HasModalAnswerer()) {
        TModalRequest request;
        request.kind = TModalRequest::Execute;
        request.caption = FMessageCaption;
        request.text = FMessageText;
        return AnswerModal(request);
    }
    QMessageBox box(StandardIconOf(FMessageBoxIcon), FMessageCaption, DisplayText(FMessageText),
                    QMessageBox::NoButton, owner);
    // With mbCustom and an unusable FResIcon the box stays iconless, since StandardIconOf gave
    // NoIcon.
    if (FMessageBoxIcon == mbCustom) {
        const QPixmap pixmap = CustomIcon(FResIcon);
        if (!pixmap.isNull())
            box.setIconPixmap(pixmap);
    }
    const std::vector<TBoxButton> buttons = ButtonsOf(FMessageBoxType);
    // made runs parallel to buttons, with Help appended last when shown, so indexes below
    // buttons.size() map back to codes.
    std::vector<QAbstractButton*> made;
    for (const TBoxButton& b : buttons)
        made.push_back(box.addButton(b.button));
    QAbstractButton* help = nullptr;
    if (FShowHelpButton) {
        help = box.addButton(QMessageBox::Help);
        made.push_back(help);
    }
    // An index past the buttons present is ignored (mdbButton3 on mbtOk leaves Qt's choice); with
    // Help shown, one past the last regular button makes Help the default.
    const std::size_t defaultIndex = FMessageDefButton;
    if (defaultIndex < made.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(made[defaultIndex]));
    FitCaption(box);

    // exec runs again after Help, so the box reappears until another button closes it.
    for (;;) {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Help leaves the box open, as the platform's Help button does.
        if (help && clicked == help) {
            if (FOnHelpButtonClick)
                FOnHelpButtonClick(this);
            continue;
        }
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (clicked == made[i])
                return buttons[i].code;
        // A click on no listed button, or no click at all, gives mrBoxCancel.
        return mrBoxCancel;
    }
}

int TlmMessageBox::Execute() {
    // The clip runs only around a custom-icon box that has data, and it stops once the box closes,
    // whichever button closed it.
    const bool playClip = FMessageBoxIcon == mbCustom && FWave->Size() > 0;
    if (playClip)
        FWave->Play();
    const int result = ShowExecuteBox(FHandle);
    if (playClip)
        FWave->Stop();
    // FAfterExecute sees the same code the caller gets, after the clip has stopped.
    if (FAfterExecute)
        FAfterExecute(this, result);
    return result;
}

void TlmMessageBox::RunBoxFamily(TMessageBoxIcon icon, const QString& english, const QString& chinese,
                                 const QString& MText) {
    // Overwrites icon, type, Handle, text and caption, so an earlier Execute setup is lost; the
    // default button and the help flag are kept.
    FMessageBoxIcon = icon;
    FMessageBoxType = mbtOk;
    FMessageHandle = FHandle;
    FMessageText = MText;
    // Any language other than MlEnglish gets the translated Chinese caption.
    FMessageCaption = FMessageLanguage == MlEnglish ? english : chinese;
    Execute();
}

// The Box family's captions name their context outright: lupdate loses this class in this file.
void TlmMessageBox::InformationBox(const QString& MText) {
    RunBoxFamily(mbiInformation, QStringLiteral("Information"),
                 QCoreApplication::translate("moyin::TlmMessageBox", "信息"), MText);
}

void TlmMessageBox::ErrorBox(const QString& MText) {
    RunBoxFamily(mbiError, QStringLiteral("Error"),
                 QCoreApplication::translate("moyin::TlmMessageBox", "错误"), MText);
}

void TlmMessageBox::WarningBox(const QString& MText) {
    RunBoxFamily(mbiWarning, QStringLiteral("Warning"),
                 QCoreApplication::translate("moyin::TlmMessageBox", "警告"), MText);
}

bool TlmMessageBox::QuestionBox(const QString& MText) {
    // Unlike the other Box calls, this builds its own Yes/No box and leaves the object's fields
    // untouched.
    const QString caption = FMessageLanguage == MlEnglish
                                ? QStringLiteral("Question")
                                : QCoreApplication::translate("moyin::TlmMessageBox", "询问");
    if (HasModalAnswerer())
        return SeamDlg(TModalRequest::Question, caption, MText) == mrBoxYes;
    QMessageBox box(QMessageBox::Question, caption, DisplayText(MText), QMessageBox::Yes | QMessageBox::No,
                    FHandle);
    box.setDefaultButton(QMessageBox::Yes);
    FitCaption(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace moyin
