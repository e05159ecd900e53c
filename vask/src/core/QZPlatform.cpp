/*
 * Wraps POSIX and std::filesystem file access behind one never-freed QZPlatform object. Every
 * lookup bumps a global counter; a separate content epoch moves only when asked. Reads check a
 * size limit before and during reading. Writes go to a mkstemp temporary beside the target, which
 * is synced, renamed over it, and followed by a sync of the folder. Property-list readers check
 * the root's type and log a mismatch.
 */
#include "vask/core/QZPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZPlatform, QZObject)

namespace fs = std::filesystem;

// The extra retain is never released, so the object outlives every holder.
QZPlatform* getPlatform() {
    // Never freed: code that runs while the program exits may still use it.
    static QZPlatform* platform = [] {
        auto* p = new QZPlatform;
        p->retain();
        return p;
    }();
    return platform;
}

namespace {
// Plain, non-atomic counters. The epoch starts at 1 and only increases.
uint64_t gFileLookups = 0;
uint64_t gContentEpoch = 1;
}  // namespace

uint64_t QZFileLookupCount() { return gFileLookups; }
void QZCountFileLookup() { ++gFileLookups; }
uint64_t QZContentEpoch() { return gContentEpoch; }
void QZNextContentEpoch() { ++gContentEpoch; }

namespace {
std::string errnoText(int err) { return std::strerror(err); }

// Writes all of the bytes; false with errno set on failure.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked; the loop resumes where it stopped and retries on
    // EINTR.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// For example, "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string parentFolder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
}  // namespace

