/*
 * Works out, for each picture of a batch, the facts its labels can show and the size the run gives
 * it. BatchPictureFacts starts from the file's own facts and adds the first valid EXIF capture
 * date and a camera name. ResizeSpecOf and BatchOutputSize both check UsesCustomSize first, so a
 * stretch overrides any proportional resize. ClippedLabelNames and ClipReason turn labels that
 * land partly outside a picture into report text.
 */
#include "BatchFacts.h"

#include "imageio/PictureResize.h"

#include <QCoreApplication>
#include <QStringList>

namespace moyin {

void AddCaptureFacts(TPictureFacts& facts, const TPictureMetadata& metadata) {
    if (metadata.IsEmpty())
        return;
    // The keys are tried in order, and the loop stops at the first that parses, so
    // DateTimeOriginal wins; when none parses, facts.Date is left as it was.
    for (const char* key :
         {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"}) {
        // EXIF writes "YYYY:MM:DD HH:MM:SS".
        const QDate date =
            QDate::fromString(metadata.Value(QLatin1String(key)).left(10), QStringLiteral("yyyy:MM:dd"));
        if (date.isValid()) {
            facts.Date = date;
            break;
        }
    }
    const QString make = metadata.Value(QStringLiteral("Exif.Image.Make")).trimmed();
    QString model = metadata.Value(QStringLiteral("Exif.Image.Model")).trimmed();
    // Many cameras repeat the make in the model ("Canon" / "Canon EOS R5").
    if (!make.isEmpty() && model.startsWith(make, Qt::CaseInsensitive))
        model = model.mid(make.size()).trimmed();
    // Joining then trimming drops the stray space when one side is empty; make "Canon" with model
    // "Canon EOS R5" gives "Canon EOS R5".
    const QString camera = QStringList{make, model}.join(QLatin1Char(' ')).trimmed();
    if (!camera.isEmpty())
        facts.Camera = camera;
}

TPictureFacts BatchPictureFacts(const QString& file, int index, const TPictureMetadata& metadata) {
    TPictureFacts facts = FileFacts(file, 0, 0, index);
    AddCaptureFacts(facts, metadata);
    return facts;
}

bool UsesCaptureFacts(const DrawScene& scene) {
    auto uses = [](const std::vector<TextLabelData>& labels) {
        // Any placeholder beginning with "{date" counts, as do {year} and {camera}.
        for (const TextLabelData& l : labels)
            if (l.Caption.contains(QLatin1String("{date")) || l.Caption.contains(QLatin1String("{year}")) ||
                l.Caption.contains(QLatin1String("{camera}")))
                return true;
        return false;
    };
    // The portrait set is checked only when the scene has one.
    return uses(scene.TextLabels) || (scene.Portrait && uses(scene.Portrait->TextLabels));
}

bool UsesCustomSize(const TBatchOptions& o) {
    // CustomSize with a zero width or height does not stretch, and the proportional options apply
    // instead.
    return o.CustomSize && o.Width > 0 && o.Height > 0;
}

TResizeSpec ResizeSpecOf(const TBatchOptions& o) {
    TResizeSpec spec;
    if (UsesCustomSize(o))
        return spec; // the stretch takes the place of the others
    spec.Upscale = o.Upscale;
    // A fit box needs both sides above 0 and wins over LongSide when both are set.
    if (o.FitWidth > 0 && o.FitHeight > 0) {
        spec.Mode = TResizeMode::FitWithin;
        spec.Box = QSize(o.FitWidth, o.FitHeight);
    } else if (o.LongSide > 0) {
        spec.Mode = TResizeMode::LongSide;
        spec.LongSide = o.LongSide;
    }
    return spec;
}

QSize BatchOutputSize(QSize upright, const TBatchOptions& o) {
    if (UsesCustomSize(o))
        return QSize(o.Width, o.Height);
    const TResizeSpec spec = ResizeSpecOf(o);
    // With no proportional mode the size passes through, so 4000x3000 stays 4000x3000.
    return spec.Mode == TResizeMode::None ? upright : ResizeTarget(upright, spec);
}

QString ClippedLabelNames(const std::vector<TPlacedLabel>& layout) {
    QStringList names;
    // Indices show 1-based: a text label at Index 0 reads "文字标签 1".
    for (const TPlacedLabel& label : layout)
        if (label.Clipped)
            names << (label.Text ? QCoreApplication::translate("BatchPicture", "文字标签 %1")
                                 : QCoreApplication::translate("BatchPicture", "图像标签 %1"))
                         .arg(label.Index + 1);
    return names.join(QStringLiteral(", "));
}

QString ClipReason(const QString& labels, bool skipped) {
    return skipped
               ? QCoreApplication::translate("BatchPicture", "有标签超出图片范围 (%1), 未写出.").arg(labels)
               : QCoreApplication::translate("BatchPicture", "有标签超出图片范围 (%1).").arg(labels);
}

} // namespace moyin
