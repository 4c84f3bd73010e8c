// JPEG straight between the file and 32-bit pixels: libjpeg-turbo reads and writes blue, green,
// red and alpha where they lie, with no 24-bit row copied pixel by pixel on the way. Both give
// exactly what Qt's JPEG reader and writer give, and leave everything else to them.
#pragma once

#include <QByteArray>
#include <QImage>

namespace moyin {

// True for a 32-bit picture without text entries (Qt writes those as comments).
bool FastJpegSupports(const QImage& image);
// Quality as Qt's writer reads it: below 0 means 75. Empty on failure.
QByteArray EncodeJpegFast(const QImage& image, int quality);

// Decodes a colour JPEG into `into` (RGB32 with every alpha byte 255), with the resolution and the
// colour profile, as Qt's reader does; `into` is used when it has the picture's size and format.
// False, with `into` in any state, for what is left to Qt's reader: gray and CMYK pictures,
// comments (Qt turns them into text), and anything libjpeg warns about or fails on.
// With a scaled size, libjpeg decodes at the eighths Qt's reader asks for and Qt's smooth scaling
// does the rest, as in Qt's reader; `into` is used only when it has the decoded size and format.
bool DecodeJpegFast(const QByteArray& bytes, QImage& into, QSize scaledSize = QSize());

// libjpeg's eighths as Qt's JPEG reader picks them for a picture stored at `stored` and asked for
// at `target`: the smallest M from 1 to 8 whose M/8 still covers the target.
int JpegEighths(QSize stored, QSize target);
// The size libjpeg decodes such a picture to, before any smooth scaling the rest of the way.
QSize JpegDecodeSize(QSize stored, QSize target);

} // namespace moyin
