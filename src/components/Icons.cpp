/*
 * Draws the program's flat icons. Each glyph is a function painting on a 32 x 32 grid and is
 * looked up by name in one table; PaintMoyinGlyph scales and centres it into any box. A shared
 * palette maps every colour to a grey when the glyph is disabled, so one drawing serves both
 * states. TGlyphEngine wraps a name so that a QIcon repaints the glyph at each requested size and
 * mode. MoyinIcon prefers the desktop theme's icon, found through a table of freedesktop names,
 * and otherwise falls back to the drawn icon.
 */
#include "components/Icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace moyin {

namespace {

// One palette for every glyph, so icons drawn side by side belong together.
struct TGlyphColors {
    // Set by PaintMoyinGlyph for each drawing; false sends every colour through the grey mapping
    // in Of.
    bool enabled = true;

    QColor Of(QColor c) const {
        if (enabled)
            return c;
        // Disabled: the same shapes in light greys, keeping their relative lightness.
        const int g = qGray(c.rgb());
        // Maps grey 0..255 onto 150..240 with integer division: black gives 150, a grey of 128
        // gives 150 + 11520 / 255 = 195, and white gives 240; alpha is kept.
        const int v = 150 + g * 90 / 255;
        return QColor(v, v, v, c.alpha());
    }
    // Glyphs take their colours through these getters or through Of, so each colour they use is
    // greyed when disabled.
    QColor Ink() const { return Of(QColor(0x37, 0x47, 0x4F)); }
    QColor Blue() const { return Of(QColor(0x1E, 0x88, 0xE5)); }
    QColor Sky() const { return Of(QColor(0xBB, 0xDE, 0xFB)); }
    QColor Amber() const { return Of(QColor(0xF5, 0xA6, 0x23)); }
    QColor AmberLight() const { return Of(QColor(0xFF, 0xCA, 0x5F)); }
    QColor AmberDark() const { return Of(QColor(0xB8, 0x74, 0x10)); }
    QColor Green() const { return Of(QColor(0x2E, 0x9E, 0x5B)); }
    QColor Grass() const { return Of(QColor(0x66, 0xBB, 0x6A)); }
    QColor Red() const { return Of(QColor(0xE0, 0x48, 0x48)); }
    QColor Paper() const { return Of(QColor(0xFF, 0xFF, 0xFF)); }
};

using TGlyph = std::function<void(QPainter&, const TGlyphColors&)>;

// Round caps and joins give rounded line ends and corners to every stroke drawn with this pen.
QPen Stroke(const QColor& c, qreal width) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The first point starts the path, each later point adds a straight edge, and the path is closed
// back to the first, so callers list each corner once.
QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    path.closeSubpath();
    return path;
}

void Folder(QPainter& p, const TGlyphColors& c) {
    // The body outline, with the tab at the top left, comes first in darker amber; an unstroked
    // lighter front panel is then drawn over its lower part.
    p.setPen(Stroke(c.AmberDark(), 1.5));
    p.setBrush(c.Amber());
    p.drawPath(Polygon({{3, 7}, {12, 7}, {15, 10}, {29, 10}, {29, 26}, {3, 26}}));
    p.setPen(Qt::NoPen);
    p.setBrush(c.AmberLight());
    p.drawRect(QRectF(4, 14, 24, 11.2));
}

void Open(QPainter& p, const TGlyphColors& c) {
    p.setPen(Stroke(c.AmberDark(), 1.5));
    p.setBrush(c.Amber());
    // The back panel is drawn first. The front flap follows as a slanted quadrilateral whose top
    // edge reaches x = 31, past the back panel's right edge at 27.
    p.drawPath(Polygon({{3, 6}, {12, 6}, {15, 9}, {27, 9}, {27, 26}, {3, 26}}));
    p.setBrush(c.AmberLight());
    p.drawPath(Polygon({{8, 14}, {31, 14}, {26, 26}, {3, 26}}));
}

void New(QPainter& p, const TGlyphColors& c) {
    // A page outline with a cut corner, with the fold as an unfilled polyline over it. A green
    // disc at the lower right carries a white plus made of two 7 x 2 bars that both centre on (23,
    // 23).
    p.setPen(Stroke(c.Ink(), 1.5));
    p.setBrush(c.Paper());
    p.drawPath(Polygon({{6, 3}, {19, 3}, {25, 9}, {25, 29}, {6, 29}}));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{19, 3}, {19, 9}, {25, 9}}));
    p.setPen(Qt::NoPen);
    p.setBrush(c.Green());
    p.drawEllipse(QPointF(23, 23), 7, 7);
    p.setBrush(c.Paper());
    p.drawRect(QRectF(19.5, 22, 7, 2));
    p.drawRect(QRectF(22, 19.5, 2, 7));
}

