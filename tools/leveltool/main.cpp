// leveltool: level files from their text form and back.
//
//   leveltool to-level <level.txt> <level.xml>   text form -> level file
//   leveltool to-text <level.xml> [<level.txt>]  level file -> text form
//                                                (standard output without a
//                                                second path)
// The text form is described in docs/formats/level-text.md. The tool writes
// only regular files: an output path that holds anything else (a folder, a
// link, a FIFO, a device) is refused, and every failed write exits with 1.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KolvLevelData.h"
#include "LevelText.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: leveltool to-level <level.txt> <level.xml>\n"
                 "       leveltool to-text <level.xml> [<level.txt>]\n");
    return 2;
}

// Writes the bytes to the output file, replacing it at once; refuses an
// output path that holds anything but a regular file (never follows a link).
bool writeOutput(const std::string& out, const std::string& bytes) {
    struct stat st;
    if (::lstat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: not a regular file; nothing written\n", out.c_str());
        return false;
    }
    if (getPlatform()->writeTextFileAtomically(out, bytes)) return true;
    std::fprintf(stderr, "%s: could not be written\n", out.c_str());
    return false;
}

int toLevel(const std::string& in, const std::string& out) {
    std::string text;
    if (!getPlatform()->readTextFile(in, text)) return 1;
    std::string error;
    QZRef<QZDictionary> level = LevelTextToLevel(text, error);
    if (!level) {
        std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    const std::string bytes = QZPlistWriteBytes(level);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: the level could not be written as a property list\n", in.c_str());
        return 1;
    }
    return writeOutput(out, bytes) ? 0 : 1;
}

int toText(const std::string& in, const std::string* out) {
    if (!getPlatform()->fileExists(in)) {
        std::fprintf(stderr, "%s: no such file\n", in.c_str());
        return 1;
    }
    auto level = KolvLevelData::levelDataWithLevelFilename(in);
    if (!level->data()) return 1;
    std::vector<std::string> warnings;
    std::string text = LevelTextFromLevel(*level, warnings);
    for (const auto& w : warnings) std::fprintf(stderr, "%s: warning: %s\n", in.c_str(), w.c_str());
    if (!out) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // A full disk or a closed pipe shows only once the buffer is flushed.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "%s: cannot write the text to the standard output: %s\n", in.c_str(),
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }
    return writeOutput(*out, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "to-level") return toLevel(args[1], args[2]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "to-text")
        return toText(args[1], args.size() == 3 ? &args[2] : nullptr);
    return usage();
}
