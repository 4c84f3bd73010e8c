#pragma once
// The compositor: a base picture with the scene's image labels, then text labels, on top.
#include "Labels.h"
#include "PaintImage.h"

#include <functional>

namespace moyin {

class TDrawImage;
using TOnProDraw = std::function<void(bool DrawLable, int Index)>;
using TOnBeforeDraw = std::function<void(TDrawImage& Sender)>;
using TOnAfferDraw = std::function<void(TDrawImage& Sender, QPainter& GPGraphics, QImage& Image)>;

extern const char* const ImageExts[3];      // ".png", ".jpg", ".bmp"
extern const char* const ImageMimeTypes[3]; // "image/png", "image/jpeg", "image/bmp"

class IDrawImage : public virtual IPaintImage {
public:
    // Renders and encodes into Stream from its current position, then seeks it to 0.
    virtual void Draw(std::uint8_t ExtIndex, QIODevice& Stream) = 0;
    // Renders into FFileName with its extension replaced by ImageExts[ExtIndex].
    virtual void Draw(std::uint8_t ExtIndex) = 0;
    virtual void SetOnProDraw(TOnProDraw OnProDraw) = 0;
    virtual void SetOnDraw(TOnBeforeDraw OnBeforeDraw, TOnAfferDraw OnAfferDraw) = 0;
};

std::shared_ptr<IDrawImage> NewDrawImage(const QByteArray& AStream, const QString& AOutFile,
                                         DrawScene Scene);

} // namespace moyin
