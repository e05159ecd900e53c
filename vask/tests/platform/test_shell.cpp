// The shell stand-in opens only http and https addresses, directly or from
// an Internet-shortcut file, and refuses everything else.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "vask/core/QZLog.h"
#include "vask/platform/QZShell.h"

namespace {

// Builds the artifacts/shell folder under the build directory and creates it if it is missing, so
// every caller can write into it straight away.
std::filesystem::path shellDir() {
    std::filesystem::path dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts" / "shell";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = (shellDir() / name).string();
    // Binary mode keeps the "\r\n" endings exactly as written. The temporary stream is closed at
    // the end of this statement, so the file is complete before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Turns record-only mode on and empties the record, so the record shows only what this test
// opened. The destructor empties it again but leaves record-only mode on.
struct RecordOnly {
    RecordOnly() {
        QZShellSetRecordOnly(true);
        QZShellClearRecord();
    }
    ~RecordOnly() { QZShellClearRecord(); }
};

}  // namespace

TEST(Shell, RefusesEverythingButHttpAndHttpsAddresses) {
    RecordOnly rec;
    // The shortcut files cover CRLF and LF endings, a shortcut with no URL key, and a URL line
    // with no section header.
    const std::string toPasswd = writeFile("passwd.url", "[InternetShortcut]\r\nURL=file:///etc/passwd\r\n");
    const std::string toRm = writeFile("rm.url", "[InternetShortcut]\nURL=; rm -rf ~\n");
    const std::string toJs = writeFile("js.url", "[InternetShortcut]\nURL=javascript:alert(1)\n");
    const std::string noUrl = writeFile("empty.url", "[InternetShortcut]\nIconIndex=0\n");
    const std::string spaced = writeFile("spaced.url", "URL=https://example.com/a b\n");
    const std::string refused[] = {
        "file:///etc/passwd",
        "; rm -rf ~",
        "javascript:alert(1)",
        "ftp://example.com/",
        "https://",
        "https:///etc/passwd",
        "http://example.com/a b",
        "https://example.com/\"; rm -rf ~",
        "https://exa\nmple.com/",
        "https://example.com/\x01",
        "https://example.com/`id`",
        "-https://example.com/",
        "",
        "website_missing.url",
        "../../etc/passwd",
        "/etc/passwd",  // a file, but no shortcut
        shellDir().string(),  // a folder
        toPasswd,
        toRm,
        toJs,
        noUrl,
        spaced,
    };
    // The log capture starts after the files are written, so only what the opens log is checked.
    QZLogCapture log;
    for (const std::string& target : refused) {
        EXPECT_FALSE(QZShellOpen(target)) << target;
    }
    EXPECT_TRUE(QZShellOpenedAddresses().empty());
    EXPECT_TRUE(log.contains("refused"));
    // One refused address holds byte 0x01. That byte must not appear anywhere in the logged text.
    EXPECT_EQ(log.text().find('\x01'), std::string::npos) << "control characters never reach the log";
}

TEST(Shell, RecordsHttpsAddressesAndShortcutTargets) {
    RecordOnly rec;
    // Another section and an empty IDList come before the URL, and only the URL value should be
    // recorded.
    const std::string site = writeFile("website.url",
                                       "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,2\r\n"
                                       "[InternetShortcut]\r\nIDList=\r\nURL=https://www.example.com/games/?id=7&lang=de\r\n");
    EXPECT_TRUE(QZShellOpen("https://example.com/page"));
    EXPECT_TRUE(QZShellOpen("HTTP://Example.com:8080/a%20b#top"));
    EXPECT_TRUE(QZShellOpen(site));
    const std::vector<std::string> want = {"https://example.com/page", "HTTP://Example.com:8080/a%20b#top",
                                           "https://www.example.com/games/?id=7&lang=de"};
    // The record keeps call order and stores each address unchanged, including its case, port,
    // escapes and fragment.
    EXPECT_EQ(QZShellOpenedAddresses(), want);
}

// With a stand-in "xdg-open" first on the search path: the address arrives
// as one argument and nothing in it is run by a shell.
TEST(Shell, StartsXdgOpenWithTheAddressAsItsOnlyArgument) {
    const auto dir = shellDir() / "bin";
    std::filesystem::create_directories(dir);
    const std::string out = (shellDir() / "xdg_args.txt").string();
    const std::string marker = (shellDir() / "marker").string();
    std::filesystem::remove(out);
    std::filesystem::remove(marker);
    const std::string script = (dir / "xdg-open").string();
    // The script prints its argument count and first argument to a .tmp file, then renames it.
    // This way the polling loop never reads a half-written file.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << out << ".tmp\"\nmv \"" << out
                          << ".tmp\" \"" << out << "\"\n";
    chmod(script.c_str(), 0755);

    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Putting the folder in front of the old PATH makes this script the first xdg-open found.
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    QZShellSetRecordOnly(false);
    QZShellClearRecord();
    const std::string address = "https://example.com/?q=$(touch%20" + marker + ")&x='y'";
    const bool opened = QZShellOpen(address);
    // Record-only mode and PATH are restored before the ASSERT, so a failure cannot leave them
    // changed.
    QZShellSetRecordOnly(true);
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(opened);

    // The script may finish after QZShellOpen returns, so the test waits up to 10 s, checking
    // every 10 ms, for the output file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, address);
    EXPECT_FALSE(std::filesystem::exists(marker));
    QZShellClearRecord();
}
