/*
 * Three Qt controls for editing a text label. The track bar limits its style option to a top strip
 * SliderHeight pixels high, then paints a tick under each integer position and leaves the space
 * below to the OnDrawTick callback. The font box paints its list rows through a private delegate.
 * When editing finishes, it maps the typed text onto a listed family with MatchFamily. The colour
 * button builds its whole menu once, in its constructor, and each colour entry in that menu calls
 * SetSelectedColor, which updates the face and emits ColorChanged.
 */
#include "app/TextControls.h"

#include "components/Seams.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QWidgetAction>

namespace moyin {

// ---- TTickTrackBar ----

TTickTrackBar::TTickTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    setSingleStep(1);
    setPageStep(1);
}

void TTickTrackBar::initStyleOption(QStyleOptionSlider* option) const {
    QSlider::initStyleOption(option);
    // The groove and handle keep to the top strip; the captions below are ours.
    option->rect.setHeight(SliderHeight);
    // Built-in ticks stay off whatever the caller sets; the marks come from paintEvent alone.
    option->tickPosition = QSlider::NoTicks;
}

// Places a value the way the style places the handle: the travel is the groove minus one handle
// width, the value is scaled into it, then half a handle is added. Example: a groove from x 0 to
// 199 with a 10-wide handle gives a span of 190; with range 0 to 4, value 2 maps to 95, so the
// tick sits at 0 + 95 + 5 = 100.
int TTickTrackBar::TickX(int value) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int length = handle.width();
    const int span = groove.right() - length + 1 - groove.x();
    return groove.x() + QStyle::sliderPositionFromValue(minimum(), maximum(), value, span) + length / 2;
}

void TTickTrackBar::paintEvent(QPaintEvent* e) {
    QSlider::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // One tick per integer from minimum to maximum inclusive, so the range size sets the tick
    // count.
    for (int i = minimum(); i <= maximum(); ++i) {
        const int x = TickX(i);
        p.drawLine(x, SliderHeight, x, SliderHeight + 2);
        if (OnDrawTick) {
            // Saved and restored around the callback so any pen, font or transform it sets does
            // not reach the next tick's line.
            p.save();
            OnDrawTick(p, i, QPoint(x, SliderHeight + 3));
            p.restore();
        }
    }
}

// ---- TFontPreviewComboBox ----

namespace {

// Paints a row as the family name in the list's own font, then SampleText in that family at one
// point larger.
class FontPreviewDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString family = index.data(Qt::DisplayRole).toString();
        // The text is cleared so the style draws only the background, selection and focus, and the
        // calls below draw the text.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QRect r = opt.rect.adjusted(4, 0, -4, 0);
        painter->setFont(opt.font);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, family);
        const int nameWidth = QFontMetrics(opt.font).horizontalAdvance(family);
        QFont sample(family);
        sample.setPointSizeF(opt.font.pointSizeF() + 1);
        painter->setFont(sample);
        // The sample starts 12 pixels past the measured name, so a long name pushes it right
        // instead of overlapping it.
        r.setLeft(r.left() + nameWidth + 12);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, TFontPreviewComboBox::SampleText());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Each row is at least the list font's height plus 8, which leaves room for the larger
        // sample face.
        s.setHeight(qMax(s.height(), option.fontMetrics.height() + 8));
        return s;
    }
};

} // namespace

TFontPreviewComboBox::TFontPreviewComboBox(QWidget* parent) : QFontComboBox(parent) {
    setItemDelegate(new FontPreviewDelegate(this));
    view()->setMinimumWidth(300);
    // A typed name never becomes an item of its own: the platform would draw it in a fallback face.
    setInsertPolicy(QComboBox::NoInsert);
    // lineEdit is null when the box is not editable, and then no typed name is handled.
    if (QLineEdit* edit = lineEdit())
        connect(edit, &QLineEdit::editingFinished, this, [this] { CommitTypedName(); });
}

QStringList TFontPreviewComboBox::Families() const {
    QStringList families;
    families.reserve(count());
    for (int i = 0; i < count(); ++i)
        families << itemText(i);
    return families;
}

// Whitespace is simplified first. Three passes then run in priority order: exact name ignoring
// case, then prefix, then substring, and each returns its first hit in list order. Example: with
// "Sans Mono" listed before "Sans", the input "  sans " becomes "sans" and the exact pass returns
// "Sans", though the prefix pass would have taken "Sans Mono"; "mono" matches only in the
// substring pass. Blank input returns empty.
QString TFontPreviewComboBox::MatchFamily(const QString& typed, const QStringList& families) {
    const QString name = typed.simplified();
    if (name.isEmpty())
        return QString();
    for (const QString& f : families)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    for (const QString& f : families)
        if (f.startsWith(name, Qt::CaseInsensitive))
            return f;
    for (const QString& f : families)
        if (f.contains(name, Qt::CaseInsensitive))
            return f;
    return QString();
}

void TFontPreviewComboBox::CommitTypedName() {
    const QString typed = currentText();
    const int current = currentIndex();
    // Text that already equals the current item needs no correction.
    if (current >= 0 && typed == itemText(current))
        return;
    const QString family = MatchFamily(typed, Families());
    const int index = family.isEmpty() ? -1 : findText(family, Qt::MatchExactly);
    // Blank input is reverted silently; only non-blank text that matched nothing beeps.
    if (index >= 0)
        setCurrentIndex(index);
    else if (!typed.trimmed().isEmpty())
        QApplication::beep();
    // Corrected or refused, the box shows the family in force.
    setEditText(currentIndex() >= 0 ? itemText(currentIndex()) : QString());
}

// ---- TFontColorEdit ----

