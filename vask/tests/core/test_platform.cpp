// The platform object: files, folders, atomic writes, property-list files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>

#include "qz_test_tempdir.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

constexpr int kWritten = 0, kRefused = 1, kNoLimit = 2;

// Writes `size` bytes atomically to `path` while no file may grow beyond
// `limit` bytes (a file size limit stands in for a full disk; it holds for
// every user). The limit belongs to the whole process, so the write runs in
// a child process of its own: whatever else this program writes meanwhile
// (its output to a file, a log) never meets the limit, and nothing can leave
// the limit lowered for the rest of the run. Returns kWritten, kRefused or
// kNoLimit (the limit could not be set), or -1 when the child did not exit.
int writeUnderFileSizeLimit(const std::string& path, std::size_t size, rlim_t limit) {
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a refused write returns EFBIG
        struct rlimit small;
        if (getrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(kNoLimit);
        small.rlim_cur = std::min(limit, small.rlim_max);
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(kNoLimit);
        ::_exit(getPlatform()->writeTextFileAtomically(path, std::string(size, 'n')) ? kWritten : kRefused);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Platform : public testing::Test {
protected:
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const { tmp.write(name, bytes); }
    std::string get(const std::string& name) const {
        std::string out;
        EXPECT_TRUE(getPlatform()->readTextFile(path(name), out));
        return out;
    }

    QZTestTempDir tmp;
    const std::string dir = tmp.str();
};

TEST_F(Platform, FilesAndFolders) {
    QZPlatform* p = getPlatform();
    ASSERT_EQ(p, getPlatform());
    put("b.txt", "Grüße\n");
    EXPECT_TRUE(p->fileExists(path("b.txt")));
    EXPECT_FALSE(p->fileExists(dir));
    EXPECT_FALSE(p->fileExists(path("missing")));
    EXPECT_TRUE(p->directoryExists(dir));
    EXPECT_FALSE(p->directoryExists(path("b.txt")));

    EXPECT_TRUE(p->createDirectories(path("x/y/z")));
    EXPECT_TRUE(p->createDirectories(path("x/y/z")));  // already there
    EXPECT_TRUE(p->directoryExists(path("x/y/z")));
    QZLogCapture log;
    EXPECT_FALSE(p->createDirectories(path("b.txt/sub")));
    put("a", "");
    put("C", "");
    EXPECT_EQ(p->listDirectory(dir), (std::vector<std::string>{"C", "a", "b.txt", "x"}));
    EXPECT_TRUE(p->listDirectory(path("missing")).empty());
    EXPECT_TRUE(log.contains("missing"));

    EXPECT_EQ(get("b.txt"), "Grüße\n");
    auto data = p->dataWithContentsOfFile(path("b.txt"));
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->bytes().begin(), data->bytes().end()), "Grüße\n");

    log.clear();
    std::string text = "left alone";
    EXPECT_FALSE(p->readTextFile(path("missing"), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(p->readTextFile(dir, text));
    EXPECT_FALSE(p->readTextFile(path("b.txt"), text, 3));  // longer than allowed
    EXPECT_FALSE(p->dataWithContentsOfFile(path("missing")));
    EXPECT_TRUE(log.contains("missing"));
    EXPECT_TRUE(log.contains("too large"));
}

// Files are read whole and exactly, whatever their size; files whose size
// is not known ahead (those of /proc read as empty) are read to their end.
TEST_F(Platform, ReadsFilesWholeWhateverTheirSize) {
    QZPlatform* p = getPlatform();
    std::mt19937 rng(3);
    for (std::size_t size : {0, 1, 4095, 65535, 65536, 65537, 131072, 300001}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        put("f.bin", bytes);
        EXPECT_EQ(get("f.bin"), bytes);
        std::string text;
        QZLogCapture log;
        EXPECT_EQ(p->readTextFile(path("f.bin"), text, size), true);
        if (size > 0) {
            EXPECT_FALSE(p->readTextFile(path("f.bin"), text, size - 1));
            EXPECT_TRUE(log.contains("too large"));
        }
    }
    // Read as empty by their size, yet with text: the program's own status.
    std::string status;
    ASSERT_TRUE(p->readTextFile("/proc/self/status", status));
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status;
    EXPECT_EQ(status.back(), '\n');
    QZLogCapture log;
    EXPECT_FALSE(p->readTextFile("/proc/self/status", status, 8));
    EXPECT_TRUE(log.contains("too large"));
    EXPECT_EQ(status, "");
}

TEST_F(Platform, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    QZPlatform* p = getPlatform();
    put("f.txt", "old");
    chmod(path("f.txt").c_str(), 0640);
    ASSERT_TRUE(p->writeTextFileAtomically(path("f.txt"), "new contents"));
    EXPECT_EQ(get("f.txt"), "new contents");
    struct stat st;
    ASSERT_EQ(stat(path("f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its permissions
    ASSERT_TRUE(p->writeTextFileAtomically(path("new.txt"), ""));
    EXPECT_EQ(get("new.txt"), "");
    EXPECT_EQ(p->listDirectory(dir), (std::vector<std::string>{"f.txt", "new.txt"}));
}

TEST_F(Platform, FailedWriteLeavesTheOldFile) {
    QZPlatform* p = getPlatform();
    put("f.txt", "old");
    QZLogCapture log;
    // No folder to write into, a folder in the way.
    EXPECT_FALSE(p->writeTextFileAtomically(path("none/f.txt"), "x"));
    p->createDirectories(path("sub/inner"));
    EXPECT_FALSE(p->writeTextFileAtomically(path("sub"), "x"));
    EXPECT_TRUE(p->directoryExists(path("sub/inner")));

    // The disk refuses the bytes half-way (what fits under the limit is
    // written).
    EXPECT_EQ(writeUnderFileSizeLimit(path("f.txt"), 4096, 1024), kRefused);
    EXPECT_EQ(writeUnderFileSizeLimit(path("fits.txt"), 1024, 1024), kWritten);

    // A value without a property-list form never reaches the disk.
    auto dict = QZDictionary::dictionary();
    dict->setObjectForKey(QZMake<QZPlatform>(), "platform");
    EXPECT_FALSE(QZPlistWriteFile(path("f.txt"), dict));

    EXPECT_EQ(get("f.txt"), "old");
    EXPECT_EQ(p->listDirectory(dir), (std::vector<std::string>{"f.txt", "fits.txt", "sub"}));
    EXPECT_TRUE(log.contains("Cannot write the file"));
}

TEST_F(Platform, PropertyListFiles) {
    QZPlatform* p = getPlatform();
    auto dict = QZDictionary::dictionary();
    dict->setInt("gold", int64_t(1) << 40);
    auto list = QZArray::array();
    list->addObject(QZStr("one"));
    ASSERT_TRUE(QZPlistWriteFile(path("d.plist"), dict));
    ASSERT_TRUE(QZPlistWriteFile(path("a.plist"), list));
    EXPECT_EQ(p->listDirectory(dir), (std::vector<std::string>{"a.plist", "d.plist"}));

    auto readDict = p->dictionaryWithContentsOfFile(path("d.plist"));
    ASSERT_TRUE(readDict);
    EXPECT_TRUE(QZValueEquals(readDict, dict));
    EXPECT_EQ(get("d.plist"), QZPlistWriteBytes(dict));
    auto readList = p->arrayWithContentsOfFile(path("a.plist"));
    ASSERT_TRUE(readList);
    EXPECT_TRUE(QZValueEquals(readList, list));

    QZLogCapture log;
    EXPECT_FALSE(p->arrayWithContentsOfFile(path("d.plist")));  // of another kind
    EXPECT_FALSE(p->dictionaryWithContentsOfFile(path("a.plist")));
    EXPECT_FALSE(p->dictionaryWithContentsOfFile(path("missing.plist")));
    put("broken.plist", get("d.plist").substr(0, 100));
    EXPECT_FALSE(p->dictionaryWithContentsOfFile(path("broken.plist")));
    EXPECT_TRUE(log.contains("does not hold an array"));
    EXPECT_TRUE(log.contains("does not hold a dictionary"));
    EXPECT_TRUE(log.contains("missing.plist"));
    EXPECT_TRUE(log.contains("broken.plist"));
}

}  // namespace