bool QZPlatform::fileExists(const std::string& path) const {
    QZCountFileLookup();
    struct stat st;
    // An empty path is false without calling stat. stat follows symlinks, so a link to a file
    // counts as a file.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool QZPlatform::directoryExists(const std::string& path) const {
    QZCountFileLookup();
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool QZPlatform::createDirectories(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Success means the folder exists afterwards, so one that already existed is fine. If no error
    // was reported yet no folder is there, a file holds the name.
    if (directoryExists(path)) return true;
    QZLog("Cannot create the folder %@: %@", path, ec ? ec.message() : std::string("a file is in the way"));
    return false;
}

std::vector<std::string> QZPlatform::listDirectory(const std::string& path) const {
    std::vector<std::string> names;
    QZCountFileLookup();
    std::error_code ec;
    // A failure at opening or midway logs and gives an empty list. Names come back sorted, without
    // their folder.
    fs::directory_iterator it(path, ec), end;
    if (ec) {
        QZLog("Cannot list the folder %@: %@", path, ec.message());
        return names;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        QZLog("Cannot list the folder %@: %@", path, ec.message());
        names.clear();
        return names;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool QZPlatform::readTextFile(const std::string& path, std::string& out, std::size_t maxBytes) const {
    out.clear();
    QZCountFileLookup();
    // An empty path is reported as ENOENT without calling open.
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QZLog("Cannot open the file %@: %@", path, errnoText(path.empty() ? ENOENT : errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        QZLog("Cannot read the file %@: it is a folder", path);
        ::close(fd);
        return false;
    }
    // Only a regular file has a size worth checking before reading; other files are limited as
    // they are read.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) {
        QZLog("The file %@ is too large (%lld bytes, at most %lu)", path, static_cast<long long>(st.st_size),
              static_cast<unsigned long>(maxBytes));
        ::close(fd);
        return false;
    }
    // Straight into the string. A regular file gets room for one byte more
    // than its size and is read until that size has come (the file as it
    // was when opened); one that grew meanwhile fills the extra byte and is
    // read on to its end. Other files grow the string as they are read.
    const bool regular = S_ISREG(st.st_mode);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::size_t got = 0;
    out.resize(regular ? size + 1 : 65536);
    for (;;) {
        // When the buffer is full it grows by its own size, at least 64 KiB: 65536, then 131072,
        // then 262144.
        if (got == out.size()) out.resize(got + std::max<std::size_t>(got, 65536));
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            QZLog("Cannot read the file %@: %@", path, errnoText(errno));
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // The limit is checked after each read, so at most one read's worth past maxBytes is ever
        // held.
        if (got > maxBytes) {  // grew, or not a regular file
            QZLog("The file %@ is too large (more than %lu bytes)", path, static_cast<unsigned long>(maxBytes));
            ::close(fd);
            out.clear();
            return false;
        }
        // Stopping at the size seen when opened saves the extra read that would return 0.
        if (regular && got == size) break;
    }
    ::close(fd);
    out.resize(got);
    return true;
}

bool QZPlatform::writeTextFileAtomically(const std::string& path, std::string_view bytes) const {
    if (path.empty() || path.back() == '/') {
        QZLog("Cannot write the file \"%@\": not a file path", path);
        return false;
    }
    QZCountFileLookup();
    // The temporary sits in the same folder, so rename stays on one file system and replaces the
    // target in one step.
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        QZLog("Cannot write the file %@: %@", path, errnoText(errno));
        return false;
    }
    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat old;
    mode_t mode;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once; a mask of
        // 022 gives 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // errno is saved right after the first failing step, before close can change it.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Rename happens only after a successful sync and close, so the target is never replaced by a
    // partly written file.
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        QZLog("Cannot write the file %@: %@", path, errnoText(err));
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(parentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is ignored, since the file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<std::string_view> QZPlatform::temporaryFileBase(std::string_view fname) {
    constexpr std::string_view kTmp = ".tmp-";
    constexpr std::size_t kSuffix = 6;  // mkstemp's XXXXXX
    // "save.plist.tmp-a1B2c3" gives "save.plist". The name needs a non-empty base, then exactly
    // ".tmp-" and six letters or digits at the end.
    if (fname.size() <= kTmp.size() + kSuffix) return std::nullopt;
    const std::string_view base = fname.substr(0, fname.size() - kTmp.size() - kSuffix);
    const std::string_view tail = fname.substr(base.size());
    if (tail.substr(0, kTmp.size()) != kTmp) return std::nullopt;
    for (char c : tail.substr(kTmp.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    return base;
}

void QZPlatform::removeStaleTemporaryFiles(const std::string& folder,
                                           const std::function<bool(std::string_view name)>& ours) const {
    namespace fs = std::filesystem;
    // A save of a copy still running takes far less.
    constexpr auto kStaleAge = std::chrono::minutes(10);
    QZCountFileLookup();
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    // A listing error ends the scan quietly; an error on one file only skips that file.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        const std::string fname = it->path().filename().string();
        const std::optional<std::string_view> base = temporaryFileBase(fname);
        // Candidates are regular files, not symlinks, whose base the caller claims.
        if (!base || !ours(*base) || !it->is_regular_file(fileEc) || it->is_symlink(fileEc)) continue;
        const auto written = fs::last_write_time(it->path(), fileEc);
        // Files younger than kStaleAge may belong to a save still running, so they stay.
        if (fileEc || now - written < kStaleAge) continue;
        if (fs::remove(it->path(), fileEc))
            QZLog("Removed %@ in %@, left by an interrupted save", fname, folder);
        else
            QZLog("Could not remove %@ in %@: %@", fname, folder, fileEc.message());
    }
}

QZRef<QZData> QZPlatform::dataWithContentsOfFile(const std::string& path) const {
    std::string bytes;
    // Uses readTextFile's default size limit; any failure has already been logged and gives null.
    if (!readTextFile(path, bytes)) return nullptr;
    return QZMake<QZData>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

QZRef<QZArray> QZPlatform::arrayWithContentsOfFile(const std::string& path) const {
    QZRef<QZObject> root = QZPlistReadFile(path);
    if (!root) return nullptr;
    // A readable property list of the wrong type logs and gives null.
    auto array = QZCast<QZArray>(root);
    if (!array) QZLog("The property list %@ does not hold an array", path);
    return array;
}

QZRef<QZDictionary> QZPlatform::dictionaryWithContentsOfFile(const std::string& path) const {
    QZRef<QZObject> root = QZPlistReadFile(path);
    if (!root) return nullptr;
    auto dict = QZCast<QZDictionary>(root);
    if (!dict) QZLog("The property list %@ does not hold a dictionary", path);
    return dict;
}
