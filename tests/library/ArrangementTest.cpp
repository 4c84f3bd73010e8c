// The arrangement file: parse, write, and every way a file can be wrong.
#include "library/Arrangement.h"

#include "core/DrawImage.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace moyin;

namespace {

// The sample covers non-ASCII text with a newline, a mixed-case hex colour, negative offsets,
// empty text and font, a 1 by 1 image label, and an unknown comment key that parsing must ignore.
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

// Labels are kept in file order, and parsing leaves the ReadImage callback unset.
TEST(Arrangement, ParsesEveryFieldInListOrder) {
    const DrawScene scene = ParseArrangement(Sample);
    ASSERT_EQ(scene.TextLabels.size(), 2u);
    const TextLabelData& t = scene.TextLabels[0];
    EXPECT_EQ(t.Caption, QString::fromUtf8("墨印 ©\nline 2"));
    EXPECT_EQ(t.FontName, "DejaVu Sans");
    EXPECT_EQ(t.FontSize, 24);
    // Hex digits are read without regard to case.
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

// The writer puts colours in upper case and spaces keys as "key": value. Reading the written text
// back must give every field again.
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

// QJsonDocument::fromJson takes only an object or an array at the top level, so the value is
// wrapped in brackets; that way scalars such as 3 or "1" parse too.
QJsonValue Parsed(const char* value) {
    return QJsonDocument::fromJson(QByteArray("[") + value + "]").array().at(0);
}

// Follows a slash-separated path such as text_labels/0/size. At each level it edits a copy of the
// object or array and stores that copy back in its parent, then returns the rebuilt root. A null
// value removes the key, but only when the last step is an object key; an array element is always
// replaced.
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

// Each single edit of Sample must be refused with an ArrangementError whose Field is the dotted
// and indexed path, and whose message quotes that path in double quotes.
TEST_P(ArrangementErrors, NameTheField) {
    const BadCase c = GetParam();
    const QJsonValue root = QJsonDocument::fromJson(Sample).object();
    const QByteArray json =
        QJsonDocument(Edited(root, QString(c.pointer).split('/'), c.value).toObject()).toJson();
    try {
        ParseArrangement(json);
        // FAIL returns from the test, so it is reached only when the parser accepted the edited
        // file.
        FAIL() << "accepted: " << json.constData();
    } catch (const ArrangementError& e) {
        EXPECT_EQ(e.Field(), QString(c.field));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString("\"%1\"").arg(c.field))) << e.what();
    }
}

