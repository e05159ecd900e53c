/*
 * Keeps the list of players, the selected one and the next free id number. They are stored as one
 * property list record per player plus an index, under <data home>/<app dir>/users or an
 * overridden folder. Loading is lazy: the first call that needs the players runs loadAll. loadAll
 * reads the folder's records, orders them by the index, rewrites the index when it disagrees with
 * the files, and sets damaged files aside under new names. Adding or selecting a player writes to
 * disk at once. Observers, held weakly, are told when the selection changes or the selected
 * player's amounts change.
 */
#include "vask/services/QZUserManager.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZUserManager, QZObject)
QZ_SHARED_INSTANCE(QZUserManager, sharedManager)
QZ_CLASS_OP(QZUserManager, "selectedUser", selectedUser)
QZ_CLASS_OP(QZUserManager, "saveUsers", saveUsers)
QZ_OP(QZUserManager, "save", save)
QZ_OP(QZUserManager, "commit", commit)
QZ_OP(QZUserManager, "reload", reload)
QZ_OP(QZUserManager, "users", users)
QZ_OP(QZUserManager, "setUsersCountLimit:", setUsersCountLimit)
QZ_OP(QZUserManager, "selectUser:", selectUser)

namespace fs = std::filesystem;

namespace {
// The index file inside the users folder, written by writeIndex and read by loadAll, holds the
// order, the selected id and the next id.
constexpr const char* kIndexFile = "users.plist";
// Every player id is this prefix followed by its number, and every record file is that id plus
// ".plist".
constexpr const char* kIDPrefix = "player";
// Folder name used when the resource manager's app dir name is empty, a dot name, or contains a
// slash.
constexpr const char* kFallbackAppDir = "vask";
// Ids are "player<n>" with n of at most 18 digits.
constexpr uint64_t kLargestID = 999'999'999'999'999'999;

// When not empty, this replaces the computed storage folder; setStorageDirectory sets it.
std::string g_storageOverride;
// Set only once the shared manager exists, so setStorageDirectory can reload it without creating
// it.
QZUserManager* g_shared = nullptr;

// "player<n>" with n a positive decimal number of at most 18 digits.
std::optional<uint64_t> idNumber(std::string_view id) {
    std::string_view prefix = kIDPrefix;
    // Refuses "player" alone and any id with more than 18 digits. Keeping n below 10^18 means n *
    // 10 plus a digit can never overflow 64 bits.
    if (id.size() <= prefix.size() || id.size() > prefix.size() + 18 || id.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    // This also refuses "player0", so 0 is never a valid id number.
    if (id[prefix.size()] == '0') return std::nullopt;  // one spelling per number
    uint64_t n = 0;
    for (char c : id.substr(prefix.size())) {
        // Any non-digit, such as a sign or a space, makes the whole id invalid.
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

std::string idFor(uint64_t n) { return std::string(kIDPrefix) + std::to_string(n); }

// The id number a file name of the folder starts with ("player12.plist",
// "player12.plist.damaged-1"), if any.
std::optional<uint64_t> idNumberOfFile(std::string_view fname, std::string_view& rest) {
    // Starts where the prefix would end and walks over digits, and idNumber then checks that the
    // prefix is really there. For example, "player12.plist.damaged-1" gives 12 with rest
    // ".plist.damaged-1", while "notes.txt" gives none.
    std::size_t digitsEnd = std::string_view(kIDPrefix).size();
    while (digitsEnd < fname.size() && fname[digitsEnd] >= '0' && fname[digitsEnd] <= '9') ++digitsEnd;
    // The min keeps substr in range for names shorter than the prefix.
    rest = fname.substr(std::min(digitsEnd, fname.size()));
    return idNumber(fname.substr(0, digitsEnd));
}

// Every id number that a file of the folder carries: records, set-aside
// records and temporary files alike, so that no new player is given one.
std::set<uint64_t> idNumbersInFolder(const fs::path& dir) {
    std::set<uint64_t> used;
    std::error_code ec;
    // An unreadable folder or an iteration error ends the scan and keeps the numbers already
    // found.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string_view rest;
        if (auto n = idNumberOfFile(it->path().filename().string(), rest)) used.insert(*n);
    }
    return used;
}

// A file of the folder's own (the index or a record), whose interrupted
// writes leave temporary files to remove.
bool isFolderFile(std::string_view fname) {
    std::string_view rest;
    // Only the index and exact "player<n>.plist" records count, so set-aside copies do not.
    return fname == kIndexFile || (idNumberOfFile(fname, rest) && rest == ".plist");
}

// The user's data folder per the XDG rules ($XDG_DATA_HOME when absolute,
// else ~/.local/share).
std::string dataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative $XDG_DATA_HOME or $HOME is passed over, and the next source is tried.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    // The password database is the last source before the relative fallback under the working
    // directory.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.local/share";
    QZLog("QZUserManager: no home folder; player records are kept under the working directory");
    return ".local/share";
}

std::string appDirName() {
    std::string name = QZResourceManager::sharedManager()->appDirName();
    // Such names could place records outside a single folder of the data home or collapse into it,
    // so the fallback name is used instead.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        QZLog("QZUserManager: application directory name \"%@\" is not usable; using \"%@\"", name,
              kFallbackAppDir);
        return kFallbackAppDir;
    }
    return name;
}

