// Text and image labels on a bare workspace panel: drag bounds, refused steps, the hover frame,
// the enter callbacks, ownership by their lists, and where the text shows compared with the
// compositor's output.
#include "AppTestUtil.h"

#include "app/LabelFrames.h"
#include "core/DrawImage.h"

#include <QBuffer>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace moyin;
using namespace moyin::test;

// Each test builds a fresh panel of its own and checks labels against it without any main window;
// cleanup destroys that panel, so no label survives from one test to the next.
class LabelsTest : public QObject {
    Q_OBJECT

private:
    // Parent of every label a test creates here: the tests assert parentWidget() is this panel, so
    // resetting it also deletes the labels it still has as children.
    std::unique_ptr<QWidget> panel;

    // A workspace of w x h with one text label resized to lw x lh at (5, 5).
    TLabelFrame* Workspace(int w, int h, int lw, int lh) {
        // Assigning a new panel destroys any earlier one first, together with its labels.
        panel = std::make_unique<QWidget>();
        panel->setGeometry(100, 100, w, h);
        panel->show();
        // The label's drag bounds come from the panel's size at this moment;
        // boundsFollowUpdatePanelRectOnly shows they stay fixed until refreshed.
        TLabelFrame* label = CreateLabelFrame(panel.get(), GetPanelRect(panel.get()), QStringLiteral("Ab"));
        // Fixing the size overrides the size the label gives itself from its caption and font, so
        // the bound arithmetic in the tests does not depend on the font.
        label->resize(lw, lh);
        return label;
    }

private slots:
    void cleanup() { panel.reset(); }

    // Both kinds of label start at (5, 5); an image label takes its picture's own size, here
    // 30x12.
    void createdAtFiveFive() {
        TLabelFrame* label = Workspace(200, 100, 50, 20);
        QCOMPARE(label->pos(), QPoint(5, 5));
        QCOMPARE(label->parentWidget(), panel.get());
        QVERIFY(label->isVisible());
        QCOMPARE(label->Caption(), QStringLiteral("Ab"));

        const QByteArray png = EncodePng(SolidPicture(30, 12, Qt::red));
        TImageFrame* image = CreateImageFrame(panel.get(), GetPanelRect(panel.get()), png);
        QVERIFY(image);
        QCOMPARE(image->geometry(), QRect(5, 5, 30, 12));
        QCOMPARE(image->parentWidget(), panel.get());
        // Bytes that are not a decodable picture give a null frame instead of an empty label.
        QVERIFY(!CreateImageFrame(panel.get(), GetPanelRect(panel.get()), QByteArray("not a picture")));
    }

    // Panel 200x100, label 50x20: a step is taken only when 1 <= left and left + 50 <= 199, and 1
    // <= top and top + 20 <= 99. So left runs 1..149 and top 1..79; touching any edge (x = 0, x =
    // 150, y = 0, y = 80) refuses the move and the label stays at (5, 5).
    void dragBounds_data() {
        QTest::addColumn<QPoint>("target");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("inside, right edge kept one pixel off") << QPoint(149, 10) << QPoint(149, 10);
        QTest::newRow("touching the right edge") << QPoint(150, 10) << QPoint(5, 5);
        QTest::newRow("left edge") << QPoint(0, 10) << QPoint(5, 5);
        QTest::newRow("one pixel off the left edge") << QPoint(1, 10) << QPoint(1, 10);
        QTest::newRow("top edge") << QPoint(10, 0) << QPoint(5, 5);
        QTest::newRow("bottom edge kept one pixel off") << QPoint(10, 79) << QPoint(10, 79);
        QTest::newRow("touching the bottom edge") << QPoint(10, 80) << QPoint(5, 5);
        QTest::newRow("inside horizontally, outside vertically") << QPoint(60, 95) << QPoint(5, 5);
        QTest::newRow("outside horizontally, inside vertically") << QPoint(170, 40) << QPoint(5, 5);
    }

    // A single move in DragTo means a refused target leaves the label where it was created.
    void dragBounds() {
        QFETCH(QPoint, target);
        QFETCH(QPoint, expected);
        TLabelFrame* label = Workspace(200, 100, 50, 20);
        DragTo(label, QPoint(10, 10), target);
        QCOMPARE(label->pos(), expected);
        QVERIFY(!label->Dragging());
    }

