#pragma once
// The compositor: a base picture with the scene's image labels, then text labels, on top.
#include "Labels.h"
#include "PaintImage.h"
#include "TextVariables.h"

#include <QRect>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace moyin {

class TDrawImage;
using TOnProDraw = std::function<void(bool DrawLable, int Index)>;
using TOnBeforeDraw = std::function<void(TDrawImage& Sender)>;
// GPGraphics is active on Image. To replace the picture, draw over it through GPGraphics
// (CompositionMode_Source), or call GPGraphics.end() before assigning to Image: assigning
// while the painter is active destroys the painter's target.
using TOnAfferDraw = std::function<void(TDrawImage& Sender, QPainter& GPGraphics, QImage& Image)>;

extern const char* const ImageExts[3];      // ".png", ".jpg", ".bmp"
extern const char* const ImageMimeTypes[3]; // "image/png", "image/jpeg", "image/bmp"

// Qt's writer format ("png", "jpeg", "bmp") for ImageMimeTypes[ExtIndex].
const char* ImageWriterFormat(std::uint8_t ExtIndex);
// Encodes img as ImageMimeTypes[ExtIndex] (JPEG at the writer's default quality) into device
// from its current position; false when the picture cannot be encoded or written.
bool EncodeImage(const QImage& img, std::uint8_t ExtIndex, QIODevice& device);
// FileName with the extension of its last path component replaced by ImageExts[ExtIndex]
// (appended when the component has no dot).
QString ChangeImageExt(const QString& FileName, std::uint8_t ExtIndex);

// Where one label of a scene lands on one picture.
struct TPlacedLabel {
    bool Text = false; // a text label, else an image label
    int Index = 0;     // 0-based in its list of the label set drawn
    QRect Box;         // the drawn box, after rotation
    bool Clipped = false;
};

// The boxes of the labels drawn on a picture of size picture (image labels, then text labels, in
// list order), with the portrait set chosen by shape; captions are expanded with facts and
// measured at 96 dots per inch.
std::vector<TPlacedLabel> LayoutScene(const DrawScene& scene, const TPictureFacts& facts, QSize picture);
bool AnyClipped(const std::vector<TPlacedLabel>& layout);
// Draws the labels of the scene for a picture of size picture with painter, whose transform maps
// picture pixels to its device, exactly as the compositor draws them over a picture; the boxes in
// drawing order. progress, when set, is called after each label.
std::vector<TPlacedLabel> DrawSceneLabels(QPainter& painter, const DrawScene& scene,
                                          const TPictureFacts& facts, QSize picture,
                                          const TOnProDraw& progress = {});

// Draws the labels of scene over piece, the part of a picture whose top-left corner lies at origin
// on it, exactly as the compositor draws them over the whole (the facts give the whole's size).
// The piece becomes ARGB32_Premultiplied, as the compositor's canvas is.
void DrawLabelsOnPiece(QImage& piece, QPoint origin, const DrawScene& scene, const TPictureFacts& facts);

class TLabelImageCache {
public:
    // The picture bytes decode to; decoded once while the same bytes keep coming for id.
    QImage Get(int id, const QByteArray& bytes);

private:
    struct TEntry {
        QByteArray Bytes;
        QImage Image;
    };
    std::mutex Lock_;
    std::map<int, TEntry> Entries_;
};

class IDrawImage : public virtual IPaintImage {
public:
    // Renders and encodes into Stream from its current position, then seeks it to 0.
    virtual void Draw(std::uint8_t ExtIndex, QIODevice& Stream) = 0;
    // Renders into FFileName with its extension replaced by ImageExts[ExtIndex].
    virtual void Draw(std::uint8_t ExtIndex) = 0;
    virtual void SetOnProDraw(TOnProDraw OnProDraw) = 0;
    virtual void SetOnDraw(TOnBeforeDraw OnBeforeDraw, TOnAfferDraw OnAfferDraw) = 0;
    // Facts for the text variables and the placement. Labels are placed for the facts' width and
    // height (0: the picture's own) and scaled to the picture when it is another size, so a
    // reduced decode shows them as on the full picture.
    virtual void SetPictureFacts(const TPictureFacts& facts) = 0;
    // Where the labels will land on the picture as it is now (clips included), before drawing.
    virtual std::vector<TPlacedLabel> PlannedLayout() = 0;
};

// Renders its own copy of a picture with the scene on top: the picture (through the matrix in
// force), the image labels in list order stretched into their rectangles, then the text labels
// in list order at their (Left, Top). The output has the picture's size as it was when the
// rendering started. Text is laid out at 96 dots per inch. Labels with an anchor, a relative size,
// opacity, outline, shadow, rotation or tiling are placed and drawn for the picture's size; the
// portrait label set of the scene is drawn on a picture taller than wide; captions have their
// variables expanded with the picture facts (by default: no file, the picture's size, index 1).
//
// Failures are reported: ExtIndex beyond 2 raises std::out_of_range; a composite that cannot be
// encoded or written raises ImageError and leaves no file behind (files are written through a
// temporary and renamed). An image label whose picture cannot be read is left out.
class TDrawImage : public TPaintImage, public IDrawImage {
public:
    TDrawImage(const QByteArray& AStream, const QString& AOutFile, DrawScene Scene);
    // On a picture already decoded, for one Render (see AdoptImage).
    TDrawImage(QImage Picture, const QString& AOutFile, DrawScene Scene);

    void Draw(std::uint8_t ExtIndex, QIODevice& Stream) override;
    void Draw(std::uint8_t ExtIndex) override;
    void SetOnProDraw(TOnProDraw OnProDraw) override;
    void SetOnDraw(TOnBeforeDraw OnBeforeDraw, TOnAfferDraw OnAfferDraw) override;

    // The composite as ARGB32_Premultiplied, hooks and progress included, without encoding.
    QImage Render();
    void SetPictureFacts(const TPictureFacts& facts) override { FFacts = facts; }
    std::vector<TPlacedLabel> PlannedLayout() override;
    // The boxes of the last rendering.
    const std::vector<TPlacedLabel>& Layout() const { return FLayout; }
    const QString& FileName() const { return FFileName; }
    const DrawScene& Scene() const { return FScene; }

private:
    TPictureFacts FactsFor(int W, int H) const;

    QString FFileName;
    TOnProDraw FOnProDraw;
    TOnBeforeDraw FOnBeforeDraw;
    TOnAfferDraw FOnAfferDraw;
    DrawScene FScene;
    TPictureFacts FFacts;
    std::vector<TPlacedLabel> FLayout;
};

std::shared_ptr<IDrawImage> NewDrawImage(const QByteArray& AStream, const QString& AOutFile, DrawScene Scene);
std::shared_ptr<IDrawImage> NewDrawImage(const QByteArray& AStream, const QString& AOutFile, DrawScene Scene,
                                         const TPictureFacts& Facts);

} // namespace moyin
