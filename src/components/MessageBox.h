#pragma once
// The application's message boxes. Every box is modal and goes through the dialog seam
// (components/Seams.h), so a test can answer it in place of a person.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace moyin {

enum TMessageBoxType : std::uint8_t {
    mbtOk,
    mbtYesNo,
    mbtOkCancel,
    mbtAbortRetryIgnore,
    mbtYesNoCancel,
    mbtRetryCancel
};
enum TMessageBoxIcon : std::uint8_t { mbiNone, mbiInformation, mbiQuestion, mbiWarning, mbiError, mbCustom };
enum TMessageDefButton : std::uint8_t { mdbButton1, mdbButton2, mdbButton3, mdbButton4 };
enum TMessageLanguage : std::uint8_t { MlEnglish, MlChinese };

// Button codes returned by Execute, the same numbers on every platform.
enum TMessageBoxResult : int {
    mrBoxOk = 1,
    mrBoxCancel = 2,
    mrBoxAbort = 3,
    mrBoxRetry = 4,
    mrBoxIgnore = 5,
    mrBoxYes = 6,
    mrBoxNo = 7
};

class TlmMessageBox;
using TAfterExecuteEvent = std::function<void(TlmMessageBox* Sender, int ExecutionResult)>;
using TOnInputDlgExecute = std::function<void(const QString& put, bool Return)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

// An in-memory WAV clip. Nothing in the program fills one, so no sound device is opened:
// Play and Stop only keep track of whether the clip counts as playing.
class TlmWave {
public:
    const QByteArray& Data() const { return FData; }
    void SetData(const QByteArray& data);
    void Clear();
    qint64 Size() const { return FData.size(); }
    // Starts the clip when it holds data; returns whether it now plays.
    bool Play();
    void Stop();
    bool Playing() const { return FPlaying; }

private:
    QByteArray FData;
    bool FPlaying = false;
};

class TlmMessageBox : public QObject {
    Q_OBJECT
public:
    explicit TlmMessageBox(QObject* parent = nullptr);
    ~TlmMessageBox() override;

    // Standard dialogs: toolkit captions "Error", "Warning", "Information", "Confirm" whatever the
    // language; buttons "OK", "&Yes", "&No".
    void ErrorDlg(const QString& MText);
    void WarningDlg(const QString& MText);
    void InformationDlg(const QString& MText);
    // True only for Yes; closing the box counts as No.
    bool QuestionDlg(const QString& MText);
    // The same boxes with a details area the user can unfold, select and copy (which files were
    // left out, and why); empty Details give the plain box.
    void ErrorDlg(const QString& MText, const QString& Details);
    void WarningDlg(const QString& MText, const QString& Details);
    void InformationDlg(const QString& MText, const QString& Details);

    // Caption BoxCaption, prompt BoxText. True when OK was pressed and S is not empty; S changes
    // only on OK.
    bool InputBox(QString& S);
    // True exactly when OK was pressed, empty text included.
    bool InputBox();

    // A box built from BoxIcon, BoxButton, BoxType and ShowHelpButton; returns the button code.
    int Execute();

    // Boxes with language-dependent captions (MessageLanguage).
    void InformationBox(const QString& MText);
    void ErrorBox(const QString& MText);
    void WarningBox(const QString& MText);
    bool QuestionBox(const QString& MText);

    TMessageBoxIcon BoxIcon() const { return FMessageBoxIcon; }
    void SetBoxIcon(TMessageBoxIcon value) { FMessageBoxIcon = value; }
    // Icon used with mbCustom: a Qt resource path (":/...") or a desktop theme icon name.
    QString BoxResIcon() const { return FResIcon; }
    void SetBoxResIcon(const QString& value) { FResIcon = value; }
    QString About() const { return FAbout; }
    void SetAbout(const QString& value) { FAbout = value; }
    QString BoxCaption() const { return FMessageCaption; }
    void SetBoxCaption(const QString& value) { FMessageCaption = value; }
    QString BoxText() const { return FMessageText; }
    void SetBoxText(const QString& value) { FMessageText = value; }
    const TAfterExecuteEvent& AfterExecute() const { return FAfterExecute; }
    void SetAfterExecute(TAfterExecuteEvent value) { FAfterExecute = std::move(value); }
    TMessageDefButton BoxButton() const { return FMessageDefButton; }
    void SetBoxButton(TMessageDefButton value) { FMessageDefButton = value; }
    TMessageBoxType BoxType() const { return FMessageBoxType; }
    void SetBoxType(TMessageBoxType value) { FMessageBoxType = value; }
    // Stored copy of an owner window; boxes are owned by the window given at construction.
    QWidget* Handle() const { return FMessageHandle; }
    void SetHandle(QWidget* value) { FMessageHandle = value; }
    const TNotifyEvent& OnHelpButtonClick() const { return FOnHelpButtonClick; }
    void SetOnHelpButtonClick(TNotifyEvent value) { FOnHelpButtonClick = std::move(value); }
    bool ShowHelpButton() const { return FShowHelpButton; }
    void SetShowHelpButton(bool value) { FShowHelpButton = value; }
    TMessageLanguage MessageLanguage() const { return FMessageLanguage; }
    void SetMessageLanguage(TMessageLanguage value) { FMessageLanguage = value; }
    const TOnInputDlgExecute& OnInputDlgExecute() const { return FOnInputdlg; }
    void SetOnInputDlgExecute(TOnInputDlgExecute value) { FOnInputdlg = std::move(value); }
    TlmWave* Wave() const { return FWave.get(); }

    // Owner window of Execute and QuestionBox; nullptr means the application as a whole.
    QWidget* OwnerWindow() const { return FHandle; }
    void SetOwnerWindow(QWidget* owner) { FHandle = owner; }

private:
    int StandardDlg(int kind, const QString& MText, const QString& Details = QString());
    int ShowInput(QString& text);
    int ShowExecuteBox(QWidget* owner);
    void RunBoxFamily(TMessageBoxIcon icon, const QString& english, const QString& chinese,
                      const QString& MText);

    TMessageBoxIcon FMessageBoxIcon = mbiNone;
    QString FResIcon;
    QString FAbout;
    QString FMessageCaption;
    QString FMessageText;
    TAfterExecuteEvent FAfterExecute;
    TMessageDefButton FMessageDefButton = mdbButton1;
    TMessageBoxType FMessageBoxType = mbtOk;
    QWidget* FMessageHandle = nullptr;
    TNotifyEvent FOnHelpButtonClick;
    bool FShowHelpButton = false;
    TMessageLanguage FMessageLanguage = MlChinese;
    TOnInputDlgExecute FOnInputdlg;
    std::unique_ptr<TlmWave> FWave;
    QWidget* FHandle = nullptr;
};

} // namespace moyin
