/*
 * Preloads the data files named in a plist array. QZPreloadList reads the list and hands each
 * existing path to preloadEntry, which picks a loader by file suffix. It counts loaded versus
 * skipped entries and calls the director's redrawWhileLoading after each one. A static initializer
 * registers QZPreloadList as the director's default preload handler.
 */
#include "vask/platform/QZPreload.h"

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/services/QZResourceManager.h"

namespace {

// Only ASCII capitals in s are lowered, so suffix must be passed in lower case.
bool endsWith(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {  // case-blind: "A.PNG" is a picture
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Loads one entry where the engine keeps it; false when it could not.
bool preloadEntry(const std::string& path) {
    if (endsWith(path, ".png") || endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        return QZResourceManager::sharedManager()->getImage(path) != nullptr;
    // This test must come before the ".xml" test, or sprite files would be read as node files.
    if (endsWith(path, ".sprite.xml")) return QZReadSpriteFile(path).ok;
    if (endsWith(path, ".xml")) return QZReadNodeFile(path).ok;
    if (endsWith(path, ".ogg") || endsWith(path, ".wav")) return getAudioManager()->soundData(path) != nullptr;
    QZLog("preload: %@ is of no kind the engine keeps", path);
    return false;
}

}  // namespace

QZPreloadResult QZPreloadList(const std::string& listPath) {
    QZPreloadResult result;
    auto* rm = QZResourceManager::sharedManager();
    if (!rm->fileExists(listPath)) {
        QZLog("preload: no list %@", listPath);
        return result;
    }
    QZRef<QZArray> list = QZCast<QZArray>(QZPlistReadFile(rm->getPath(listPath)));
    if (!list) {
        QZLog("preload: %@ is not an array of data paths", listPath);
        return result;
    }
    const std::size_t count = list->count();
    std::vector<std::string> paths = QZArrayTexts(list.get(), "preload " + listPath);
    // Entries that QZArrayTexts does not return count as skipped: a list of 5 yielding 3 paths
    // adds 2.
    result.skipped += static_cast<int>(count - paths.size());
    for (const std::string& path : paths) {
        if (!rm->fileExists(path)) {
            QZLog("preload: %@ lists %@, which is missing (skipped)", listPath, path);
            ++result.skipped;
        } else if (preloadEntry(path)) {
            ++result.loaded;
        } else {
            ++result.skipped;  // the loader said why
        }
        getDirector()->redrawWhileLoading();
    }
    return result;
}

namespace {
// The comma expression runs the registration once during static initialization, and the bool just
// holds its value. The lambda drops the returned counts.
[[maybe_unused]] const bool kInstalled =
    (QZDirector::setDefaultPreloadHandler([](const std::string& list) { QZPreloadList(list); }), true);
}
