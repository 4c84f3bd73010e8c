#pragma once
// Label records shared by the workspace, the compositor and the batch engine.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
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

// What the compositor draws of a text label: caption, font and position only.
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
};

// What the compositor draws of an image label: the library picture stretched into its rectangle.
struct ImageLabelData {
    int ID = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Fills out with the encoded picture stored under id; false when there is none.
using ImageSource = std::function<bool(int id, QByteArray& out)>;

// A value snapshot of the workspace labels, in list order. Taken from the widgets on the
// window thread; workers only ever see this copy.
struct DrawScene {
    std::vector<TextLabelData> TextLabels;
    std::vector<ImageLabelData> ImageLabels;
    ImageSource ReadImage; // may be empty: image labels then draw nothing
};

} // namespace moyin
