// Text layout with a fixed-width measure (every byte 10 points wide):
// breaks at "\n", wraps on spaces, breaks words wider than the width.
#include <gtest/gtest.h>

#include "vask/scene/QZWidgets.h"

namespace {
float tenPerByte(std::string_view s) { return 10.0f * static_cast<float>(s.size()); }
}  // namespace

TEST(TextWrap, BreaksAtNewlinesAndWrapsOnSpacesWithinTheWidth) {
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 100, {}},
        {"one two three", 0, {"one two three"}},             // no width: one line
        {"one two three", 70, {"one two", "three"}},         // "one two" is exactly 70
        {"one two three", 69, {"one", "two", "three"}},
        {"ab\ncd ef", 100, {"ab", "cd ef"}},
        {"ab\n\ncd", 100, {"ab", "", "cd"}},                 // an empty line is kept
        {"ab cd\n", 100, {"ab cd", ""}},
        {"abcdefghij", 30, {"abc", "def", "ghi", "j"}},      // a long word is broken
        {"xy abcdefg z", 30, {"xy", "abc", "def", "g z"}},   // its last piece shares a line
        {"abc", 5, {"a", "b", "c"}},                         // one character at least
        {"ab  cd", 100, {"ab  cd"}},                         // inner spaces kept
        {"ab  cd", 30, {"ab", "cd"}},                        // spaces at a wrap dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZWrapText(c.text, c.width, tenPerByte), c.lines) << "\"" << c.text << "\" in " << c.width;
}

TEST(TextWrap, MultiByteCharactersAreNeverSplit) {
    // "é" is two bytes (20 points here): a width of 25 takes one per line.
    auto lines = QZWrapText("\xC3\xA9\xC3\xA9", 25, tenPerByte);
    EXPECT_EQ(lines, (std::vector<std::string>{"\xC3\xA9", "\xC3\xA9"}));
}
