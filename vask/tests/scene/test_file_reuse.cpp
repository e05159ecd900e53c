// A node file that is read again comes from memory while unchanged and from
// disk once it changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vask/scene/QZSceneFile.h"

TEST(NodeFileReuse, AChangedFileIsReadAgain) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "qz_node_file_reuse";
    fs::create_directories(dir);
    std::string path = (dir / "panel.xml").string();
    auto write = [&](const char* xml) { std::ofstream(path, std::ios::trunc) << xml; };

    write("<node width=\"10\"/>");
    EXPECT_EQ(QZReadNodeFile(path).root.number("width"), 10.0f);
    EXPECT_EQ(QZReadNodeFile(path).root.number("width"), 10.0f);
    write("<node width=\"250\"/>");
    EXPECT_EQ(QZReadNodeFile(path).root.number("width"), 250.0f);
    write("<node width=");
    EXPECT_FALSE(QZReadNodeFile(path).ok);
    fs::remove_all(dir);
}
