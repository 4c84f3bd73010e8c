// Output names of a batch run: the numbered name rule, from tables.
#include "batch/BatchPlan.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace moyin;

namespace {

QString Repeat(const QString& s, int n) {
    QString r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

TEST(BatchNames, NumberedName) {
    const QString a251 = Repeat("a", 251);                       // a251.png is 255 bytes
    const QString han84 = Repeat("水", 84);                      // 252 bytes in UTF-8
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the BMP: 4 bytes, 2 UTF-16 units
    struct Case {
        QString base, ext;
        int n;
        QString expected;
    } cases[] = {
        {"x", ".jpg", 1, "x.jpg"},
        {"x", ".jpg", 2, "x (2).jpg"},
        {"x", ".jpg", 12, "x (12).jpg"},
        {"", ".png", 1, ".png"},
        {"", ".png", 3, " (3).png"},
        {"水印", ".png", 2, "水印 (2).png"},
        // exactly at the limit: unchanged
        {a251, ".png", 1, a251 + ".png"},
        // numbered, it would be 259 bytes: the base gives up 4 characters
        {a251, ".png", 2, Repeat("a", 247) + " (2).png"},
        {a251, ".png", 100, Repeat("a", 245) + " (100).png"},
        // three bytes a character: whole characters go, never part of one
        {han84, ".png", 1, Repeat("水", 83) + ".png"},
        {han84, ".png", 2, Repeat("水", 82) + " (2).png"},
        // a character outside the BMP is never split between its two halves
        {Repeat("a", 243) + smile + "b", ".png", 2, Repeat("a", 243) + smile + " (2).png"},
        {Repeat("a", 244) + smile, ".png", 2, Repeat("a", 244) + " (2).png"},
    };
    for (const auto& c : cases) {
        const QString name = NumberedName(c.base, c.ext, c.n);
        EXPECT_EQ(name, c.expected) << c.base.toStdString() << " " << c.n;
        EXPECT_LE(name.toUtf8().size(), MaxFileNameBytes) << c.base.toStdString();
    }
}

TEST(BatchNames, PickNameTakesTheFirstFreeNumber) {
    struct Case {
        QString base;
        QSet<QString> taken;
        QString expected;
        int number;
    } cases[] = {
        {"x", {}, "x.jpg", 1},
        {"x", {"x.jpg"}, "x (2).jpg", 2},
        {"x", {"x.jpg", "x (2).jpg"}, "x (3).jpg", 3},
        {"x", {"x (2).jpg"}, "x.jpg", 1},
        {"x", {"x.jpg", "x (3).jpg"}, "x (2).jpg", 2},
        {"y", {"x.jpg"}, "y.jpg", 1},
    };
    for (const auto& c : cases) {
        int n = 0;
        EXPECT_EQ(PickName(
                      c.base, ".jpg", [&](const QString& name) { return c.taken.contains(name); }, &n),
                  c.expected);
        EXPECT_EQ(n, c.number);
    }
}

TEST(BatchNames, ArchiveEntriesDifferInMoreThanLetterCase) {
    TEntryNames names("photos/");
    struct Step {
        QString base;
        QString expected;
        bool renamed;
    } steps[] = {
        {"A", "photos/A.png", false},
        {"a", "photos/a (2).png", true},
        {"b", "photos/b.png", false},
        {"A", "photos/A (3).png", true},
    };
    for (const auto& s : steps) {
        const auto [name, renamed] = names.Pick(s.base, ".png");
        EXPECT_EQ(name, s.expected);
        EXPECT_EQ(renamed, s.renamed);
    }
}
