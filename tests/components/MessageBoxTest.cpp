// The message box: the standard dialogs, the input box, Execute and the Box family, answered
// through the seam, and a few real boxes driven like a person would.
#include "DialogDriver.h"
#include "ModalRecorder.h"

#include "components/MessageBox.h"

#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace moyin;

// The enum types must be registered to serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(moyin::TMessageBoxType)
Q_DECLARE_METATYPE(moyin::TMessageLanguage)

namespace {

// Sorted so comparisons do not depend on the order the style lays the buttons out; mnemonic
// ampersands stay in the texts.
QStringList ButtonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << b->text();
    texts.sort();
    return texts;
}

// Searches every child button, not only the box's own buttons list, so it also finds added ones
// such as the details toggle.
QAbstractButton* ButtonWithText(QWidget* box, const QString& text) {
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The room a title bar needs beside its caption: the window icon and up to three buttons of at
// least 24 px each, with some padding. Titles may be drawn bold.
int TitleBarWidth(const QString& caption) {
    // Worked: beyond the caption's bold advance it adds 24 for the icon, 72 for three buttons and
    // 16 padding, 112 px in all.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + 24 + 3 * 24 + 16;
}

} // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void constructionDefaults();
    void standardDlgCaptions_data();
    void standardDlgCaptions();
    void questionDlg_data();
    void questionDlg();
    void inputBox_data();
    void inputBox();
    void inputBoxWithoutArgument_data();
    void inputBoxWithoutArgument();
    void executePassesCodeToAfterExecute_data();
    void executePassesCodeToAfterExecute();
    void boxFamilyCaptions_data();
    void boxFamilyCaptions();
    void boxFamilyKeepsDefaultButtonAndHelp();
    void customIconPlaysClipWhileShown();
    void waveHoldsState();

    void realErrorDlg();
    void realQuestionDlg_data();
    void realQuestionDlg();
    void realTwoLineQuestion();
    void realExecuteButtons_data();
    void realExecuteButtons();
    void realExecuteHelpKeepsBoxOpen();
    void realInputBox();

    void detailsGoThroughTheSeam_data();
    void detailsGoThroughTheSeam();
    void realDetailsUnfoldAndCopy();
    void realBoxWithoutDetailsHasNoToggle();
    void realCaptionShowsWhole_data();
    void realCaptionShowsWhole();
};

// A fresh box already owns an empty clip, so Wave is usable before any data is set.
void MessageBoxTest::constructionDefaults() {
    TlmMessageBox box;
    QCOMPARE(box.About(), QString("关于."));
    QCOMPARE(box.MessageLanguage(), MlChinese);
    QCOMPARE(box.BoxIcon(), mbiNone);
    QCOMPARE(box.BoxButton(), mdbButton1);
    QCOMPARE(box.BoxType(), mbtOk);
    QVERIFY(!box.ShowHelpButton());
    QVERIFY(box.BoxCaption().isEmpty());
    QVERIFY(box.BoxText().isEmpty());
    QVERIFY(box.Wave() != nullptr);
    QCOMPARE(box.Wave()->Size(), 0);
}

// which picks the call to make; kind and caption are what its single request must carry.
void MessageBoxTest::standardDlgCaptions_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("error") << 0 << int(TModalRequest::Error) << "Error";
    QTest::newRow("warning") << 1 << int(TModalRequest::Warning) << "Warning";
    QTest::newRow("information") << 2 << int(TModalRequest::Information) << "Information";
}

void MessageBoxTest::standardDlgCaptions() {
    QFETCH(int, which);
    QFETCH(int, kind);
    QFETCH(QString, caption);
    ModalRecorder answer([](TModalRequest&) { return 1; });
    TlmMessageBox box; // Chinese, yet the toolkit's English captions
    const QString text = "未创建底图无法添加.";
    if (which == 0)
        box.ErrorDlg(text);
    else if (which == 1)
        box.WarningDlg(text);
    else
        box.InformationDlg(text);
    // One call raises exactly one request, carrying the kind, the English caption and the text
    // unchanged.
    QCOMPARE(answer.requests.size(), 1);
    QCOMPARE(int(answer.requests[0].kind), kind);
    QCOMPARE(answer.requests[0].caption, caption);
    QCOMPARE(answer.requests[0].text, text);
}