// The cases cover missing fields, wrong JSON types and numbers out of range. Version 0 and 3 are
// refused, and so is the string "1". A size of 0, a width of 0 and a height of -4 are refused, as
// are fractions such as 12.5 and values too large for an int, such as 1e12.
INSTANTIATE_TEST_SUITE_P(
    Fields, ArrangementErrors,
    ::testing::Values(BadCase{"version", nullptr, "version"}, BadCase{"version", "3", "version"},
                      BadCase{"version", "0", "version"}, BadCase{"version", "\"1\"", "version"},
                      BadCase{"text_labels", nullptr, "text_labels"},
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

// Text that is not a JSON object is refused with an empty Field and a message containing the fixed
// phrase. That covers empty text, non-JSON, an array, a truncated object and a bare number.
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

// Saving and loading must round-trip through a real file. Loading a missing file throws, and so
// does saving into a folder that does not exist.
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

namespace {

// Version 2 adds anchors, percent offsets, size_percent, opacity, outline, shadow, rotation,
// tiling and a separate portrait label set. The second text label uses only version 1 fields.
const char* const Sample2 = R"({
  "version": 2,
  "text_labels": [
    {"text": "© {year} 墨印", "font": "DejaVu Sans", "size": 24, "color": "#FFFFFF",
     "bold": true, "italic": false, "underline": false, "strikeout": false,
     "anchor": "bottom-right", "unit": "%", "left": 2.5, "top": 3,
     "size_percent": 4.5, "opacity": 40,
     "outline": {"color": "#000000", "width": 2},
     "shadow": {"color": "#202020", "dx": 3, "dy": -4, "blur": 5},
     "rotation": -30.5,
     "tile": {"spacing_x": 40, "spacing_y": 10.5, "unit": "%", "stagger": true}},
    {"text": "plain", "font": "", "size": 12, "color": "#000000",
     "bold": false, "italic": false, "underline": false, "strikeout": false, "left": 4, "top": 5}
  ],
  "image_labels": [
    {"id": 7, "left": 10, "top": 12, "width": 200, "height": 100, "anchor": "top",
     "width_percent": 20, "opacity": 75, "rotation": 90,
     "shadow": {"color": "#0000FF", "dx": 0, "dy": 6, "blur": 0},
     "tile": {"spacing_x": 0, "spacing_y": 0, "unit": "px", "stagger": false}}
  ],
  "portrait": {
    "text_labels": [],
    "image_labels": [{"id": 8, "left": 1, "top": 2, "width": 30, "height": 40, "anchor": "center"}]
  }
})";

void ExpectSameText(const TextLabelData& a, const TextLabelData& b) {
    EXPECT_EQ(a.Caption, b.Caption);
    EXPECT_EQ(a.FontName, b.FontName);
    EXPECT_EQ(a.FontSize, b.FontSize);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(std::tie(a.Bold, a.Italic, a.Underline, a.StrikeOut, a.Left, a.Top),
              std::tie(b.Bold, b.Italic, b.Underline, b.StrikeOut, b.Left, b.Top));
    EXPECT_EQ(std::tie(a.Anchor, a.Unit, a.LeftPercent, a.TopPercent, a.SizePercent, a.Opacity, a.Rotation),
              std::tie(b.Anchor, b.Unit, b.LeftPercent, b.TopPercent, b.SizePercent, b.Opacity, b.Rotation));
    EXPECT_EQ(a.Outline, b.Outline);
    EXPECT_EQ(a.Shadow, b.Shadow);
    EXPECT_EQ(a.Tile, b.Tile);
}

void ExpectSameImage(const ImageLabelData& a, const ImageLabelData& b) {
    EXPECT_EQ(std::tie(a.ID, a.Left, a.Top, a.Width, a.Height),
              std::tie(b.ID, b.Left, b.Top, b.Width, b.Height));
    EXPECT_EQ(std::tie(a.Anchor, a.Unit, a.LeftPercent, a.TopPercent, a.WidthPercent, a.Opacity, a.Rotation),
              std::tie(b.Anchor, b.Unit, b.LeftPercent, b.TopPercent, b.WidthPercent, b.Opacity, b.Rotation));
    EXPECT_EQ(a.Shadow, b.Shadow);
    EXPECT_EQ(a.Tile, b.Tile);
}

// Portrait holds only the two label lists, so they are copied into temporary scenes to reuse the
// same comparison. The copies have no Portrait of their own, which ends the recursion.
void ExpectSameScene(const DrawScene& a, const DrawScene& b) {
    ASSERT_EQ(a.TextLabels.size(), b.TextLabels.size());
    ASSERT_EQ(a.ImageLabels.size(), b.ImageLabels.size());
    for (size_t k = 0; k < a.TextLabels.size(); ++k)
        ExpectSameText(a.TextLabels[k], b.TextLabels[k]);
    for (size_t k = 0; k < a.ImageLabels.size(); ++k)
        ExpectSameImage(a.ImageLabels[k], b.ImageLabels[k]);
    ASSERT_EQ(bool(a.Portrait), bool(b.Portrait));
    if (a.Portrait) {
        DrawScene pa, pb;
        pa.TextLabels = a.Portrait->TextLabels;
        pa.ImageLabels = a.Portrait->ImageLabels;
        pb.TextLabels = b.Portrait->TextLabels;
        pb.ImageLabels = b.Portrait->ImageLabels;
        ExpectSameScene(pa, pb);
    }
}

} // namespace

