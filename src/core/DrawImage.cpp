/*
 * Draws image and text labels onto a picture and encodes the result as PNG, JPEG or BMP.
 * TDrawImage holds a decoded picture and a scene; Render fits the adjusted picture to the reported
 * size, scales the painter when the picture facts describe a larger original, and passes the
 * painter to DrawSceneLabels. That function places each label with PlaceLabel and either draws it
 * directly or builds a layer, which MakeStamp shadows and turns and DrawStamp fades or tiles.
 * LayoutScene computes the same boxes without drawing, and TLabelImageCache lets several workers
 * share decoded logos under a mutex.
 */
#include "DrawImage.h"

#include "FileErrors.h"
#include "Placement.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <cstring>

namespace moyin {

// The two tables are parallel and indexed by the same ExtIndex, 0 to 2; ImageWriterFormat finds a
// writer name through the MIME entry.
const char* const ImageExts[3] = {".png", ".jpg", ".bmp"};
const char* const ImageMimeTypes[3] = {"image/png", "image/jpeg", "image/bmp"};

namespace {

// Text is laid out at 96 dots per inch, the resolution of a fresh bitmap on the old platform
// and of the workspace labels.
constexpr int TextDotsPerMeter = 3780;

// Every public entry that takes an index calls this first, so an index above 2 throws
// std::out_of_range before any rendering or file access.
void CheckExtIndex(std::uint8_t ExtIndex) {
    if (ExtIndex > 2)
        throw std::out_of_range("image format index must be 0, 1 or 2");
}

// With a zero-size rectangle and no clipping, drawText lays the text out from that corner outward,
// and boundingRect on an empty QRect measures that same layout, so measured and drawn text agree.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

// A device at the text resolution, for measuring fonts as they will be drawn.
const QImage& TextProbe() {
    // Built once, on first use. Its dots per meter make QFontMetrics turn point sizes into pixels
    // at the text resolution, the same resolution that Layer, Render and DrawLabelsOnPiece give
    // the devices drawn on.
    static const QImage probe = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(TextDotsPerMeter);
        img.setDotsPerMeterY(TextDotsPerMeter);
        return img;
    }();
    return probe;
}

// A text label as drawn on one picture: its font, its expanded caption and its unturned size.
struct TTextLook {
    QFont Font;
    QString Caption;
    QSize Size;
};

// A positive SizePercent takes priority and gives a pixel size relative to the picture; otherwise
// the point size is floored at 1. Variables are expanded before measuring, so Size covers the
// final caption, unturned; callers apply RotatedSize.
TTextLook TextLook(const TextLabelData& label, const TPictureFacts& facts, QSize picture) {
    TTextLook look;
    look.Font = QFont(label.FontName);
    if (label.SizePercent > 0)
        look.Font.setPixelSize(RelativeTextPixels(label.SizePercent, picture));
    else
        look.Font.setPointSize(std::max(1, label.FontSize));
    look.Font.setBold(label.Bold);
    look.Font.setItalic(label.Italic);
    look.Font.setUnderline(label.Underline);
    look.Font.setStrikeOut(label.StrikeOut);
    look.Caption = ExpandVariables(label.Caption, facts);
    const QFontMetrics metrics(look.Font, &TextProbe());
    look.Size = metrics.boundingRect(QRect(), TextFlags, look.Caption).size();
    return look;
}

// Labels are drawn at full alpha; any fading comes from the painter opacity in DrawStamp, applied
// once to the whole layer.
QColor Opaque(QColor colour) {
    colour.setAlpha(255);
    return colour;
}

void DrawText(QPainter& painter, const TTextLook& look, QColor colour, QPoint at) {
    painter.setFont(look.Font);
    painter.setPen(Opaque(colour));
    painter.drawText(QRectF(at.x(), at.y(), 0, 0), TextFlags, look.Caption);
}

// A picture of w x h pixels (both at least 1), or an ImageError when memory runs out.
QImage Layer(int w, int h) {
    // Zero or negative sizes are widened to 1. The fill is needed because a new QImage holds
    // undefined pixels.
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        throw ImageError(QCoreApplication::translate("ImageError", "内存不足,无法处理图像."));
    img.fill(Qt::transparent);
    img.setDotsPerMeterX(TextDotsPerMeter);
    img.setDotsPerMeterY(TextDotsPerMeter);
    return img;
}

// One pass of a running-sum box blur of radius r along rows (step 1) or columns (step = width).
void BoxBlur(std::vector<int>& a, std::vector<int>& tmp, int count, int length, int stride, int step, int r) {
    // Each output is the rounded mean of 2r+1 samples, with samples beyond the line counted as
    // zero, so the edges fade out. For example, r=1 turns [0,255,0] into [85,85,85]. Sums go to
    // tmp first so that later sums still read the original values; tmp must hold at least length
    // entries. Rows use stride=width and step=1; columns use stride=1 and step=width.
    const int window = 2 * r + 1;
    for (int line = 0; line < count; ++line) {
        int* src = a.data() + std::size_t(line) * stride;
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? src[std::size_t(i) * step] : 0;
        for (int i = 0; i < length; ++i) {
            tmp[i] = sum;
            const int out = i - r, in = i + r + 1;
            if (out >= 0)
                sum -= src[std::size_t(out) * step];
            if (in < length)
                sum += src[std::size_t(in) * step];
        }
        for (int i = 0; i < length; ++i)
            src[std::size_t(i) * step] = (tmp[i] + window / 2) / window;
    }
}

// The label's shape in the shadow colour, blurred over spread pixels on each side: three box
// passes, close to a Gaussian.
QImage ShadowOf(const QImage& content, const TLabelShadow& shadow, int spread) {
    // Only alpha is copied, into a margin of spread pixels on each side so the blur is not cut
    // off; the colour comes from the shadow alone.
    const int w = content.width() + 2 * spread, h = content.height() + 2 * spread;
    std::vector<int> alpha(std::size_t(w) * h, 0);
    for (int y = 0; y < content.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(content.constScanLine(y));
        for (int x = 0; x < content.width(); ++x)
            alpha[std::size_t(y + spread) * w + x + spread] = qAlpha(row[x]);
    }
    if (shadow.Blur > 0) {
        // Three passes of radius r widen the shape by 3r, which equals spread because MakeStamp
        // makes spread a multiple of 3. For example, Blur=4 gives spread=6 and r=2.
        const int r = spread / 3;
        std::vector<int> tmp(std::size_t(std::max(w, h)));
        for (int pass = 0; pass < 3; ++pass) {
            BoxBlur(alpha, tmp, h, w, w, 1, r);
            BoxBlur(alpha, tmp, w, h, 1, w, r);
        }
    }
    QImage out = Layer(w, h);
    const QColor c = Opaque(shadow.Color);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[std::size_t(y) * w + x];
            // Stored premultiplied to match the layer format: alpha 128 on a red of 255 gives a
            // red of 128.
            row[x] = qRgba(c.red() * a / 255, c.green() * a / 255, c.blue() * a / 255, a);
        }
    }
    return out;
}