enum class ReadResult { Ok, Missing, Unreadable };

// Missing is told apart from Unreadable so callers can treat an absent file as normal while
// leaving an unreadable one untouched.
ReadResult readBytes(const fs::path& path, std::string& out) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return ReadResult::Missing;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadResult::Unreadable;
    out.clear();
    char buf[65536];
    // The condition also takes the short last block: read fails on it, but gcount still gives its
    // size.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        out.append(buf, static_cast<std::size_t>(in.gcount()));
        if (out.size() > QZPlistMaxBytes) break;  // the reader refuses it anyway
    }
    // bad() marks a real read error; the failbit set by reaching the end is expected here.
    if (in.bad()) return ReadResult::Unreadable;
    return ReadResult::Ok;
}

// Moves a damaged file out of the way under a name not yet taken, so that its
// bytes stay on disk and nothing writes over them.
void setAside(const fs::path& path) {
    std::error_code ec;
    // Takes the first free name in turn; with ".damaged-1" present, the file becomes ".damaged-2".
    for (int n = 1; n <= 10000; ++n) {
        fs::path target = path;
        target += ".damaged-" + std::to_string(n);
        if (fs::exists(target, ec)) continue;
        // Only one rename is tried. If it fails, the file stays where it is and the error is
        // logged.
        fs::rename(path, target, ec);
        if (ec)
            QZLog("QZUserManager: could not set %@ aside: %@", path.string(), ec.message());
        else
            QZLog("QZUserManager: %@ set aside as %@", path.string(), target.filename().string());
        return;
    }
    QZLog("QZUserManager: no free name to set %@ aside; left in place", path.string());
}
}  // namespace

// ---------------------------------------------------------------------------

QZUserManager::QZUserManager() = default;
QZUserManager::~QZUserManager() = default;

QZUserManager* QZUserManager::sharedManager() {
    static QZUserManager* shared = [] {
        auto* m = new QZUserManager();
        m->retain();  // never freed
        // g_shared is set inside the one-time initializer, so it stays null until something first
        // asks for the manager.
        g_shared = m;
        return m;
    }();
    return shared;
}

void QZUserManager::setStorageDirectory(std::string path) {
    g_storageOverride = std::move(path);
    // The new folder takes effect on an existing manager at once: reload rereads the players and
    // tells observers.
    if (g_shared) g_shared->reload();
}

std::string QZUserManager::storageDirectory() {
    if (!g_storageOverride.empty()) return g_storageOverride;
    // For example, with XDG_DATA_HOME unset, HOME=/home/u and app dir "game", this gives
    // /home/u/.local/share/game.
    return dataHome() + "/" + appDirName();
}