// With the percent unit, left 2.5 goes to LeftPercent and the pixel Left stays 0. The image label
// uses px, so its integer fields are filled.
TEST(ArrangementVersion2, ParsesTheNewFields) {
    const DrawScene scene = ParseArrangement(Sample2);
    ASSERT_EQ(scene.TextLabels.size(), 2u);
    const TextLabelData& t = scene.TextLabels[0];
    EXPECT_EQ(t.Anchor, TAnchor::BottomRight);
    EXPECT_EQ(t.Unit, TOffsetUnit::Percent);
    EXPECT_EQ(t.LeftPercent, 2.5);
    EXPECT_EQ(t.TopPercent, 3);
    EXPECT_EQ(t.Left, 0);
    EXPECT_EQ(t.SizePercent, 4.5);
    EXPECT_EQ(t.Opacity, 40);
    EXPECT_EQ(t.Outline, (TLabelOutline{QColor(0, 0, 0), 2}));
    EXPECT_EQ(t.Shadow, (TLabelShadow{QColor(0x20, 0x20, 0x20), 3, -4, 5}));
    EXPECT_EQ(t.Rotation, -30.5);
    EXPECT_EQ(t.Tile, (TLabelTile{40, 10.5, TOffsetUnit::Percent, true}));
    // IsPlainLabel holds for a label that sets none of the version 2 fields.
    EXPECT_TRUE(IsPlainLabel(scene.TextLabels[1]));
    EXPECT_EQ(scene.TextLabels[1].Left, 4);

    ASSERT_EQ(scene.ImageLabels.size(), 1u);
    const ImageLabelData& i = scene.ImageLabels[0];
    EXPECT_EQ(i.Anchor, TAnchor::Top);
    EXPECT_EQ(i.Unit, TOffsetUnit::Pixels);
    EXPECT_EQ(std::tie(i.Left, i.Top, i.Width, i.Height), std::make_tuple(10, 12, 200, 100));
    EXPECT_EQ(i.WidthPercent, 20);
    EXPECT_EQ(i.Opacity, 75);
    EXPECT_EQ(i.Rotation, 90);
    EXPECT_EQ(i.Shadow, (TLabelShadow{QColor(0, 0, 255), 0, 6, 0}));
    EXPECT_EQ(i.Tile, (TLabelTile{0, 0, TOffsetUnit::Pixels, false}));

    ASSERT_TRUE(scene.Portrait);
    EXPECT_TRUE(scene.Portrait->TextLabels.empty());
    ASSERT_EQ(scene.Portrait->ImageLabels.size(), 1u);
    EXPECT_EQ(scene.Portrait->ImageLabels[0].ID, 8);
    EXPECT_EQ(scene.Portrait->ImageLabels[0].Anchor, TAnchor::Center);
}

// The anchor enum values follow the order of this name list, from top-left as 0 to bottom-right as
// 8, and every anchor survives a write and read.
TEST(ArrangementVersion2, EveryAnchorAndUnitIsRead) {
    const char* const names[] = {"top-left", "top",         "top-right", "left",        "center",
                                 "right",    "bottom-left", "bottom",    "bottom-right"};
    for (int k = 0; k < 9; ++k) {
        const QByteArray json = QByteArray(R"({"version": 2, "text_labels": [], "image_labels": [)") +
                                R"({"id": 1, "left": 1, "top": 2, "width": 3, "height": 4, "anchor": ")" +
                                names[k] + R"("}]})";
        const DrawScene scene = ParseArrangement(json);
        EXPECT_EQ(int(scene.ImageLabels[0].Anchor), k) << names[k];
        EXPECT_EQ(ParseArrangement(SerializeArrangement(scene)).ImageLabels[0].Anchor,
                  scene.ImageLabels[0].Anchor);
    }
}