// The label drawn once at full opacity, shadow under it and turned about its centre, with the
// point of the stamp where the centre of the label's box falls.
struct TStamp {
    QImage Image;
    QPointF Centre;
};

TStamp MakeStamp(const QImage& content, QPoint inset, QSize box, const std::optional<TLabelShadow>& shadow,
                 double rotation) {
    TStamp stamp;
    // The inset skips the outline padding, so the centre is that of the text box rather than the
    // padded layer.
    QPointF centre(inset.x() + box.width() / 2.0, inset.y() + box.height() / 2.0);
    QImage group = content;
    if (shadow) {
        // Blur is rounded up to a multiple of 3, at least 3; with no blur the shadow is the
        // label's shape, offset only.
        const int spread = shadow->Blur > 0 ? 3 * std::max(1, (shadow->Blur + 2) / 3) : 0;
        const QImage blurred = ShadowOf(content, *shadow, spread);
        const QRect own(QPoint(0, 0), content.size());
        // The shadow rectangle may reach left of or above the content. Everything shifts by
        // -all.topLeft. For example, DX=DY=4 with spread 6 puts the shadow at (-2,-2), so the
        // content is drawn at (2,2) and the centre moves by 2.
        const QRect under = QRect(QPoint(shadow->DX - spread, shadow->DY - spread), blurred.size());
        const QRect all = own.united(under);
        group = Layer(all.width(), all.height());
        QPainter p(&group);
        // The shadow is drawn first so the label covers it.
        p.drawImage(under.topLeft() - all.topLeft(), blurred);
        p.drawImage(-all.topLeft(), content);
        p.end();
        centre -= all.topLeft();
    }
    // Any multiple of 360, negative ones included, skips resampling and keeps the layer
    // pixel-exact.
    if (std::fmod(rotation, 360.0) == 0) {
        stamp.Image = std::move(group);
        stamp.Centre = centre;
        return stamp;
    }
    // The layer is turned about the label centre. Its rounded-out bounds size the new layer, and
    // the translate brings those bounds to the origin; the centre is then re-expressed in the new
    // layer's coordinates.
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(rotation);
    turn.translate(-centre.x(), -centre.y());
    const QRect bounds = turn.mapRect(QRectF(0, 0, group.width(), group.height())).toAlignedRect();
    stamp.Image = Layer(bounds.width(), bounds.height());
    QPainter p(&stamp.Image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-bounds.topLeft());
    p.setTransform(turn, true);
    p.drawImage(0, 0, group);
    p.end();
    stamp.Centre = centre - QPointF(bounds.topLeft());
    return stamp;
}