// Only Yes counts as true; No and a closed box both give false.
void MessageBoxTest::questionDlg_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << int(mrBoxYes) << true;
    QTest::newRow("no") << int(mrBoxNo) << false;
    QTest::newRow("closed") << int(mrBoxCancel) << false;
}

void MessageBoxTest::questionDlg() {
    QFETCH(int, code);
    QFETCH(bool, expected);
    ModalRecorder answer([code](TModalRequest&) { return code; });
    TlmMessageBox box;
    QCOMPARE(box.QuestionDlg("已灰度,是否保存结果?"), expected);
    QCOMPARE(answer.requests[0].kind, TModalRequest::Question);
    QCOMPARE(answer.requests[0].caption, QString("Confirm"));
    QCOMPARE(answer.requests[0].text, QString("已灰度,是否保存结果?"));
}

// Rows: OK with text stores it and returns true, OK with an empty entry returns false and empties
// S, and Cancel returns false and leaves S as it was.
void MessageBoxTest::inputBox_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("after");
    QTest::newRow("OK with text") << 1 << "新文本" << true << "新文本";
    QTest::newRow("OK empty") << 1 << "" << false << "";
    QTest::newRow("Cancel keeps S") << 0 << "typed then cancelled" << false << "旧";
}

void MessageBoxTest::inputBox() {
    QFETCH(int, code);
    QFETCH(QString, typed);
    QFETCH(bool, expected);
    QFETCH(QString, after);
    QString shownValue;
    // shownValue catches what the box put in the field before the answer replaces it, which must
    // be the current S.
    ModalRecorder answer([&](TModalRequest& r) {
        shownValue = r.value;
        r.value = typed;
        return code;
    });
    TlmMessageBox box;
    box.SetBoxCaption("请输入..");
    box.SetBoxText("输入新的文本: ");
    QList<QPair<QString, bool>> events;
    // The event receives the value S ends with and the call's result, once per call.
    box.SetOnInputDlgExecute([&](const QString& put, bool result) { events.append({put, result}); });
    QString S = "旧";
    QCOMPARE(box.InputBox(S), expected);
    QCOMPARE(S, after);
    QCOMPARE(shownValue, QString("旧"));
    QCOMPARE(answer.requests[0].kind, TModalRequest::Input);
    QCOMPARE(answer.requests[0].caption, QString("请输入.."));
    QCOMPARE(answer.requests[0].text, QString("输入新的文本: "));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].first, after);
    QCOMPARE(events[0].second, expected);
    // The caption and prompt stay in the component.
    QCOMPARE(box.BoxCaption(), QString("请输入.."));
}

// Without an argument an empty OK still counts as true, unlike the form that takes S.
void MessageBoxTest::inputBoxWithoutArgument_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("expected");
    QTest::newRow("OK empty counts") << 1 << "" << true;
    QTest::newRow("OK text") << 1 << "abc" << true;
    QTest::newRow("Cancel") << 0 << "abc" << false;
}

void MessageBoxTest::inputBoxWithoutArgument() {
    QFETCH(int, code);
    QFETCH(QString, typed);
    QFETCH(bool, expected);
    QString shownValue = "unset";
    ModalRecorder answer([&](TModalRequest& r) {
        shownValue = r.value;
        r.value = typed;
        return code;
    });
    TlmMessageBox box;
    QString put = "unset";
    box.SetOnInputDlgExecute([&](const QString& text, bool) { put = text; });
    QCOMPARE(box.InputBox(), expected);
    // The entry starts empty, and the event gets the typed text only on OK, an empty string on
    // Cancel.
    QCOMPARE(shownValue, QString());
    QCOMPARE(put, code == 1 ? typed : QString());
}

