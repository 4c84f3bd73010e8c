/*
 * Checks how placeholders in braces within a caption are replaced by facts about a picture: its
 * name, extension, size, index, date (with an optional format after a colon), year and camera.
 * Doubled braces stand for literal ones, and placeholders that are unknown, in the wrong case or
 * never closed stay as written. A picture with no facts gets fallbacks, and FileFacts reads a
 * file's name and modification date from disk.
 */
#include "core/TextVariables.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace moyin;

// {name} keeps the text before the first dot and {ext} the text after the last, so
// "IMG_0042.final.JPG" gives "IMG_0042" and "JPG", and the middle ".final" appears in neither.
TEST(TextVariables, ExpandsTheFactsOfAPicture) {
    TPictureFacts facts;
    facts.FileName = "IMG_0042.final.JPG";
    facts.Width = 4000;
    facts.Height = 3000;
    facts.Index = 7;
    facts.Date = QDate(2023, 5, 9);
    facts.Camera = "Canon EOS R6";
    // The picture has its own date, so today is never used in these cases; {date} and {year} both
    // come from facts.Date.
    const QDate today(2026, 1, 2);
    const struct {
        const char* caption;
        const char* expanded;
    } cases[] = {
        {"plain text", "plain text"},
        {"{name}", "IMG_0042"},
        {"{ext}", "JPG"},
        {"{width}x{height}", "4000x3000"},
        {"No.{index}", "No.7"},
        {"{date}", "2023-05-09"},
        {"{date:yyyy年M月d日}", "2023年5月9日"},
        {"{date:dd.MM.yy}", "09.05.23"},
        {"© {year}", "© 2023"},
        {"{camera}", "Canon EOS R6"},
        {"{{name}}", "{name}"},
        {"{{{name}}}", "{IMG_0042}"},
        {"a }} b {{", "a } b {"},
        {"{unknown} {name", "{unknown} {name"},
        {"{NAME}", "{NAME}"},
        {"}{", "}{"},
        {"{name}-{index}-{date}", "IMG_0042-7-2023-05-09"},
    };
    // Streaming the caption into the failure message names the case that failed, since all cases
    // share one test.
    for (const auto& c : cases)
        EXPECT_EQ(ExpandVariables(QString::fromUtf8(c.caption), facts, today), QString::fromUtf8(c.expanded))
            << c.caption;
}

// With no file, date or camera set, {name} falls back to "untitled", {ext} and {camera} become
// empty, {date} and {year} take the given today, and {index} reads 1.
TEST(TextVariables, ABlankBaseIsUntitledAndDatedToday) {
    TPictureFacts facts; // no file, no date, no camera
    facts.Width = 640;
    facts.Height = 480;
    const QDate today(2026, 12, 13);
    const struct {
        const char* caption;
        const char* expanded;
    } cases[] = {{"{name}", "untitled"}, {"[{ext}]", "[]"}, {"{date}", "2026-12-13"}, {"{year}", "2026"},
                 {"[{camera}]", "[]"},   {"{index}", "1"},  {"{width}", "640"}};
    for (const auto& c : cases)
        EXPECT_EQ(ExpandVariables(QString::fromUtf8(c.caption), facts, today), QString::fromUtf8(c.expanded))
            << c.caption;
}

// The file name has two dots, so this also checks that name and extension split the same way for
// facts read from disk.
TEST(TextVariables, FileFactsTakeTheNameAndModificationDate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("holiday.photo.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const QDateTime stamp(QDate(2021, 8, 15), QTime(12, 0));
    // The file is opened again because setFileTime works only on an open file; the write before it
    // gives the file content and a first timestamp.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    // The size and index are passed through unchanged, and the date and name come from the file,
    // so each expectation below traces back to either the arguments or the disk.
    const TPictureFacts facts = FileFacts(path, 30, 20, 4);
    EXPECT_EQ(facts.FileName, "holiday.photo.png");
    EXPECT_EQ(facts.Width, 30);
    EXPECT_EQ(facts.Height, 20);
    EXPECT_EQ(facts.Index, 4);
    EXPECT_EQ(facts.Date, QDate(2021, 8, 15));
    EXPECT_TRUE(facts.Camera.isEmpty());
    // Today is not passed here; the file's date is set, so {date} does not depend on the actual
    // current day.
    EXPECT_EQ(ExpandVariables("{name}.{ext} {date}", facts), "holiday.png 2021-08-15");
}