// Draws the stamp with the centre of the label at the centre of box, or, tiled, at the centre of
// every box of the grid through box that touches the picture.
void DrawStamp(QPainter& painter, const TStamp& stamp, const QRect& box, int opacity,
               const std::optional<TLabelTile>& tile, QSize picture) {
    // This offset moves a stamp drawn at a box's top-left so that the label centre falls on the
    // box centre.
    const QPointF offset = QPointF(box.width() / 2.0, box.height() / 2.0) - stamp.Centre;
    painter.save();
    // Opacity is clamped to 1..100, so 0 still draws at 1%. Applying it to the whole stamp fades
    // shadow and label together, so the shadow does not show through the label.
    painter.setOpacity(std::clamp(opacity, 1, 100) / 100.0);
    // Positions are rounded to whole pixels, so the stamp is copied rather than resampled.
    auto put = [&](double x, double y) {
        painter.drawImage(QPoint(int(std::lround(x + offset.x())), int(std::lround(y + offset.y()))),
                          stamp.Image);
    };
    if (!tile) {
        put(box.x(), box.y());
    } else {
        // Each step is the box size plus the spacing that TileSpacing converts for the picture.
        // The floor of 1 keeps the divisions below finite and the loops moving forward.
        const double stepX = std::max(1.0, box.width() + TileSpacing(tile->SpacingX, tile->Unit, picture));
        const double stepY = std::max(1.0, box.height() + TileSpacing(tile->SpacingY, tile->Unit, picture));
        const double sw = stamp.Image.width(), sh = stamp.Image.height();
        // Rows and columns whose stamp reaches into the picture.
        const long firstRow = long(std::floor((-offset.y() - sh - box.y()) / stepY));
        const long lastRow = long(std::ceil((picture.height() - offset.y() - box.y()) / stepY));
        for (long row = firstRow; row <= lastRow; ++row) {
            const double y = box.y() + row * stepY;
            // In C++, row % 2 is -1 for negative odd rows, so those rows shift as well and the
            // stagger stays regular across row 0.
            const double shift = tile->Stagger && (row % 2 != 0) ? stepX / 2 : 0;
            const double x0 = box.x() + shift;
            const long firstColumn = long(std::floor((-offset.x() - sw - x0) / stepX));
            const long lastColumn = long(std::ceil((picture.width() - offset.x() - x0) / stepX));
            for (long column = firstColumn; column <= lastColumn; ++column)
                put(x0 + column * stepX, y);
        }
    }
    painter.restore();
}

// Drawn through a layer: faded, shadowed, turned or repeated.
template <typename Label> bool Styled(const Label& label) {
    // Outlined text is also drawn through a layer; see the layered test below.
    return label.Opacity < 100 || label.Shadow || std::fmod(label.Rotation, 360.0) != 0 || label.Tile;
}

// An image label's box is its drawn size after rotation.
QSize ImageBox(const ImageLabelData& label, QSize picture) {
    return RotatedSize(ImageLabelSize(label, picture), label.Rotation);
}

} // namespace

// Uses the same placement as DrawSceneLabels but decodes and draws nothing: image boxes come
// first, then text boxes. Each entry carries its index within its own list and whether IsClip
// finds it cut off. Text is measured with the same TextLook, so the boxes match the drawn ones.
std::vector<TPlacedLabel> LayoutScene(const DrawScene& scene, const TPictureFacts& facts, QSize picture) {
    const TLabelSet set = LabelsFor(scene, picture.width(), picture.height());
    std::vector<TPlacedLabel> layout;
    layout.reserve(set.ImageLabels.size() + set.TextLabels.size());
    for (std::size_t i = 0; i < set.ImageLabels.size(); ++i) {
        const ImageLabelData& label = set.ImageLabels[i];
        const QRect box = PlaceLabel(label, ImageBox(label, picture), picture);
        layout.push_back({false, int(i), box, IsClip(box, picture, bool(label.Tile))});
    }
    for (std::size_t i = 0; i < set.TextLabels.size(); ++i) {
        const TextLabelData& label = set.TextLabels[i];
        const TTextLook look = TextLook(label, facts, picture);
        const QRect box = PlaceLabel(label, RotatedSize(look.Size, label.Rotation), picture);
        layout.push_back({true, int(i), box, IsClip(box, picture, bool(label.Tile))});
    }
    return layout;
}