// One row per result code from mrBoxOk to mrBoxNo, each named by its number.
void MessageBoxTest::executePassesCodeToAfterExecute_data() {
    QTest::addColumn<int>("code");
    for (int code = mrBoxOk; code <= mrBoxNo; ++code)
        QTest::newRow(qPrintable(QString::number(code))) << code;
}

// Execute must hand back the seam's code unchanged and pass the same code and the box itself to
// AfterExecute.
void MessageBoxTest::executePassesCodeToAfterExecute() {
    QFETCH(int, code);
    ModalRecorder answer([code](TModalRequest&) { return code; });
    TlmMessageBox box;
    box.SetBoxCaption("cap");
    box.SetBoxText("text");
    TlmMessageBox* sender = nullptr;
    int seen = -1;
    box.SetAfterExecute([&](TlmMessageBox* s, int result) {
        sender = s;
        seen = result;
    });
    QCOMPARE(box.Execute(), code);
    QCOMPARE(seen, code);
    QCOMPARE(sender, &box);
    QCOMPARE(answer.requests[0].kind, TModalRequest::Execute);
    QCOMPARE(answer.requests[0].caption, QString("cap"));
    QCOMPARE(answer.requests[0].text, QString("text"));
}

// icon -1 marks the question rows, which are checked for the opposite: no property touched and no
// AfterExecute.
void MessageBoxTest::boxFamilyCaptions_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<TMessageLanguage>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("information zh") << 0 << MlChinese << "信息" << int(mbiInformation);
    QTest::newRow("information en") << 0 << MlEnglish << "Information" << int(mbiInformation);
    QTest::newRow("error zh") << 1 << MlChinese << "错误" << int(mbiError);
    QTest::newRow("error en") << 1 << MlEnglish << "Error" << int(mbiError);
    QTest::newRow("warning zh") << 2 << MlChinese << "警告" << int(mbiWarning);
    QTest::newRow("warning en") << 2 << MlEnglish << "Warning" << int(mbiWarning);
    QTest::newRow("question zh") << 3 << MlChinese << "询问" << -1;
    QTest::newRow("question en") << 3 << MlEnglish << "Question" << -1;
}

// The type starts as mbtYesNoCancel and the caption as before, so any change the Box calls make
// shows afterwards; the answer is Yes, which QuestionBox must turn into true.
void MessageBoxTest::boxFamilyCaptions() {
    QFETCH(int, which);
    QFETCH(TMessageLanguage, language);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    ModalRecorder answer([](TModalRequest&) { return mrBoxYes; });
    TlmMessageBox box;
    box.SetMessageLanguage(language);
    box.SetBoxType(mbtYesNoCancel);
    box.SetBoxCaption("before");
    int afterExecute = 0;
    box.SetAfterExecute([&](TlmMessageBox*, int) { ++afterExecute; });
    switch (which) {
    case 0:
        box.InformationBox("m");
        break;
    case 1:
        box.ErrorBox("m");
        break;
    case 2:
        box.WarningBox("m");
        break;
    default:
        QVERIFY(box.QuestionBox("m"));
        break;
    }
    QCOMPARE(answer.requests.size(), 1);
    QCOMPARE(answer.requests[0].caption, caption);
    QCOMPARE(answer.requests[0].text, QString("m"));
    if (icon >= 0) {
        // Runs through Execute and leaves its settings in place.
        QCOMPARE(answer.requests[0].kind, TModalRequest::Execute);
        QCOMPARE(int(box.BoxIcon()), icon);
        QCOMPARE(box.BoxType(), mbtOk);
        QCOMPARE(box.BoxCaption(), caption);
        QCOMPARE(box.BoxText(), QString("m"));
        QCOMPARE(afterExecute, 1);
    } else {
        // The question box touches no property.
        QCOMPARE(answer.requests[0].kind, TModalRequest::Question);
        QCOMPARE(box.BoxType(), mbtYesNoCancel);
        QCOMPARE(box.BoxCaption(), QString("before"));
        QCOMPARE(afterExecute, 0);
    }
}

