#pragma once
// Controls of the text label dialog: a track bar whose tick captions its owner draws, a font
// combo box whose list previews each font, and a colour field with a drop-down palette.
#include <QColor>
#include <QFontComboBox>
#include <QSlider>
#include <QToolButton>
#include <functional>

namespace moyin {

// A horizontal track bar with one tick per position; below each tick its owner draws a caption.
class TTickTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTickTrackBar(QWidget* parent = nullptr);

    // Called for each tick with the painter, the tick's index and the top centre of its caption area.
    std::function<void(QPainter& canvas, int index, QPoint tick)> OnDrawTick;
    // Horizontal centre of the tick of a position, in the control's coordinates.
    int TickX(int value) const;

    static constexpr int SliderHeight = 22;

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;
    void paintEvent(QPaintEvent* e) override;
};

// A font combo box whose drop-down list shows each family's name followed by a sample in it. A
// typed name is taken only as an installed family: the one of that name in any case, else the
// first whose name begins with it, else the first that contains it; a name matching none is
// refused and the box shows its family again. The box never shows a family it does not list.
class TFontPreviewComboBox : public QFontComboBox {
    Q_OBJECT
public:
    explicit TFontPreviewComboBox(QWidget* parent = nullptr);
    static QString SampleText() { return QStringLiteral("AaBbYyZz"); }

    // The listed family a typed name stands for, by the rule above; empty when none.
    static QString MatchFamily(const QString& typed, const QStringList& families);
    QStringList Families() const;

private:
    void CommitTypedName();
};

// A colour field: the chosen colour's swatch and name; its menu offers the default colour,
// standard and system colours, and any colour through the colour dialog.
class TFontColorEdit : public QToolButton {
    Q_OBJECT
public:
    explicit TFontColorEdit(QWidget* parent = nullptr);

    QColor SelectedColor() const { return FColor; }
    // Emits ColorChanged when the colour differs from the current one.
    void SetSelectedColor(const QColor& color);
    QColor DefaultColor() const { return FDefault; }
    void SetDefaultColor(const QColor& color) { FDefault = color; }

signals:
    void ColorChanged(const QColor& color);

private:
    void BuildMenu();
    void UpdateFace();

    QColor FColor;
    QColor FDefault;
};

} // namespace moyin
