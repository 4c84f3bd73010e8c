#include "components/LmPath.h"

#include <QCoreApplication>

namespace moyin {

QString TlmPath::Current() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace moyin