TEST(ArrangementVersion2, RoundTripsEveryField) {
    const DrawScene scene = ParseArrangement(Sample2);
    const QByteArray written = SerializeArrangement(scene);
    EXPECT_TRUE(written.contains("\"version\": 2")) << written.constData();
    ExpectSameScene(ParseArrangement(written), scene);
    // Defaults are left out, so the plain label reads as a version 1 label.
    const QJsonObject plain =
        QJsonDocument::fromJson(written).object()["text_labels"].toArray()[1].toObject();
    // QJsonObject keeps its keys sorted, so this list is alphabetical: only the ten version 1
    // keys, with no defaults written out.
    EXPECT_EQ(plain.keys(), (QStringList{"bold", "color", "font", "italic", "left", "size", "strikeout",
                                         "text", "top", "underline"}));
}

// The root keys are exactly the three of version 1, so the ignored comment field is not written
// back.
TEST(ArrangementVersion2, ScenesWithoutNewFeaturesAreWrittenAsVersion1) {
    const DrawScene v1 = ParseArrangement(Sample);
    EXPECT_FALSE(NeedsVersion2(v1));
    const QByteArray written = SerializeArrangement(v1);
    EXPECT_TRUE(written.contains("\"version\": 1")) << written.constData();
    // Exactly the fields of version 1, so older readers take it.
    const QJsonObject root = QJsonDocument::fromJson(written).object();
    EXPECT_EQ(root.keys(), (QStringList{"image_labels", "text_labels", "version"}));
    EXPECT_EQ(root["image_labels"].toArray()[0].toObject().keys(),
              (QStringList{"height", "id", "left", "top", "width"}));

    // Any one feature makes it version 2.
    const std::vector<std::function<void(DrawScene&)>> features = {
        [](DrawScene& s) { s.TextLabels[0].Anchor = TAnchor::Bottom; },
        [](DrawScene& s) {
            s.TextLabels[0].Unit = TOffsetUnit::Percent; // percent offsets take the place of pixels
            s.TextLabels[0].Left = s.TextLabels[0].Top = 0;
            s.TextLabels[0].LeftPercent = 1.5;
            s.TextLabels[0].TopPercent = -2;
        },
        [](DrawScene& s) { s.TextLabels[0].SizePercent = 5; },
        [](DrawScene& s) { s.TextLabels[0].Opacity = 99; },
        [](DrawScene& s) { s.TextLabels[0].Outline.Width = 1; },
        [](DrawScene& s) { s.TextLabels[0].Shadow = TLabelShadow{}; },
        [](DrawScene& s) { s.TextLabels[0].Rotation = 1; },
        [](DrawScene& s) { s.TextLabels[0].Tile = TLabelTile{}; },
        [](DrawScene& s) { s.ImageLabels[1].WidthPercent = 3; },
        [](DrawScene& s) { s.ImageLabels[1].Opacity = 1; },
        [](DrawScene& s) { s.Portrait = TLabelSet{}; },
    };
    // Each feature is applied to a fresh copy of the version 1 scene, so only that one change
    // decides the version, and it must survive the round trip.
    for (std::size_t k = 0; k < features.size(); ++k) {
        DrawScene s = v1;
        features[k](s);
        const QByteArray json = SerializeArrangement(s);
        EXPECT_TRUE(json.contains("\"version\": 2")) << k;
        ExpectSameScene(ParseArrangement(json), s);
    }
}

// In a version 1 file the new keys are ignored, not checked, so an invalid opacity and a portrait
// of 5 cause no error and leave the label plain.
TEST(ArrangementVersion2, Version1FilesIgnoreTheNewFields) {
    QJsonObject root = QJsonDocument::fromJson(Sample).object();
    QJsonArray texts = root["text_labels"].toArray();
    QJsonObject t = texts[0].toObject();
    t["anchor"] = "center";
    t["opacity"] = "not even valid";
    t["unit"] = "%";
    texts[0] = t;
    root["text_labels"] = texts;
    root["portrait"] = 5;
    const DrawScene scene = ParseArrangement(QJsonDocument(root).toJson());
    ExpectSameScene(scene, ParseArrangement(Sample));
    EXPECT_TRUE(IsPlainLabel(scene.TextLabels[0]));
}

