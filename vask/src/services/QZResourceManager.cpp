/*
 * Resolves relative resource paths against an ordered list of data folders and caches decoded
 * images, with both memos kept only within one content epoch. A path is looked up in each data
 * folder in turn and then as given, and the result is remembered. Setting the data paths, purging
 * images or resetting starts a new epoch, which forgetEarlierEpoch notices on the next lookup.
 * Images are cached by normalized absolute path. During a scene preload every image asked for is
 * pinned, and letGoOfUnheldImages later drops the cache's strong reference to unpinned ones while
 * a weak reference may still find them again.
 */
#include "vask/services/QZResourceManager.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZRenderer.h"
#include "vask/core/QZValue.h"

namespace fs = std::filesystem;

QZ_DEFINE_CLASS(QZResourceManager, QZObject)
QZ_SHARED_INSTANCE(QZResourceManager, sharedManager)
QZ_OP(QZResourceManager, "setAppDirName:", setAppDirName)
QZ_OP(QZResourceManager, "appDirName", appDirName)
QZ_OP(QZResourceManager, "getPath:", getPath)
QZ_OP(QZResourceManager, "fileExists:", fileExists)
QZ_OP(QZResourceManager, "setAppVersion:", setAppVersion)
QZ_OP(QZResourceManager, "appVersion", appVersion)
QZ_OP(QZResourceManager, "setAppName:", setAppName)
QZ_OP(QZResourceManager, "appName", appName)
QZ_OP(QZResourceManager, "setRetina:", setRetina)
QZ_OP(QZResourceManager, "retina", retina)
QZ_OP(QZResourceManager, "loadCacheExceptions:", loadCacheExceptions)
QZ_OP(QZResourceManager, "loadTextureFormats:", loadTextureFormats)
QZ_OP(QZResourceManager, "getImage:", getImage)
QZ_OP(QZResourceManager, "purgeImageCache", purgeImageCache)
QZ_CLASS_OP(QZResourceManager, "osUserName", osUserName)

QZResourceManager::~QZResourceManager() = default;

QZResourceManager* QZResourceManager::sharedManager() {
    // Created on first use and never freed.
    static QZResourceManager* shared = [] {
        auto* m = new QZResourceManager();
        m->retain();
        return m;
    }();
    return shared;
}

void QZResourceManager::setAppDirName(std::string name) {
    appDirName_ = std::move(name);
}

void QZResourceManager::setDataPaths(QZArray* paths) {
    // Converts the array to strings through QZArrayTexts, using this label in its messages, and
    // then behaves as the vector overload.
    setDataPaths(QZArrayTexts(paths, "QZResourceManager setDataPaths"));
}

void QZResourceManager::setDataPaths(std::vector<std::string> paths) {
    dataPaths_ = std::move(paths);
    // Bumping the generation makes the locale string tables reload. The new content epoch empties
    // the resolved-path and asked-image memos here on their next use.
    ++dataPathsGeneration_;
    QZNextContentEpoch();
}

QZRef<QZArray> QZResourceManager::dataPathsArray() const {
    auto arr = QZArray::array();
    for (const auto& p : dataPaths_) arr->addObject(QZStr(p));
    return arr;
}

namespace {
bool exists(const std::string& p) {
    // Every disk probe is counted through QZCountFileLookup.
    QZCountFileLookup();
    std::error_code ec;
    // An error such as a permission failure reads as the file not existing rather than throwing.
    return fs::exists(fs::path(p), ec);
}

std::string joinPath(const std::string& prefix, const std::string& path) {
    // For example, joinPath("data", "img/a.png") gives "data/img/a.png". A prefix already ending
    // in '/' is not doubled, and an empty prefix leaves the path as it is.
    if (prefix.empty()) return path;
    if (prefix.back() == '/') return prefix + path;
    return prefix + "/" + path;
}
}  // namespace

void QZResourceManager::forgetEarlierEpoch() const {
    // Both memos belong to one content epoch. Once the global epoch has moved on, they are emptied
    // before any lookup uses them.
    if (epoch_ == QZContentEpoch()) return;
    epoch_ = QZContentEpoch();
    resolved_.clear();
    imagesAsked_.clear();
}

std::string QZResourceManager::resolve(const std::string& path) const {
    // An empty path resolves to nothing without touching the disk, which also keeps path.front()
    // in resolveOnDisk in range.
    if (path.empty()) return {};
    forgetEarlierEpoch();
    if (auto it = resolved_.find(path); it != resolved_.end()) return it->second;
    std::string found = resolveOnDisk(path);
    // Misses are remembered too, as an empty string, so a missing file is not probed again within
    // the epoch.
    resolved_.emplace(path, found);
    // A found path is often asked again as it stands (loadFromFile(getPath(...))).
    if (!found.empty()) resolved_.emplace(found, found);
    return found;
}

std::string QZResourceManager::resolveOnDisk(const std::string& path) const {
    // An absolute path is only checked as it stands and is never joined to a data folder.
    if (path.front() == '/') return exists(path) ? path : std::string();
    // Folders are tried in their given order and the first hit wins. With folders "mod" and
    // "base", a file present in both resolves to the "mod" copy.
    for (const auto& prefix : dataPaths_) {
        std::string candidate = joinPath(prefix, path);
        if (exists(candidate)) return candidate;
    }
    // The bare relative path, taken from the working directory, is the last resort.
    return exists(path) ? path : std::string();
}