std::string QZUserManager::usersDirectory() { return storageDirectory() + "/users"; }

// --- Players -----------------------------------------------------------------

QZUser* QZUserManager::selected() {
    // The first read of the selection loads the players from disk.
    ensureLoaded();
    return selected_.get();
}

// Class-level shortcut through the shared manager; it is null when there are no players.
QZRef<QZUser> QZUserManager::selectedUser() { return sharedManager()->selected(); }

QZRef<QZArray> QZUserManager::users() {
    ensureLoaded();
    // A new array is built on each call, so callers may change it without touching the manager's
    // list.
    QZRef<QZArray> list = QZArray::array();
    for (const auto& u : users_) list->addObject(u);
    return list;
}

std::size_t QZUserManager::usersCount() {
    ensureLoaded();
    return users_.size();
}

QZRef<QZUser> QZUserManager::addUserWithName(std::string_view name) {
    ensureLoaded();
    // A limit of 0 means no limit.
    if (usersCountLimit_ != 0 && users_.size() >= usersCountLimit_) {
        QZLog("QZUserManager: the limit of %u players is reached; \"%@\" not added", usersCountLimit_, name);
        return nullptr;
    }
    QZRef<QZUser> user = QZMake<QZUser>();
    // The number is taken before anything is written. A failed write below still leaves nextID_
    // past it, so it is not handed out again in this run.
    user->userID_ = idFor(newIDNumber());
    // manager_ must be set before writeUser, which refuses users that belong to another manager or
    // to none.
    user->manager_ = this;
    user->options_->setString("name", std::string(name));
    if (!writeUser(user)) {
        user->manager_ = nullptr;
        QZLog("QZUserManager: player \"%@\" could not be created", name);
        return nullptr;
    }
    users_.push_back(user);
    // The first player added becomes the selected one.
    bool first = !selected_;
    if (first) selected_ = user;
    // The index is written after the record, so a failure here can still undo the record file and
    // the list changes.
    if (!writeIndex()) {
        // A record that the index does not list would still load at the next
        // start: take the whole player back.
        users_.pop_back();
        if (first) selected_ = nullptr;
        user->manager_ = nullptr;
        std::error_code ec;
        fs::remove(dir_ + "/" + user->userID_ + ".plist", ec);
        QZLog("QZUserManager: player \"%@\" could not be created", name);
        return nullptr;
    }
    QZLog("QZUserManager: player %@ added", user.get());
    // Observers hear of an addition only when it set the selection.
    if (first) notifyObservers();
    return user;
}

uint64_t QZUserManager::newIDNumber() {
    // Numbers on any file in the folder, set-aside and temporary files included, are taken, along
    // with those of loaded players.
    std::set<uint64_t> used = idNumbersInFolder(dir_);
    for (const auto& u : users_)
        if (auto n = idNumber(u->userID_)) used.insert(*n);
    // The search starts at nextID_ (at least 1) and moves up past taken numbers. For example,
    // nextID_ 5 with 5 and 6 taken gives 7.
    uint64_t n = std::max<uint64_t>(nextID_, 1);
    while (n <= kLargestID && used.count(n)) ++n;
    if (n > kLargestID) {
        // The numbers above the highest one in use have run out (a copied or
        // damaged file took the top one): take the lowest one no file has.
        n = 1;
        // used is ordered, so the walk finds the first gap from 1: with {1, 2, 4} taken, n ends at
        // 3.
        for (uint64_t taken : used) {
            if (taken != n) break;
            ++n;
        }
        QZLog("QZUserManager: player ids above the highest one in use ran out; using %@", idFor(n));
    }
    // The next search starts just above the number given out.
    nextID_ = n + 1;
    return n;
}