class ArrangementVersion2Errors : public ::testing::TestWithParam<BadCase> {};

// Same check as for version 1, with each edit applied to Sample2.
TEST_P(ArrangementVersion2Errors, NameTheField) {
    const BadCase c = GetParam();
    const QJsonValue root = QJsonDocument::fromJson(Sample2).object();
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

// Limits shown here: size_percent 0 and 101 are refused, opacity 0, 101 and 50.5 are refused, and
// rotation 181 and -180.5 are refused. The second text label uses pixels, so 2.5 is refused there,
// while the first label, which uses percent, refuses only the string "2". Errors inside the
// portrait set are prefixed with portrait.
INSTANTIATE_TEST_SUITE_P(
    Fields, ArrangementVersion2Errors,
    ::testing::Values(BadCase{"text_labels/0/anchor", "\"middle\"", "text_labels[0].anchor"},
                      BadCase{"text_labels/0/anchor", "4", "text_labels[0].anchor"},
                      BadCase{"text_labels/0/unit", "\"pt\"", "text_labels[0].unit"},
                      BadCase{"text_labels/0/left", "\"2\"", "text_labels[0].left"},
                      BadCase{"text_labels/1/left", "2.5", "text_labels[1].left"},
                      BadCase{"text_labels/0/size_percent", "0", "text_labels[0].size_percent"},
                      BadCase{"text_labels/0/size_percent", "101", "text_labels[0].size_percent"},
                      BadCase{"text_labels/0/opacity", "0", "text_labels[0].opacity"},
                      BadCase{"text_labels/0/opacity", "101", "text_labels[0].opacity"},
                      BadCase{"text_labels/0/opacity", "50.5", "text_labels[0].opacity"},
                      BadCase{"text_labels/0/outline", "2", "text_labels[0].outline"},
                      BadCase{"text_labels/0/outline/color", "\"black\"", "text_labels[0].outline.color"},
                      BadCase{"text_labels/0/outline/width", "-1", "text_labels[0].outline.width"},
                      BadCase{"text_labels/0/outline/width", nullptr, "text_labels[0].outline.width"},
                      BadCase{"text_labels/0/shadow/dx", "1.5", "text_labels[0].shadow.dx"},
                      BadCase{"text_labels/0/shadow/dy", nullptr, "text_labels[0].shadow.dy"},
                      BadCase{"text_labels/0/shadow/blur", "-2", "text_labels[0].shadow.blur"},
                      BadCase{"text_labels/0/rotation", "181", "text_labels[0].rotation"},
                      BadCase{"text_labels/0/rotation", "\"45\"", "text_labels[0].rotation"},
                      BadCase{"text_labels/0/tile", "true", "text_labels[0].tile"},
                      BadCase{"text_labels/0/tile/spacing_x", "-1", "text_labels[0].tile.spacing_x"},
                      BadCase{"text_labels/0/tile/spacing_y", nullptr, "text_labels[0].tile.spacing_y"},
                      BadCase{"text_labels/0/tile/unit", "\"cm\"", "text_labels[0].tile.unit"},
                      BadCase{"text_labels/0/tile/stagger", "1", "text_labels[0].tile.stagger"},
                      BadCase{"image_labels/0/width_percent", "-5", "image_labels[0].width_percent"},
                      BadCase{"image_labels/0/opacity", "\"75\"", "image_labels[0].opacity"},
                      BadCase{"image_labels/0/rotation", "-180.5", "image_labels[0].rotation"},
                      BadCase{"image_labels/0/shadow/color", nullptr, "image_labels[0].shadow.color"},
                      BadCase{"portrait", "[]", "portrait"},
                      BadCase{"portrait/text_labels", nullptr, "portrait.text_labels"},
                      BadCase{"portrait/image_labels/0/anchor", "\"up\"", "portrait.image_labels[0].anchor"},
                      BadCase{"portrait/image_labels/0/width", "0", "portrait.image_labels[0].width"}));

namespace {

// A photo-like base and a library of one logo, rendered through the compositor.
QImage RenderArrangement(const DrawScene& loaded, QSize size) {
    // Each pixel's colour depends on its position, so a label drawn in a different place or blend
    // changes the rendered pixels.
    QImage photo(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 255));
    // TDrawImage takes encoded bytes, so the photo and the logo are turned into PNG data first.
    auto encode = [](const QImage& img) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(img);
        return bytes;
    };
    // An alpha of 200 makes the logo half-transparent, so opacity and shadow blending show in the
    // result.
    QImage logo(30, 20, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 80, 0, 200));
    const QByteArray logoBytes = encode(logo);
    DrawScene scene = loaded;
    // Every id gets the same logo and the call always reports success, so labels 7 and 8 both draw
    // it.
    scene.ReadImage = [logoBytes](int, QByteArray& out) {
        out = logoBytes;
        return true;
    };
    TDrawImage draw(encode(photo), QString(), scene);
    return draw.Render();
}

} // namespace

