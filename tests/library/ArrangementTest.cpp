// The arrangement file: parse, write, and every way a file can be wrong.
#include "library/Arrangement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace moyin;

namespace {

const char* const Sample = R"({
  "version": 1,
  "text_labels": [
    {"text": "墨印 ©\nline 2", "font": "DejaVu Sans", "size": 24, "color": "#12AbEf",
     "bold": true, "italic": false, "underline": true, "strikeout": false, "left": 10, "top": -20},
    {"text": "", "font": "", "size": 6, "color": "#000000",
     "bold": false, "italic": true, "underline": false, "strikeout": true, "left": 0, "top": 0}
  ],
  "image_labels": [
    {"id": 999998, "left": 5, "top": 6, "width": 70, "height": 80},
    {"id": 0, "left": -3, "top": 2, "width": 1, "height": 1}
  ],
  "comment": "fields that are not part of the format are ignored"
})";

TEST(Arrangement, ParsesEveryFieldInListOrder) {
    const DrawScene scene = ParseArrangement(Sample);
    ASSERT_EQ(scene.TextLabels.size(), 2u);
    const TextLabelData& t = scene.TextLabels[0];
    EXPECT_EQ(t.Caption, QString::fromUtf8("墨印 ©\nline 2"));
    EXPECT_EQ(t.FontName, "DejaVu Sans");
    EXPECT_EQ(t.FontSize, 24);
    EXPECT_EQ(t.Color, QColor(0x12, 0xAB, 0xEF));
    EXPECT_TRUE(t.Bold);
    EXPECT_FALSE(t.Italic);
    EXPECT_TRUE(t.Underline);
    EXPECT_FALSE(t.StrikeOut);
    EXPECT_EQ(t.Left, 10);
    EXPECT_EQ(t.Top, -20);
    EXPECT_TRUE(scene.TextLabels[1].Italic);
    EXPECT_TRUE(scene.TextLabels[1].StrikeOut);
    EXPECT_EQ(scene.TextLabels[1].FontSize, 6);
    ASSERT_EQ(scene.ImageLabels.size(), 2u);
    const ImageLabelData& i = scene.ImageLabels[0];
    EXPECT_EQ(i.ID, 999998);
    EXPECT_EQ(i.Left, 5);
    EXPECT_EQ(i.Top, 6);
    EXPECT_EQ(i.Width, 70);
    EXPECT_EQ(i.Height, 80);
    EXPECT_EQ(scene.ImageLabels[1].Left, -3);
    EXPECT_FALSE(scene.ReadImage);
}

TEST(Arrangement, WritesWhatItReads) {
    const DrawScene scene = ParseArrangement(Sample);
    const QByteArray written = SerializeArrangement(scene);
    EXPECT_TRUE(written.contains("\"color\": \"#12ABEF\"")) << written.constData();
    const DrawScene again = ParseArrangement(written);
    ASSERT_EQ(again.TextLabels.size(), scene.TextLabels.size());
    ASSERT_EQ(again.ImageLabels.size(), scene.ImageLabels.size());
    for (size_t k = 0; k < scene.TextLabels.size(); ++k) {
        const auto &a = scene.TextLabels[k], &b = again.TextLabels[k];
        EXPECT_EQ(a.Caption, b.Caption);
        EXPECT_EQ(a.FontName, b.FontName);
        EXPECT_EQ(a.FontSize, b.FontSize);
        EXPECT_EQ(a.Color, b.Color);
        EXPECT_EQ(std::tie(a.Bold, a.Italic, a.Underline, a.StrikeOut, a.Left, a.Top),
                  std::tie(b.Bold, b.Italic, b.Underline, b.StrikeOut, b.Left, b.Top));
    }
    for (size_t k = 0; k < scene.ImageLabels.size(); ++k) {
        const auto &a = scene.ImageLabels[k], &b = again.ImageLabels[k];
        EXPECT_EQ(std::tie(a.ID, a.Left, a.Top, a.Width, a.Height),
                  std::tie(b.ID, b.Left, b.Top, b.Width, b.Height));
    }
}

TEST(Arrangement, EmptyListsAreAValidArrangement) {
    const DrawScene scene = ParseArrangement(R"({"version": 1, "text_labels": [], "image_labels": []})");
    EXPECT_TRUE(scene.TextLabels.empty());
    EXPECT_TRUE(scene.ImageLabels.empty());
}

// One field of Sample changed (or removed, when value is null): the error names the field.
struct BadCase {
    const char* pointer; // "text_labels/0/size"
    const char* value;   // JSON text, or nullptr to remove the field
    const char* field;   // what the error must name
};

class ArrangementErrors : public ::testing::TestWithParam<BadCase> {};

QJsonValue Parsed(const char* value) {
    return QJsonDocument::fromJson(QByteArray("[") + value + "]").array().at(0);
}

QJsonValue Edited(const QJsonValue& node, QStringList path, const char* value) {
    const QString key = path.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = key.toInt();
        array[index] = path.isEmpty() ? Parsed(value) : Edited(array[index], path, value);
        return array;
    }
    QJsonObject object = node.toObject();
    if (path.isEmpty()) {
        if (!value)
            object.remove(key);
        else
            object[key] = Parsed(value);
    } else {
        object[key] = Edited(object[key], path, value);
    }
    return object;
}

