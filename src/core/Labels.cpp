#include "Labels.h"

namespace moyin {

QString ShortName(const QString& name) {
    return name.left(64);
}

const QStringList& FontSizes() {
    static const QStringList sizes{"6",  "7",  "8",  "9",  "10", "11", "12", "14", "16", "18",
                                   "20", "22", "24", "28", "32", "40", "48", "64", "72"};
    return sizes;
}

int FontSizeIndex(const QString& text) {
    const QStringList& sizes = FontSizes();
    for (int i = 0; i < sizes.size(); ++i)
        if (sizes[i] == text)
            return i;
    return sizes.size();
}

} // namespace moyin