// The Box calls rewrite type, icon, caption and text, but the default button and the help setting
// survive them.
void MessageBoxTest::boxFamilyKeepsDefaultButtonAndHelp() {
    ModalRecorder answer([](TModalRequest&) { return mrBoxOk; });
    TlmMessageBox box;
    box.SetBoxButton(mdbButton2);
    box.SetShowHelpButton(true);
    box.ErrorBox("x");
    QCOMPARE(box.BoxButton(), mdbButton2);
    QVERIFY(box.ShowHelpButton());
}

// The answerer runs while the box is up, so it samples Playing at that moment; after Execute
// returns the clip must be stopped.
void MessageBoxTest::customIconPlaysClipWhileShown() {
    TlmMessageBox box;
    box.Wave()->SetData(QByteArray("RIFF....WAVEfmt ", 16));
    bool playingDuringBox = false;
    ModalRecorder answer([&](TModalRequest&) {
        playingDuringBox = box.Wave()->Playing();
        return mrBoxOk;
    });
    box.SetBoxIcon(mbCustom);
    box.Execute();
    QVERIFY(playingDuringBox);
    QVERIFY(!box.Wave()->Playing());

    // With a standard icon the same answerer records false, so only mbCustom plays the clip.
    box.SetBoxIcon(mbiError);
    box.Execute();
    QVERIFY(!playingDuringBox);
}

// Play fails without data and succeeds once data is set; Stop and Clear both end playing, and
// Clear also empties the data.
void MessageBoxTest::waveHoldsState() {
    TlmWave wave;
    QVERIFY(!wave.Play());
    QVERIFY(!wave.Playing());
    wave.SetData("abc");
    QCOMPARE(wave.Size(), 3);
    QVERIFY(wave.Play());
    wave.Stop();
    QVERIFY(!wave.Playing());
    wave.Play();
    wave.Clear();
    QVERIFY(!wave.Playing());
    QCOMPARE(wave.Size(), 0);
}

// ---- real boxes ----

void MessageBoxTest::realErrorDlg() {
    QString caption, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Each real test builds its DialogDriver before the blocking call, since the driver's polling
    // timer must already run when the modal loop starts.
    DialogDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = ButtonTexts(box);
        // Clicking the first button closes the box so ErrorDlg returns and the captured values can
        // be checked.
        box->buttons().constFirst()->click();
    });
    TlmMessageBox box;
    box.ErrorDlg("无可保存图像.");
    QVERIFY(driver.acted());
    QCOMPARE(caption, QString("Error"));
    QCOMPARE(text, QString("无可保存图像."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QStringList{"OK"});
}

void MessageBoxTest::realQuestionDlg_data() {
    QTest::addColumn<QString>("press"); // button text, or "escape" to close without an answer
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << "&Yes" << true;
    QTest::newRow("no") << "&No" << false;
    QTest::newRow("closed") << "escape" << false;
}

// Escape closes the box without pressing a button and must read as false; Yes is the default
// button in every row.
void MessageBoxTest::realQuestionDlg() {
    QFETCH(QString, press);
    QFETCH(bool, expected);
    QString caption, defaultText;
    QStringList buttons;
    DialogDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        buttons = ButtonTexts(box);
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (press == "escape") {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Buttons are matched by their exact text, mnemonic ampersand included.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == press)
                b->click();
    });
    TlmMessageBox box;
    QCOMPARE(box.QuestionDlg("已灰度,是否保存结果?"), expected);
    QVERIFY(driver.acted());
    QCOMPARE(caption, QString("Confirm"));
    QCOMPARE(buttons, (QStringList{"&No", "&Yes"}));
    QCOMPARE(defaultText, QString("&Yes"));
}

