#include "DrawImage.h"

#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cstring>

namespace moyin {

const char* const ImageExts[3] = {".png", ".jpg", ".bmp"};
const char* const ImageMimeTypes[3] = {"image/png", "image/jpeg", "image/bmp"};

namespace {

// Text is laid out at 96 dots per inch, the resolution of a fresh bitmap on the old platform
// and of the workspace labels.
constexpr int TextDotsPerMeter = 3780;

void CheckExtIndex(std::uint8_t ExtIndex) {
    if (ExtIndex > 2)
        throw std::out_of_range("image format index must be 0, 1 or 2");
}

} // namespace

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

bool EncodeImage(const QImage& img, std::uint8_t ExtIndex, QIODevice& device) {
    const char* format = ImageWriterFormat(ExtIndex);
    if (img.isNull())
        return false;
    QImageWriter writer(&device, format);
    return writer.write(img);
}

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

void TDrawImage::SetOnProDraw(TOnProDraw OnProDraw) {
    FOnProDraw = std::move(OnProDraw);
}

void TDrawImage::SetOnDraw(TOnBeforeDraw OnBeforeDraw, TOnAfferDraw OnAfferDraw) {
    FOnBeforeDraw = std::move(OnBeforeDraw);
    FOnAfferDraw = std::move(OnAfferDraw);
}

QImage TDrawImage::Render() {
    const int W = int(GetImageWidth());
    const int H = int(GetImageHeight());
    if (W == 0 || H == 0)
        throw ImageError(QStringLiteral("无法读取图像."));
    if (FOnBeforeDraw)
        FOnBeforeDraw(*this);

    QImage out = TakeAdjustedImage();
    if (out.width() != W || out.height() != H) {
        QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull())
            throw ImageError(QStringLiteral("内存不足,无法处理图像."));
        canvas.fill(Qt::transparent);
        if (!out.isNull()) {
            QPainter p(&canvas);
            p.drawImage(QPointF(0, 0), out);
        }
        out = std::move(canvas);
    }
    out.setDotsPerMeterX(TextDotsPerMeter);
    out.setDotsPerMeterY(TextDotsPerMeter);

    QPainter painter(&out);
    for (std::size_t i = 0; i < FScene.ImageLabels.size(); ++i) {
        const ImageLabelData& label = FScene.ImageLabels[i];
        QByteArray bytes;
        if (FScene.ReadImage && FScene.ReadImage(label.ID, bytes)) {
            const QImage picture = ImageFromStream(bytes);
            if (!picture.isNull()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(label.Left, label.Top, label.Width, label.Height), picture);
            }
        }
        if (FOnProDraw)
            FOnProDraw(false, int(i) + 1);
    }
    for (std::size_t i = 0; i < FScene.TextLabels.size(); ++i) {
        DrawTextLabel(painter, FScene.TextLabels[i]);
        if (FOnProDraw)
            FOnProDraw(true, int(i) + 1);
    }
    if (FOnAfferDraw)
        FOnAfferDraw(*this, painter, out);
    if (painter.isActive())
        painter.end();
    return out;
}

void TDrawImage::DrawTextLabel(QPainter& painter, const TextLabelData& label) const {
    QFont font(label.FontName);
    font.setPointSize(std::max(1, label.FontSize));
    font.setBold(label.Bold);
    font.setItalic(label.Italic);
    font.setUnderline(label.Underline);
    font.setStrikeOut(label.StrikeOut);
    QColor colour = label.Color;
    colour.setAlpha(255);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(label.Left, label.Top, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     label.Caption);
}

void TDrawImage::Draw(std::uint8_t ExtIndex, QIODevice& Stream) {
    CheckExtIndex(ExtIndex);
    const QImage out = Render();
    if (!EncodeImage(out, ExtIndex, Stream))
        throw ImageError(QStringLiteral("无法编码图像."));
    Stream.seek(0);
}

void TDrawImage::Draw(std::uint8_t ExtIndex) {
    const QString name = ChangeImageExt(FFileName, ExtIndex);
    const QImage out = Render();
    const QString failed = QStringLiteral("无法保存图像文件: %1").arg(QDir::toNativeSeparators(name));
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        throw ImageError(failed);
    if (!EncodeImage(out, ExtIndex, file)) {
        file.cancelWriting();
        throw ImageError(failed);
    }
    if (!file.commit())
        throw ImageError(failed);
}

std::shared_ptr<IDrawImage> NewDrawImage(const QByteArray& AStream, const QString& AOutFile,
                                         DrawScene Scene) {
    return std::make_shared<TDrawImage>(AStream, AOutFile, std::move(Scene));
}

} // namespace moyin
