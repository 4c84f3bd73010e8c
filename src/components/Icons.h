#pragma once
// The program's icons. The desktop theme's icon is used when the theme has one; otherwise a flat
// glyph drawn by the program, sharp at every size.
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace moyin {

// Names: open, new, capture, text, image, save, batch, about, folder, add, delete, resize, place,
// info, and the small button glyphs search, remove, dropdown, accept, ellipsis.
QIcon MoyinIcon(const QString& name);

// Always the program's own drawing, never the theme's (for a consistent look in one control).
QIcon MoyinDrawnIcon(const QString& name);

// Draws glyph name into box; a disabled glyph is drawn in greys. False for an unknown name.
bool PaintMoyinGlyph(QPainter& painter, const QString& name, const QRectF& box, bool enabled = true);

QPixmap MoyinGlyphPixmap(const QString& name, int size, bool enabled = true);

QStringList MoyinGlyphNames();

} // namespace moyin
