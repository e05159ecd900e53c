// Every property list the game ships reads back as a value.
#include <gtest/gtest.h>

#include <filesystem>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"

namespace fs = std::filesystem;

// Recursively walks "data" and "ldata" under the source tree, and each .plist found must parse and
// log nothing. A missing folder is skipped, but at least one file must be checked in all, so a
// wrong root path fails.
TEST(ShippedData, EveryPropertyListReads) {
    int checked = 0;
    for (const char* folder : {"data", "ldata"}) {
        fs::path root = fs::path(QZ_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".plist") continue;
            QZLogCapture log;
            EXPECT_TRUE(QZPlistReadFile(entry.path().string())) << entry.path() << "\n" << log.text();
            EXPECT_EQ(log.text(), "") << entry.path();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}
