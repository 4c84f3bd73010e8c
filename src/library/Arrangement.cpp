/*
 * Reads and writes arrangement files: a JSON object with a format version, the scene's text and
 * image labels, and an optional separate portrait set. Parsing goes through Fields, which wraps
 * one JSON object and throws ArrangementError naming the full dotted path of any missing or
 * mistyped field. ReadLabels, ReadText, ReadImage, ReadOffsets and ReadStyle build label data from
 * those fields. Writing mirrors this: WriteLabels emits each label and leaves out style fields
 * still at their defaults. SerializeArrangement stamps version 2 when the scene has a portrait set
 * or a label that is not plain, and version 1 otherwise; the reader takes version-2 fields only
 * from files of version 2 or later.
 */
#include "library/Arrangement.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <cmath>

namespace moyin {

// An empty field marks an error about the whole file rather than one field, as the JSON, root and
// file access errors below pass it.
ArrangementError::ArrangementError(const QString& field, const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()), FField(field) {}

namespace {

// Reads the fields of one JSON object, naming each field by its full path in every error.
class Fields {
    // Gives tr() the "Arrangement" context, the same one the free functions below pass to
    // QCoreApplication::translate.
    Q_DECLARE_TR_FUNCTIONS(Arrangement)

public:
    Fields(const QJsonObject& object, QString path) : FObject(object), FPath(std::move(path)) {}

    // Example: path "portrait.text_labels[0]" with key "color" gives
    // "portrait.text_labels[0].color"; at the root the path is empty, so the name is the bare key.
    QString Name(const QString& key) const { return FPath.isEmpty() ? key : FPath + '.' + key; }

    // Every typed reader calls this first, so an absent field gets the "missing" message and a
    // present but wrong one gets WrongType's message.
    QJsonValue Get(const QString& key) const {
        const auto it = FObject.constFind(key);
        if (it == FObject.constEnd())
            throw ArrangementError(Name(key), tr("排列文件缺少字段 \"%1\"").arg(Name(key)));
        return *it;
    }

    [[noreturn]] void WrongType(const QString& key, const QString& expected) const {
        throw ArrangementError(Name(key), tr("排列文件的字段 \"%1\" 应为%2").arg(Name(key), expected));
    }

    // JSON numbers are doubles, so whole-ness is tested with floor: 3.0 passes, 3.5 fails. Values
    // above INT_MAX are refused before the cast, so int(d) cannot overflow. A non-number reads as
    // 0 but fails isDouble.
    int Int(const QString& key, int minimum = INT_MIN) const {
        const QJsonValue v = Get(key);
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < minimum || d > INT_MAX)
            WrongType(key, minimum == INT_MIN ? tr("整数") : tr("不小于 %1 的整数").arg(minimum));
        return int(d);
    }

    QString String(const QString& key) const {
        const QJsonValue v = Get(key);
        if (!v.isString())
            WrongType(key, tr("文本"));
        return v.toString();
    }

    bool Bool(const QString& key) const {
        const QJsonValue v = Get(key);
        if (!v.isBool())
            WrongType(key, tr("true 或 false"));
        return v.toBool();
    }

    QColor Color(const QString& key) const {
        // Exactly six hex digits are required, so shorter or alpha forms are refused here even
        // though QColor::fromString would parse them.
        static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        const QJsonValue v = Get(key);
        if (!v.isString() || !pattern.match(v.toString()).hasMatch())
            WrongType(key, tr("\"#RRGGBB\" 形式的颜色"));
        return QColor::fromString(v.toString());
    }

    bool Has(const QString& key) const { return FObject.contains(key); }

    // aboveMinimum makes the lower bound exclusive: with minimum 0, a value of 0 is refused and
    // 0.5 is accepted.
    double Number(const QString& key, double minimum, double maximum, bool aboveMinimum = false) const {
        const QJsonValue v = Get(key);
        const double d = v.toDouble();
        if (!v.isDouble() || d > maximum || d < minimum || (aboveMinimum && d == minimum))
            WrongType(key, aboveMinimum ? tr("大于 %1 且不大于 %2 的数").arg(minimum).arg(maximum)
                                        : tr("%1 到 %2 之间的数").arg(minimum).arg(maximum));
        return d;
    }

    int IntIn(const QString& key, int minimum, int maximum) const {
        const QJsonValue v = Get(key);
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < minimum || d > maximum)
            WrongType(key, tr("%1 到 %2 之间的整数").arg(minimum).arg(maximum));
        return int(d);
    }

