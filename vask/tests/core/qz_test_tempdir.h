// Test helpers: a temporary folder removed at the end of the test, and a
// scope that runs the test inside it (the working directory is restored).
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

class QZTestTempDir {
public:
    QZTestTempDir() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("qz_test_" + std::to_string(::getpid()) + "_" + std::to_string(stamp) + "_" +
                 std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~QZTestTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    QZTestTempDir(const QZTestTempDir&) = delete;
    QZTestTempDir& operator=(const QZTestTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Writes a file (creating its folders) below the temporary folder and
    // returns its full path.
    std::string write(const std::string& relative, const std::string& content) const {
        auto full = path_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }
    std::string mkdir(const std::string& relative) const {
        auto full = path_ / relative;
        std::filesystem::create_directories(full);
        return full.string();
    }

private:
    std::filesystem::path path_;
};

// Runs the rest of the scope with the given folder as working directory.
class QZTestChdir {
public:
    explicit QZTestChdir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~QZTestChdir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    QZTestChdir(const QZTestChdir&) = delete;
    QZTestChdir& operator=(const QZTestChdir&) = delete;

private:
    std::filesystem::path old_;
};

// A property list document around the given XML body.
inline std::string QZTestPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}