std::shared_ptr<TLabelImageCache> NewLabelImageCache() {
    return std::make_shared<TLabelImageCache>();
}

// An entry is reused only when its stored bytes equal the new ones, so a changed logo under the
// same id is decoded again and replaces the entry. Two workers missing at once both decode; the
// later store wins, and both return a usable image.
QImage TLabelImageCache::Get(int id, const QByteArray& bytes) {
    {
        std::lock_guard<std::mutex> hold(Lock_);
        const auto it = Entries_.find(id);
        if (it != Entries_.end() && it->second.Bytes == bytes)
            return it->second.Image;
    }
    // Decoded outside the lock: workers asking for other logos do not wait on this one.
    QImage image = ImageFromStream(bytes);
    std::lock_guard<std::mutex> hold(Lock_);
    Entries_[id] = {bytes, image};
    return image;
}

// The piece is a part of the full picture starting at origin. Translating by -origin lets labels
// be placed in whole-picture coordinates while QPainter clips to the piece; the text resolution
// keeps point-sized fonts at their measured size.
void DrawLabelsOnPiece(QImage& piece, QPoint origin, const DrawScene& scene, const TPictureFacts& facts) {
    if (piece.format() != QImage::Format_ARGB32_Premultiplied)
        piece.convertTo(QImage::Format_ARGB32_Premultiplied);
    piece.setDotsPerMeterX(TextDotsPerMeter);
    piece.setDotsPerMeterY(TextDotsPerMeter);
    QPainter painter(&piece);
    painter.translate(-origin);
    DrawSceneLabels(painter, scene, facts, QSize(facts.Width, facts.Height));
}

// Images are drawn before text, so text lies above logos. A label whose bytes cannot be read, or
// whose image fails to decode, is skipped without a word but still enters the layout and the
// progress count, reported as (is text, labels done).
std::vector<TPlacedLabel> DrawSceneLabels(QPainter& painter, const DrawScene& scene,
                                          const TPictureFacts& facts, QSize picture,
                                          const TOnProDraw& progress) {
    const TLabelSet set = LabelsFor(scene, picture.width(), picture.height());
    std::vector<TPlacedLabel> layout;
    layout.reserve(set.ImageLabels.size() + set.TextLabels.size());
    for (std::size_t i = 0; i < set.ImageLabels.size(); ++i) {
        const ImageLabelData& label = set.ImageLabels[i];
        const QSize size = ImageLabelSize(label, picture);
        const QRect box = PlaceLabel(label, RotatedSize(size, label.Rotation), picture);
        layout.push_back({false, int(i), box, IsClip(box, picture, bool(label.Tile))});
        QByteArray bytes;
        // ReadImage may be unset. Decoding goes through the shared cache when the scene has one.
        if (scene.ReadImage && scene.ReadImage(label.ID, bytes)) {
            const QImage image = scene.Decoded ? scene.Decoded->Get(label.ID, bytes) : ImageFromStream(bytes);
            // Placed or sized for the picture but not styled: drawn straight, as a label of that
            // box always was.
            if (!image.isNull() && !Styled(label)) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(box), image);
            } else if (!image.isNull() && !size.isEmpty()) {
                QImage content = Layer(size.width(), size.height());
                QPainter p(&content);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(0, 0, size.width(), size.height()), image);
                p.end();
                DrawStamp(painter, MakeStamp(content, QPoint(0, 0), size, label.Shadow, label.Rotation), box,
                          label.Opacity, label.Tile, picture);
            }
        }
        if (progress)
            progress(false, int(i) + 1);
    }
    for (std::size_t i = 0; i < set.TextLabels.size(); ++i) {
        const TextLabelData& label = set.TextLabels[i];
        const TTextLook look = TextLook(label, facts, picture);
        // An outline forces a layer even when no other style applies.
        const bool layered = Styled(label) || label.Outline.Width > 0;
        const QRect box = PlaceLabel(label, RotatedSize(look.Size, label.Rotation), picture);
        layout.push_back({true, int(i), box, IsClip(box, picture, bool(label.Tile))});
        if (!layered) {
            DrawText(painter, look, label.Color, box.topLeft());
        } else if (!look.Size.isEmpty()) {
            // The pad of one outline width on every side keeps the round-joined stroke inside the
            // layer, and the inset passed to MakeStamp keeps the centre on the text.
            const int pad = std::max(0, label.Outline.Width);
            QImage content = Layer(look.Size.width() + 2 * pad, look.Size.height() + 2 * pad);
            QPainter p(&content);
            p.setRenderHint(QPainter::Antialiasing);
            if (label.Outline.Width > 0) {
                // Outlined text is filled from the same glyph outlines the stroke follows, laid out
                // line by line as drawn text is, so fill and stroke always line up.
                const QFont font(look.Font, &content);
                const QFontMetricsF metrics(font, &content);
                QPainterPath path;
                const QStringList lines = look.Caption.split(u'\n');
                for (qsizetype n = 0; n < lines.size(); ++n)
                    path.addText(QPointF(pad, pad + metrics.ascent() + n * metrics.lineSpacing()), font,
                                 lines[n]);
                p.strokePath(path, QPen(Opaque(label.Outline.Color), label.Outline.Width, Qt::SolidLine,
                                        Qt::RoundCap, Qt::RoundJoin));
                p.fillPath(path, Opaque(label.Color));
            } else {
                DrawText(p, look, label.Color, QPoint(pad, pad));
            }
            p.end();
            DrawStamp(painter, MakeStamp(content, QPoint(pad, pad), look.Size, label.Shadow, label.Rotation),
                      box, label.Opacity, label.Tile, picture);
        }
        if (progress)
            progress(true, int(i) + 1);
    }
    return layout;
}