    // One of names, as its index.
    int Choice(const QString& key, const QStringList& names) const {
        const QJsonValue v = Get(key);
        // Callers cast this index straight to an enum, and the writers index these lists by the
        // enum value. The order of each name list is therefore the mapping both ways; "center" is
        // 4 in AnchorNames.
        const qsizetype index = v.isString() ? names.indexOf(v.toString()) : -1;
        if (index < 0)
            WrongType(key, tr("%1 之一").arg(u'"' + names.join(QStringLiteral("\", \"")) + u'"'));
        return int(index);
    }

    Fields Object(const QString& key) const {
        const QJsonValue v = Get(key);
        if (!v.isObject())
            WrongType(key, tr("对象"));
        // The nested reader keeps the parent's path, so its errors read like "shadow.color".
        return Fields(v.toObject(), Name(key));
    }

    QJsonArray Array(const QString& key) const {
        const QJsonValue v = Get(key);
        if (!v.isArray())
            WrongType(key, tr("数组"));
        return v.toArray();
    }

private:
    QJsonObject FObject;
    QString FPath;
};

// Each element of key must be an object; its fields are read under "key[i]".
template <typename Fn> void ForEachObject(const Fields& parent, const QString& key, Fn fn) {
    const QJsonArray items = parent.Array(key);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Example: the third element of text_labels inside portrait is named
        // "portrait.text_labels[2]".
        const QString path = parent.Name(key) + QStringLiteral("[%1]").arg(i);
        if (!items[i].isObject())
            throw ArrangementError(
                path, QCoreApplication::translate("Arrangement", "排列文件的字段 \"%1\" 应为对象").arg(path));
        fn(Fields(items[i].toObject(), path));
    }
}

QString ColorName(const QColor& color) {
    // HexRgb drops alpha and the result is upper-cased, giving the "#RRGGBB" form that Color
    // accepts on reading.
    return color.name(QColor::HexRgb).toUpper();
}

const QStringList& AnchorNames() {
    static const QStringList names{"top-left", "top",         "top-right", "left",        "center",
                                   "right",    "bottom-left", "bottom",    "bottom-right"};
    return names;
}

const QStringList& UnitNames() {
    static const QStringList names{"px", "%"};
    return names;
}

// A shared bound for percent offsets, shadow offsets and tile spacing.
constexpr int OffsetLimit = 1000000;

// The offsets: whole pixels, or percent of the picture.
template <typename Label> void ReadOffsets(const Fields& f, Label& label, int version) {
    // Version 1 files carry no unit, so their labels keep the unit the label type starts with. The
    // unit then picks the reading: percent takes fractional values within ±OffsetLimit, while
    // pixels take whole numbers over the full int range.
    if (version >= 2 && f.Has(QStringLiteral("unit")))
        label.Unit = TOffsetUnit(f.Choice(QStringLiteral("unit"), UnitNames()));
    if (label.Unit == TOffsetUnit::Percent) {
        label.LeftPercent = f.Number(QStringLiteral("left"), -OffsetLimit, OffsetLimit);
        label.TopPercent = f.Number(QStringLiteral("top"), -OffsetLimit, OffsetLimit);
    } else {
        label.Left = f.Int(QStringLiteral("left"));
        label.Top = f.Int(QStringLiteral("top"));
    }
}

// The fields both kinds of label share from version 2 on; absent ones keep their defaults.
template <typename Label> void ReadStyle(const Fields& f, Label& label) {
    // Each style field is optional, but a shadow or tile object, once present, must have all of
    // its fields.
    if (f.Has(QStringLiteral("anchor")))
        label.Anchor = TAnchor(f.Choice(QStringLiteral("anchor"), AnchorNames()));
    if (f.Has(QStringLiteral("opacity")))
        label.Opacity = f.IntIn(QStringLiteral("opacity"), 1, 100);
    if (f.Has(QStringLiteral("shadow"))) {
        const Fields s = f.Object(QStringLiteral("shadow"));
        TLabelShadow shadow;
        shadow.Color = s.Color(QStringLiteral("color"));
        shadow.DX = s.IntIn(QStringLiteral("dx"), -OffsetLimit, OffsetLimit);
        shadow.DY = s.IntIn(QStringLiteral("dy"), -OffsetLimit, OffsetLimit);
        shadow.Blur = s.IntIn(QStringLiteral("blur"), 0, 1000);
        label.Shadow = shadow;
    }
    if (f.Has(QStringLiteral("rotation")))
        label.Rotation = f.Number(QStringLiteral("rotation"), -180, 180);
    if (f.Has(QStringLiteral("tile"))) {
        const Fields t = f.Object(QStringLiteral("tile"));
        TLabelTile tile;
        tile.SpacingX = t.Number(QStringLiteral("spacing_x"), 0, OffsetLimit);
        tile.SpacingY = t.Number(QStringLiteral("spacing_y"), 0, OffsetLimit);
        tile.Unit = TOffsetUnit(t.Choice(QStringLiteral("unit"), UnitNames()));
        tile.Stagger = t.Bool(QStringLiteral("stagger"));
        label.Tile = tile;
    }
}

