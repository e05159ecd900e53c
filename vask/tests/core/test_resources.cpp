// The resource manager: path lookup along the data paths, images, names.
#include <gtest/gtest.h>

#include "qz_test_tempdir.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/scene/QZRenderer.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

namespace {
// The manager is one shared object, so resetting it both before and after each test keeps settings
// from leaking between tests.
class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override { rm->resetForTests(); }
    void TearDown() override { rm->resetForTests(); }
    QZResourceManager* rm = QZResourceManager::sharedManager();
    QZTestTempDir dir;
};

// A 2 x 1 picture: one red pixel, one half-transparent blue one.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06"
    "\x00\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x42\x0d\x00\x0f"
    "\x7a\x03\x7e\x77\xe9\x7f\x97\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
}  // namespace

TEST_F(ResourceManagerTest, SharedInstanceIsOneObjectAndReachableByName) {
    EXPECT_EQ(QZResourceManager::sharedManager(), rm);
    rm->setAppDirName("OrvennaTavuBelmark");
    // The value reached by the class-level call by name is an object whose description is the
    // stored string.
    QZRef<QZObject> name = QZSendToClass("QZResourceManager", "appDirName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->description(), "OrvennaTavuBelmark");
}

TEST_F(ResourceManagerTest, GetPathSearchesDataPathsInOrderThenWorkingDirectory) {
    // The same relative file sits in three places, so the result shows which location wins.
    dir.write("ldata/de/data/x.txt", "de");
    dir.write("variant/data/x.txt", "variant");
    dir.write("data/x.txt", "plain");
    dir.write("variant/data/only_variant.txt", "v");
    dir.write("data/only_plain.txt", "p");
    dir.mkdir("variant/data/folder");
    dir.mkdir("data/plain_folder");
    // The data paths are relative, so they resolve against the working directory, which is the
    // temporary folder here.
    QZTestChdir cd(dir.path());
    // With and without the trailing separator.
    rm->setDataPaths(std::vector<std::string>{"ldata/de/", "variant"});

    // The first data path that holds the file wins: "ldata/de/" joined with "data/x.txt".
    EXPECT_EQ(rm->getPath("data/x.txt"), "ldata/de/data/x.txt");
    EXPECT_EQ(rm->getPath("data/only_variant.txt"), "variant/data/only_variant.txt");
    // When neither data path holds the file, lookup falls back to the path as given, relative to
    // the working directory.
    EXPECT_EQ(rm->getPath("data/only_plain.txt"), "data/only_plain.txt");
    // Folders resolve the same way as files.
    EXPECT_EQ(rm->getPath("data/folder"), "variant/data/folder");
    EXPECT_EQ(rm->getPath("data/plain_folder"), "data/plain_folder");
    // A path that getPath gave back resolves to itself again.
    EXPECT_EQ(rm->getPath("variant/data/only_variant.txt"), "variant/data/only_variant.txt");

    // Reversing the order of the data paths reverses which copy wins.
    rm->setDataPaths(std::vector<std::string>{"variant/", "ldata/de/"});
    EXPECT_EQ(rm->getPath("data/x.txt"), "variant/data/x.txt");
}

TEST_F(ResourceManagerTest, AbsolutePathsResolveToThemselvesAndMissingFilesToEmpty) {
    // write returns the full path of the written file.
    const std::string full = dir.write("a/b.txt", "x");
    rm->setDataPaths(std::vector<std::string>{dir.str() + "/a/"});
    EXPECT_EQ(rm->getPath(full), full);
    EXPECT_EQ(rm->getPath(dir.str() + "/a"), dir.str() + "/a");
    // An absolute data path works like a relative one.
    EXPECT_EQ(rm->getPath("b.txt"), dir.str() + "/a/b.txt");

    QZLogCapture log;
    // A missing file gives an empty path and logs the name it looked for; fileExists below answers
    // without logging.
    EXPECT_EQ(rm->getPath("no/such/file.png"), "");
    EXPECT_TRUE(log.contains("no/such/file.png"));
    EXPECT_EQ(rm->getPath(dir.str() + "/missing.txt"), "");
    EXPECT_EQ(rm->getPath(""), "");

    log.clear();
    EXPECT_TRUE(rm->fileExists("b.txt"));
    EXPECT_TRUE(rm->fileExists(full));
    EXPECT_FALSE(rm->fileExists("missing.txt"));
    EXPECT_FALSE(rm->fileExists(""));
    EXPECT_EQ(log.text(), "") << "fileExists is a quiet test";
}

TEST_F(ResourceManagerTest, DataPathsFromAnArraySkipEntriesThatAreNotText) {
    // The number entry is skipped with a logged line, and the text entries keep their order.
    auto paths = QZArray::array();
    paths->addObject(QZStr("ldata/en/"));
    paths->addObject(QZNum(5));
    paths->addObject(QZStr("data_variants/portals/"));
    QZLogCapture log;
    rm->setDataPaths(paths);
    EXPECT_EQ(rm->dataPaths(), (std::vector<std::string>{"ldata/en/", "data_variants/portals/"}));
    EXPECT_TRUE(log.contains("not text"));
    // Both arrays are formatted with "%@", so dataPathsArray must hold the same strings in the
    // same order.
    EXPECT_EQ(QZFormat("%@", rm->dataPathsArray()), QZFormat("%@", [] {
                  auto a = QZArray::array();
                  a->addObject(QZStr("ldata/en/"));
                  a->addObject(QZStr("data_variants/portals/"));
                  return a;
              }()));
    // A null array leaves no data paths.
    rm->setDataPaths(static_cast<QZArray*>(nullptr));
    EXPECT_TRUE(rm->dataPaths().empty());
}

TEST_F(ResourceManagerTest, ImagesAreCachedByFullPathUntilPurged) {
    // Subtracting 1 drops the literal's closing NUL. The pointer-and-length constructor keeps the
    // zero bytes inside the data.
    dir.write("pics/dot.png", std::string(kPng, sizeof kPng - 1));
    dir.write("pics/broken.png", "not a picture");
    rm->setDataPaths(std::vector<std::string>{dir.str() + "/pics"});

    QZRef<QZImageData> a = rm->getImage("dot.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width(), 2);
    EXPECT_EQ(a->height(), 1);
    EXPECT_EQ(rm->getImage("dot.png").get(), a.get());
    // Relative and full names of one file share an entry, so the cache is keyed by the resolved
    // full path.
    EXPECT_EQ(rm->getImage(dir.str() + "/pics/dot.png").get(), a.get()) << "same file, same cache entry";

    rm->purgeImageCache();
    // After purging, the same file is loaded again as a new object.
    QZRef<QZImageData> b = rm->getImage("dot.png");
    ASSERT_TRUE(b);
    EXPECT_NE(b.get(), a.get());

    QZLogCapture log;
    // Both a missing file and a file that does not decode give null, and each leaves a log line.
    EXPECT_FALSE(rm->getImage("missing.png"));
    EXPECT_FALSE(rm->getImage("broken.png"));
    EXPECT_FALSE(log.text().empty());
}

TEST_F(ResourceManagerTest, SettingsAreKeptAndResetForTests) {
    rm->setAppDirName("Dir");
    rm->setAppVersion("1.0.9");
    rm->setAppName("Title");
    rm->setRetina(true);
    rm->setDataPaths(std::vector<std::string>{"x/"});
    EXPECT_EQ(rm->appVersion(), "1.0.9");
    EXPECT_EQ(rm->appName(), "Title");
    EXPECT_TRUE(rm->retina());
    // Missing or broken settings files are harmless.
    dir.write("broken.plist", "<plist><dict><key>");
    // Loading a missing or a malformed settings file must return normally.
    rm->loadCacheExceptions("no/such/cache_exceptions.plist");
    rm->loadTextureFormats(dir.str() + "/broken.plist");

    // resetForTests clears the app folder name, version, name, retina flag and data paths.
    rm->resetForTests();
    EXPECT_EQ(rm->appDirName(), "");
    EXPECT_EQ(rm->appVersion(), "");
    EXPECT_EQ(rm->appName(), "");
    EXPECT_FALSE(rm->retina());
    EXPECT_TRUE(rm->dataPaths().empty());
}

TEST_F(ResourceManagerTest, ShippedSettingsFilesResolveFromTheWorkingDirectory) {
    QZLogCapture log;
    // Relies on a data folder in the test's working directory. The empty log shows both files were
    // found and read without complaint.
    rm->loadCacheExceptions("data/cache_exceptions.plist");
    rm->loadTextureFormats("data/texture_formats.plist");
    EXPECT_EQ(log.text(), "");
}

TEST_F(ResourceManagerTest, OsUserNameIsNeverEmpty) {
    EXPECT_FALSE(QZResourceManager::osUserName().empty());
    // The user name is also reachable as a class-level call by name and gives the same text.
    QZRef<QZObject> byName = QZSendToClass("QZResourceManager", "osUserName");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->description(), QZResourceManager::osUserName());
}