void MessageBoxTest::realTwoLineQuestion() {
    QString text;
    DialogDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        text = box->text();
        box->reject();
    });
    TlmMessageBox box;
    // The text uses \r\n; the box must show it as exactly two lines, with no stray \r left at the
    // end of the first.
    QVERIFY(!box.QuestionDlg("即可保存当前底图?\r\n确定保存?"));
    QVERIFY(driver.acted());
    QCOMPARE(text.split('\n'), (QStringList{"即可保存当前底图?", "确定保存?"}));
}

// Each row: the type, the index of its default button, its standard buttons in order and the code
// each returns, so Abort, Retry and Ignore give 3, 4 and 5.
void MessageBoxTest::realExecuteButtons_data() {
    QTest::addColumn<TMessageBoxType>("type");
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<QList<int>>("buttons"); // QMessageBox::StandardButton values in order
    QTest::addColumn<QList<int>>("codes");
    using B = QMessageBox;
    QTest::newRow("ok") << mbtOk << 0 << QList<int>{B::Ok} << QList<int>{1};
    QTest::newRow("yes no") << mbtYesNo << 1 << QList<int>{B::Yes, B::No} << QList<int>{6, 7};
    QTest::newRow("ok cancel") << mbtOkCancel << 1 << QList<int>{B::Ok, B::Cancel} << QList<int>{1, 2};
    QTest::newRow("abort retry ignore")
        << mbtAbortRetryIgnore << 2 << QList<int>{B::Abort, B::Retry, B::Ignore} << QList<int>{3, 4, 5};
    QTest::newRow("yes no cancel") << mbtYesNoCancel << 0 << QList<int>{B::Yes, B::No, B::Cancel}
                                   << QList<int>{6, 7, 2};
    QTest::newRow("retry cancel") << mbtRetryCancel << 0 << QList<int>{B::Retry, B::Cancel}
                                  << QList<int>{4, 2};
}

void MessageBoxTest::realExecuteButtons() {
    QFETCH(TMessageBoxType, type);
    QFETCH(int, defaultIndex);
    QFETCH(QList<int>, buttons);
    QFETCH(QList<int>, codes);
    // Each button gets its own box and driver, since a driver acts only once.
    for (int i = 0; i < buttons.size(); ++i) {
        int defaultButton = -1;
        QList<int> present;
        DialogDriver driver([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            for (int b : buttons)
                if (box->button(QMessageBox::StandardButton(b)))
                    present << b;
            // standardButton maps the default button back to its enum value for comparison with
            // buttons[defaultIndex].
            defaultButton = box->standardButton(box->defaultButton());
            box->button(QMessageBox::StandardButton(buttons[i]))->click();
        });
        TlmMessageBox box;
        box.SetBoxType(type);
        box.SetBoxIcon(mbiWarning);
        // defaultIndex is cast straight to the enum, so index 0 must select the first button, as
        // the check against buttons[defaultIndex] requires.
        box.SetBoxButton(TMessageDefButton(defaultIndex));
        box.SetBoxCaption("Execute");
        int after = 0;
        box.SetAfterExecute([&](TlmMessageBox*, int code) { after = code; });
        QCOMPARE(box.Execute(), codes[i]);
        QVERIFY(driver.acted());
        QCOMPARE(after, codes[i]);
        // present is built in the order of buttons, so equality means every listed button exists;
        // it does not rule out others.
        QCOMPARE(present, buttons);
        QCOMPARE(defaultButton, buttons[defaultIndex]);
    }
}