std::string QZResourceManager::getPath(const std::string& path) const {
    std::string found = resolve(path);
    if (found.empty()) QZLog("QZResourceManager getPath: not found: %@", path);
    return found;
}

bool QZResourceManager::fileExists(const std::string& path) const {
    return !resolve(path).empty();
}

namespace {
// Reads an optional settings file of the resource manager; none when absent.
QZRef<QZObject> readOptionalPlist(const QZResourceManager* rm, const std::string& path) {
    // Checking first keeps a missing optional file from producing getPath's not-found log line.
    if (!rm->fileExists(path)) return nullptr;
    return QZPlistReadFile(rm->getPath(path));
}
}  // namespace

void QZResourceManager::loadCacheExceptions(const std::string& plistPath) {
    // An absent file stores null, which replaces anything loaded before.
    cacheExceptions_ = readOptionalPlist(this, plistPath);
}

void QZResourceManager::loadTextureFormats(const std::string& plistPath) {
    textureFormats_ = readOptionalPlist(this, plistPath);
}

std::string QZResourceManager::osUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, and 16384 bytes are used in that case.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    // The account name from the password database comes first, then $USER, then "Player".
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name &&
        result->pw_name[0] != '\0')
        return result->pw_name;
    if (const char* user = std::getenv("USER"); user && user[0] != '\0') return user;
    return "Player";
}

namespace {
// A picture's cache key: its full path, absolute and normal.
std::string imageKey(const std::string& full) {
    std::error_code ec;
    // Normalizing lets different spellings of one file, such as "a/./b.png" and "a/b.png", share a
    // cache entry. If making the path absolute fails, the resolved path itself is the key.
    std::string key = fs::absolute(fs::path(full), ec).lexically_normal().string();
    return ec ? full : key;
}
}  // namespace

QZRef<QZImageData> QZResourceManager::getImage(const std::string& path) {
    forgetEarlierEpoch();
    // A path already asked for in this epoch returns the same image without resolving or loading,
    // and is pinned again during a preload.
    if (auto it = imagesAsked_.find(path); it != imagesAsked_.end()) {
        if (pinning_)
            if (auto entry = images_.find(it->second.key); entry != images_.end()) entry->second.pinned = true;
        return it->second.image;
    }
    std::string full = getPath(path);
    if (full.empty()) return nullptr;
    const std::string key = imageKey(full);
    QZRef<QZImageData> image;
    auto it = images_.find(key);
    if (it != images_.end()) {
        // A picture the cache let go of is found again while something holds it.
        if (!it->second.image) it->second.image = it->second.held.lock();
        image = it->second.image;
    }
    if (!image) {
        image = QZLoadImageFile(full);
        // A failed decode is not cached, so the next call tries the file again.
        if (!image) return nullptr;
        // The new entry holds the image both strongly and through held, and it is unpinned unless
        // a preload is under way.
        it = images_.insert_or_assign(key, CachedImage{image, image, false}).first;
    }
    if (pinning_) it->second.pinned = true;
    // The asked memo is keyed by the caller's spelling while images_ uses the normalized key, so
    // two spellings of one file share one image.
    imagesAsked_.emplace(path, AskedImage{image, key});
    return image;
}

void QZResourceManager::unpinImages() {
    for (auto& entry : images_) entry.second.pinned = false;
}

void QZResourceManager::beginScenePreload() {
    // From here until letGoOfUnheldImages, every image returned by getImage is pinned.
    pinning_ = true;
}

void QZResourceManager::letGoOfUnheldImages() {
    // Ends the preload. Unpinned images lose the cache's strong reference, and entries left with
    // neither an image nor a held reference are erased. Pins stay set until unpinImages clears
    // them.
    pinning_ = false;
    forgetEarlierEpoch();
    for (auto it = images_.begin(); it != images_.end();) {
        CachedImage& cached = it->second;
        if (!cached.pinned) cached.image = nullptr;
        if (!cached.image && !cached.held)
            it = images_.erase(it);
        else
            ++it;
    }
}

bool QZResourceManager::holdsImage(const std::string& path) const {
    const std::string full = resolve(path);
    if (full.empty()) return false;
    const auto it = images_.find(imageKey(full));
    // Counts only images the cache holds strongly. An image it has let go of reads false even if
    // something else still keeps it.
    return it != images_.end() && it->second.image;
}

void QZResourceManager::purgeImageCache() {
    // With every entry dropped and a new epoch started, the asked memo also empties on its next
    // use, so later getImage calls load from disk.
    images_.clear();
    pinning_ = false;
    QZNextContentEpoch();
}

void QZResourceManager::resetForTests() {
    appDirName_.clear();
    dataPaths_.clear();
    // The generation is bumped rather than reset to zero, so cached locale tables notice the
    // change. The path and asked-image memos are emptied through the new epoch.
    ++dataPathsGeneration_;
    appVersion_.clear();
    appName_.clear();
    retina_ = false;
    cacheExceptions_ = nullptr;
    textureFormats_ = nullptr;
    images_.clear();
    pinning_ = false;
    QZNextContentEpoch();
}