void Capture(QPainter& p, const TGlyphColors& c) {
    p.setPen(Stroke(c.Ink(), 2.5));
    p.setBrush(Qt::NoBrush);
    // a and b are the near and far corners of the frame and l is the length of each bracket arm.
    // Each polyline is one corner; the top left one runs from (4, 11) to (4, 4) to (11, 4).
    const qreal a = 4, b = 28, l = 7;
    p.drawPolyline(QPolygonF({{a, a + l}, {a, a}, {a + l, a}}));
    p.drawPolyline(QPolygonF({{b - l, a}, {b, a}, {b, a + l}}));
    p.drawPolyline(QPolygonF({{b, b - l}, {b, b}, {b - l, b}}));
    p.drawPolyline(QPolygonF({{a + l, b}, {a, b}, {a, b - l}}));
    // A circle of radius 5 at the centre, with four ticks running outward from its edge at 11 and
    // 21 to 8.5 and 23.5 on each axis.
    p.setPen(Stroke(c.Blue(), 2));
    p.drawEllipse(QPointF(16, 16), 5, 5);
    p.drawLine(QPointF(16, 8.5), QPointF(16, 11));
    p.drawLine(QPointF(16, 21), QPointF(16, 23.5));
    p.drawLine(QPointF(8.5, 16), QPointF(11, 16));
    p.drawLine(QPointF(21, 16), QPointF(23.5, 16));
}

void Text(QPainter& p, const TGlyphColors& c) {
    // A blue bar across the top and a stem down the middle, then a short dark base under the stem.
    p.setPen(Qt::NoPen);
    p.setBrush(c.Blue());
    p.drawRoundedRect(QRectF(6, 4, 20, 5), 1, 1);
    p.drawRoundedRect(QRectF(13.5, 4, 5, 22), 1, 1);
    p.setBrush(c.Ink());
    p.drawRoundedRect(QRectF(10, 26, 12, 2.5), 1, 1);
}

// Shared by Image and Batch; save and restore keep this translation and scale from leaking into
// the rest of the caller's glyph.
void ImageIn(QPainter& p, const TGlyphColors& c, const QRectF& r) {
    // Drawn on a 26 x 20 frame and fitted into r.
    p.save();
    p.translate(r.topLeft());
    // Example: Image passes 26 x 20, so both factors are 1; Batch passes 19 x 15, giving 19/26 and
    // 0.75, and the pen width shrinks with them.
    p.scale(r.width() / 26.0, r.height() / 20.0);
    p.setPen(Stroke(c.Ink(), 1.5));
    p.setBrush(c.Sky());
    p.drawRoundedRect(QRectF(0, 0, 26, 20), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c.Amber());
    p.drawEllipse(QPointF(7, 6), 3, 3);
    p.setBrush(c.Grass());
    // The hills stay 0.8 inside the frame, past the 0.75 of the 1.5 pen that lies inside its edge,
    // so their fill stays within the outline.
    p.drawPath(Polygon({{0.8, 19.2}, {9, 10}, {15, 16}, {19, 12}, {25.2, 18}, {25.2, 19.2}}));
    p.restore();
}

void Image(QPainter& p, const TGlyphColors& c) {
    ImageIn(p, c, QRectF(3, 6, 26, 20));
}

void Save(QPainter& p, const TGlyphColors& c) {
    // A blue body with a cut top right corner, a white shutter at the top with a dark slot drawn
    // over it, and a white label below carrying two light lines.
    p.setPen(Stroke(c.Ink(), 1.2));
    p.setBrush(c.Blue());
    p.drawPath(Polygon({{4, 4}, {24, 4}, {28, 8}, {28, 28}, {4, 28}}));
    p.setPen(Qt::NoPen);
    p.setBrush(c.Paper());
    p.drawRect(QRectF(9, 4.7, 13, 7.5));
    p.drawRoundedRect(QRectF(8, 16.5, 16, 11), 1, 1);
    p.setBrush(c.Ink());
    p.drawRect(QRectF(17.5, 6, 2.5, 5));
    p.setBrush(c.Sky());
    p.drawRect(QRectF(10.5, 19.5, 11, 1.5));
    p.drawRect(QRectF(10.5, 23, 11, 1.5));
}

void Batch(QPainter& p, const TGlyphColors& c) {
    // Drawn back to front: the rearmost sheet, a second sheet offset down and left, then a picture
    // fitted over both that covers their lower left parts.
    p.setPen(Stroke(c.Ink(), 1.3));
    p.setBrush(c.Paper());
    p.drawRoundedRect(QRectF(10, 3, 19, 15), 2, 2);
    p.drawRoundedRect(QRectF(6.5, 7, 19, 15), 2, 2);
    ImageIn(p, c, QRectF(3, 11, 19, 15));
}