bool AnyClipped(const std::vector<TPlacedLabel>& layout) {
    return std::any_of(layout.begin(), layout.end(), [](const TPlacedLabel& l) { return l.Clipped; });
}

// Returns the QImageWriter name for the index's MIME type. The "png" fallback is reached only when
// the table lacks that MIME type.
const char* ImageWriterFormat(std::uint8_t ExtIndex) {
    CheckExtIndex(ExtIndex);
    static const struct {
        const char* mime;
        const char* format;
    } writers[] = {{"image/png", "png"}, {"image/jpeg", "jpeg"}, {"image/bmp", "bmp"}};
    for (const auto& w : writers)
        if (std::strcmp(w.mime, ImageMimeTypes[ExtIndex]) == 0)
            return w.format;
    return "png";
}

// The index is checked before the null test, so a bad index throws even for a null image, while a
// null image just returns false.
bool EncodeImage(const QImage& img, std::uint8_t ExtIndex, QIODevice& device) {
    const char* format = ImageWriterFormat(ExtIndex);
    if (img.isNull())
        return false;
    QImageWriter writer(&device, format);
    return writer.write(img);
}

// Only a dot after the last separator counts as an extension, so "a.b/name" becomes "a.b/name.png"
// and "x.jpeg" with index 0 becomes "x.png".
QString ChangeImageExt(const QString& FileName, std::uint8_t ExtIndex) {
    CheckExtIndex(ExtIndex);
    const qsizetype slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(QDir::separator()));
    const qsizetype dot = FileName.lastIndexOf(u'.');
    const QString base = dot > slash ? FileName.left(dot) : FileName;
    return base + QLatin1String(ImageExts[ExtIndex]);
}

TDrawImage::TDrawImage(const QByteArray& AStream, const QString& AOutFile, DrawScene Scene)
    : FFileName(AOutFile), FScene(std::move(Scene)) {
    UpdateImage(AStream);
}

TDrawImage::TDrawImage(QImage Picture, const QString& AOutFile, DrawScene Scene)
    : FFileName(AOutFile), FScene(std::move(Scene)) {
    AdoptImage(std::move(Picture));
}

void TDrawImage::SetOnProDraw(TOnProDraw OnProDraw) {
    FOnProDraw = std::move(OnProDraw);
}

void TDrawImage::SetOnDraw(TOnBeforeDraw OnBeforeDraw, TOnAfferDraw OnAfferDraw) {
    FOnBeforeDraw = std::move(OnBeforeDraw);
    FOnAfferDraw = std::move(OnAfferDraw);
}

// The facts describe the full original. When either dimension is unset (zero or less), the decoded
// size W x H stands in for both.
TPictureFacts TDrawImage::FactsFor(int W, int H) const {
    TPictureFacts facts = FFacts;
    if (facts.Width <= 0 || facts.Height <= 0) {
        facts.Width = W;
        facts.Height = H;
    }
    return facts;
}