namespace {

// A square icon of the colour with a grey outline; the rectangle is one pixel smaller than the
// pixmap, so its right and bottom edges stay inside it.
QIcon Swatch(const QColor& c, int size = 14) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(c);
    p.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pm);
}

struct NamedColor {
    const char* name;
    QColor color;
};

} // namespace

TFontColorEdit::TFontColorEdit(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The default is the window text colour of the button's palette at construction. The current
    // colour starts equal to it, so nothing is emitted here.
    FDefault = palette().color(QPalette::WindowText);
    FColor = FDefault;
    BuildMenu();
    UpdateFace();
}

void TFontColorEdit::SetSelectedColor(const QColor& color) {
    // An equal colour changes nothing and emits nothing, so picking the current colour again is
    // silent.
    if (color == FColor)
        return;
    FColor = color;
    UpdateFace();
    emit ColorChanged(FColor);
}

void TFontColorEdit::UpdateFace() {
    setIcon(Swatch(FColor));
    // The face shows uppercase hex; for example QColor(128, 0, 0) reads "#800000".
    setText(FColor.name(QColor::HexRgb).toUpper());
}

void TFontColorEdit::BuildMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ColorMenu"));
    QAction* def = menu->addAction(tr("默认颜色"));
    // FDefault is read when the entry is triggered, so a later SetDefaultColor takes effect
    // without rebuilding the menu.
    connect(def, &QAction::triggered, this, [this] { SetSelectedColor(FDefault); });
    menu->addSeparator();

    // QT_TRANSLATE_NOOP only marks these names for translation; the translate call in the loop
    // must use the same "ColorNames" context to find them.
    const NamedColor standard[] = {
        {QT_TRANSLATE_NOOP("ColorNames", "黑色"), QColor(0, 0, 0)},
        {QT_TRANSLATE_NOOP("ColorNames", "褐红"), QColor(128, 0, 0)},
        {QT_TRANSLATE_NOOP("ColorNames", "绿色"), QColor(0, 128, 0)},
        {QT_TRANSLATE_NOOP("ColorNames", "橄榄"), QColor(128, 128, 0)},
        {QT_TRANSLATE_NOOP("ColorNames", "深蓝"), QColor(0, 0, 128)},
        {QT_TRANSLATE_NOOP("ColorNames", "紫色"), QColor(128, 0, 128)},
        {QT_TRANSLATE_NOOP("ColorNames", "蓝绿"), QColor(0, 128, 128)},
        {QT_TRANSLATE_NOOP("ColorNames", "灰色"), QColor(128, 128, 128)},
        {QT_TRANSLATE_NOOP("ColorNames", "银色"), QColor(192, 192, 192)},
        {QT_TRANSLATE_NOOP("ColorNames", "红色"), QColor(255, 0, 0)},
        {QT_TRANSLATE_NOOP("ColorNames", "酸橙"), QColor(0, 255, 0)},
        {QT_TRANSLATE_NOOP("ColorNames", "黄色"), QColor(255, 255, 0)},
        {QT_TRANSLATE_NOOP("ColorNames", "蓝色"), QColor(0, 0, 255)},
        {QT_TRANSLATE_NOOP("ColorNames", "紫红"), QColor(255, 0, 255)},
        {QT_TRANSLATE_NOOP("ColorNames", "浅绿"), QColor(0, 255, 255)},
        {QT_TRANSLATE_NOOP("ColorNames", "白色"), QColor(255, 255, 255)},
    };
    QMenu* stdMenu = menu->addMenu(tr("标准颜色"));
    for (const NamedColor& c : standard) {
        QAction* a = stdMenu->addAction(Swatch(c.color), QCoreApplication::translate("ColorNames", c.name));
        const QColor color = c.color;
        connect(a, &QAction::triggered, this, [this, color] { SetSelectedColor(color); });
    }

    const struct {
        const char* name;
        QPalette::ColorRole role;
    } system[] = {
        {QT_TRANSLATE_NOOP("ColorNames", "窗口文字"), QPalette::WindowText},
        {QT_TRANSLATE_NOOP("ColorNames", "窗口"), QPalette::Window},
        {QT_TRANSLATE_NOOP("ColorNames", "按钮文字"), QPalette::ButtonText},
        {QT_TRANSLATE_NOOP("ColorNames", "按钮"), QPalette::Button},
        {QT_TRANSLATE_NOOP("ColorNames", "高亮"), QPalette::Highlight},
        {QT_TRANSLATE_NOOP("ColorNames", "高亮文字"), QPalette::HighlightedText},
        {QT_TRANSLATE_NOOP("ColorNames", "链接"), QPalette::Link},
        {QT_TRANSLATE_NOOP("ColorNames", "提示文字"), QPalette::ToolTipText},
    };
    QMenu* sys = menu->addMenu(tr("系统颜色"));
    for (const auto& s : system) {
        // System colours are read from the application palette once, when the menu is built, and a
        // later palette change does not update these entries.
        const QColor color = QApplication::palette().color(s.role);
        QAction* a = sys->addAction(Swatch(color), QCoreApplication::translate("ColorNames", s.name));
        connect(a, &QAction::triggered, this, [this, color] { SetSelectedColor(color); });
    }
    menu->addSeparator();
    QAction* custom = menu->addAction(tr("自定义颜色..."));
    connect(custom, &QAction::triggered, this, [this] {
        // The dialog opens on the current colour; its result is applied only when RunColorDialog
        // returns true and the colour is valid.
        QColor c = FColor;
        if (RunColorDialog(this, c) && c.isValid())
            SetSelectedColor(c);
    });
    setMenu(menu);
}

} // namespace moyin
