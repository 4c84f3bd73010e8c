/*
 * Helpers over the label records: cutting names, the fixed font-size list and its lookup, the test
 * for a label that uses only first-format fields, and the choice of label set by the picture's
 * shape.
 */
#include "Labels.h"

namespace moyin {

QString ShortName(const QString& name) {
    return name.left(64);
}

const QStringList& FontSizes() {
    static const QStringList sizes{"6",  "7",  "8",  "9",  "10", "11", "12", "14", "16", "18",
                                   "20", "22", "24", "28", "32", "40", "48", "64", "72"};
    return sizes;
}

int FontSizeIndex(const QString& text) {
    const QStringList& sizes = FontSizes();
    for (int i = 0; i < sizes.size(); ++i)
        if (sizes[i] == text)
            return i;
    // When nothing matches, the result is 19, one past the last index, so callers must test it
    // before indexing.
    return sizes.size();
}

namespace {

template <typename Label> bool PlainCommon(const Label& label) {
    return label.Anchor == TAnchor::TopLeft && label.Unit == TOffsetUnit::Pixels && label.Opacity == 100 &&
           !label.Shadow && label.Rotation == 0 && !label.Tile;
}

} // namespace

bool IsPlainLabel(const TextLabelData& label) {
    return PlainCommon(label) && label.SizePercent == 0 && label.Outline.Width == 0;
}

bool IsPlainLabel(const ImageLabelData& label) {
    return PlainCommon(label) && label.WidthPercent == 0;
}

TLabelSet LabelsFor(const DrawScene& scene, int width, int height) {
    // A square picture, such as 800 x 800, gets the main lists; only height greater than width,
    // with a portrait set present, picks the portrait set.
    if (scene.Portrait && height > width)
        return *scene.Portrait;
    return TLabelSet{scene.TextLabels, scene.ImageLabels};
}

} // namespace moyin
