/*
 * Checks that FontSizeIndex gives a size's place among the nineteen FontSizes, or 19 when no entry
 * matches exactly, and that ShortName cuts names to 64 characters.
 */
#include "core/Labels.h"

#include <gtest/gtest.h>

using namespace moyin;

TEST(Labels, FontSizeIndexFindsTheFirstEqualEntry) {
    const struct {
        const char* text;
        int index;
    } cases[] = {{"6", 0}, {"12", 6}, {"14", 7}, {"72", 18}, {"13", 19}, {"", 19}, {"012", 19}, {"12 ", 19}};
    // Only exact text matches: "13", an empty string, a leading zero or a trailing space all give
    // 19.
    for (const auto& c : cases)
        EXPECT_EQ(FontSizeIndex(QString::fromLatin1(c.text)), c.index) << c.text;
}

TEST(Labels, FontSizesAreTheNineteenOfferedSizes) {
    EXPECT_EQ(FontSizes().join(','), "6,7,8,9,10,11,12,14,16,18,20,22,24,28,32,40,48,64,72");
}

TEST(Labels, ShortNameKeepsAtMostSixtyFourCharacters) {
    EXPECT_EQ(ShortName(QString(64, u'水')), QString(64, u'水'));
    EXPECT_EQ(ShortName(QString(65, u'a')), QString(64, u'a'));
    EXPECT_EQ(ShortName("logo"), "logo");
}
