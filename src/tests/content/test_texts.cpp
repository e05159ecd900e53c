// The texts that tell the player what a power-up does say what the board
// does (libkolv/tests/play/test_specials.cpp: the hammer breaks the ball it
// is used on and the eight around it), in every language the game ships.
#include <gtest/gtest.h>

#include <string>

#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

struct Language {
    const char* folder;
    const char* hammer;  // the hammer's name in the language
    const char* breaks;  // the verb the texts use for what it does
    const char* eight;   // the number of balls around the one it hits
};

TEST(PowerUpTexts, EveryTextOnWhatTheHammerBreaksNamesTheEightAround) {
    for (const Language& l : {Language{"en", "hammer", "break", "eight"}, Language{"de", "Hammer", "zer", "acht"},
                              Language{"fr", "marteau", "bris", "huit"}}) {
        const std::string path = std::string(QZ_SOURCE_DIR) + "/ldata/" + l.folder + "/strings.plist";
        QZRef<QZDictionary> strings = QZCast<QZDictionary>(QZPlistReadFile(path));
        ASSERT_TRUE(strings) << path;
        int told = 0;
        for (const std::string& key : strings->allKeys()) {
            auto* text = dynamic_cast<QZString*>(strings->objectForKey(key));
            if (!text) continue;
            const std::string& s = text->str();
            if (s.find(l.hammer) == std::string::npos || s.find(l.breaks) == std::string::npos) continue;
            ++told;
            EXPECT_NE(s.find(l.eight), std::string::npos) << l.folder << " " << key << ": " << s;
        }
        // The power-ups tutorial, the hammer's help and the tip.
        EXPECT_GE(told, 3) << l.folder;
    }
}

}  // namespace
