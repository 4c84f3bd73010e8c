#pragma once
// The image codecs (libpng, libjpeg behind Qt's image readers and writers) report harmless
// oddities of a file, such as an ICC profile's name, as Qt messages. They are not the program's
// messages: a user sees them only when asking for them.
#include <QString>

namespace moyin {

// Installs a Qt message handler that drops the image codecs' messages, or passes them on when
// the environment variable MOYIN_DEBUG is set (to anything but "0"). Every other message goes to
// the handler in place before. Call once, early in main; calling again changes nothing.
void InstallImageWarningFilter();

// True for a message from image input or output: Qt's image I/O categories ("qt.gui.imageio"
// and below) or a line that libpng or libjpeg wrote.
bool IsImageCodecMessage(const char* Category, const QString& Message);

} // namespace moyin
