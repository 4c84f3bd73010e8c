#pragma once
// What the labels of a batch learn about each picture (its name, size, place in the run, capture
// date and camera), and the clip report built from where they land.
#include "BatchJob.h"
#include "core/DrawImage.h"
#include "core/TextVariables.h"
#include "imageio/PictureMetadata.h"
#include "imageio/PictureResize.h"

#include <QSize>
#include <QString>
#include <vector>

namespace moyin {

// The capture date (EXIF DateTimeOriginal, else DateTimeDigitized, else DateTime) and the camera
// ("Make Model", the make said once) put into facts when the metadata has them.
void AddCaptureFacts(TPictureFacts& facts, const TPictureMetadata& metadata);

// The facts of the index-th (1-based) picture of a run: file name, modification date, then the
// capture facts of its metadata. Width and height stay 0: the compositor takes the picture's own.
TPictureFacts BatchPictureFacts(const QString& file, int index, const TPictureMetadata& metadata);

// Captions that show the capture date or the camera: their pictures' metadata is read even when
// the output does not keep it.
bool UsesCaptureFacts(const DrawScene& scene);

// The run stretches every picture to Width x Height (both above 0).
bool UsesCustomSize(const TBatchOptions& options);
// The run's proportional resize; none when it stretches instead.
TResizeSpec ResizeSpecOf(const TBatchOptions& options);
// The size a picture of size upright has once the run's stretch or proportional resize is done.
QSize BatchOutputSize(QSize upright, const TBatchOptions& options);

// "文字标签 2, 图像标签 1" for the labels partly outside the picture; empty when none are.
QString ClippedLabelNames(const std::vector<TPlacedLabel>& layout);

// The reason kept with a clipped picture's report.
QString ClipReason(const QString& labels, bool skipped);

} // namespace moyin