bool QZUserManager::selectUser(QZUser* user) {
    ensureLoaded();
    // Only a player in this manager's list can be selected; a null or foreign user is refused.
    if (!user || std::find(users_.begin(), users_.end(), QZRef<QZUser>(user)) == users_.end()) {
        QZLog("QZUserManager: selectUser: %@ is not one of the players", user);
        return false;
    }
    // Selecting the current player writes nothing and tells no one.
    if (selected_.get() == user) return true;
    selected_ = user;
    // The index is rewritten so the choice survives a restart, and a failed write does not undo
    // the selection in memory.
    writeIndex();
    notifyObservers();
    return true;
}

// --- Writing -----------------------------------------------------------------

bool QZUserManager::save() {
    QZUser* u = selected();
    if (!u) {
        QZLog("QZUserManager: no selected player to save");
        return false;
    }
    // Only the selected player's record is written, not the index.
    return writeUser(u);
}

bool QZUserManager::commit() {
    const bool written = save();
    // userResourcesChanged does nothing for a null player, so with no selection only the failed
    // save remains.
    userResourcesChanged(selected());
    return written;
}

bool QZUserManager::saveUsers() {
    QZUserManager* m = sharedManager();
    m->ensureLoaded();
    bool ok = true;
    // writeUser is called before ok is read, so every record is attempted even after a failure. ok
    // ends false if any write failed, and the index is written last.
    for (const auto& u : m->users_) ok = m->writeUser(u) && ok;
    return m->writeIndex() && ok;
}

bool QZUserManager::makeFolder() const {
    std::error_code ec;
    // Creating a folder that already exists is not an error, so this runs before every write.
    fs::create_directories(dir_, ec);
    if (!ec) return true;
    QZLog("QZUserManager: the player folder %@ could not be made: %@", dir_, ec.message());
    return false;
}

bool QZUserManager::writeUser(QZUser* user) {
    // A user whose manager_ is another manager, or none, is never written by this one.
    if (!user || user->manager_.get() != this) return false;
    // A failed folder creation is only logged here, and the write that follows reports the failure
    // through its return value.
    makeFolder();
    QZRef<QZDictionary> resources = QZDictionary::dictionary();
    // Only non-zero amounts exist in the map, so only those appear in the record.
    for (const auto& [name, amount] : user->resources_) resources->setInt(name, amount);
    QZRef<QZDictionary> root = QZDictionary::dictionary();
    root->setString("id", user->userID_);
    // This layout of id, options and resources is the shape readRecord checks when loading.
    root->setObjectForKey(user->options_, "options");
    root->setObjectForKey(resources, "resources");
    // The file name is what loadAll recognizes as a record and what decides the id on reading.
    std::string path = dir_ + "/" + user->userID_ + ".plist";
    if (QZPlistWriteFile(path, root)) return true;
    QZLog("QZUserManager: the record of %@ could not be written to %@", user, path);
    return false;
}

bool QZUserManager::writeIndex() {
    makeFolder();
    QZRef<QZArray> order = QZArray::array();
    // The list order is saved so loadAll can restore it on the next start.
    for (const auto& u : users_) order->addObject(QZStr(u->userID_));
    QZRef<QZDictionary> root = QZDictionary::dictionary();
    root->setObjectForKey(order, "order");
    // With no players, the selected key is left out.
    if (selected_) root->setString("selected", selected_->userID_);
    // The next id is saved so numbers already handed out stay used across restarts, even if their
    // files are gone.
    root->setInt("nextID", static_cast<int64_t>(nextID_));
    std::string path = dir_ + "/" + kIndexFile;
    if (QZPlistWriteFile(path, root)) return true;
    QZLog("QZUserManager: the player index could not be written to %@", path);
    return false;
}

// --- Reading -----------------------------------------------------------------

void QZUserManager::ensureLoaded() {
    // Only the first call loads; later changes on disk are picked up only by reload or a new
    // storage folder.
    if (!loaded_) loadAll();
}

void QZUserManager::reload() {
    // Unlike ensureLoaded, this always rereads the folder and then tells observers, even if
    // nothing changed.
    loadAll();
    notifyObservers();
}