// Help must not end Execute: the box comes back, only OK ends it, and the help event fires once
// with the box as sender.
void MessageBoxTest::realExecuteHelpKeepsBoxOpen() {
    TlmMessageBox box;
    box.SetShowHelpButton(true);
    box.SetBoxType(mbtOkCancel);
    int helpClicks = 0;
    QObject* helpSender = nullptr;
    box.SetOnHelpButtonClick([&](QObject* sender) {
        ++helpClicks;
        helpSender = sender;
    });
    int shown = 0;
    // First showing: press Help; the box must come back, and then OK closes it.
    std::unique_ptr<DialogDriver> second;
    DialogDriver first([&](QWidget* w) {
        auto* mb = qobject_cast<QMessageBox*>(w);
        QVERIFY(mb);
        ++shown;
        // The second driver starts polling here, before Help is pressed, so it is running when the
        // box shows again; declared before first, it outlives it.
        second = std::make_unique<DialogDriver>([&](QWidget* again) {
            auto* mb2 = qobject_cast<QMessageBox*>(again);
            QVERIFY(mb2);
            ++shown;
            mb2->button(QMessageBox::Ok)->click();
        });
        mb->button(QMessageBox::Help)->click();
    });
    QCOMPARE(box.Execute(), int(mrBoxOk));
    QCOMPARE(shown, 2);
    QCOMPARE(helpClicks, 1);
    QCOMPARE(helpSender, &box);
}

void MessageBoxTest::realInputBox() {
    QString caption, prompt, initial;
    DialogDriver driver([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        QVERIFY(dialog);
        caption = dialog->windowTitle();
        prompt = dialog->labelText();
        initial = dialog->textValue();
        auto* edit = dialog->findChild<QLineEdit*>();
        QVERIFY(edit);
        // Selecting all first makes the typed text replace start instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, "typed");
        dialog->accept();
    });
    TlmMessageBox box;
    box.SetBoxCaption("请输入..");
    box.SetBoxText("输入新的文本: ");
    QString S = "start";
    QVERIFY(box.InputBox(S));
    QVERIFY(driver.acted());
    QCOMPARE(S, QString("typed"));
    QCOMPARE(caption, QString("请输入.."));
    QCOMPARE(prompt, QString("输入新的文本: "));
    QCOMPARE(initial, QString("start"));
}

// One row for each of the three standard dialogs that take details.
void MessageBoxTest::detailsGoThroughTheSeam_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("kind");
    QTest::newRow("error") << 0 << int(TModalRequest::Error);
    QTest::newRow("warning") << 1 << int(TModalRequest::Warning);
    QTest::newRow("information") << 2 << int(TModalRequest::Information);
}

void MessageBoxTest::detailsGoThroughTheSeam() {
    QFETCH(int, which);
    QFETCH(int, kind);
    ModalRecorder answer([](TModalRequest&) { return 1; });
    TlmMessageBox box;
    const QString text = "批量处理已完成.";
    const QString details = "a.png: 不是可识别的图像\nb.png: 数据提前结束";
    if (which == 0)
        box.ErrorDlg(text, details);
    else if (which == 1)
        box.WarningDlg(text, details);
    else
        box.InformationDlg(text, details);
    box.InformationDlg(text); // the plain box carries none
    QCOMPARE(answer.requests.size(), 2);
    QCOMPARE(int(answer.requests[0].kind), kind);
    QCOMPARE(answer.requests[0].text, text);
    // Details travel in their own field of the request, apart from the text.
    QCOMPARE(answer.requests[0].details, details);
    QVERIFY(answer.requests[1].details.isEmpty());
}