    // Moves are given in label coordinates, so each target is offset by the label's current
    // position. For example, at (5, 5) with grab (10, 10), target (149, 10) is sent as local (154,
    // 15).
    void refusedStepKeepsTheDragGoing() {
        TLabelFrame* label = Workspace(200, 100, 50, 20);
        const QPoint grab(10, 10);
        QTest::mousePress(label, Qt::LeftButton, {}, grab);
        QVERIFY(label->Dragging());
        QTest::mouseMove(label, QPoint(149, 10) - label->pos() + grab);
        QCOMPARE(label->pos(), QPoint(149, 10));
        // At x = 150 the right edge would reach 200, the panel width; the drag stays active and
        // only this step is dropped.
        QTest::mouseMove(label, QPoint(150, 10) - label->pos() + grab); // refused
        QCOMPARE(label->pos(), QPoint(149, 10));
        QTest::mouseMove(label, QPoint(100, 30) - label->pos() + grab); // accepted again
        QCOMPARE(label->pos(), QPoint(100, 30));
        // Releasing ends the drag, so the later move without the button must leave the position
        // unchanged.
        QTest::mouseRelease(label, Qt::LeftButton, {}, grab);
        QVERIFY(!label->Dragging());
        // Without the button the pointer no longer drags.
        QTest::mouseMove(label, QPoint(40, 40));
        QCOMPARE(label->pos(), QPoint(100, 30));
    }

    // Only the left button starts a drag; the right button leaves the label at (5, 5) after the
    // move and release.
    void rightButtonDoesNotDrag() {
        TLabelFrame* label = Workspace(200, 100, 50, 20);
        QTest::mousePress(label, Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(!label->Dragging());
        QTest::mouseMove(label, QPoint(30, 30));
        QTest::mouseRelease(label, Qt::RightButton, {}, QPoint(30, 30));
        QCOMPARE(label->pos(), QPoint(5, 5));
    }

    // Each size leaves no legal position. Width 199 needs left >= 1 and left + 199 <= 199, which
    // no left meets; width 200 and height 99 (on a 100-high panel) fail the same way.
    void tooLargeLabelNeverMoves_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("width = workspace width - 1") << QSize(199, 20);
        QTest::newRow("width = workspace width") << QSize(200, 20);
        QTest::newRow("height = workspace height - 1") << QSize(50, 99);
    }

    void tooLargeLabelNeverMoves() {
        QFETCH(QSize, size);
        TLabelFrame* label = Workspace(200, 100, size.width(), size.height());
        // Targets close to the top-left corner, where a smaller label would be accepted, so a
        // refusal here is caused by the size alone.
        const QPoint targets[] = {{1, 1}, {2, 3}, {1, 10}, {10, 1}, {4, 4}};
        for (const QPoint& t : targets) {
            DragTo(label, QPoint(2, 2), t);
            QCOMPARE(label->pos(), QPoint(5, 5));
        }
    }

