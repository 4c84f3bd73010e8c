// The workspace at other zooms than 1:1: a large picture is shown whole, zoom follows the pointer,
// labels keep their picture-pixel positions and drag rule, and what the workspace shows at any
// zoom is what the save command writes.
#include "AppTestUtil.h"

#include "app/AppForms.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "components/LmPath.h"
#include "library/ImageStore.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <cmath>
#include <memory>

using namespace moyin;
using namespace moyin::test;

namespace {

// A light picture, so that the labels' black is the only ink on it.
QImage LightPicture(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgb(200 + (x * 55) / width, 200 + (y * 55) / height, 230));
    return img;
}

int DifferingPixels(const QImage& a, const QImage& b, int tolerance) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
}

void CtrlWheel(QWidget* viewport, QPoint at, int delta) {
    const QPointF local(at);
    QWheelEvent e(local, viewport->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
}

} // namespace

class ZoomTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TApplicationForms> forms;
    std::unique_ptr<QTemporaryDir> tmp;

    TMainForm& Main() { return forms->MainForm(); }

    QPointF OriginInViewport() {
        return QPointF(Main().PanelBase->mapTo(Main().ScrollBox->viewport(), QPoint(0, 0)));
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
        tmp.reset();
    }

    // A picture larger than the visible workspace is fitted; one that fits shows at 1:1.
    void largePictureIsFitted() {
        LoadBase(Main(), LightPicture(2400, 1800));
        QVERIFY(Main().FitMode());
        const double z = Main().Zoom();
        QVERIFY(z < 1.0);
        QCOMPARE(z, Main().FitZoom());
        const QRect shown(OriginInViewport().toPoint(), Main().PanelBase->size());
        QVERIFY(Main().ScrollBox->viewport()->rect().contains(shown));
        QCOMPARE(Main().ZoomBar->ZoomText(), QStringLiteral("%1%").arg(qRound(z * 100)));
        QVERIFY(Main().ZoomBar->Btn_ZoomFit->isChecked());

        // The 1:1 choice, by its key, then back to fit by the read-out's button.
        QTest::keyClick(&Main(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(Main().Zoom(), 1.0);
        QCOMPARE(Main().PanelBase->size(), QSize(2400, 1800));
        QCOMPARE(Main().ZoomBar->ZoomText(), QStringLiteral("100%"));
        QVERIFY(Main().ScrollBox->horizontalScrollBar()->maximum() > 0);
        QTest::mouseClick(Main().ZoomBar->Btn_ZoomFit, Qt::LeftButton);
        QCOMPARE(Main().Zoom(), z);
        QVERIFY(Main().FitMode());

        LoadBase(Main(), LightPicture(300, 200));
        QCOMPARE(Main().Zoom(), 1.0);
        QCOMPARE(Main().PanelBase->size(), QSize(300, 200));
    }

    // Ctrl+wheel keeps the picture point under the pointer where it was; Ctrl+plus and minus step.
    void zoomAroundThePointer() {
        LoadBase(Main(), LightPicture(2000, 1500));
        QWidget* viewport = Main().ScrollBox->viewport();
        const QPoint at(200, 150);
        const QPointF before = (QPointF(at) - OriginInViewport()) / Main().Zoom();
        const double z0 = Main().Zoom();
        CtrlWheel(viewport, at, 120);
        QVERIFY(Main().Zoom() > z0);
        QVERIFY(!Main().FitMode());
        const QPointF after = (QPointF(at) - OriginInViewport()) / Main().Zoom();
        QVERIFY2(std::abs(after.x() - before.x()) <= 1.0 && std::abs(after.y() - before.y()) <= 1.0,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                                .arg(before.x())
                                .arg(before.y())
                                .arg(after.x())
                                .arg(after.y())));
        // Twice more, then out again at another place.
        CtrlWheel(viewport, at, 120);
        CtrlWheel(viewport, at, 120);
        const QPoint other(500, 300);
        const QPointF p1 = (QPointF(other) - OriginInViewport()) / Main().Zoom();
        CtrlWheel(viewport, other, -120);
        const QPointF p2 = (QPointF(other) - OriginInViewport()) / Main().Zoom();
        QVERIFY(std::abs(p1.x() - p2.x()) <= 1.0 && std::abs(p1.y() - p2.y()) <= 1.0);
        // The scroll bars reach the whole picture: its left and top are reachable.
        Main().ScrollBox->horizontalScrollBar()->setValue(0);
        Main().ScrollBox->verticalScrollBar()->setValue(0);
        QVERIFY(OriginInViewport().x() >= 0 && OriginInViewport().y() >= 0);

        const double z1 = Main().Zoom();
        QTest::keyClick(&Main(), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(Main().Zoom() > z1);
        QTest::keyClick(&Main(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(Main().Zoom(), z1);
        // Over a label the wheel reaches the workspace all the same.
        TLabelFrame* label = Main().PlaceTextLabel(QStringLiteral("轮"), Main().MainFont(), Qt::black);
        const double z2 = Main().Zoom();
        QWheelEvent overLabel(QPointF(1, 1), label->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it, so that it travels up from the label.
        QSpontaneKeyEvent::setSpontaneous(&overLabel);
        qApp->notify(label, &overLabel);
        QVERIFY(Main().Zoom() > z2);
        QTest::keyClick(&Main(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(Main().Zoom(), z1);
        // A plain wheel scrolls as before and leaves the zoom.
        QWheelEvent plain(QPointF(at), viewport->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &plain);
        QCOMPARE(Main().Zoom(), z1);
    }

    // What the workspace shows is the saved picture, scaled, with labels at their picture positions;
    // a drag at the zoom moves by picture pixels under the pointer.
    void workspaceEqualsSaved_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("25%") << 0.25;
        QTest::newRow("100%") << 1.0;
        QTest::newRow("300%") << 3.0;
    }

    void workspaceEqualsSaved() {
        QFETCH(double, zoom);
        QVERIFY(ImageLibraryOpened());
        LoadBase(Main(), LightPicture(320, 240));
        const QByteArray block = EncodePng(SolidPicture(60, 30, Qt::black));
        const int id = NewLibraryImageID();
        AddLibraryImage(QStringLiteral("block"), 30, 60, block, id);
        TImageNode node;
        node.ID = id;
        node.Text = QStringLiteral("block");
        node.Width = 60;
        node.Height = 30;
        TImageFrame* image = Main().PlaceImageLabel(block, node);
        QVERIFY(image);
        image->SetPicturePos(QPoint(100, 80));
        QFont f = Main().MainFont();
        f.setPointSize(28);
        f.setBold(true);
        TLabelFrame* text = Main().PlaceTextLabel(QStringLiteral("Ab"), f, Qt::black);
        text->SetPicturePos(QPoint(30, 150));

        Main().SetZoom(zoom);
        QCOMPARE(Main().Zoom(), zoom);
        QCOMPARE(Main().PanelBase->size(), QSize(qRound(320 * zoom), qRound(240 * zoom)));
        // Positions and sizes stay in picture pixels; the widget is their view.
        QCOMPARE(image->PictureRect(), QRect(100, 80, 60, 30));
        QCOMPARE(image->geometry(),
                 QRect(qRound(100 * zoom), qRound(80 * zoom), qRound(60 * zoom), qRound(30 * zoom)));
        QCOMPARE(text->PictureRect().topLeft(), QPoint(30, 150));

        Enter(image);
        // Drag by (40, 20) picture pixels' worth of pointer travel.
        const QPoint grab(image->width() / 2, image->height() / 2);
        const QPoint travel(qRound(40 * zoom), qRound(20 * zoom));
        QTest::mousePress(image, Qt::LeftButton, {}, grab);
        QTest::mouseMove(image, grab + travel);
        QTest::mouseRelease(image, Qt::LeftButton, {}, grab + travel);
        QCOMPARE(image->PictureRect().topLeft(), QPoint(140, 100));
        QCOMPARE(Main().CurrentScene().ImageLabels.at(0).Left, 140);
        QCOMPARE(Main().CurrentScene().ImageLabels.at(0).Top, 100);
        QCOMPARE(Main().PathItem(5), QStringLiteral("图像:  X=140 Y=100"));
        // The drag rule in picture pixels: 140 + 60 = 200; a step to x >= 260 touches the edge.
        QTest::mousePress(image, Qt::LeftButton, {}, grab);
        QTest::mouseMove(image, grab + QPoint(qRound(120 * zoom), 0));
        QTest::mouseRelease(image, Qt::LeftButton, {}, grab + QPoint(qRound(120 * zoom), 0));
        QCOMPARE(image->PictureRect().topLeft(), QPoint(140, 100));

        ModalScript script;
        const QString file = tmp->filePath(QStringLiteral("saved.png"));
        script.ThenSaveFile(file, 1);
        Main().Btn_DrawImage->click();
        QImage saved;
        QVERIFY(saved.load(file));
        QCOMPARE(saved.size(), QSize(320, 240));
        // The ink of the saved picture: the block where it was dragged.
        QCOMPARE(saved.pixelColor(145, 105), QColor(Qt::black));
        QVERIFY(saved.pixelColor(138, 105) != QColor(Qt::black));

        const QImage shown = Main().PanelBase->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.size(), Main().PanelBase->size());
        if (zoom == 1.0) {
            QCOMPARE(FirstDifference(shown, saved), QString());
            return;
        }
        const QImage scaled = saved.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRect inkShown = InkBox(shown), inkSaved = InkBox(scaled);
        const int tolerance = 2 + int(std::ceil(zoom));
        QVERIFY2(qAbs(inkShown.left() - inkSaved.left()) <= tolerance &&
                     qAbs(inkShown.top() - inkSaved.top()) <= tolerance &&
                     qAbs(inkShown.right() - inkSaved.right()) <= tolerance &&
                     qAbs(inkShown.bottom() - inkSaved.bottom()) <= tolerance,
                 qPrintable(QStringLiteral("shown %1,%2 %3x%4, saved %5,%6 %7x%8")
                                .arg(inkShown.x())
                                .arg(inkShown.y())
                                .arg(inkShown.width())
                                .arg(inkShown.height())
                                .arg(inkSaved.x())
                                .arg(inkSaved.y())
                                .arg(inkSaved.width())
                                .arg(inkSaved.height())));
        // The block sits exactly on its scaled picture rectangle.
        const QRect placed(qRound(140 * zoom), qRound(100 * zoom), qRound(60 * zoom), qRound(30 * zoom));
        QCOMPARE(shown.pixelColor(placed.center()), QColor(Qt::black));
        QVERIFY(qGray(shown.pixel(placed.left() - 2, placed.center().y())) > 150);
        QVERIFY(qGray(shown.pixel(placed.right() + 2, placed.center().y())) > 150);
        // Everywhere else only edges differ.
        const int differing = DifferingPixels(shown, scaled, 64);
        QVERIFY2(differing <= shown.width() * shown.height() / 50, qPrintable(QString::number(differing)));
    }

    // At a quarter, one view pixel is four picture pixels: the drag rule still counts picture pixels.
    void dragRuleAtQuarterZoom() {
        LoadBase(Main(), LightPicture(400, 300));
        TLabelFrame* text = Main().PlaceTextLabel(QStringLiteral("x"), Main().MainFont(), Qt::black);
        text->SetPicturePos(QPoint(40, 20));
        Main().SetZoom(0.25);
        // (0, 0) would mean the middle to QTest.
        const QPoint grab(1, 1);
        // -9 view pixels: 36 picture pixels to the left, to x = 4, accepted.
        QTest::mousePress(text, Qt::LeftButton, {}, grab);
        QTest::mouseMove(text, grab + QPoint(-9, 0));
        QCOMPARE(text->PictureRect().topLeft(), QPoint(4, 20));
        // One more view pixel would reach x = 0: refused, the label stays. (Pointer positions are
        // relative to where the label is now: it moved 9 view pixels to the left.)
        QTest::mouseMove(text, grab + QPoint(-1, 0));
        QCOMPARE(text->PictureRect().topLeft(), QPoint(4, 20));
        QTest::mouseRelease(text, Qt::LeftButton, {}, grab + QPoint(-1, 0));
        QCOMPARE(Main().CurrentScene().TextLabels.at(0).Left, 4);
    }

    // A new picture after zooming and dragging is shown whole again, from its top-left.
    void newPictureResetsTheView() {
        LoadBase(Main(), LightPicture(2000, 1500));
        Main().SetZoom(3.0);
        QTest::mousePress(Main().PanelBase, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::mouseMove(Main().PanelBase, QPoint(100, 120));
        QTest::mouseRelease(Main().PanelBase, Qt::LeftButton, {}, QPoint(100, 120));
        LoadBase(Main(), LightPicture(1600, 1000));
        QVERIFY(Main().FitMode());
        QCOMPARE(OriginInViewport(), QPointF(2, 2));
        QCOMPARE(Main().ScrollBox->horizontalScrollBar()->value(), 0);
        const QRect shown(OriginInViewport().toPoint(), Main().PanelBase->size());
        QVERIFY(Main().ScrollBox->viewport()->rect().contains(shown));
    }

    // In fit mode the picture follows the window's size.
    void fitFollowsTheWindow() {
        LoadBase(Main(), LightPicture(2400, 1800));
        const double z = Main().Zoom();
        Main().resize(Main().width() + 300, Main().height() + 200);
        QTRY_VERIFY_WITH_TIMEOUT(Main().Zoom() > z, 5000);
        QCOMPARE(Main().Zoom(), Main().FitZoom());
    }
};

MOYIN_APP_TEST_MAIN(ZoomTest)
#include "tst_app_zoom.moc"