void QZUserManager::detachAll() {
    // Users from an earlier load stop naming this manager, so their save no longer writes and
    // their changes no longer notify.
    for (const auto& u : users_) u->manager_ = nullptr;
}

namespace {
// One record file read into a new user, or none (after a log line; a damaged
// file is set aside).
QZRef<QZUser> readRecord(const fs::path& dir, const std::string& id, QZRef<QZDictionary>& optionsOut,
                         std::map<std::string, int64_t, std::less<>>& resourcesOut) {
    fs::path path = dir / (id + ".plist");
    std::string bytes;
    switch (readBytes(path, bytes)) {
        case ReadResult::Missing:
            QZLog("QZUserManager: the record of %@ is missing", id);
            return nullptr;
        case ReadResult::Unreadable:
            QZLog("QZUserManager: the record %@ cannot be read; left as it is", path.string());
            return nullptr;
        case ReadResult::Ok:
            break;
    }
    QZRef<QZObject> root = QZPlistReadBytes(bytes);
    auto* dict = dynamic_cast<QZDictionary*>(root.get());
    QZObject* options = dict ? dict->objectForKey("options") : nullptr;
    QZObject* resources = dict ? dict->objectForKey("resources") : nullptr;
    // A record must be a dictionary whose options and resources are each absent or a dictionary.
    // For example, resources given as an array marks the whole file as damaged.
    bool shapeOk = dict && (!options || dynamic_cast<QZDictionary*>(options)) &&
                   (!resources || dynamic_cast<QZDictionary*>(resources));
    if (!shapeOk) {
        QZLog("QZUserManager: the record %@ is damaged (%@)", path.string(),
              !root ? "not a property list" : "not a player record");
        // Only a damaged file is set aside. A missing or unreadable one is left as it is, so a
        // later start may still read it.
        setAside(path);
        return nullptr;
    }
    // The file name decides the id, and a different id written inside the file is only logged.
    if (QZString* fileID = dict->stringForKey("id"); fileID && fileID->str() != id)
        QZLog("QZUserManager: the record %@ names itself %@; read as %@", path.string(), fileID, id);
    QZRef<QZUser> user = QZMake<QZUser>();
    // This is null when the record has no options, and loadAll then keeps the user's fresh empty
    // options.
    optionsOut = dynamic_cast<QZDictionary*>(options);
    resourcesOut.clear();
    if (auto* res = dynamic_cast<QZDictionary*>(resources)) {
        for (const auto& [name, value] : res->entries()) {
            auto* num = dynamic_cast<QZNumber*>(value.get());
            if (num && num->isInteger()) {
                // Zero amounts are dropped, matching storeAmount's rule that the map holds no
                // zeros.
                if (num->int64Value() != 0) resourcesOut[name] = num->int64Value();
            } else if (num && num->isReal() && std::isfinite(num->doubleValue()) &&
                       std::fabs(num->doubleValue()) < 9.2e18) {
                QZLog("QZUserManager: %@: resource %@ is not whole (%@); its whole part is kept", id, name, num);
                // A real between -1 and 1 truncates to 0 and is dropped like any other zero.
                if (auto v = static_cast<int64_t>(num->doubleValue())) resourcesOut[name] = v;
            } else {
                // Anything else, such as text or a non-finite or too large real, is left out and
                // so reads 0.
                QZLog("QZUserManager: %@: resource %@ is not an amount (%@); it reads 0", id, name, value.get());
            }
        }
    }
    // The returned user is bare, and the caller fills in its id, options and amounts from the
    // outputs.
    return user;
}
}  // namespace

