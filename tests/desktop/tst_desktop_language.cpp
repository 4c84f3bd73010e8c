// The interface language: chosen from the user's languages, English or the described Chinese, in
// the real window, the batch dialog, Qt's own file dialog and moyin-cli.
#include "../app/AppTestUtil.h"
#include "CaptionFit.h"
#include "app/AddTextForm.h"
#include "app/AppForms.h"
#include "app/MainForm.h"
#include "batch/BatchDrawImageForm.h"
#include "dialogs/NewBaseBitmapForm.h"
#include "dialogs/OpenImageForm.h"
#include "i18n/Translations.h"
#include "library/AddImageForm.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

using namespace moyin;
using namespace moyin::test;

// Registers the enum with the meta-type system so that it can be a QTest data column and be read
// back with QFETCH in choice().
Q_DECLARE_METATYPE(moyin::TInterfaceLanguage)

namespace {

// The captions and tool tips of a window's buttons, labels and groups, to look a text up.
QStringList VisibleTexts(QWidget* window) {
    // The title goes first, so a lookup also matches the window's caption.
    QStringList texts{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Every child's tool tip is added, even an empty one. Children are found whether shown or
        // hidden, so a hidden widget's text still counts as shown.
        texts << w->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        else if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            texts << group->title();
    }
    return texts;
}

// Tool tips end with the key that does the same; a text is shown when a caption starts with it.
bool Shows(const QStringList& texts, const QString& text) {
    // A prefix match, so any text an entry starts with counts as shown; an empty search text would
    // match every entry.
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(text); });
}

} // namespace

// Each slot that installs languages builds its forms afterwards, and cleanup puts Chinese back
// after every test function so one row's language does not carry into the next.
class DesktopLanguageTest : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // moyin-cli run with only the given locale variables set.
    QString CliSays(const QStringList& locale, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All four locale variables are removed first, so only the ones given by the row reach the
        // tool and the locale of the machine running the tests does not decide the result.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env.remove(QString::fromLatin1(name));
        for (const QString& pair : locale)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(MOYIN_CLI_PATH), args);
        // After 60 seconds a marker text is returned instead of output, so the caller's startsWith
        // fails with a readable message rather than hanging.
        if (!cli.waitForFinished(60000))
            return QStringLiteral("(moyin-cli did not finish)");
        // Standard error comes before standard output, so a message the tool writes to stderr is
        // at the start where the callers look for it.
        return QString::fromUtf8(cli.readAllStandardError() + cli.readAllStandardOutput());
    }

