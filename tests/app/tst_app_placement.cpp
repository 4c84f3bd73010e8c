// Labels that depend on the picture: captions with variables, anchored and relative labels, clips,
// and arrangement files, checked as the workspace shows them against what the window saves.
#include "AppTestUtil.h"

#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "components/LmPath.h"
#include "components/SmallControls.h"
#include "dialogs/OpenImageForm.h"

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

QImage ReadImage(const QString& path) {
    QImage img;
    img.load(path);
    return img.convertToFormat(QImage::Format_ARGB32);
}

bool Near(const QRect& a, const QRect& b, int tolerance = 1) {
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance &&
           qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

QString Describe(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TApplicationForms> forms;
    std::unique_ptr<QTemporaryDir> tmp;

    TMainForm& Main() { return forms->MainForm(); }
    QString Path(const QString& name) const { return tmp->filePath(name); }

    QImage Shown() { return Main().PanelBase->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    QImage Saved(const QString& name) {
        ModalScript script;
        script.ThenSaveFile(Path(name), 1);
        Main().Btn_DrawImage->click();
        return ReadImage(Path(name));
    }

    // The open command's dialog, answered with path and the original size.
    void OpenBase(const QString& path) {
        TOpenImageForm* open = Main().Dialogs().OpenImageForm;
        open->Edit_Image->setText(path);
        open->rb_AutoSize->setChecked(true);
        QVERIFY(open->Btn_OKClick());
    }

    TLabelFrame* PlaceText(const QString& caption, int points = 20) {
        QFont f = Main().MainFont();
        f.setPointSize(points);
        return Main().PlaceTextLabel(caption, f, Qt::black);
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
    }

    void cleanup() {
        forms.reset();
        QFile::remove(TlmPath::Current() + QStringLiteral("DATA.db3"));
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("moyin"),
                  QStringLiteral("moyin"))
            .clear();
        tmp.reset();
    }

    // ---- text variables ----

    void variablesShowAsTheyAreSaved_data() {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QTest::newRow("opened file") << true << QStringLiteral("{name}.{ext} {width}x{height}")
                                     << QStringLiteral("shot.png 240x130");
        QTest::newRow("opened file, date") << true << QStringLiteral("{date}") << today;
        QTest::newRow("blank picture")
            << false << QStringLiteral("{name} {width}") << QStringLiteral("untitled 240");
        QTest::newRow("unknown and braces")
            << false << QStringLiteral("{{x}} {nope}") << QStringLiteral("{x} {nope}");
    }

    void variablesShowAsTheyAreSaved() {
        QFETCH(bool, opened);
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        const QImage picture = SolidPicture(240, 130, Qt::white);
        if (opened) {
            const QString file = Path(QStringLiteral("shot.png"));
            QVERIFY(picture.save(file));
            OpenBase(file);
        } else {
            LoadBase(Main(), picture);
        }
        TLabelFrame* label = PlaceText(caption);
        label->SetPicturePos(QPoint(10, 30));
        QCOMPARE(label->Caption(), caption);
        QCOMPARE(label->ShownCaption(), shown);
        // The caption as typed goes to the compositor, which expands it with the same facts.
        QCOMPARE(Main().CurrentScene().TextLabels.at(0).Caption, caption);
        const QRect onScreen = InkBox(Shown());
        const QRect onFile = InkBox(Saved(QStringLiteral("out.png")));
        QVERIFY(!onFile.isNull());
        QVERIFY2(Near(onScreen, onFile),
                 qPrintable(QStringLiteral("shown %1, saved %2").arg(Describe(onScreen), Describe(onFile))));
    }

    void variablesFollowANewPicture() {
        LoadBase(Main(), SolidPicture(240, 130, Qt::white));
        TLabelFrame* label = PlaceText(QStringLiteral("{width}"));
        QCOMPARE(label->ShownCaption(), QStringLiteral("240"));
        LoadBase(Main(), SolidPicture(1000, 130, Qt::white));
        QCOMPARE(label->ShownCaption(), QStringLiteral("1000"));
        const QString file = Path(QStringLiteral("holiday.jpg.png"));
        QVERIFY(SolidPicture(50, 40, Qt::white).save(file, "PNG"));
        label->SetCaption(QStringLiteral("{name}"));
        OpenBase(file);
        QCOMPARE(label->ShownCaption(), QStringLiteral("holiday"));
    }
};

MOYIN_APP_TEST_MAIN(PlacementTest)
#include "tst_app_placement.moc"