void QZUserManager::loadAll() {
    // Users from the old load are detached first, so any still held elsewhere cannot write into
    // the folder being reloaded.
    detachAll();
    users_.clear();
    selected_ = nullptr;
    nextID_ = 1;
    // loaded_ is set before reading, so a missing folder or failed read still counts as loaded and
    // ensureLoaded does not retry it.
    loaded_ = true;

    // dir_ is fixed here, and all later writes go to it until the next load.
    dir_ = usersDirectory();
    fs::path dir = dir_;
    std::error_code ec;
    // With no folder there are no players; makeFolder creates it at the first write.
    if (!fs::is_directory(dir, ec)) return;

    // Temporary files left by interrupted writes to the index or records are removed through the
    // platform layer before anything is read.
    getPlatform()->removeStaleTemporaryFiles(dir_, isFolderFile);

    // Record files present (and the numbers of set-aside ones, never reused).
    std::map<uint64_t, std::string> present;
    uint64_t highest = 0;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string_view rest;
        std::string fname = entry.path().filename().string();
        auto n = idNumberOfFile(fname, rest);
        if (!n) continue;
        // highest counts every numbered file, including set-aside copies, so no new id reuses
        // their numbers; only exact records are loaded.
        highest = std::max(highest, *n);
        if (rest == ".plist") present[*n] = idFor(*n);
    }

    // The index: order, selection, next id.
    std::vector<std::string> order;
    std::string selectedID;
    uint64_t nextID = 1;
    bool rewriteIndex = false;
    fs::path indexPath = dir / kIndexFile;
    std::string bytes;
    switch (readBytes(indexPath, bytes)) {
        case ReadResult::Missing:
            // A missing index is rebuilt when records exist, while an empty folder gets no index.
            rewriteIndex = !present.empty();
            break;
        case ReadResult::Unreadable:
            QZLog("QZUserManager: the player index %@ cannot be read; players in file order",
                  indexPath.string());
            // An unreadable index is not set aside. With order empty, records load in ascending id
            // number because present is keyed by number.
            break;
        case ReadResult::Ok: {
            QZRef<QZObject> root = QZPlistReadBytes(bytes);
            auto* index = dynamic_cast<QZDictionary*>(root.get());
            if (!index) {
                QZLog("QZUserManager: the player index %@ is damaged; rebuilt from the records",
                      indexPath.string());
                // A damaged index is set aside and rebuilt, so the selection falls back to the
                // first player and the next id to the files' highest number plus one.
                setAside(indexPath);
                rewriteIndex = true;
                break;
            }
            if (QZArray* listed = index->arrayForKey("order")) {
                for (const auto& item : listed->items()) {
                    auto* s = dynamic_cast<QZString*>(item.get());
                    // Entries that are not text or not a valid id are dropped, and the index is
                    // marked for rewriting; repeated ids are dropped silently below.
                    if (!s || !idNumber(s->str())) {
                        QZLog("QZUserManager: index entry %@ is not a player id; ignored", item.get());
                        rewriteIndex = true;
                        continue;
                    }
                    if (std::find(order.begin(), order.end(), s->str()) == order.end()) order.push_back(s->str());
                }
            }
            selectedID = index->textForKey("selected");
            // Ids keep to 18 digits, so a wild number here is not used.
            int64_t n = index->int64ForKey("nextID", 1);
            // Values from 1 to kLargestID + 1 are accepted. Anything else, such as 0 or -5, is
            // ignored and 1 is kept.
            if (n > 0 && static_cast<uint64_t>(n) <= kLargestID + 1)
                nextID = static_cast<uint64_t>(n);
            else
                QZLog("QZUserManager: the index's next id %li is out of range; ignored", n);
            break;
        }
    }

    // Listed players first, in the index's order; then unlisted records.
    std::vector<std::string> toLoad;
    for (const auto& id : order) {
        // order holds only ids that idNumber accepted, so the dereference is defined.
        if (present.count(*idNumber(id))) {
            toLoad.push_back(id);
        } else {
            QZLog("QZUserManager: the index lists %@, whose record is missing", id);
            rewriteIndex = true;
        }
    }
    for (const auto& [n, id] : present) {
        if (std::find(toLoad.begin(), toLoad.end(), id) == toLoad.end()) {
            // The log line is skipped when the index listed nobody, as after a missing, unreadable
            // or damaged index.
            if (!order.empty()) QZLog("QZUserManager: record %@ was not in the index; loaded", id);
            toLoad.push_back(id);
            rewriteIndex = true;
        }
    }

    for (const auto& id : toLoad) {
        QZRef<QZDictionary> options;
        QZUser::Resources resources;
        QZRef<QZUser> user = readRecord(dir, id, options, resources);
        // A record that could not be read is left out, and the index is rewritten without it.
        if (!user) {
            rewriteIndex = true;
            continue;
        }
        user->userID_ = id;
        if (options) user->options_ = options;
        user->resources_ = std::move(resources);
        user->manager_ = this;
        users_.push_back(user);
        // The saved selection applies only if that record actually loaded.
        if (id == selectedID) selected_ = user;
    }
    // The next id lies above every numbered file, whatever the index says. For example, an index
    // nextID of 3 with player9.plist.damaged-1 present gives 10.
    nextID_ = std::max(nextID, highest + 1);

    if (!selected_ && !users_.empty()) {
        if (!selectedID.empty()) QZLog("QZUserManager: selected player %@ is not available", selectedID);
        // A missing or unknown selection falls back to the first player in load order.
        selected_ = users_.front();
        rewriteIndex = true;
    }
    // The index is written only when this load found it disagreeing with the folder.
    if (rewriteIndex) writeIndex();
}

