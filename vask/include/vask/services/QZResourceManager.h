// The resource manager: where the game's files are found, and the images and
// sounds loaded from them.
//
// A relative path is tried under each data path, in order ("ldata/en/",
// "data_variants/portals/", ...), and then as it stands, in the working
// directory; so a file under a data path overrides the plain one, and a path
// that getPath gave back resolves to itself again. An absolute path resolves
// to itself. Folders resolve the same way as files.
//
// getPath of a file that is found nowhere gives back an empty string (after a
// log line), so "not found" is never mistaken for a real file.
//
// Answers are kept for the content epoch (QZPlatform.h): a path asked again
// in the same scene, found or not, is answered without touching the disk.
// Setting the data paths, purging the pictures and the reset for tests start
// a new epoch.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZArray;
class QZDictionary;
class QZImageData;
class QZSample;  // a sound sample (defined with the audio back end)

class QZResourceManager : public QZObject {
    QZ_DECLARE_CLASS(QZResourceManager)
public:
    QZResourceManager() = default;
    ~QZResourceManager() override;
    // Created on first use, never freed.
    static QZResourceManager* sharedManager();

    // The application's directory name ("OrvennaTavuBelmark"); also the name
    // of the per-user folder that holds the player records.
    void setAppDirName(std::string name);
    const std::string& appDirName() const { return appDirName_; }

    // Ordered prefixes searched by getPath ("ldata/en/", ...). Entries of an
    // array that are not strings are skipped with a log line.
    void setDataPaths(QZArray* paths);
    void setDataPaths(std::vector<std::string> paths);
    const std::vector<std::string>& dataPaths() const { return dataPaths_; }
    // The data paths as an array of strings (for "%@" log lines).
    QZRef<QZArray> dataPathsArray() const;
    // Grows each time the data paths are set, so that files read through
    // them (configuration, string tables) are read again.
    uint64_t dataPathsGeneration() const { return dataPathsGeneration_; }

    // The full path of a relative file or folder: the first existing match
    // along the data paths, then the working directory. An absolute path, or
    // one that already exists, gives back the same path. A missing file gives
    // back "" and a log line.
    std::string getPath(const std::string& path) const;
    // Does the file or folder exist along the data paths (or as given)? No log.
    bool fileExists(const std::string& path) const;

    void setAppVersion(std::string version) { appVersion_ = std::move(version); }
    const std::string& appVersion() const { return appVersion_; }
    void setAppName(std::string name) { appName_ = std::move(name); }
    const std::string& appName() const { return appName_; }
    // Kept for the start-up sequence; the engine draws the same either way.
    void setRetina(bool retina) { retina_ = retina; }
    bool retina() const { return retina_; }
    // Read and kept; the engine does not use them (a missing file is fine).
    void loadCacheExceptions(const std::string& plistPath);
    void loadTextureFormats(const std::string& plistPath);

    // The login name of the user running the program (system user database,
    // then $USER, then "Player").
    static std::string osUserName();

    // The picture at a path resolved through getPath, cached by its full
    // path (and for the epoch by the path asked). None (with a log line) when
    // missing or not a picture.
    QZRef<QZImageData> getImage(const std::string& path);
    // Forgets every cached picture.
    void purgeImageCache();
    // Pictures follow the scenes. From a preload on (`beginScenePreload`,
    // which the director calls once the loading scene shows, after
    // `unpinImages` and the scene change to it) every picture
    // asked for is kept for the scene that comes next, until the next
    // preload. At each scene change (`letGoOfUnheldImages`, from the
    // director once the new scene is on the stage) the cache lets go of
    // every other picture: what a node of the new scene (or anything else)
    // still holds stays alive and is found again without the disk, the rest
    // is freed.
    void beginScenePreload();
    void letGoOfUnheldImages();
    // No picture is kept for a coming scene any more (the next scene change
    // lets go of them all).
    void unpinImages();
    // Does the cache itself hold the picture at this path (kept for the
    // scene, or asked for since the last scene change)?
    bool holdsImage(const std::string& path) const;

    // A sound sample at a path resolved through getPath; looped when asked.
    // Defined with the audio back end.
    QZRef<QZSample> getSample(const std::string& path, bool loop);

    // Back to a fresh state (tests): no data paths, names, version or cache.
    void resetForTests();

private:
    // The resolved path, or "" when the file is found nowhere (no log).
    std::string resolve(const std::string& path) const;
    // Same, asking the disk.
    std::string resolveOnDisk(const std::string& path) const;
    // Drops the answers of an earlier epoch.
    void forgetEarlierEpoch() const;

    std::string appDirName_;
    std::vector<std::string> dataPaths_;
    uint64_t dataPathsGeneration_ = 0;
    std::string appVersion_;
    std::string appName_;
    bool retina_ = false;
    QZRef<QZObject> cacheExceptions_;
    QZRef<QZObject> textureFormats_;
    // A picture by its full path: held by the cache, or let go of and
    // still known while something else holds it.
    struct CachedImage {
        QZRef<QZImageData> image;  // none once let go of
        QZWeak<QZImageData> held;
        bool pinned = false;       // kept for the scene that comes next
    };
    std::map<std::string, CachedImage, std::less<>> images_;
    bool pinning_ = false;
    // Answers of the current epoch: resolved paths ("" when found nowhere)
    // and pictures, both by the path asked.
    mutable uint64_t epoch_ = 0;
    mutable std::unordered_map<std::string, std::string> resolved_;
    struct AskedImage {
        QZRef<QZImageData> image;
        std::string key;  // its entry in images_
    };
    mutable std::unordered_map<std::string, AskedImage> imagesAsked_;
};
