#pragma once
// One picture of a batch as the run will draw it, at a reduced size for a look before the run.
// No widgets: any thread may call it.
#include "BatchJob.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace moyin {

struct TPreviewPicture {
    QImage Image;          // the picture with its labels; null when it cannot be read
    QSize OutputSize;      // the size the run gives the picture
    bool Clipped = false;  // labels fall partly outside it
    QString ClippedLabels; // which ones, "文字标签 1, 图像标签 2"
    QString Error;         // why Image is null
};

// The index-th (1-based) picture of a run with the options, drawn with the scene's labels placed
// and sized for the run's output size, within box (keeping its proportions; an empty box gives the
// output size). JPEG and the other codecs that can decode at a reduced size do so.
TPreviewPicture RenderPreview(const QString& file, int index, const DrawScene& scene,
                              const TBatchOptions& options, QSize box);

} // namespace moyin