// --- Observers ---------------------------------------------------------------

void QZUserManager::subscribeObserverWithSelector(QZObject* observer, std::string_view selector) {
    if (!observer) return;
    // A selector subscription for the same target and selector is not repeated. Callback
    // subscriptions are always added, since functions cannot be compared.
    for (const auto& o : observers_)
        if (o.target.get() == observer && !o.callback && o.selector == selector) return;
    // Each entry gets its own id, which notifyObservers uses to check whether the entry is still
    // subscribed.
    observers_.push_back(Observer{nextObserverID_++, QZWeak<QZObject>(observer), std::string(selector), {}});
}

void QZUserManager::subscribeObserverWithCallback(QZObject* observer, std::function<void(QZObject*)> callback) {
    if (!observer || !callback) return;
    observers_.push_back(Observer{nextObserverID_++, QZWeak<QZObject>(observer), {}, std::move(callback)});
}

void QZUserManager::unsubscribeObserver(QZObject* observer) {
    // Entries whose target is already gone are swept out at the same time.
    std::erase_if(observers_, [&](const Observer& o) { return !o.target || o.target.get() == observer; });
}

void QZUserManager::userResourcesChanged(QZUser* user) {
    // Only changes to the selected player are announced.
    if (user && user == selected_.get()) notifyObservers();
}

void QZUserManager::notifyObservers() {
    // Observers may subscribe, unsubscribe or die while being told: work on a
    // copy and skip any entry that is gone by the time its turn comes.
    std::vector<Observer> snapshot = observers_;
    for (const auto& o : snapshot) {
        bool stillSubscribed =
            std::any_of(observers_.begin(), observers_.end(), [&](const Observer& x) { return x.id == o.id; });
        QZObject* target = o.target.get();
        // A count of 0 is an object being destroyed (or never owned).
        if (!stillSubscribed || !target || target->retainCount() == 0 || target->isDying()) continue;
        // The extra reference keeps the target alive through its own call, even if it unsubscribes
        // or drops its last other reference.
        QZRef<QZObject> hold(target);
        if (o.callback)
            o.callback(this);
        else
            QZSend(target, o.selector, this);
    }
    // Entries whose target died during the round are removed afterwards.
    std::erase_if(observers_, [](const Observer& o) { return !o.target; });
}

std::string QZUserManager::description() const {
    return QZFormat("<QZUserManager %lu players, selected %@>", static_cast<unsigned long>(users_.size()),
                    selected_.get());
}