private slots:
    void initTestCase() {
        UseTemporarySettings();
        // Later tests write the arrangement, input and output files inside FDir and open the file
        // dialog on it.
        QVERIFY(FDir.isValid());
    }

    // Returns the interface to zh-CN with TQtTexts::Leave after each test function, so the next
    // one starts from the Chinese default.
    void cleanup() { InstallTranslations({QStringLiteral("zh-CN")}, TQtTexts::Leave); }

    void choice_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<TInterfaceLanguage>("expected");
        // Chinese wins unless an English tag appears before any Chinese one. Unset, empty,
        // German-only and Traditional Chinese lists all land on Chinese, and German followed by
        // English lands on English.
        const auto zh = TInterfaceLanguage::Chinese, en = TInterfaceLanguage::English;
        QTest::newRow("unset (C)") << QStringList{"C"} << zh;
        QTest::newRow("none") << QStringList{} << zh;
        QTest::newRow("en_US") << QStringList{"en-US", "en-Latn-US", "en"} << en;
        QTest::newRow("LANGUAGE=en") << QStringList{"en", "en-Latn-US", "en-US"} << en;
        QTest::newRow("zh_CN") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << zh;
        QTest::newRow("zh_TW") << QStringList{"zh-TW", "zh-Hant-TW"} << zh;
        QTest::newRow("German only") << QStringList{"de-DE", "de"} << zh;
        QTest::newRow("German, then English") << QStringList{"de", "de-DE", "en", "en-US"} << en;
        QTest::newRow("Chinese before English") << QStringList{"zh-CN", "en-US"} << zh;
        QTest::newRow("English before Chinese") << QStringList{"en-GB", "zh-CN"} << en;
        // "eng" does not start with the tag "en" followed by a separator, so it counts as a
        // language other than English and the default, Chinese, is chosen.
        QTest::newRow("'eng' is not English") << QStringList{"eng"} << zh;
    }

    void choice() {
        QFETCH(QStringList, languages);
        QFETCH(TInterfaceLanguage, expected);
        // The order of the list matters, as the "Chinese before English" and "English before
        // Chinese" rows show.
        QCOMPARE(ChooseInterfaceLanguage(languages), expected);
    }

    void windowSpeaksTheChosenLanguage_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("mainTexts");
        QTest::addColumn<QStringList>("pathItems");
        QTest::addColumn<QString>("batchTitle");
        QTest::addColumn<QStringList>("batchTexts");
        // The title ends with "V: " because a version follows it in the window; the test compares
        // only this prefix.
        const QString title = QStringLiteral("墨印工坊  V: ");
        const QStringList main{QStringLiteral("打开一张图像作为底图."), QStringLiteral("批量绘制处理图像."),
                               QStringLiteral("适合窗口")};
        const QStringList path{QStringLiteral("长"), QStringLiteral("宽")};
        const QString batchTitle = QStringLiteral("批量处理");
        const QStringList batch{QStringLiteral("保存到文件夹"), QStringLiteral("照片选项"),
                                QStringLiteral("按拍摄方向摆正图像")};
        QTest::newRow("English") << QStringList{"en-US"} << QStringLiteral("Moyin  V: ")
                                 << QStringList{QStringLiteral("Open an image as the base image."),
                                                QStringLiteral("Draw watermarks on many images in a batch."),
                                                QStringLiteral("Fit to Window")}
                                 << QStringList{QStringLiteral("Height"), QStringLiteral("Width")}
                                 << QStringLiteral("Batch Processing")
                                 << QStringList{QStringLiteral("Save to folder"),
                                                QStringLiteral("Photo Options"),
                                                QStringLiteral("Turn images upright as shot")};
        QTest::newRow("Chinese") << QStringList{"zh-CN"} << title << main << path << batchTitle << batch;
        // The C locale names no language, so it expects exactly the Chinese row's texts.
        QTest::newRow("unset locale") << QStringList{"C"} << title << main << path << batchTitle << batch;
    }

    void windowSpeaksTheChosenLanguage() {
        QFETCH(QStringList, languages);
        QFETCH(QString, title);
        QFETCH(QStringList, mainTexts);
        QFETCH(QStringList, pathItems);
        QFETCH(QString, batchTitle);
        QFETCH(QStringList, batchTexts);
        // The translations are installed before any form exists, and a fresh set of forms is built
        // for each row.
        InstallTranslations(languages);
        auto forms = std::make_unique<TApplicationForms>();
        TMainForm& main = forms->MainForm();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY2(main.windowTitle().startsWith(title), qPrintable(main.windowTitle()));
        const QStringList shown = VisibleTexts(&main);
        for (const QString& text : mainTexts)
            QVERIFY2(Shows(shown, text), qPrintable(QStringLiteral("\"%1\" not in the window").arg(text)));
        // The path bar paints its items: height and width of the picture.
        QCOMPARE(main.PathItem(0), pathItems.at(0));
        // Items 0 and 2 are the captions "Height" and "Width"; the window test reads items 1 and 3
        // as the matching numbers.
        QCOMPARE(main.PathItem(2), pathItems.at(1));
        // The batch dialog is checked without being shown, because VisibleTexts collects hidden
        // children too.
        QWidget* batch = main.Dialogs().BatchDrawImageForm;
        QCOMPARE(batch->windowTitle(), batchTitle);
        const QStringList batchShown = VisibleTexts(batch);
        for (const QString& text : batchTexts)
            QVERIFY2(Shows(batchShown, text),
                     qPrintable(QStringLiteral("\"%1\" not in the batch dialog").arg(text)));
    }

    // The windows are laid out for the Chinese captions; the English ones fit them too.
    void everyCaptionFits_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::newRow("English") << QStringList{"en-US"};
        QTest::newRow("Chinese") << QStringList{"zh-CN"};
    }

    // The dialogs are shown one at a time because both caption checks skip widgets that are not
    // visible.
    void everyCaptionFits() {
        QFETCH(QStringList, languages);
        InstallTranslations(languages);
        auto forms = std::make_unique<TApplicationForms>();
        TMainForm& main = forms->MainForm();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The main window is measured with its own captions before any dialog is opened.
        QCOMPARE(CaptionsThatDoNotFit(&main), QStringList());
        QCOMPARE(OverlappingCaptions(&main), QStringList());
        const TMainFormDialogs& d = main.Dialogs();
        for (QWidget* dialog : std::initializer_list<QWidget*>{d.OpenImageForm, d.AddTextForm, d.AddImageForm,
                                                               d.BatchDrawImageForm, d.NewBaseBitmapForm}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            // The text dialog's effects are folded away until asked for.
            if (dialog == d.AddTextForm)
                d.AddTextForm->btnEffects->setChecked(true);
            // Results are taken while the dialog is shown. It is hidden before the assertions, so
            // a failing check, which returns from the test, does not leave it open for the next
            // row.
            const QStringList clipped = CaptionsThatDoNotFit(dialog);
            const QStringList overlapping = OverlappingCaptions(dialog);
            dialog->hide();
            // The class name in the message tells which of the five dialogs failed.
            QVERIFY2(overlapping.isEmpty(), qPrintable(dialog->metaObject()->className() +
                                                       QStringLiteral(": ") + overlapping.join("; ")));
            QVERIFY2(clipped.isEmpty(), qPrintable(dialog->metaObject()->className() + QStringLiteral(": ") +
                                                   clipped.join("; ")));
        }
    }

    // Qt's own dialogs follow the interface: a Chinese interface no longer opens English ones.
    void qtDialogsFollowTheInterface_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("open");
        QTest::newRow("English") << QStringList{"en-US"} << QStringLiteral("&Open");
        QTest::newRow("Chinese") << QStringList{"zh-CN"} << QStringLiteral("打开(&O)");
        QTest::newRow("unset locale") << QStringList{"C"} << QStringLiteral("打开(&O)");
    }

    void qtDialogsFollowTheInterface() {
        QFETCH(QStringList, languages);
        QFETCH(QString, open);
        InstallTranslations(languages);
        QFileDialog dialog(nullptr, QString(), FDir.path());
        // Qt's widget-based dialog is forced, so its QDialogButtonBox exists as a child and its
        // captions come from Qt's own translations rather than the platform's.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        // In AcceptOpen mode the accept button is the box's Open button.
        QPushButton* accept = buttons->button(QDialogButtonBox::Open);
        QVERIFY(accept);
        // The ampersand marks the mnemonic. In Chinese it moves into brackets after the word, so
        // the whole caption is compared.
        QCOMPARE(accept->text(), open);
    }

    void cliSpeaksTheLocalesLanguage_data() {
        QTest::addColumn<QStringList>("locale");
        QTest::addColumn<bool>("english");
        QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << true;
        QTest::newRow("LANGUAGE=en") << QStringList{"LANGUAGE=en", "LANG=C.UTF-8"} << true;
        // LANGUAGE lists languages separated by colons; German comes first but English is found
        // later, so the tool speaks English, while German alone falls back to Chinese.
        QTest::newRow("LANGUAGE=de:en") << QStringList{"LANGUAGE=de:en", "LANG=de_DE.UTF-8"} << true;
        QTest::newRow("LANG=zh_CN.UTF-8") << QStringList{"LANG=zh_CN.UTF-8"} << false;
        QTest::newRow("nothing set") << QStringList{} << false;
        QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
        QTest::newRow("LANG=de_DE.UTF-8") << QStringList{"LANG=de_DE.UTF-8"} << false;
    }

    void cliSpeaksTheLocalesLanguage() {
        QFETCH(QStringList, locale);
        QFETCH(bool, english);
        const QString arrangement = FDir.filePath(QStringLiteral("a.json"));
        QFile a(arrangement);
        QVERIFY(a.open(QIODevice::WriteOnly));
        // The arrangement has no labels, so the run gets past it and fails only when it decodes
        // the input.
        a.write(R"({"version": 1, "text_labels": [], "image_labels": []})");
        a.close();
        const QString input = FDir.filePath(QStringLiteral("notes.jpg"));
        QFile in(input);
        QVERIFY(in.open(QIODevice::WriteOnly));
        // A text file named .jpg cannot be decoded, so the error message contains the input path
        // formatted into it.
        in.write("not a picture at all");
        in.close();
        const QString said = CliSays(locale, {QStringLiteral("render"), QStringLiteral("--arrangement"),
                                              arrangement, input, FDir.filePath(QStringLiteral("out.png"))});
        const QString expected = english ? QStringLiteral("moyin-cli: Cannot decode the picture file \"%1\"")
                                         : QStringLiteral("moyin-cli: 无法解码图片文件 \"%1\"");
        // The message must start the combined output, which works because standard error comes
        // first.
        QVERIFY2(said.startsWith(expected.arg(input)), qPrintable(said));
        // The tool's own lines stay English in every language.
        const QString usage = CliSays(locale, {QStringLiteral("render"), QStringLiteral("--no-such-option")});
        // The unknown-option line is compared in English even for the Chinese locales.
        QVERIFY2(usage.startsWith(QStringLiteral("moyin-cli: unknown option --no-such-option")),
                 qPrintable(usage));
    }
};

QTEST_MAIN(DesktopLanguageTest)
#include "tst_desktop_language.moc"
