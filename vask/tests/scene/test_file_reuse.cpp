// A node file that is read again comes from memory for the rest of the scene
// and from disk in the next one once it changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../core/qz_test_tempdir.h"
#include "vask/core/QZPlatform.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/services/QZResourceManager.h"

// Each write truncates and rewrites the same path, so what a read returns shows whether the epoch,
// not the file's content, decides the result.
TEST(NodeFileReuse, AChangedFileIsReadAgainInTheNextEpoch) {
    namespace fs = std::filesystem;
    QZTestTempDir temp;
    const fs::path& dir = temp.path();
    std::string path = (dir / "panel.xml").string();
    auto write = [&](const char* xml) { std::ofstream(path, std::ios::trunc) << xml; };

    // A fresh epoch first keeps anything read for this path by earlier tests from answering the
    // first read.
    QZNextContentEpoch();
    write("<node width=\"10\"/>");
    EXPECT_EQ(QZReadNodeFile(path).root.number("width"), 10.0f);
    // The counter is taken after the first parse, so only the repeated reads are measured, and
    // they must add nothing.
    const uint64_t before = QZFileLookupCount();
    EXPECT_EQ(QZReadNodeFile(path).root.number("width"), 10.0f);
    // Two shared reads give the same pointer: the kept description is handed out, not parsed
    // again.
    EXPECT_EQ(QZReadNodeFileShared(path), QZReadNodeFileShared(path));
    EXPECT_EQ(QZFileLookupCount(), before) << "a kept file touches no disk";

    write("<node width=\"250\"/>");
    EXPECT_EQ(QZReadNodeFile(path).root.number("width"), 10.0f) << "the scene keeps what it read";
    QZNextContentEpoch();
    EXPECT_EQ(QZReadNodeFile(path).root.number("width"), 250.0f);
    // Truncated XML, read in a new epoch, must be reported as a failure through ok rather than
    // answered by the earlier value.
    write("<node width=");
    QZNextContentEpoch();
    EXPECT_FALSE(QZReadNodeFile(path).ok);
}

TEST(NodeFileReuse, AnUnchangedFileIsKeptAcrossEpochsWithOneStamp) {
    namespace fs = std::filesystem;
    QZTestTempDir temp;
    const fs::path& dir = temp.path();
    std::string path = (dir / "panel.xml").string();
    std::ofstream(path, std::ios::trunc) << "<node width=\"10\"/>";

    auto first = QZReadNodeFileShared(path);
    QZNextContentEpoch();
    // Taking the count after the epoch change keeps lookups made by the change itself out of the
    // difference checked below.
    const uint64_t before = QZFileLookupCount();
    EXPECT_EQ(QZReadNodeFileShared(path), first) << "same description, not parsed again";
    // The path is resolved again and stamped once; the file is not read.
    EXPECT_EQ(QZFileLookupCount() - before, 2u);
}

TEST(ResourcePaths, AnswersAreKeptForTheEpochFoundOrNot) {
    namespace fs = std::filesystem;
    QZTestTempDir temp;
    const fs::path& dir = temp.path();
    QZResourceManager* rm = QZResourceManager::sharedManager();
    rm->setDataPaths(std::vector<std::string>{dir.string() + "/"});
    std::ofstream((dir / "here.txt").string()) << "x";

    EXPECT_EQ(rm->getPath("here.txt"), (dir / "here.txt").string());
    // A missing file's answer is kept too, so the second fileExists below must add no lookup.
    EXPECT_FALSE(rm->fileExists("later.txt"));
    const uint64_t before = QZFileLookupCount();
    EXPECT_EQ(rm->getPath("here.txt"), (dir / "here.txt").string());
    EXPECT_FALSE(rm->fileExists("later.txt"));
    EXPECT_EQ(QZFileLookupCount(), before);

    // The file appears mid-epoch, so the kept negative answer still holds until the next epoch.
    std::ofstream((dir / "later.txt").string()) << "x";
    EXPECT_FALSE(rm->fileExists("later.txt")) << "checked again at the next scene";
    QZNextContentEpoch();
    EXPECT_TRUE(rm->fileExists("later.txt"));
    // The manager is a shared instance, so it is reset before the temporary directory goes away.
    rm->resetForTests();
}
