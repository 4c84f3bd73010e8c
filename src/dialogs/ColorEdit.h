#pragma once
// A colour field with a drop-down palette: a "no colour" entry, the standard colours, sixteen
// custom colours and the desktop's system colours; "其他颜色..." asks a colour dialog.
#include <QColor>
#include <QPushButton>
#include <QStringList>
#include <functional>

class QMenu;

namespace moyin {

class TColorEdit : public QPushButton {
    Q_OBJECT
public:
    explicit TColorEdit(QWidget* parent = nullptr);

    QColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(const QColor& color);

    // Entries as "ColorA=BBGGRR": a letter A..P and the colour as six hex digits, blue first
    // (the byte order the colour edit has always stored them in).
    QStringList CustomColors() const { return FCustomColors; }
    void SetCustomColors(const QStringList& entries);
    // The colour of one "ColorX=BBGGRR" entry; invalid when the entry is malformed.
    static QColor ColorFromEntry(const QString& entry);

    // Asks for any colour (the "其他颜色..." item); unset means the item is hidden.
    void SetColorDialog(std::function<bool(QColor&)> run) { FRunColorDialog = std::move(run); }

    // The palette menu, built on demand; exposed so that it can be driven without a pointer.
    QMenu* Palette();

signals:
    void ColorChanged(const QColor& color);

private:
    void RebuildPalette();
    void Pick(const QColor& color);
    void UpdateFace();

    QColor FSelectedColor = Qt::white;
    QStringList FCustomColors;
    std::function<bool(QColor&)> FRunColorDialog;
    QMenu* FMenu = nullptr;
};

// The text shown for a colour: "#RRGGBB", or "无颜色" for an invalid one.
QString ColorName(const QColor& color);

} // namespace moyin