TEST_P(ArrangementErrors, NameTheField) {
    const BadCase c = GetParam();
    const QJsonValue root = QJsonDocument::fromJson(Sample).object();
    const QByteArray json =
        QJsonDocument(Edited(root, QString(c.pointer).split('/'), c.value).toObject()).toJson();
    try {
        ParseArrangement(json);
        FAIL() << "accepted: " << json.constData();
    } catch (const ArrangementError& e) {
        EXPECT_EQ(e.Field(), QString(c.field));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString("\"%1\"").arg(c.field))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ArrangementErrors,
    ::testing::Values(BadCase{"version", nullptr, "version"}, BadCase{"version", "2", "version"},
                      BadCase{"version", "\"1\"", "version"}, BadCase{"text_labels", nullptr, "text_labels"},
                      BadCase{"text_labels", "{}", "text_labels"},
                      BadCase{"image_labels", nullptr, "image_labels"},
                      BadCase{"image_labels", "3", "image_labels"},
                      BadCase{"text_labels/1", "\"label\"", "text_labels[1]"},
                      BadCase{"text_labels/0/text", nullptr, "text_labels[0].text"},
                      BadCase{"text_labels/0/text", "7", "text_labels[0].text"},
                      BadCase{"text_labels/0/font", nullptr, "text_labels[0].font"},
                      BadCase{"text_labels/1/font", "true", "text_labels[1].font"},
                      BadCase{"text_labels/0/size", nullptr, "text_labels[0].size"},
                      BadCase{"text_labels/0/size", "\"12\"", "text_labels[0].size"},
                      BadCase{"text_labels/0/size", "12.5", "text_labels[0].size"},
                      BadCase{"text_labels/0/size", "0", "text_labels[0].size"},
                      BadCase{"text_labels/0/color", nullptr, "text_labels[0].color"},
                      BadCase{"text_labels/0/color", "\"red\"", "text_labels[0].color"},
                      BadCase{"text_labels/0/color", "\"#12345\"", "text_labels[0].color"},
                      BadCase{"text_labels/0/color", "\"#1234567\"", "text_labels[0].color"},
                      BadCase{"text_labels/0/color", "\"#GG0000\"", "text_labels[0].color"},
                      BadCase{"text_labels/0/color", "255", "text_labels[0].color"},
                      BadCase{"text_labels/0/bold", nullptr, "text_labels[0].bold"},
                      BadCase{"text_labels/0/bold", "1", "text_labels[0].bold"},
                      BadCase{"text_labels/1/italic", "\"no\"", "text_labels[1].italic"},
                      BadCase{"text_labels/0/underline", nullptr, "text_labels[0].underline"},
                      BadCase{"text_labels/0/strikeout", "null", "text_labels[0].strikeout"},
                      BadCase{"text_labels/0/left", nullptr, "text_labels[0].left"},
                      BadCase{"text_labels/0/left", "1e12", "text_labels[0].left"},
                      BadCase{"text_labels/1/top", "\"3\"", "text_labels[1].top"},
                      BadCase{"image_labels/0/id", nullptr, "image_labels[0].id"},
                      BadCase{"image_labels/0/id", "\"5\"", "image_labels[0].id"},
                      BadCase{"image_labels/1/left", "[]", "image_labels[1].left"},
                      BadCase{"image_labels/0/top", nullptr, "image_labels[0].top"},
                      BadCase{"image_labels/0/width", "0", "image_labels[0].width"},
                      BadCase{"image_labels/0/width", nullptr, "image_labels[0].width"},
                      BadCase{"image_labels/1/height", "-4", "image_labels[1].height"},
                      BadCase{"image_labels/1/height", "2.5", "image_labels[1].height"}));

TEST(Arrangement, TextThatIsNotAJsonObjectIsRefused) {
    for (const char* text : {"", "not json", "[1, 2]", "{\"version\": 1,", "42"}) {
        try {
            ParseArrangement(text);
            FAIL() << "accepted: " << text;
        } catch (const ArrangementError& e) {
            EXPECT_TRUE(e.Field().isEmpty());
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8("排列文件"))) << e.what();
        }
    }
}

TEST(Arrangement, FilesAreSavedAndLoaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("labels.json");
    DrawScene scene = ParseArrangement(Sample);
    SaveArrangementFile(path, scene);
    const DrawScene loaded = LoadArrangementFile(path);
    EXPECT_EQ(loaded.TextLabels.size(), 2u);
    EXPECT_EQ(loaded.ImageLabels.size(), 2u);
    EXPECT_EQ(loaded.TextLabels[0].Caption, scene.TextLabels[0].Caption);

    EXPECT_THROW(LoadArrangementFile(dir.filePath("missing.json")), ArrangementError);
    // A folder that does not exist: nothing written, an error raised.
    EXPECT_THROW(SaveArrangementFile(dir.filePath("no/such/labels.json"), scene), ArrangementError);
}

} // namespace