// These eight fields are required in every version; size must be at least 1.
TextLabelData ReadText(const Fields& f, int version) {
    TextLabelData label;
    label.Caption = f.String(QStringLiteral("text"));
    label.FontName = f.String(QStringLiteral("font"));
    label.FontSize = f.Int(QStringLiteral("size"), 1);
    label.Color = f.Color(QStringLiteral("color"));
    label.Bold = f.Bool(QStringLiteral("bold"));
    label.Italic = f.Bool(QStringLiteral("italic"));
    label.Underline = f.Bool(QStringLiteral("underline"));
    label.StrikeOut = f.Bool(QStringLiteral("strikeout"));
    ReadOffsets(f, label, version);
    // For version 1 the reading stops here, so any version-2 fields in such a file are ignored,
    // not rejected.
    if (version < 2)
        return label;
    ReadStyle(f, label);
    if (f.Has(QStringLiteral("size_percent")))
        label.SizePercent = f.Number(QStringLiteral("size_percent"), 0, 100, true);
    if (f.Has(QStringLiteral("outline"))) {
        const Fields o = f.Object(QStringLiteral("outline"));
        label.Outline.Color = o.Color(QStringLiteral("color"));
        label.Outline.Width = o.IntIn(QStringLiteral("width"), 0, 1000);
    }
    return label;
}

ImageLabelData ReadImage(const Fields& f, int version) {
    ImageLabelData label;
    // The id may be any int; width and height must be at least 1.
    label.ID = f.Int(QStringLiteral("id"));
    ReadOffsets(f, label, version);
    label.Width = f.Int(QStringLiteral("width"), 1);
    label.Height = f.Int(QStringLiteral("height"), 1);
    if (version < 2)
        return label;
    ReadStyle(f, label);
    if (f.Has(QStringLiteral("width_percent")))
        label.WidthPercent = f.Number(QStringLiteral("width_percent"), 0, 100, true);
    return label;
}

void ReadLabels(const Fields& f, int version, std::vector<TextLabelData>& texts,
                std::vector<ImageLabelData>& images) {
    // Text labels are read before image labels. Any error throws out of the whole parse, so partly
    // filled vectors never reach a caller of ParseArrangement.
    ForEachObject(f, QStringLiteral("text_labels"),
                  [&](const Fields& l) { texts.push_back(ReadText(l, version)); });
    ForEachObject(f, QStringLiteral("image_labels"),
                  [&](const Fields& l) { images.push_back(ReadImage(l, version)); });
}

// A unit is written only for percent labels. Pixel labels rely on the reader's default unit when
// the field is absent.
template <typename Label> void WriteOffsets(QJsonObject& o, const Label& label) {
    if (label.Unit == TOffsetUnit::Percent) {
        o["unit"] = QStringLiteral("%");
        o["left"] = label.LeftPercent;
        o["top"] = label.TopPercent;
    } else {
        o["left"] = label.Left;
        o["top"] = label.Top;
    }
}

// Only what differs from the defaults, so a file says what its labels do.
template <typename Label> void WriteStyle(QJsonObject& o, const Label& label) {
    // Offsets are always written; the rest appear only when they differ from top-left anchor,
    // opacity 100, rotation 0, and no shadow or tile.
    WriteOffsets(o, label);
    if (label.Anchor != TAnchor::TopLeft)
        o["anchor"] = AnchorNames()[int(label.Anchor)];
    if (label.Opacity != 100)
        o["opacity"] = label.Opacity;
    if (label.Shadow)
        o["shadow"] = QJsonObject{{"color", ColorName(label.Shadow->Color)},
                                  {"dx", label.Shadow->DX},
                                  {"dy", label.Shadow->DY},
                                  {"blur", label.Shadow->Blur}};
    if (label.Rotation != 0)
        o["rotation"] = label.Rotation;
    if (label.Tile)
        o["tile"] = QJsonObject{{"spacing_x", label.Tile->SpacingX},
                                {"spacing_y", label.Tile->SpacingY},
                                {"unit", UnitNames()[int(label.Tile->Unit)]},
                                {"stagger", label.Tile->Stagger}};
}

QJsonObject WriteText(const TextLabelData& t) {
    // These are the same fields ReadText requires in every version, so they are always written.
    QJsonObject o{{"text", t.Caption},           {"font", t.FontName},      {"size", t.FontSize},
                  {"color", ColorName(t.Color)}, {"bold", t.Bold},          {"italic", t.Italic},
                  {"underline", t.Underline},    {"strikeout", t.StrikeOut}};
    WriteStyle(o, t);
    // A value of 0 means unset. It is skipped because Number with aboveMinimum would refuse 0 on
    // reading, and the file would not load back.
    if (t.SizePercent > 0)
        o["size_percent"] = t.SizePercent;
    // An outline of width 0 is left out, and the reader then keeps the label's default outline.
    if (t.Outline.Width > 0)
        o["outline"] = QJsonObject{{"color", ColorName(t.Outline.Color)}, {"width", t.Outline.Width}};
    return o;
}