// The font is set to the family the default font resolves to, so the drawing does not depend on
// which fonts are installed. A wide canvas and a tall canvas are both compared.
TEST(ArrangementVersion2, ASavedAndReloadedArrangementDrawsTheSame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DrawScene scene = ParseArrangement(Sample2);
    scene.TextLabels[0].FontName = QFontInfo(QFont()).family();
    const QString path = dir.filePath("styled.json");
    SaveArrangementFile(path, scene);
    const DrawScene loaded = LoadArrangementFile(path);
    ExpectSameScene(loaded, scene);
    for (const QSize size : {QSize(320, 200), QSize(200, 320)}) {
        const QImage before = RenderArrangement(scene, size);
        const QImage after = RenderArrangement(loaded, size);
        EXPECT_TRUE(before == after) << size.width() << "x" << size.height();
    }
}

// The version 2 file spells out default values and leaves out shadow and tile. It must draw
// exactly like the version 1 file, and NeedsVersion2 must judge it by those default values, not by
// which keys are present.
TEST(ArrangementVersion2, DefaultsWrittenOutDrawAsVersion1) {
    const QByteArray v1 = R"({"version": 1,
      "text_labels": [{"text": "Moyin 墨印", "font": "", "size": 20, "color": "#FF0000", "bold": true,
                       "italic": false, "underline": false, "strikeout": false, "left": 12, "top": 30}],
      "image_labels": [{"id": 1, "left": 40, "top": 50, "width": 60, "height": 30}]})";
    const QByteArray v2 = R"({"version": 2,
      "text_labels": [{"text": "Moyin 墨印", "font": "", "size": 20, "color": "#FF0000", "bold": true,
                       "italic": false, "underline": false, "strikeout": false, "left": 12, "top": 30,
                       "anchor": "top-left", "unit": "px", "opacity": 100, "rotation": 0,
                       "outline": {"color": "#000000", "width": 0}}],
      "image_labels": [{"id": 1, "left": 40, "top": 50, "width": 60, "height": 30,
                        "anchor": "top-left", "unit": "px", "opacity": 100, "rotation": 0}]})";
    const QImage a = RenderArrangement(ParseArrangement(v1), {200, 150});
    const QImage b = RenderArrangement(ParseArrangement(v2), {200, 150});
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(NeedsVersion2(ParseArrangement(v2)));
}

// An empty QT_QPA_PLATFORM is replaced too, not only a missing one, so the tests run offscreen.
// QGuiApplication has to exist before fonts are used and drawing is done.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
