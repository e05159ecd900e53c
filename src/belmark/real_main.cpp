/*
 * Sets up the task library, resource manager, director, locale and purchase set, then builds the
 * data paths and ends before any window opens when none of them reaches the content. Files are
 * read through the resource manager (the localised title, cache exceptions and texture formats)
 * only after setDataPaths. Then the window opens, the title music is queued for after the first
 * frame, and the splash scene runs in the main loop.
 */
#include "belmark/real_main.h"

#include <filesystem>
#include <system_error>

#include "KolvTaskManager.h"
#include "QZPurchaseManager.h"
#include "belmark/DataRoot.h"
#include "config/Edition.h"
#include "kolv_config.h"
#include "scenes/SplashScene.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZGameCenterManager.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZSettingsManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"

namespace {
constexpr CGSize kContentSize{1024, 768};
constexpr const char* kScreenFile = "screen.txt";
constexpr const char* kPathsFile = "paths.plist";
constexpr const char* kAchievementPrefix = "grp.OrvennaTavuBelmark.";
constexpr const char* kAppVersion = "1.0.9";
constexpr const char* kWindowIcon = "data/gfx/icon.png";
constexpr const char* kTitleKey = "app_title";
constexpr unsigned kMaxPlayers = 9;
constexpr const char* kTitleMusic = "data/music/OV_music_belmark_01_v2.ogg";
constexpr const char* kCacheExceptions = "data/cache_exceptions.plist";
constexpr const char* kTextureFormats = "data/texture_formats.plist";
// The two folders added when the working directory has no "paths.plist".
constexpr const char* kVariantPaths[] = {"data_variants/portals/", "data_variants/vantrel/"};
// Gold packs 1..6 in price tiers 0..2.
constexpr int kGoldPacks = 6;
constexpr int kPriceTiers = 3;

// Eighteen identifiers, one per pack and tier; pack 2 in tier 1 gives "<appDirName>.goldPack2t1".
// The call in real_main comes after setAppDirName, so the prefix there is kGameAppDirName.
QZRef<QZProductSet> goldPackProducts() {
    auto set = QZMake<QZProductSet>();
    for (int tier = 0; tier < kPriceTiers; ++tier)
        for (int pack = 1; pack <= kGoldPacks; ++pack)
            set->addIdentifier(QZFormat("%@.goldPack%it%i", QZResourceManager::sharedManager()->appDirName(),
                                        pack, tier));
    return set;
}

// Copies the texts into an engine array for setDataPaths and the log.
QZRef<QZArray> textArray(const std::vector<std::string>& texts) {
    auto array = QZArray::array();
    for (const auto& t : texts) array->addObject(QZStr(t));
    return array;
}
}  // namespace

std::vector<std::string> GameStartupDataPaths(const std::string& locale) {
    // The locale folder always comes first; locale "de" gives "ldata/de/".
    std::vector<std::string> paths{QZFormat("ldata/%@/", locale)};
    if (getPlatform()->fileExists(kPathsFile)) {
        QZRef<QZArray> extra = getPlatform()->arrayWithContentsOfFile(kPathsFile);
        for (auto& p : QZArrayTexts(extra.get(), kPathsFile)) paths.push_back(std::move(p));
    } else {
        paths.insert(paths.end(), std::begin(kVariantPaths), std::end(kVariantPaths));
    }
    for (auto& p : GameDataRootPaths(GameDataRoot(), locale)) paths.push_back(std::move(p));
    return paths;
}

int real_main() {
    // The board library gets one active task per objective slot of the game scene, and completed
    // tasks are kept in the manager rather than removed.
    KOLV_ACTIVE_TASKS_COUNT = kGameActiveTaskSlots;
    KolvTaskManager::sharedManager()->setRemoveCompletedTasks(false);
    PORTALS_VERSION = true;

    QZResourceManager* resources = QZResourceManager::sharedManager();
    // Set before anything reads appDirName, including the product identifiers built further down.
    resources->setAppDirName(kGameAppDirName);
    QZLog("appDirName: %@", resources->appDirName());

    QZDirector* director = getDirector();
    QZSceneManager::setupScreenSizeForContentSizePortraitMaxAppSize(kContentSize, false, kContentSize);
    // Without a "screen.txt" in the working directory, both the window and the app size are fixed
    // at the 1024 by 768 content size.
    if (!getPlatform()->fileExists(kScreenFile)) {
        director->setWinAppSize(kContentSize);
        director->setWindowSize(kContentSize);
    }
    QZLog("PORTALS_VERSION = %i", PORTALS_VERSION);
    director->setupBundle();
    QZUsersController::initialize();
    QZLocale::setupLocale();

    const std::string locale = QZLocale::currentLocale()->name();
    QZGameCenterManager::sharedManager()->setAchievementPrefix(kAchievementPrefix);
    QZAchievementManager::sharedManager()->setPrefix(kAchievementPrefix);
    // The locale is read first because the first data path names it.
    const std::vector<std::string> paths = GameStartupDataPaths(locale);
    QZRef<QZArray> dataPaths = textArray(paths);
    QZLog("dataPaths: %@", dataPaths);
    // The check runs on the plain texts before setDataPaths, so missing content ends the run
    // before the resource manager holds any paths.
    if (!GameContentReachable(paths)) {
        std::error_code ec;
        // The program's path is read again only for the message; if that fails, the message says
        // "unknown".
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        QZLog("The game's content (%@) was found neither from the program's place (%@) nor in the working folder; "
              "the game ends.",
              kGameContentMarker, ec ? std::string("unknown") : self.parent_path().string());
        return kExitNoContent;
    }
    resources->setDataPaths(dataPaths.get());
    resources->setAppVersion(kAppVersion);
    QZPurchaseManager::sharedManager()->setProductSet(goldPackProducts().get());
    QZLog("currentLocale = %@", QZLocale::currentLocale());

    resources->setAppName(QZLocalize(kTitleKey));
    QZGameCenterManager::sharedManager()->setGamecenterEnabled(false);
    resources->loadCacheExceptions(kCacheExceptions);
    resources->loadTextureFormats(kTextureFormats);
    resources->setRetina(false);
    QZUserManager::sharedManager()->setUsersCountLimit(kMaxPlayers);

    director->setWindowIcon(kWindowIcon);
    director->createWindow();
    // Only a director that is not headless needs a back end; a headless one goes on without a
    // window.
    if (!director->headless() && !director->backend()) {
        QZLog("The game window could not be opened; the game ends.");
        return kExitNoWindow;
    }
    QZSettingsManager::sharedManager()->setForceRGBA(true);
    // The sound device opens once the splash is on the screen.
    director->afterNextFrame([] { getAudioManager()->playMusic(kTitleMusic); });
    director->setScene(QZMake<SplashScene>().get());
    // Blocks until the main loop returns, after which the start-up reports 0.
    director->run();
    return 0;
}
