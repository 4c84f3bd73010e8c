/*
 * Installs a process-wide Qt message handler that drops image-codec messages unless MOYIN_DEBUG
 * asks for them. Every other message goes on to the handler that was in place before, or to stderr
 * as a formatted line when there was none. InstallImageWarningFilter sets ShowCodecMessages before
 * the handler goes in, so Filter only ever reads it.
 */
#include "core/ImageWarnings.h"

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace moyin {
namespace {

std::atomic<QtMessageHandler> Previous{nullptr};
std::atomic<bool> Installed{false};
bool ShowCodecMessages = false; // set once before the handler is installed

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A fatal message passes even when it comes from a codec, so it is never silenced.
    if (IsImageCodecMessage(context.category, message) && !ShowCodecMessages && type != QtFatalMsg)
        return;
    if (QtMessageHandler previous = Previous.load())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

} // namespace

bool IsImageCodecMessage(const char* Category, const QString& Message) {
    // The 14-character compare plus the check of the 15th accepts "qt.gui.imageio" and
    // "qt.gui.imageio.jpeg" but not "qt.gui.imageiox".
    if (Category && std::strncmp(Category, "qt.gui.imageio", 14) == 0 &&
        (Category[14] == '\0' || Category[14] == '.'))
        return true;
    // Codecs that log without a category still say where the line comes from.
    return Message.startsWith(QLatin1String("libpng warning")) ||
           Message.startsWith(QLatin1String("libpng error")) ||
           Message.startsWith(QLatin1String("Corrupt JPEG data")) ||
           Message.startsWith(QLatin1String("Premature end of JPEG file"));
}

void InstallImageWarningFilter() {
    // A second call, even from another thread, returns here, so Filter never becomes its own
    // Previous.
    if (Installed.exchange(true))
        return;
    const QByteArray debug = qgetenv("MOYIN_DEBUG");
    ShowCodecMessages = !debug.isEmpty() && debug != "0";
    Previous.store(qInstallMessageHandler(Filter));
}

} // namespace moyin
