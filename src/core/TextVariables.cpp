/*
 * Turns a caption with brace variables into text for one picture. FileFacts gathers the facts a
 * file gives by itself. ExpandVariables scans the caption and asks Value for each braced name it
 * finds. Value picks the fact for that name, and uses today's date when the facts carry no date.
 */
#include "TextVariables.h"

#include <QDateTime>
#include <QFileInfo>
#include <optional>

namespace moyin {

TPictureFacts FileFacts(const QString& path, int width, int height, int index) {
    const QFileInfo info(path);
    TPictureFacts facts;
    facts.FileName = info.fileName();
    facts.Width = width;
    facts.Height = height;
    facts.Index = index;
    // A missing file leaves Date invalid, so the caption falls back to today. Camera always stays
    // empty here.
    if (info.exists())
        facts.Date = info.lastModified().date();
    return facts;
}

namespace {

// The value of one variable; none when the name is not known.
std::optional<QString> Value(const QString& name, const TPictureFacts& facts, const QDate& today) {
    const QDate date = facts.Date.isValid() ? facts.Date : today;
    if (name == QLatin1String("name")) {
        if (facts.FileName.isEmpty())
            return QStringLiteral("untitled");
        // The name runs up to the first dot, so "IMG.1.jpg" gives "IMG", while {ext} gives "jpg".
        return facts.FileName.section(u'.', 0, 0);
    }
    if (name == QLatin1String("ext")) {
        const qsizetype dot = facts.FileName.lastIndexOf(u'.');
        return dot < 0 ? QString() : facts.FileName.mid(dot + 1);
    }
    if (name == QLatin1String("width"))
        return QString::number(facts.Width);
    if (name == QLatin1String("height"))
        return QString::number(facts.Height);
    if (name == QLatin1String("index"))
        return QString::number(facts.Index);
    if (name == QLatin1String("date"))
        return date.toString(Qt::ISODate);
    if (name.startsWith(QLatin1String("date:")))
        return date.toString(name.mid(5));
    if (name == QLatin1String("year"))
        return QString::number(date.year());
    if (name == QLatin1String("camera"))
        return facts.Camera;
    return std::nullopt;
}

} // namespace

QString ExpandVariables(const QString& caption, const TPictureFacts& facts, const QDate& today) {
    // A caption with no braces at all is returned as it is, with no copy made.
    if (!caption.contains(u'{') && !caption.contains(u'}'))
        return caption;
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size();) {
        const QChar c = caption[i];
        // Doubled braces are checked first. So "{{name}}" comes out as "{name}" and is not
        // expanded.
        if ((c == u'{' || c == u'}') && i + 1 < caption.size() && caption[i + 1] == c) {
            out += c;
            i += 2;
            continue;
        }
        if (c == u'{') {
            const qsizetype close = caption.indexOf(u'}', i + 1);
            // When no brace closes, indexOf returns -1, which fails this test. An unknown name
            // also falls through.
            if (close > i) {
                if (const auto value = Value(caption.mid(i + 1, close - i - 1), facts, today)) {
                    out += *value;
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unmatched or unknown brace is copied as a single character, and scanning goes on from
        // the next one. So "{foo}" survives literally. With the file "IMG.1.jpg" and index 3,
        // "{name}_{index}" gives "IMG_3".
        out += c;
        ++i;
    }
    return out;
}

} // namespace moyin