std::vector<TPlacedLabel> TDrawImage::PlannedLayout() {
    const int W = int(GetImageWidth());
    const int H = int(GetImageHeight());
    const TPictureFacts facts = FactsFor(W, H);
    return LayoutScene(FScene, facts, QSize(facts.Width, facts.Height));
}

// Steps run in this order: the before-draw callback, TakeAdjustedImage, fitting to W x H, the
// labels in original coordinates, then the after-draw callback with the painter in output pixels.
// A picture with no decoded size throws before either callback runs.
QImage TDrawImage::Render() {
    const int W = int(GetImageWidth());
    const int H = int(GetImageHeight());
    if (W == 0 || H == 0)
        throw ImageError(QCoreApplication::translate("ImageError", "无法读取图像."));
    if (FOnBeforeDraw)
        FOnBeforeDraw(*this);

    QImage out = TakeAdjustedImage();
    // An adjusted image of another size is drawn at the top-left of a transparent W x H canvas,
    // which crops or pads it.
    if (out.width() != W || out.height() != H) {
        QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull())
            throw ImageError(QCoreApplication::translate("ImageError", "内存不足,无法处理图像."));
        canvas.fill(Qt::transparent);
        if (!out.isNull()) {
            QPainter p(&canvas);
            p.drawImage(QPointF(0, 0), out);
        }
        out = std::move(canvas);
    }
    out.setDotsPerMeterX(TextDotsPerMeter);
    out.setDotsPerMeterY(TextDotsPerMeter);

    const TPictureFacts facts = FactsFor(W, H);
    // Labels are placed on the picture the facts describe; a smaller decode of it (a preview)
    // gets them scaled down with it.
    const QSize picture(facts.Width, facts.Height);

    QPainter painter(&out);
    // For example, with facts of 4000x3000 and a preview decoded at 1000x750, the scale is 0.25,
    // so labels placed for the original shrink with it.
    if (picture != QSize(W, H)) {
        painter.scale(double(W) / picture.width(), double(H) / picture.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    FLayout = DrawSceneLabels(painter, FScene, facts, picture, FOnProDraw);
    painter.resetTransform();
    if (FOnAfferDraw)
        FOnAfferDraw(*this, painter, out);
    // The after-draw callback may already have ended the painter.
    if (painter.isActive())
        painter.end();
    return out;
}

// The stream is only written once rendering has succeeded, then rewound to 0 so the caller reads
// the encoded bytes from the start.
void TDrawImage::Draw(std::uint8_t ExtIndex, QIODevice& Stream) {
    CheckExtIndex(ExtIndex);
    const QImage out = Render();
    if (!EncodeImage(out, ExtIndex, Stream))
        throw ImageError(QCoreApplication::translate("ImageError", "无法编码图像."));
    Stream.seek(0);
}

void TDrawImage::Draw(std::uint8_t ExtIndex) {
    const QString name = ChangeImageExt(FFileName, ExtIndex);
    const QImage out = Render();
    // Encoded in memory first: the file is only touched once the whole picture exists, and a
    // failed write can say why (a full disk, no rights) instead of leaving the encoder's own line.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!EncodeImage(out, ExtIndex, buffer))
        throw ImageError(QCoreApplication::translate("ImageError", "无法编码图像."));
    // WriteWholeFile returns a nonzero system error code on failure, and SystemReason turns it
    // into text for the message.
    if (const int error = WriteWholeFile(name, bytes))
        throw ImageError(QCoreApplication::translate("ImageError", "无法保存图像文件: %1 (%2)")
                             .arg(QDir::toNativeSeparators(name), SystemReason(error)));
}

std::shared_ptr<IDrawImage> NewDrawImage(const QByteArray& AStream, const QString& AOutFile,
                                         DrawScene Scene) {
    return std::make_shared<TDrawImage>(AStream, AOutFile, std::move(Scene));
}

// The facts are set right after construction, so every later Render and PlannedLayout places
// labels for the full picture they describe.
std::shared_ptr<IDrawImage> NewDrawImage(const QByteArray& AStream, const QString& AOutFile, DrawScene Scene,
                                         const TPictureFacts& Facts) {
    auto draw = std::make_shared<TDrawImage>(AStream, AOutFile, std::move(Scene));
    draw->SetPictureFacts(Facts);
    return draw;
}

} // namespace moyin
