#include "library/Arrangement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <climits>
#include <cmath>

namespace moyin {

ArrangementError::ArrangementError(const QString& field, const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()), FField(field) {}

namespace {

// Reads the fields of one JSON object, naming each field by its full path in every error.
class Fields {
public:
    Fields(const QJsonObject& object, QString path) : FObject(object), FPath(std::move(path)) {}

    QString Name(const QString& key) const { return FPath.isEmpty() ? key : FPath + '.' + key; }

    QJsonValue Get(const QString& key) const {
        const auto it = FObject.constFind(key);
        if (it == FObject.constEnd())
            throw ArrangementError(Name(key), QStringLiteral("排列文件缺少字段 \"%1\"").arg(Name(key)));
        return *it;
    }

    [[noreturn]] void WrongType(const QString& key, const QString& expected) const {
        throw ArrangementError(Name(key),
                               QStringLiteral("排列文件的字段 \"%1\" 应为%2").arg(Name(key), expected));
    }

    int Int(const QString& key, int minimum = INT_MIN) const {
        const QJsonValue v = Get(key);
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < minimum || d > INT_MAX)
            WrongType(key, minimum == INT_MIN ? QStringLiteral("整数")
                                              : QStringLiteral("不小于 %1 的整数").arg(minimum));
        return int(d);
    }

    QString String(const QString& key) const {
        const QJsonValue v = Get(key);
        if (!v.isString())
            WrongType(key, QStringLiteral("文本"));
        return v.toString();
    }

    bool Bool(const QString& key) const {
        const QJsonValue v = Get(key);
        if (!v.isBool())
            WrongType(key, QStringLiteral("true 或 false"));
        return v.toBool();
    }

    QColor Color(const QString& key) const {
        static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        const QJsonValue v = Get(key);
        if (!v.isString() || !pattern.match(v.toString()).hasMatch())
            WrongType(key, QStringLiteral("\"#RRGGBB\" 形式的颜色"));
        return QColor::fromString(v.toString());
    }

    QJsonArray Array(const QString& key) const {
        const QJsonValue v = Get(key);
        if (!v.isArray())
            WrongType(key, QStringLiteral("数组"));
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
        const QString path = parent.Name(key) + QStringLiteral("[%1]").arg(i);
        if (!items[i].isObject())
            throw ArrangementError(path, QStringLiteral("排列文件的字段 \"%1\" 应为对象").arg(path));
        fn(Fields(items[i].toObject(), path));
    }
}

QString ColorName(const QColor& color) {
    return color.name(QColor::HexRgb).toUpper();
}

} // namespace

DrawScene ParseArrangement(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw ArrangementError(QString(), QStringLiteral("排列文件不是有效的 JSON (第 %1 个字符: %2)")
                                              .arg(error.offset)
                                              .arg(error.errorString()));
    if (!doc.isObject())
        throw ArrangementError(QString(), QStringLiteral("排列文件的内容应为 JSON 对象"));
    const Fields root(doc.object(), QString());
    const QJsonValue version = root.Get(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != ArrangementVersion)
        throw ArrangementError(
            QStringLiteral("version"),
            QStringLiteral("排列文件的版本 \"version\" 不受支持 (应为 %1)").arg(ArrangementVersion));
    DrawScene scene;
    ForEachObject(root, QStringLiteral("text_labels"), [&](const Fields& f) {
        TextLabelData label;
        label.Caption = f.String(QStringLiteral("text"));
        label.FontName = f.String(QStringLiteral("font"));
        label.FontSize = f.Int(QStringLiteral("size"), 1);
        label.Color = f.Color(QStringLiteral("color"));
        label.Bold = f.Bool(QStringLiteral("bold"));
        label.Italic = f.Bool(QStringLiteral("italic"));
        label.Underline = f.Bool(QStringLiteral("underline"));
        label.StrikeOut = f.Bool(QStringLiteral("strikeout"));
        label.Left = f.Int(QStringLiteral("left"));
        label.Top = f.Int(QStringLiteral("top"));
        scene.TextLabels.push_back(label);
    });
    ForEachObject(root, QStringLiteral("image_labels"), [&](const Fields& f) {
        ImageLabelData label;
        label.ID = f.Int(QStringLiteral("id"));
        label.Left = f.Int(QStringLiteral("left"));
        label.Top = f.Int(QStringLiteral("top"));
        label.Width = f.Int(QStringLiteral("width"), 1);
        label.Height = f.Int(QStringLiteral("height"), 1);
        scene.ImageLabels.push_back(label);
    });
    return scene;
}

QByteArray SerializeArrangement(const DrawScene& scene) {
    QJsonArray texts;
    for (const TextLabelData& t : scene.TextLabels)
        texts.append(QJsonObject{{"text", t.Caption},
                                 {"font", t.FontName},
                                 {"size", t.FontSize},
                                 {"color", ColorName(t.Color)},
                                 {"bold", t.Bold},
                                 {"italic", t.Italic},
                                 {"underline", t.Underline},
                                 {"strikeout", t.StrikeOut},
                                 {"left", t.Left},
                                 {"top", t.Top}});
    QJsonArray images;
    for (const ImageLabelData& i : scene.ImageLabels)
        images.append(QJsonObject{
            {"id", i.ID}, {"left", i.Left}, {"top", i.Top}, {"width", i.Width}, {"height", i.Height}});
    const QJsonObject root{{"version", ArrangementVersion}, {"text_labels", texts}, {"image_labels", images}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

DrawScene LoadArrangementFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ArrangementError(
            QString(), QStringLiteral("无法读取排列文件 \"%1\": %2").arg(fileName, file.errorString()));
    return ParseArrangement(file.readAll());
}

void SaveArrangementFile(const QString& fileName, const DrawScene& scene) {
    QSaveFile file(fileName);
    const QByteArray data = SerializeArrangement(scene);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw ArrangementError(
            QString(), QStringLiteral("无法写入排列文件 \"%1\": %2").arg(fileName, file.errorString()));
}

} // namespace moyin
