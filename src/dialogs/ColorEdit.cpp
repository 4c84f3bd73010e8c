/*
 * Implements a colour field: a push button whose face shows the chosen colour and its hex name,
 * with a palette menu attached. The menu is cleared and rebuilt by RebuildPalette every time it is
 * about to show. Each rebuild reads the current custom entries and the live application palette.
 * Every pick, from the no-colour button, a swatch, a system item or the colour dialog, goes
 * through Pick. Pick stores the colour, repaints the face, closes the menu and emits ColorChanged.
 */
#include "dialogs/ColorEdit.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace moyin {

namespace {

// Swatch icons carry a thin frame so that white and light colours stay visible on the menu.
QIcon SwatchIcon(const QColor& color, int size = 14) {
    // An invalid colour is drawn as a white square with a red diagonal. The grey frame is drawn on
    // top in both cases.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (color.isValid()) {
        p.fillRect(pm.rect(), color);
    } else {
        p.fillRect(pm.rect(), Qt::white);
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(QPointF(1, size - 1), QPointF(size - 1, 1));
    }
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pm);
}

// Forty standard colours in the familiar eight-column drop-down grid.
const QRgb StandardColors[40] = {
    0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333, 0x800000, 0xFF6600,
    0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080, 0xFF0000, 0xFF9900, 0x99CC00, 0x339966,
    0x33CCCC, 0x3366FF, 0x800080, 0x969696, 0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF,
    0x993366, 0xC0C0C0, 0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF,
};

// Pairs a palette role with an untranslated caption. The caption is marked for translation and
// translated when the menu is built.
struct SystemColor {
    QPalette::ColorRole role;
    const char* name;
};
const SystemColor SystemColors[] = {
    {QPalette::Window, QT_TRANSLATE_NOOP("moyin::TColorEdit", "窗口")},
    {QPalette::WindowText, QT_TRANSLATE_NOOP("moyin::TColorEdit", "窗口文字")},
    {QPalette::Base, QT_TRANSLATE_NOOP("moyin::TColorEdit", "编辑框")},
    {QPalette::Text, QT_TRANSLATE_NOOP("moyin::TColorEdit", "文字")},
    {QPalette::Button, QT_TRANSLATE_NOOP("moyin::TColorEdit", "按钮表面")},
    {QPalette::ButtonText, QT_TRANSLATE_NOOP("moyin::TColorEdit", "按钮文字")},
    {QPalette::Highlight, QT_TRANSLATE_NOOP("moyin::TColorEdit", "选中")},
    {QPalette::HighlightedText, QT_TRANSLATE_NOOP("moyin::TColorEdit", "选中文字")},
    {QPalette::ToolTipBase, QT_TRANSLATE_NOOP("moyin::TColorEdit", "提示")},
    {QPalette::ToolTipText, QT_TRANSLATE_NOOP("moyin::TColorEdit", "提示文字")},
    {QPalette::Light, QT_TRANSLATE_NOOP("moyin::TColorEdit", "高光")},
    {QPalette::Mid, QT_TRANSLATE_NOOP("moyin::TColorEdit", "中间色")},
    {QPalette::Dark, QT_TRANSLATE_NOOP("moyin::TColorEdit", "暗面")},
    {QPalette::Shadow, QT_TRANSLATE_NOOP("moyin::TColorEdit", "阴影")},
};

QToolButton* MakeSwatch(QWidget* parent, const QColor& color, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(SwatchIcon(color, 16));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(22, 22);
    // The tooltip is just the hex name when the name already is the hex name, as for standard
    // colours. Otherwise the entry name is followed by the hex name.
    b->setToolTip(name == ColorName(color) ? name : name + QLatin1Char(' ') + ColorName(color));
    b->setObjectName(name);
    // The colour is also kept as a property on the button.
    b->setProperty("swatchColor", color);
    return b;
}

} // namespace

QString ColorName(const QColor& color) {
    return color.isValid() ? color.name(QColor::HexRgb).toUpper() : TColorEdit::tr("无颜色");
}