    // The callback gets the new top-left corner followed by the pointer's label coordinates.
    // Pressing at (10, 8) with the label at (5, 5) and moving to (30, 20) gives (5 + 30 - 10, 5 +
    // 20 - 8) = (25, 17).
    void acceptedStepReportsPositionAndPointer() {
        TLabelFrame* label = Workspace(200, 100, 50, 20);
        std::vector<std::array<int, 4>> reports;
        label->SetOnMouseMove([&](int l, int t, int x, int y) { reports.push_back({l, t, x, y}); });
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(10, 8));
        QTest::mouseMove(label, QPoint(30, 20));  // new position (25, 17)
        // (500, 20) would put the left edge near 495, far outside the 200-wide panel, so this step
        // is refused and nothing is reported.
        QTest::mouseMove(label, QPoint(500, 20)); // refused: no report
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(10, 8));
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports[0], (std::array<int, 4>{25, 17, 30, 20}));
    }

    // A 50x20 image label uses the same limits as the text label. The second and third drags start
    // from (149, 10), and their refused targets leave it there.
    void imageLabelKeepsTheSameBounds() {
        Workspace(200, 100, 50, 20);
        TImageFrame* image = CreateImageFrame(panel.get(), GetPanelRect(panel.get()),
                                              EncodePng(SolidPicture(50, 20, Qt::blue)));
        QVERIFY(image);
        DragTo(image, QPoint(10, 10), QPoint(149, 10));
        QCOMPARE(image->pos(), QPoint(149, 10));
        DragTo(image, QPoint(10, 10), QPoint(150, 10));
        QCOMPARE(image->pos(), QPoint(149, 10));
        DragTo(image, QPoint(10, 10), QPoint(0, 10));
        QCOMPARE(image->pos(), QPoint(149, 10));
    }

    // The panel is resized after the label is created, but the label keeps its original 200x100
    // bounds. Only an update that includes text labels lets the target (300, 10) through, since
    // 300 + 50 <= 399.
    void boundsFollowUpdatePanelRectOnly() {
        TLabelFrame* label = Workspace(200, 100, 50, 20);
        // The panel grows, but the label keeps the bounds it was given.
        panel->resize(400, 300);
        DragTo(label, QPoint(10, 10), QPoint(300, 10));
        QCOMPARE(label->pos(), QPoint(5, 5));
        // These lists take ownership. When they go out of scope at the end of the test they
        // destroy the label, before cleanup destroys the panel.
        TLabelFrameList labels;
        TImageFrameList images;
        labels.Add(label);
        UpdateFramesPanelRect(labels, images, GetPanelRect(panel.get()), false); // image labels only
        DragTo(label, QPoint(10, 10), QPoint(300, 10));
        QCOMPARE(label->pos(), QPoint(5, 5));
        UpdateFramesPanelRect(labels, images, GetPanelRect(panel.get()), true);
        QCOMPARE(label->PanelRect().Width, 400);
        QCOMPARE(label->PanelRect().Height, 300);
        DragTo(label, QPoint(10, 10), QPoint(300, 10));
        QCOMPARE(label->pos(), QPoint(300, 10));
    }

    // The frame colour is set before any hover. Entering calls the enter callback with the label
    // itself, shows the frame, and sets the size-all cursor.
    void hoverFrame() {
        TLabelFrame* label = Workspace(200, 100, 50, 20);
        QWidget* entered = nullptr;
        label->SetOnLabelEnter([&](QWidget* s) { entered = s; });
        QCOMPARE(label->FrameColor(), QColor(62, 158, 255));

        const QImage before = label->grab().toImage();
        Enter(label);
        QCOMPARE(entered, label);
        QVERIFY(label->FrameShown());
        QCOMPARE(label->cursor().shape(), Qt::SizeAllCursor);
        const QImage hovered = label->grab().toImage();
        // The frame runs along the label's edge in the frame colour (grabs are in device pixels).
        const qreal d = hovered.devicePixelRatio();
        QCOMPARE(QColor(hovered.pixel(0, int(10 * d))), QColor(62, 158, 255));
        QCOMPARE(QColor(hovered.pixel(int(25 * d), hovered.height() - 1)), QColor(62, 158, 255));
        // Before entering, the same edge pixel is not in the frame colour, so the frame appears
        // only on hover.
        QVERIFY(QColor(before.pixel(0, int(10 * d))) != QColor(62, 158, 255));

        // While dragging the frame stays, even when the pointer leaves.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(10, 10));
        Leave(label);
        QVERIFY(label->FrameShown());
        QCOMPARE(QColor(label->grab().toImage().pixel(0, int(10 * d))), QColor(62, 158, 255));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!label->FrameShown());
        QVERIFY(QColor(label->grab().toImage().pixel(0, int(10 * d))) != QColor(62, 158, 255));
        QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
    }

    // Image labels get the enter callback and the cursor but draw no frame, so the edge pixel
    // keeps the picture's own white.
    void imageLabelEnterHasNoFrame() {
        Workspace(200, 100, 50, 20);
        TImageFrame* image = CreateImageFrame(panel.get(), GetPanelRect(panel.get()),
                                              EncodePng(SolidPicture(20, 20, Qt::white)));
        QWidget* entered = nullptr;
        image->SetOnImageEnter([&](QWidget* s) { entered = s; });
        Enter(image);
        QCOMPARE(entered, image);
        QCOMPARE(image->cursor().shape(), Qt::SizeAllCursor);
        const QImage shown = image->grab().toImage();
        QCOMPARE(QColor(shown.pixel(0, 10)), QColor(Qt::white));
        Leave(image);
        QCOMPARE(image->cursor().shape(), Qt::ArrowCursor);
    }

    // QPointer becomes null when its object is destroyed, which shows whether the list's Delete
    // and destructor actually free the labels.
    void listsOwnTheirLabels() {
        TLabelFrame* a = Workspace(200, 100, 50, 20);
        auto* b = CreateLabelFrame(panel.get(), GetPanelRect(panel.get()), QStringLiteral("B"));
        QPointer<TLabelFrame> pa = a, pb = b;
        {
            TLabelFrameList list;
            list.Add(a);
            list.Add(b);
            QCOMPARE(list.Count(), 2);
            QCOMPARE(list.Items(1), b);
            // Deleting index 0 destroys a and moves b down to index 0.
            list.Delete(0);
            QVERIFY(pa.isNull());
            QCOMPARE(list.Count(), 1);
            QCOMPARE(list.Items(0), b);
            QVERIFY(!panel->findChildren<TLabelFrame*>().contains(a));
        }
        // The list's end destroys what it still holds.
        QVERIFY(pb.isNull());
        QVERIFY(panel->findChildren<TLabelFrame*>().isEmpty());
    }

    // No fixed resize here, so the label's size follows its caption: a second line adds height and
    // a 40 pt font adds width.
    void labelSizesItselfToItsText() {
        panel = std::make_unique<QWidget>();
        panel->resize(400, 300);
        TLabelFrame* label = CreateLabelFrame(panel.get(), GetPanelRect(panel.get()), QStringLiteral("一行"));
        const QSize one = label->size();
        label->SetCaption(QStringLiteral("一行\n两行"));
        QVERIFY(label->height() > one.height());
        QFont f = label->font();
        f.setPointSize(40);
        label->setFont(f);
        QVERIFY(label->width() > one.width());
    }

    // The compositor draws a text label's caption at (Left, Top) with its font; the label on the
    // workspace must show its ink at the same place, so what the user places is what is saved.
    void textPlacementMatchesCompositor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("latin 20pt") << QStringLiteral("Moyin Ag") << 20 << false << QPoint(30, 40);
        QTest::newRow("chinese 28pt bold") << QStringLiteral("墨印工坊") << 28 << true << QPoint(12, 7);
        QTest::newRow("two lines 12pt")
            << QStringLiteral("水印 One\n第二行 Two") << 12 << false << QPoint(60, 25);
        QTest::newRow("small 8pt") << QStringLiteral("(c) 2024") << 8 << false << QPoint(3, 90);
    }

    // The label's ink on the workspace and the compositor's ink for the same snapshot must match
    // in logical pixels, to within the tolerance below.
    void textPlacementMatchesCompositor() {
        QFETCH(QString, text);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QPoint, pos);

        panel = std::make_unique<QWidget>();
        panel->setGeometry(50, 50, 320, 140);
        // A white, auto-filled background keeps everything except the black text lighter than
        // InkBox's threshold of 128.
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Qt::white);
        panel->setPalette(pal);
        panel->setAutoFillBackground(true);
        panel->show();
        TLabelFrame* label = CreateLabelFrame(panel.get(), GetPanelRect(panel.get()), text);
        // QFontInfo gives the family actually matched for the application font, so the label and
        // its snapshot name a real family.
        QFont f(QFontInfo(QApplication::font()).family());
        f.setPointSize(points);
        f.setBold(bold);
        label->AssignFont(f, Qt::black);
        label->move(pos);

        // On a scaled screen the grab has device pixels; the workspace works in logical ones.
        const QImage shown = panel->grab().toImage();
        const qreal dpr = shown.devicePixelRatio();
        const QRect deviceInk = InkBox(shown);
        QVERIFY(!deviceInk.isNull());
        // The device-pixel box is divided by dpr. At dpr 2, an ink left of 60 becomes 30.
        const QRectF shownInk(deviceInk.x() / dpr, deviceInk.y() / dpr, (deviceInk.width()) / dpr,
                              (deviceInk.height()) / dpr);

        DrawScene scene;
        // The scene holds only this label's snapshot, drawn onto a white picture the size of the
        // panel, so the composite's ink comes from this label alone.
        scene.TextLabels.push_back(label->Snapshot());
        auto draw = NewDrawImage(EncodePng(SolidPicture(320, 140, Qt::white)), QString(), scene);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        draw->Draw(0, out);
        const QImage drawn = QImage::fromData(out.data(), "PNG");
        QCOMPARE(drawn.size(), QSize(320, 140));
        const QRect drawnInk = InkBox(drawn);
        QVERIFY(!drawnInk.isNull());

        // The tolerance equals dpr, because each device pixel can shift an edge by up to 1/dpr
        // logical pixels after rounding. It is 1 at dpr 1 and 2 at dpr 2.
        const qreal tolerance = 1.0 + (dpr - 1.0);
        const auto close = [tolerance](qreal a, qreal b) { return qAbs(a - b) <= tolerance; };
        // drawnInk is converted to QRectF, so its right and bottom are x + width and y + height
        // like shownInk's. The comparison then avoids QRect's x + width - 1 convention.
        const QRectF drawnF(drawnInk);
        QVERIFY2(close(shownInk.left(), drawnF.left()) && close(shownInk.top(), drawnF.top()) &&
                     close(shownInk.right(), drawnF.right()) && close(shownInk.bottom(), drawnF.bottom()),
                 qPrintable(QStringLiteral(
                                "label ink %1,%2 %3x%4 (device pixel ratio %9); composite ink %5,%6 %7x%8")
                                .arg(shownInk.x())
                                .arg(shownInk.y())
                                .arg(shownInk.width())
                                .arg(shownInk.height())
                                .arg(drawnInk.x())
                                .arg(drawnInk.y())
                                .arg(drawnInk.width())
                                .arg(drawnInk.height())
                                .arg(dpr)));
    }
};

// The test class is declared in this .cpp file, so the moc output included next supplies its
// meta-object code. The macro supplies main.
MOYIN_APP_TEST_MAIN(LabelsTest)
#include "tst_app_labels.moc"
