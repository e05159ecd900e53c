/*
 * Finds the game's content folder from the program's own path and turns it into data path texts. A
 * note beside the program that names an absolute source tree holding the marker wins. Otherwise
 * the search walks upward from the program's folder, testing each folder and then its "share"
 * subfolder. A separate check tells whether the working directory or any data path reaches the
 * marker.
 */
#include "belmark/DataRoot.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The source tree named by the build's note in the folder, when it holds
// content; empty otherwise.
fs::path notedSourceTree(const fs::path& dir) {
    std::ifstream in(dir / kBuildContentNote);
    std::string line;
    // A missing note, an unreadable one or an empty first line gives no tree, and the caller falls
    // back to walking upward.
    if (!in || !std::getline(in, line) || line.empty()) return {};
    const fs::path tree(line);
    std::error_code ec;
    // A relative line would be resolved against the working directory, so only absolute trees are
    // taken.
    return tree.is_absolute() && fs::is_regular_file(tree / kGameContentMarker, ec) ? tree : fs::path();
}
}  // namespace

fs::path GameDataRootFor(const fs::path& programPath) {
    std::error_code ec;
    // weakly_canonical resolves links and ".." so the walk starts from the program's real folder;
    // parent_path drops the file name.
    fs::path dir = fs::weakly_canonical(programPath, ec).parent_path();
    if (ec || dir.empty()) return {};
    if (fs::path tree = notedSourceTree(dir); !tree.empty()) return tree;
    for (;;) {
        if (fs::is_regular_file(dir / kGameContentMarker, ec)) return dir;
        const fs::path installed = dir / "share" / kGameAppDirName;
        if (fs::is_regular_file(installed / kGameContentMarker, ec)) return installed;
        fs::path up = dir.parent_path();
        // At the top the parent of "/" is "/" itself, which ends the walk with no result.
        if (up == dir) return {};
        dir = up;
    }
}

fs::path GameDataRoot() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : GameDataRootFor(self);
}

std::vector<std::string> GameDataRootPaths(const fs::path& root, const std::string& locale) {
    std::error_code ec;
    if (root.empty() || fs::equivalent(root, fs::current_path(ec), ec)) return {};
    // For root "/opt/g" and locale "en" this gives "/opt/g/ldata/en/" then "/opt/g/".
    const std::string base = root.string() + "/";
    return {base + "ldata/" + locale + "/", base};
}

bool GameContentReachable(const std::vector<std::string>& dataPaths) {
    std::error_code ec;
    // The relative marker path tests the working directory before any listed path.
    if (fs::is_regular_file(kGameContentMarker, ec)) return true;
    for (const std::string& p : dataPaths)
        if (fs::is_regular_file(fs::path(p) / kGameContentMarker, ec)) return true;
    return false;
}