QColor TColorEdit::ColorFromEntry(const QString& entry) {
    // An entry without "=" has no colour.
    const int eq = entry.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    const QString hex = entry.mid(eq + 1).trimmed();
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    // Exactly six hex digits are required.
    if (!ok || hex.size() != 6)
        return {};
    // The lowest byte of the number is red. For example, "ColorX=0000FF" gives red 255, green 0
    // and blue 0.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

TColorEdit::TColorEdit(QWidget* parent) : QPushButton(parent) {
    setIconSize(QSize(28, 14));
    setMinimumHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FMenu = new QMenu(this);
    setMenu(FMenu);
    // Rebuilding on aboutToShow keeps the custom colours and system colours current each time the
    // menu opens.
    connect(FMenu, &QMenu::aboutToShow, this, &TColorEdit::RebuildPalette);
    UpdateFace();
}

void TColorEdit::SetSelectedColor(const QColor& color) {
    // Going through rgb() drops the alpha, so the stored colour is always opaque. An invalid
    // colour stays invalid, meaning no colour.
    FSelectedColor = color.isValid() ? QColor(color.rgb()) : QColor();
    UpdateFace();
}

void TColorEdit::SetCustomColors(const QStringList& entries) {
    FCustomColors = entries;
}

QMenu* TColorEdit::Palette() {
    RebuildPalette();
    return FMenu;
}

void TColorEdit::Pick(const QColor& color) {
    SetSelectedColor(color);
    // The menu is closed before the signal fires, so handlers run with the palette already gone.
    FMenu->close();
    emit ColorChanged(FSelectedColor);
}

void TColorEdit::UpdateFace() {
    QPixmap pm(28, 14);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        // The icon is painted first, and a valid colour then covers the whole strip. Only "no
        // colour" keeps the slashed white square at the left end.
        SwatchIcon(FSelectedColor, 14).paint(&p, QRect(0, 0, 14, 14));
        if (FSelectedColor.isValid())
            p.fillRect(QRect(0, 0, 28, 14), FSelectedColor);
        p.setPen(QColor(110, 110, 110));
        p.drawRect(0, 0, 27, 13);
    }
    setIcon(QIcon(pm));
    setText(ColorName(FSelectedColor));
}

void TColorEdit::RebuildPalette() {
    // Clearing first keeps repeated openings from stacking duplicate entries.
    FMenu->clear();
    auto* panel = new QWidget(FMenu);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(6, 6, 6, 6);
    box->setSpacing(4);

    auto* none = new QToolButton(panel);
    none->setObjectName(QStringLiteral("NoColor"));
    none->setText(tr("无颜色"));
    none->setIcon(SwatchIcon(QColor(), 14));
    none->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    none->setAutoRaise(true);
    none->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(none, &QToolButton::clicked, this, [this] { Pick(QColor()); });
    box->addWidget(none);

    auto addGrid = [&](const QString& title, const std::vector<std::pair<QColor, QString>>& colors) {
        auto* caption = new QLabel(title, panel);
        caption->setStyleSheet(QStringLiteral("color: #555; font-weight: bold;"));
        box->addWidget(caption);
        auto* grid = new QGridLayout;
        grid->setSpacing(1);
        for (int i = 0; i < int(colors.size()); ++i) {
            auto* b = MakeSwatch(panel, colors[i].first, colors[i].second);
            const QColor c = colors[i].first;
            connect(b, &QToolButton::clicked, this, [this, c] { Pick(c); });
            // Swatches fill rows of eight, so the forty standard colours take five rows.
            grid->addWidget(b, i / 8, i % 8);
        }
        box->addLayout(grid);
    };

    std::vector<std::pair<QColor, QString>> standard;
    for (QRgb rgb : StandardColors)
        standard.emplace_back(QColor(rgb), ColorName(QColor(rgb)));
    addGrid(tr("标准颜色"), standard);

    std::vector<std::pair<QColor, QString>> custom;
    for (const QString& entry : FCustomColors) {
        const QColor c = ColorFromEntry(entry);
        // Malformed custom entries are skipped silently. The grid caption is added only when at
        // least one entry parses.
        if (c.isValid())
            custom.emplace_back(c, entry.section(QLatin1Char('='), 0, 0));
    }
    if (!custom.empty())
        addGrid(tr("自定义颜色"), custom);

    auto* action = new QWidgetAction(FMenu);
    action->setDefaultWidget(panel);
    FMenu->addAction(action);

    QMenu* system = FMenu->addMenu(tr("系统颜色"));
    const QPalette pal = QApplication::palette();
    for (const SystemColor& sc : SystemColors) {
        // The colour is copied from the active group at menu-building time. A pick stores that
        // concrete colour, not the role.
        const QColor c = pal.color(QPalette::Active, sc.role);
        QAction* a = system->addAction(SwatchIcon(c), tr(sc.name));
        connect(a, &QAction::triggered, this, [this, c] { Pick(c); });
    }
    if (FRunColorDialog) {
        QAction* more = FMenu->addAction(tr("其他颜色..."));
        more->setObjectName(QStringLiteral("MoreColors"));
        connect(more, &QAction::triggered, this, [this] {
            // The dialog starts from the current colour, or from white when there is none.
            // Cancelling or returning an invalid colour changes nothing.
            QColor c = FSelectedColor.isValid() ? FSelectedColor : QColor(Qt::white);
            if (FRunColorDialog(c) && c.isValid())
                Pick(c);
        });
    }
}

} // namespace moyin
