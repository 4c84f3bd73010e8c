// The window on a scaled screen (CTest runs this at QT_SCALE_FACTOR 1.5 and 2): a picture pixel is
// still one logical pixel of the workspace at 100 %, labels show where they are saved, the glyphs
// of the buttons are drawn at the screen's resolution, and every caption still fits its box.
#include "../app/AppTestUtil.h"
#include "CaptionFit.h"
#include "app/AppForms.h"
#include "app/MainForm.h"
#include "batch/BatchDrawImageForm.h"
#include "dialogs/OpenImageForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

using namespace moyin;
using namespace moyin::test;

class DesktopScaleTest : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TApplicationForms> forms;
    qreal FScale = 1.0;

    TMainForm& Main() { return forms->MainForm(); }

    QImage Saved(const QString& name) {
        ModalScript script;
        script.ThenSaveFile(FDir.filePath(name), 1);
        Main().Btn_DrawImage->click();
        QImage img;
        img.load(FDir.filePath(name));
        return img.convertToFormat(QImage::Format_ARGB32);
    }

    // What the workspace shows at 100 %, in the screen's device pixels.
    QImage Shown() {
        Main().ZoomActual();
        return Main().PanelBase->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

private slots:
    void initTestCase() {
        UseTemporarySettings();
        QVERIFY(FDir.isValid());
        bool ok = false;
        FScale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
        QVERIFY2(ok && FScale > 1.0, "run with QT_SCALE_FACTOR above 1");
    }

    void init() {
        forms = std::make_unique<TApplicationForms>();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        QCOMPARE(Main().devicePixelRatioF(), FScale);
    }

    void cleanup() { forms.reset(); }

    void pictureKeepsOneLogicalPixelPerPixel() {
        const QImage picture = ColourfulPicture(200, 120);
        LoadBase(Main(), picture);
        const QImage saved = Saved(QStringLiteral("plain.png"));
        QCOMPARE(saved.size(), picture.size());
        const QImage shown = Shown();
        QCOMPARE(shown.devicePixelRatio(), FScale);
        QCOMPARE(shown.size(), (QSizeF(Main().PanelBase->size()) * FScale).toSize());
        // The centre of every picture pixel on the screen shows that pixel (the gradient moves by
        // about one step per pixel, so a pixel off shows as more than the tolerance).
        int wrong = 0;
        QString first;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x) {
                const QPoint at(int((x + 0.5) * FScale), int((y + 0.5) * FScale));
                const QRgb s = shown.pixel(at), p = saved.pixel(x, y);
                if (qAbs(qRed(s) - qRed(p)) > 2 || qAbs(qGreen(s) - qGreen(p)) > 2 ||
                    qAbs(qBlue(s) - qBlue(p)) > 2) {
                    if (wrong++ == 0)
                        first = QStringLiteral("(%1,%2)").arg(x).arg(y);
                }
            }
        QVERIFY2(wrong == 0,
                 qPrintable(QStringLiteral("%1 pixels differ, first at %2").arg(wrong).arg(first)));
    }

    void labelShowsWhereItIsSaved() {
        LoadBase(Main(), SolidPicture(320, 160, Qt::white));
        QFont f = Main().MainFont();
        f.setPointSize(22);
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("墨印 Moyin"), f, Qt::black);
        label->SetPicturePos(QPoint(37, 51));
        const QRect onFile = InkBox(Saved(QStringLiteral("label.png")));
        QVERIFY(!onFile.isNull());
        const QRect device = InkBox(Shown());
        QVERIFY(!device.isNull());
        const QRectF onScreen(device.x() / FScale, device.y() / FScale, device.width() / FScale,
                              device.height() / FScale);
        // Glyphs drawn at the screen's resolution differ from the file's by their antialiasing.
        const qreal tolerance = 1.0 + FScale;
        const QRectF file(onFile);
        QVERIFY2(qAbs(onScreen.left() - file.left()) <= tolerance &&
                     qAbs(onScreen.top() - file.top()) <= tolerance &&
                     qAbs(onScreen.right() - file.right()) <= tolerance &&
                     qAbs(onScreen.bottom() - file.bottom()) <= tolerance,
                 qPrintable(QStringLiteral("shown %1,%2 %3x%4; saved %5,%6 %7x%8")
                                .arg(onScreen.x())
                                .arg(onScreen.y())
                                .arg(onScreen.width())
                                .arg(onScreen.height())
                                .arg(onFile.x())
                                .arg(onFile.y())
                                .arg(onFile.width())
                                .arg(onFile.height())));
    }

    void buttonGlyphsHaveTheScreensResolution() {
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(Main().Btn_OpenImage),
                                        static_cast<QAbstractButton*>(Main().Btn_DrawImage)}) {
            const QSize logical = button->iconSize();
            QVERIFY(!button->icon().isNull());
            const QPixmap pm = button->icon().pixmap(logical, FScale);
            // A glyph scaled up from a small bitmap would come back at the logical size.
            QCOMPARE(pm.devicePixelRatio(), FScale);
            QCOMPARE(pm.size(), (QSizeF(logical) * FScale).toSize());
        }
    }

    void captionsFitTheirBoxes() {
        QCOMPARE(CaptionsThatDoNotFit(&Main()), QStringList());
        QCOMPARE(OverlappingCaptions(&Main()), QStringList());
        QWidget* batch = Main().Dialogs().BatchDrawImageForm;
        batch->show();
        QVERIFY(QTest::qWaitForWindowExposed(batch));
        QCOMPARE(CaptionsThatDoNotFit(batch), QStringList());
        QCOMPARE(OverlappingCaptions(batch), QStringList());
        batch->hide();
        QWidget* open = Main().Dialogs().OpenImageForm;
        open->show();
        QVERIFY(QTest::qWaitForWindowExposed(open));
        QCOMPARE(CaptionsThatDoNotFit(open), QStringList());
        open->hide();
    }
};

QTEST_MAIN(DesktopScaleTest)
#include "tst_desktop_scale.moc"
