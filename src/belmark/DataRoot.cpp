#include "belmark/DataRoot.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {
// A file every content folder holds.
constexpr const char* kMarker = "data/config.plist";
}  // namespace

fs::path GameDataRootFor(const fs::path& programPath) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(programPath, ec).parent_path();
    if (ec || dir.empty()) return {};
    for (;;) {
        if (fs::is_regular_file(dir / kMarker, ec)) return dir;
        const fs::path installed = dir / "share" / kGameAppDirName;
        if (fs::is_regular_file(installed / kMarker, ec)) return installed;
        fs::path up = dir.parent_path();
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
    const std::string base = root.string() + "/";
    return {base + "ldata/" + locale + "/", base};
}