// Draws the dot and bar of an information mark in the given colour. About and Info pass opposite
// colours, so the mark contrasts with each background.
void InfoMark(QPainter& p, const QColor& mark) {
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
    p.drawRoundedRect(QRectF(14, 13.5, 4, 10.5), 1.5, 1.5);
}

void About(QPainter& p, const TGlyphColors& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.Blue());
    p.drawEllipse(QPointF(16, 16), 13, 13);
    InfoMark(p, c.Paper());
}

void Info(QPainter& p, const TGlyphColors& c) {
    p.setPen(Stroke(c.Blue(), 2.5));
    p.setBrush(c.Paper());
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 5, 5);
    InfoMark(p, c.Blue());
}

// A green disc with a white plus made of two 14 x 4 bars crossing at the centre (16, 16).
void Add(QPainter& p, const TGlyphColors& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.Green());
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setBrush(c.Paper());
    p.drawRoundedRect(QRectF(9, 14, 14, 4), 1, 1);
    p.drawRoundedRect(QRectF(14, 9, 4, 14), 1, 1);
}

void Delete(QPainter& p, const TGlyphColors& c) {
    // The lid handle is drawn as an outline, then the red lid and a tapering can. Three white
    // slats come last, so they sit on top of the red.
    p.setPen(Stroke(c.Ink(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(12.5, 3.5, 7, 4), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(c.Red());
    p.drawRoundedRect(QRectF(5, 7, 22, 3.5), 1, 1);
    p.drawPath(Polygon({{7.5, 12}, {24.5, 12}, {22.8, 29}, {9.2, 29}}));
    p.setPen(Stroke(c.Paper(), 1.6));
    for (qreal x : {12.5, 16.0, 19.5})
        p.drawLine(QPointF(x, 15.5), QPointF(x, 25.5));
}

void Resize(QPainter& p, const TGlyphColors& c) {
    // A dashed full frame, a small filled square at the lower left, and an arrow from it towards
    // the top right, whose head is a triangle drawn without a pen.
    QPen dashed = Stroke(c.Ink(), 1.5);
    dashed.setDashPattern({2, 2});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4, 4, 24, 24));
    p.setPen(Stroke(c.Ink(), 1.5));
    p.setBrush(c.Sky());
    p.drawRect(QRectF(4, 17, 11, 11));
    p.setPen(Stroke(c.Blue(), 2.5));
    p.drawLine(QPointF(13, 19), QPointF(24, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(c.Blue());
    p.drawPath(Polygon({{26.5, 5.5}, {26.5, 14}, {18, 5.5}}));
}

void Place(QPainter& p, const TGlyphColors& c) {
    // The outline runs from the tip at (16, 30) up the left side, across the top along half of a
    // 19-unit circle centred at (16, 12), and down the right side back to the tip. The white dot
    // shares that centre.
    QPainterPath pin;
    pin.moveTo(16, 30);
    pin.cubicTo(12, 23, 6.5, 18, 6.5, 12);
    pin.arcTo(QRectF(6.5, 2.5, 19, 19), 180, -180);
    pin.cubicTo(25.5, 18, 20, 23, 16, 30);
    p.setPen(Stroke(c.Of(QColor(0xA8, 0x2E, 0x2E)), 1.2));
    p.setBrush(c.Red());
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(c.Paper());
    p.drawEllipse(QPointF(16, 12), 3.8, 3.8);
}

void Search(QPainter& p, const TGlyphColors& c) {
    // The handle is drawn first, so the lens drawn after it covers the handle's inner end, round
    // cap included.
    p.setPen(Stroke(c.Ink(), 4));
    p.drawLine(QPointF(20, 20), QPointF(27.5, 27.5));
    p.setPen(Stroke(c.Ink(), 3));
    p.setBrush(c.Sky());
    p.drawEllipse(QPointF(13, 13), 8.5, 8.5);
}

void Remove(QPainter& p, const TGlyphColors& c) {
    p.setPen(Stroke(c.Red(), 4));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
}

void DropDown(QPainter& p, const TGlyphColors& c) {
    p.setPen(Stroke(c.Ink(), 1));
    p.setBrush(c.Ink());
    p.drawPath(Polygon({{8, 12}, {24, 12}, {16, 21}}));
}

void Accept(QPainter& p, const TGlyphColors& c) {
    p.setPen(Stroke(c.Green(), 4.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{6, 17}, {13, 24}, {26, 9}}));
}

void Ellipsis(QPainter& p, const TGlyphColors& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.Ink());
    for (qreal x : {8.0, 16.0, 24.0})
        p.drawEllipse(QPointF(x, 18), 2.6, 2.6);
}

const QHash<QString, TGlyph>& Glyphs() {
    // Built once on the first call and shared by every lookup. A name missing here is unknown to
    // PaintMoyinGlyph, MoyinDrawnIcon and MoyinGlyphNames alike.
    static const QHash<QString, TGlyph> glyphs = {
        {QStringLiteral("open"), Open},         {QStringLiteral("new"), New},
        {QStringLiteral("capture"), Capture},   {QStringLiteral("text"), Text},
        {QStringLiteral("image"), Image},       {QStringLiteral("save"), Save},
        {QStringLiteral("batch"), Batch},       {QStringLiteral("about"), About},
        {QStringLiteral("folder"), Folder},     {QStringLiteral("add"), Add},
        {QStringLiteral("delete"), Delete},     {QStringLiteral("resize"), Resize},
        {QStringLiteral("place"), Place},       {QStringLiteral("info"), Info},
        {QStringLiteral("search"), Search},     {QStringLiteral("remove"), Remove},
        {QStringLiteral("dropdown"), DropDown}, {QStringLiteral("accept"), Accept},
        {QStringLiteral("ellipsis"), Ellipsis},
    };
    return glyphs;
}

// Freedesktop names for the glyphs a desktop theme is likely to have.
QString ThemeNameOf(const QString& name) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("open"), QStringLiteral("document-open")},
        {QStringLiteral("new"), QStringLiteral("document-new")},
        {QStringLiteral("capture"), QStringLiteral("camera-photo")},
        {QStringLiteral("text"), QStringLiteral("insert-text")},
        {QStringLiteral("image"), QStringLiteral("insert-image")},
        {QStringLiteral("save"), QStringLiteral("document-save")},
        {QStringLiteral("about"), QStringLiteral("help-about")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("add"), QStringLiteral("list-add")},
        {QStringLiteral("delete"), QStringLiteral("edit-delete")},
        {QStringLiteral("info"), QStringLiteral("dialog-information")},
        {QStringLiteral("search"), QStringLiteral("edit-find")},
    };
    // Names without an entry, such as batch or resize, are looked up in the theme under their own
    // name.
    return names.value(name, name);
}