void MessageBoxTest::realDetailsUnfoldAndCopy() {
    const QString details = "/photos/a.png: 不是可识别的图像\n/photos/b.jpg: 数据提前结束";
    bool foldedAtFirst = false, unfolded = false, stillOpen = false, folded = false;
    QString copied, shownText, areaText, hideCaption;
    // The whole sequence runs in one action because the driver acts only once: check folded,
    // unfold, copy, fold again, then close.
    DialogDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        shownText = box->text();
        QAbstractButton* toggle = ButtonWithText(box, "显示详细信息...");
        QVERIFY(toggle);
        auto* area = box->findChild<QTextEdit*>();
        QVERIFY(area);
        // The area exists as a child from the start; folded means only that it is not visible.
        foldedAtFirst = !area->isVisible();
        toggle->click();
        stillOpen = box->isVisible();
        unfolded = area->isVisible();
        hideCaption = toggle->text();
        areaText = area->toPlainText();
        QVERIFY(area->isReadOnly());
        area->selectAll();
        area->copy();
        // The area's copy must reach the system clipboard with the details exactly.
        copied = QGuiApplication::clipboard()->text();
        toggle->click();
        folded = !area->isVisible() && toggle->text() == "显示详细信息...";
        // Closes with OK when the box has that standard button, else accepts; if it is still open,
        // the button labelled OK is clicked.
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
        if (box->isVisible())
            ButtonWithText(box, "OK")->click();
    });
    TlmMessageBox box;
    box.InformationDlg("批量处理已完成.\n共找到 2 个图像文件, 已写入 0 个.", details);
    QVERIFY(driver.acted());
    QCOMPARE(shownText, QString("批量处理已完成.\n共找到 2 个图像文件, 已写入 0 个."));
    QVERIFY(foldedAtFirst);
    QVERIFY(stillOpen); // unfolding is not an answer
    QVERIFY(unfolded);
    QCOMPARE(hideCaption, QString("隐藏详细信息..."));
    QCOMPARE(areaText, details);
    QCOMPARE(copied, details);
    QVERIFY(folded);
}

void MessageBoxTest::realBoxWithoutDetailsHasNoToggle() {
    QStringList buttons;
    bool area = true;
    DialogDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        buttons = ButtonTexts(box);
        area = box->findChild<QTextEdit*>() != nullptr;
        box->buttons().constFirst()->click();
    });
    TlmMessageBox box;
    // An empty details string behaves as none: one OK button and no text area.
    box.InformationDlg("批量处理已完成.", QString());
    QVERIFY(driver.acted());
    QCOMPARE(buttons, QStringList{"OK"});
    QVERIFY(!area);
}

// Short captions over a short text and one long caption; the box must be wide enough for its title
// either way. The question box expects 询问 because the default language is Chinese.
void MessageBoxTest::realCaptionShowsWhole_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Information over a short text") << 0 << "Information";
    QTest::newRow("Error over a short text") << 1 << "Error";
    QTest::newRow("Confirm over a short text") << 2 << "Confirm";
    QTest::newRow("Execute with a long caption") << 3 << "墨印工坊 - 批量处理的结果与说明";
    QTest::newRow("question box") << 4 << "询问";
}

void MessageBoxTest::realCaptionShowsWhole() {
    QFETCH(int, which);
    QFETCH(QString, caption);
    QString title;
    int width = 0;
    DialogDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        title = box->windowTitle();
        width = box->width();
        // If reject leaves the box open, the first button is clicked so the call still returns.
        box->reject();
        if (box->isVisible())
            box->buttons().constFirst()->click();
    });
    TlmMessageBox box;
    const QString text = "好.";
    switch (which) {
    case 0:
        box.InformationDlg(text);
        break;
    case 1:
        box.ErrorDlg(text);
        break;
    case 2:
        box.QuestionDlg(text);
        break;
    case 3:
        box.SetBoxCaption(caption);
        box.SetBoxText(text);
        box.Execute();
        break;
    default:
        box.QuestionBox(text);
        break;
    }
    QVERIFY(driver.acted());
    QCOMPARE(title, caption);
    QVERIFY2(width >= TitleBarWidth(caption),
             qPrintable(QString("box %1 px wide, caption needs %2").arg(width).arg(TitleBarWidth(caption))));
}

// QTEST_MAIN creates the application object the real boxes need, then runs each private slot as a
// test.
QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