QJsonObject WriteImage(const ImageLabelData& i) {
    QJsonObject o{{"id", i.ID}, {"width", i.Width}, {"height", i.Height}};
    WriteStyle(o, i);
    if (i.WidthPercent > 0)
        o["width_percent"] = i.WidthPercent;
    return o;
}

void WriteLabels(QJsonObject& o, const std::vector<TextLabelData>& texts,
                 const std::vector<ImageLabelData>& images) {
    QJsonArray t, i;
    for (const TextLabelData& label : texts)
        t.append(WriteText(label));
    for (const ImageLabelData& label : images)
        i.append(WriteImage(label));
    o["text_labels"] = t;
    o["image_labels"] = i;
}

bool AllPlain(const std::vector<TextLabelData>& texts, const std::vector<ImageLabelData>& images) {
    // Only the main set's labels are checked; a portrait set forces version 2 on its own in
    // NeedsVersion2.
    return std::all_of(texts.begin(), texts.end(), [](const auto& l) { return IsPlainLabel(l); }) &&
           std::all_of(images.begin(), images.end(), [](const auto& l) { return IsPlainLabel(l); });
}

} // namespace

DrawScene ParseArrangement(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // The error offset counts characters into the input, which helps locate the syntax fault.
    if (error.error != QJsonParseError::NoError)
        throw ArrangementError(QString(), QCoreApplication::translate(
                                              "Arrangement", "排列文件不是有效的 JSON (第 %1 个字符: %2)")
                                              .arg(QString::number(error.offset), error.errorString()));
    if (!doc.isObject())
        throw ArrangementError(QString(),
                               QCoreApplication::translate("Arrangement", "排列文件的内容应为 JSON 对象"));
    const Fields root(doc.object(), QString());
    const QJsonValue versionValue = root.Get(QStringLiteral("version"));
    // A non-number gives version 0, which the range test refuses. For 1.5 the cast gives 1, but
    // 1.5 != 1 rejects it; a string "2" is rejected as well.
    const int version = versionValue.isDouble() ? int(versionValue.toDouble()) : 0;
    if (!versionValue.isDouble() || versionValue.toDouble() != version || version < 1 ||
        version > ArrangementVersion)
        throw ArrangementError(
            QStringLiteral("version"),
            QCoreApplication::translate("Arrangement", "排列文件的版本 \"version\" 不受支持 (应为 1 到 %1)")
                .arg(ArrangementVersion));
    DrawScene scene;
    ReadLabels(root, version, scene.TextLabels, scene.ImageLabels);
    // A portrait key in a version 1 file is ignored.
    if (version >= 2 && root.Has(QStringLiteral("portrait"))) {
        TLabelSet portrait;
        ReadLabels(root.Object(QStringLiteral("portrait")), version, portrait.TextLabels,
                   portrait.ImageLabels);
        scene.Portrait = std::move(portrait);
    }
    return scene;
}

bool NeedsVersion2(const DrawScene& scene) {
    return scene.Portrait || !AllPlain(scene.TextLabels, scene.ImageLabels);
}

QByteArray SerializeArrangement(const DrawScene& scene) {
    // The version is derived from the content, so a scene using only version-1 features stays
    // readable as version 1.
    QJsonObject root{{"version", NeedsVersion2(scene) ? 2 : 1}};
    WriteLabels(root, scene.TextLabels, scene.ImageLabels);
    if (scene.Portrait) {
        QJsonObject portrait;
        WriteLabels(portrait, scene.Portrait->TextLabels, scene.Portrait->ImageLabels);
        root["portrait"] = portrait;
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

DrawScene LoadArrangementFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ArrangementError(QString(),
                               QCoreApplication::translate("Arrangement", "无法读取排列文件 \"%1\": %2")
                                   .arg(fileName, file.errorString()));
    // The whole file is read into memory and parsed in one pass; a read failure after a successful
    // open shows up only as a JSON error.
    return ParseArrangement(file.readAll());
}

void SaveArrangementFile(const QString& fileName, const DrawScene& scene) {
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed or
    // short write therefore leaves any existing file unchanged.
    QSaveFile file(fileName);
    const QByteArray data = SerializeArrangement(scene);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw ArrangementError(QString(),
                               QCoreApplication::translate("Arrangement", "无法写入排列文件 \"%1\": %2")
                                   .arg(fileName, file.errorString()));
}

} // namespace moyin