class TGlyphEngine : public QIconEngine {
public:
    explicit TGlyphEngine(QString name) : FName(std::move(name)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Every mode except Disabled, including Active and Selected, draws the normal colours; the
        // state is ignored.
        PaintMoyinGlyph(*painter, FName, rect, mode != QIcon::Disabled);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // Transparent, so only the glyph shows. For a non-square size, PaintMoyinGlyph centres the
        // glyph inside it.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new TGlyphEngine(FName); }
    QString key() const override { return QStringLiteral("moyin-glyph"); }
    QString iconName() override { return FName; }

private:
    QString FName;
};

} // namespace

bool PaintMoyinGlyph(QPainter& painter, const QString& name, const QRectF& box, bool enabled) {
    const auto it = Glyphs().constFind(name);
    // An unknown name returns false before the painter is touched.
    if (it == Glyphs().constEnd())
        return false;
    // Glyphs are drawn on a 32 x 32 grid, fitted square and centred into box.
    const qreal side = qMin(box.width(), box.height());
    // save and restore hand the painter's transform and render hints back to the caller unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Example: a 48 x 32 box gives side 32, an offset of 8 along x and 0 along y, and a scale of
    // 1.
    painter.translate(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2);
    painter.scale(side / 32.0, side / 32.0);
    TGlyphColors colors;
    colors.enabled = enabled;
    (*it)(painter, colors);
    painter.restore();
    return true;
}

QPixmap MoyinGlyphPixmap(const QString& name, int size, bool enabled) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    // The paint result is ignored, so an unknown name yields a fully transparent pixmap of the
    // requested size.
    PaintMoyinGlyph(painter, name, QRectF(0, 0, size, size), enabled);
    return pm;
}

QStringList MoyinGlyphNames() {
    QStringList names = Glyphs().keys();
    // Sorted because the hash gives its keys in no fixed order.
    names.sort();
    return names;
}

QIcon MoyinDrawnIcon(const QString& name) {
    // An unknown name gives a null icon rather than an engine that would paint nothing.
    if (!Glyphs().contains(name))
        return QIcon();
    return QIcon(new TGlyphEngine(name));
}

QIcon MoyinIcon(const QString& name) {
    // A name with no theme icon but a drawn glyph falls back to the drawing; a name with neither
    // gives a null icon.
    const QString themeName = ThemeNameOf(name);
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return MoyinDrawnIcon(name);
}

} // namespace moyin
