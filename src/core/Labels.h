#pragma once
// Label records shared by the workspace, the compositor and the batch engine.
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace moyin {

// Bounds of the workspace panel as labels know them. Height comes before Width.
struct TPanelRect {
    int Left = 0;
    int Top = 0;
    int Height = 0;
    int Width = 0;
};

// One image-library entry as an image label remembers it. Every label keeps its own copy,
// so deleting the library entry never leaves a label pointing at freed data.
struct TImageNode {
    QString Text; // display name, at most 64 characters (longer names are cut)
    int ID = 0;
    int Height = 0;
    int Width = 0;
};
using PImageNode = TImageNode*;

// Names longer than 64 characters are cut, as the library's short strings are.
QString ShortName(const QString& name);

// The 19 point sizes offered for text labels, "6" .. "72".
const QStringList& FontSizes();
// Index of the first entry equal to text, or 19 when none is.
int FontSizeIndex(const QString& text);

// The point of the picture a label's offsets count from; its offsets count inward from the
// anchor's edges (for the middle positions, from the centred position).
enum class TAnchor : std::uint8_t {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};
// Pixels, or percent of the picture's width (horizontal) and height (vertical).
enum class TOffsetUnit : std::uint8_t { Pixels, Percent };

// A stroke around the glyphs of a text label, under the fill. Width 0: none.
struct TLabelOutline {
    QColor Color = Qt::black;
    int Width = 0;
    bool operator==(const TLabelOutline&) const = default;
};

// A blurred copy of the label's shape under it, offset by (DX, DY).
struct TLabelShadow {
    QColor Color = Qt::black;
    int DX = 0;
    int DY = 0;
    int Blur = 0; // radius in pixels
    bool operator==(const TLabelShadow&) const = default;
};

// The label repeated over the whole picture. The spacing is the gap between neighbouring copies,
// in pixels or percent of the picture's shorter side; Stagger shifts every other row by half a step.
struct TLabelTile {
    double SpacingX = 0;
    double SpacingY = 0;
    TOffsetUnit Unit = TOffsetUnit::Pixels;
    bool Stagger = false;
    bool operator==(const TLabelTile&) const = default;
};

// What the compositor draws of a text label: caption, font and position; the fields after Top
// place, size and style it relative to each picture, and their defaults draw it as before.
struct TextLabelData {
    QString Caption;
    QString FontName;
    int FontSize = 12; // points
    QColor Color = Qt::black;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int Left = 0;
    int Top = 0;

    TAnchor Anchor = TAnchor::TopLeft;
    TOffsetUnit Unit = TOffsetUnit::Pixels;
    double LeftPercent = 0; // the offsets when Unit is Percent
    double TopPercent = 0;
    double SizePercent = 0; // > 0: text pixel height as percent of the picture's shorter side
    int Opacity = 100;      // 1..100
    TLabelOutline Outline = {};
    std::optional<TLabelShadow> Shadow = std::nullopt;
    double Rotation = 0; // degrees, clockwise, about the label's centre
    std::optional<TLabelTile> Tile = std::nullopt;
};

// What the compositor draws of an image label: the library picture stretched into its rectangle,
// placed, sized and styled like a text label by the fields after Height.
struct ImageLabelData {
    int ID = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    TAnchor Anchor = TAnchor::TopLeft;
    TOffsetUnit Unit = TOffsetUnit::Pixels;
    double LeftPercent = 0;
    double TopPercent = 0;
    double WidthPercent = 0; // > 0: width as percent of the picture's width, Height/Width kept
    int Opacity = 100;
    std::optional<TLabelShadow> Shadow = std::nullopt;
    double Rotation = 0;
    std::optional<TLabelTile> Tile = std::nullopt;
};

// True when the label uses none of the placement, size or style fields, so it draws exactly as a
// label of the first arrangement format did.
bool IsPlainLabel(const TextLabelData& label);
bool IsPlainLabel(const ImageLabelData& label);

// One set of labels in list order.
struct TLabelSet {
    std::vector<TextLabelData> TextLabels;
    std::vector<ImageLabelData> ImageLabels;
};

// Fills out with the encoded picture stored under id; false when there is none.
using ImageSource = std::function<bool(int id, QByteArray& out)>;

// Library pictures as decoded for drawing, kept by id with the bytes they came from.
class TLabelImageCache;
std::shared_ptr<TLabelImageCache> NewLabelImageCache();

// A value snapshot of the workspace labels, in list order. Taken from the widgets on the
// window thread; workers only ever see this copy.
struct DrawScene {
    std::vector<TextLabelData> TextLabels;
    std::vector<ImageLabelData> ImageLabels;
    ImageSource ReadImage; // may be empty: image labels then draw nothing
    // Used instead of the lists above for pictures taller than wide.
    std::optional<TLabelSet> Portrait;
    // Shared by every copy of the scene, so a batch decodes each logo once rather than once per
    // picture (or per piece); a picture whose bytes have changed since is decoded again.
    std::shared_ptr<TLabelImageCache> Decoded = NewLabelImageCache();
};

// The labels drawn on a picture of width x height: the portrait set for a picture taller than
// wide when the scene has one, the main lists otherwise.
TLabelSet LabelsFor(const DrawScene& scene, int width, int height);

} // namespace moyin
