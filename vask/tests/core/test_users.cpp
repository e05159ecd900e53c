// Player profiles and their records: storage, notifications, damaged files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "qz_test_users.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

// Registers the counter class and binds the "notifyUserChange:" selector to its member, so the
// manager can call it by name.
QZ_DEFINE_CLASS(QZTestUserChangeCounter, QZObject)
QZ_OP(QZTestUserChangeCounter, "notifyUserChange:", notifyUserChange)

namespace fs = std::filesystem;

namespace {
// Lists the names directly inside dir; with the error code overload a missing or unreadable folder
// yields an empty set instead of throwing.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}
}  // namespace

using QZUsersTest = QZUserStorageTest;

TEST_F(QZUsersTest, NoPlayerBeforeTheFirstOneAndTheFirstIsSelected) {
    // Before any player exists the selection is empty both through the static getter and through
    // the by-name message.
    EXPECT_FALSE(QZUserManager::selectedUser());
    EXPECT_FALSE(QZSendToClass("QZUserManager", "selectedUser"));
    EXPECT_FALSE(manager()->save());  // nothing to save, no crash

    QZRef<QZUser> alice = manager()->addUserWithName("Alice");
    QZRef<QZUser> bob = manager()->addUserWithName("Bob");
    ASSERT_TRUE(alice && bob);
    // The first player added becomes the selection; adding a second leaves it alone.
    EXPECT_EQ(QZUserManager::selectedUser(), alice);
    EXPECT_EQ(QZSendToClass("QZUserManager", "selectedUser").get(), alice.get());
    EXPECT_EQ(alice->name(), "Alice");
    // Each player gets a distinct id, which also names its record file.
    EXPECT_NE(alice->userID(), bob->userID());
    EXPECT_EQ(manager()->users()->count(), 2u);
}

TEST_F(QZUsersTest, RecordWithLargeAmountsAndOptionsReloadsIdentical) {
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    // Covers an amount over 32 bits, a negative one made by subtracting from nothing, the int64
    // minimum, and options of every kind: bool, string, nested dictionary, array, binary data and
    // a date.
    u->addAmountOfResource(5'000'000'000, "gold");
    u->addAmountOfResource(3, "hammers");
    u->subAmountOfResource(7, "debt");
    u->setAmountOfResource(std::numeric_limits<int64_t>::min(), "lowest");
    u->setObjectForKey(QZBool(true), "timerEnabled");
    u->setObjectForKey(QZStr("given"), "initialResourcesGiven");
    QZRef<QZDictionary> results = QZDictionary::dictionary();
    results->setDouble("7", 12.5);
    results->setInt("3", 3);
    u->setObjectForKey(results, "levelResults");
    u->arrayNamed("achievementRewards")->addObject(QZStr("tutorial"));
    u->setObjectForKey(QZMake<QZData>(std::vector<uint8_t>{0, 1, 254, 255}), "blob");
    u->setObjectForKey(QZMake<QZDate>(1700000000), "when");
    ASSERT_TRUE(QZUserManager::saveUsers());

    // Snapshots are taken before the reload; the options are deep-copied so later changes to the
    // live object cannot make the comparison pass.
    QZUser::Resources resources = u->resources();
    QZRef<QZObject> options = QZValueDeepCopy(u->options());
    manager()->reload();

    QZRef<QZUser> again = QZUserManager::selectedUser();
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), u.get());  // a fresh record read from the file
    EXPECT_EQ(again->resources(), resources);
    EXPECT_EQ(again->amountOfResource("gold"), 5'000'000'000);
    EXPECT_EQ(again->amountOfResource("debt"), -7);
    EXPECT_EQ(again->amountOfResource("lowest"), std::numeric_limits<int64_t>::min());
    // A resource that was never set reads as zero.
    EXPECT_EQ(again->amountOfResource("never set"), 0);
    EXPECT_TRUE(QZValueEquals(again->options(), options));
    EXPECT_EQ(again->name(), "Alice");
}

TEST_F(QZUsersTest, SaveAndCommitEachStoreTheWholeRecord) {
    // The game stores options with `commit` (claimed rewards, reward dates)
    // and has resources changed before a plain `save`: both must keep both.
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    u->addAmountOfResource(10, "gold");
    u->setObjectForKey(QZStr("2024-03-09"), "lastRewardDate");
    // commit must store the resource change made before it, not only the option.
    ASSERT_TRUE(manager()->commit());
    manager()->reload();
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("gold"), 10);
    EXPECT_EQ(QZUserManager::selectedUser()->options()->textForKey("lastRewardDate"), "2024-03-09");

    QZUserManager::selectedUser()->addAmountOfResource(5, "gold");
    QZUserManager::selectedUser()->setObjectForKey(QZStr("x"), "note");
    // save must store the option alongside the resource; gold goes 10 + 5 = 15.
    ASSERT_TRUE(manager()->save());
    manager()->reload();
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("gold"), 15);
    EXPECT_EQ(QZUserManager::selectedUser()->options()->textForKey("note"), "x");
}

TEST_F(QZUsersTest, OptionContainersAreTheStoredObjects) {
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    // arrayNamed returns the container held in the options, so later changes to it are saved
    // without setting it again.
    QZRef<QZArray> days = u->arrayNamed("usageDays");  // created when absent
    EXPECT_EQ(u->arrayNamed("usageDays"), days);
    days->addObject(QZStr("2024-01-01"));
    QZRef<QZDictionary> saved = QZDictionary::dictionary();
    u->setObjectForKey(saved, "savedGame");
    // The dictionary is changed after it was set, through the object read back; the saved file
    // showing the change means the options hold that object itself.
    QZCast<QZDictionary>(u->objectForKey("savedGame"))->setString("exitScene", "main");
    ASSERT_TRUE(manager()->save());
    manager()->reload();

    QZRef<QZUser> again = QZUserManager::selectedUser();
    QZRef<QZArray> readDays = QZCast<QZArray>(again->objectForKey("usageDays"));
    ASSERT_TRUE(readDays);
    ASSERT_EQ(readDays->count(), 1u);
    EXPECT_EQ(readDays->objectAtIndexAs<QZString>(0)->str(), "2024-01-01");
    EXPECT_EQ(QZCast<QZDictionary>(again->objectForKey("savedGame"))->textForKey("exitScene"), "main");

    // An option of another kind is replaced by an array (and logged).
    again->setObjectForKey(QZStr("oops"), "tutorialsList");
    QZLogCapture log;
    QZRef<QZArray> replaced = again->arrayNamed("tutorialsList");
    EXPECT_TRUE(log.contains("tutorialsList"));
    EXPECT_EQ(replaced->count(), 0u);
    // The new array is stored under the key, so the next lookup returns the same object.
    EXPECT_EQ(again->objectForKey("tutorialsList").get(), replaced.get());
}

TEST_F(QZUsersTest, RemoveAllObjectsEmptiesOptionsAndResources) {
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    u->addAmountOfResource(100, "gold");
    // Clears resources, options and the name alike; the name reads back as an empty string.
    u->removeAllObjects();
    EXPECT_EQ(u->amountOfResource("gold"), 0);
    EXPECT_EQ(u->options()->count(), 0u);
    EXPECT_EQ(u->name(), "");
    EXPECT_TRUE(u->resources().empty());
}

// Amounts saturate: from max - 1 adding 5 stays at max and logs the resource name; from min + 1
// subtracting 5 stays at min.
TEST_F(QZUsersTest, AmountsHoldAtTheLimitsInsteadOfWrapping) {
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    u->setAmountOfResource(max - 1, "gold");
    QZLogCapture log;
    u->addAmountOfResource(5, "gold");
    EXPECT_EQ(u->amountOfResource("gold"), max);
    EXPECT_TRUE(log.contains("gold"));
    u->setAmountOfResource(min + 1, "debt");
    u->subAmountOfResource(5, "debt");
    EXPECT_EQ(u->amountOfResource("debt"), min);
    u->subAmountOfResource(min, "other");  // 0 - min does not fit
    // 0 - min would be max + 1, so the result is held at max.
    EXPECT_EQ(u->amountOfResource("other"), max);
}

// --- Notifications ----------------------------------------------------------------

TEST_F(QZUsersTest, ExactlyOneNotificationPerChangeOfPlayerOrAmount) {
    // One observer is called by selector name, one by callback; both must count the same for every
    // step.
    QZRef<QZTestUserChangeCounter> byName = QZMake<QZTestUserChangeCounter>();
    QZRef<QZTestUserChangeCounter> owner = QZMake<QZTestUserChangeCounter>();
    int byCallback = 0;
    manager()->subscribeObserverWithSelector(byName, "notifyUserChange:");
    manager()->subscribeObserverWithSelector(byName, "notifyUserChange:");  // once only
    // The callback receives the manager itself as the sender.
    manager()->subscribeObserverWithCallback(owner, [&](QZObject* sender) {
        EXPECT_EQ(sender, manager());
        ++byCallback;
    });

    QZRef<QZUser> alice, bob;
    struct Step {
        const char* what;
        std::function<void()> run;
        int expected;
    };
    // Each step lists how many notifications it must cause. Per the table, changes to the other
    // player, adding zero, setting an unchanged amount, plain saves and reselecting the current
    // player give none, while amount changes of the selected player, commits of it, a new
    // selection, emptying a non-empty record and a reload give one each.
    const Step steps[] = {
        {"first player added (selected)", [&] { alice = manager()->addUserWithName("Alice"); }, 1},
        {"second player added (not selected)", [&] { bob = manager()->addUserWithName("Bob"); }, 0},
        {"gold added", [&] { alice->addAmountOfResource(5'000'000'000, "gold"); }, 1},
        {"gold taken", [&] { alice->subAmountOfResource(1, "gold"); }, 1},
        {"amount set", [&] { alice->setAmountOfResource(7, "hammers"); }, 1},
        {"nothing added", [&] { alice->addAmountOfResource(0, "gold"); }, 0},
        {"same amount set", [&] { alice->setAmountOfResource(7, "hammers"); }, 0},
        {"option set and saved", [&] { alice->setObjectForKey(QZBool(true), "timerEnabled"); manager()->save(); }, 0},
        // A commit is a change of the record as a whole (a level result, a
        // claimed reward): observers refresh what they show from it.
        {"committed", [&] { manager()->commit(); }, 1},
        {"record committed", [&] { alice->commit(); }, 1},
        {"all saved", [&] { QZUserManager::saveUsers(); }, 0},
        {"other player's gold", [&] { bob->addAmountOfResource(9, "gold"); }, 0},
        {"other player's record committed", [&] { bob->commit(); }, 0},
        {"other player selected", [&] { manager()->selectUser(bob); }, 1},
        {"same player selected", [&] { manager()->selectUser(bob); }, 0},
        {"record emptied", [&] { bob->removeAllObjects(); }, 1},
        {"empty record emptied", [&] { bob->removeAllObjects(); }, 0},
        {"reloaded", [&] { manager()->reload(); }, 1},
    };
    // Counts are compared as differences per step, so an extra or missing notification is pinned
    // to the step that caused it.
    for (const auto& step : steps) {
        int before = byName->count, beforeCb = byCallback;
        step.run();
        EXPECT_EQ(byName->count - before, step.expected) << step.what;
        EXPECT_EQ(byCallback - beforeCb, step.expected) << step.what;
    }

    manager()->unsubscribeObserver(byName);
    manager()->unsubscribeObserver(owner);
    QZUserManager::selectedUser()->addAmountOfResource(1, "gold");
    // Nine steps expect one call each, so the callback ran 9 times; the gold added after
    // unsubscribing adds none.
    EXPECT_EQ(byCallback, 9);
}

TEST_F(QZUsersTest, SavingFromTheNotificationDoesNotNotifyAgain) {
    // An observer that writes an option back and saves (the timer choice)
    // must not start a loop.
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    QZRef<QZTestUserChangeCounter> owner = QZMake<QZTestUserChangeCounter>();
    int calls = 0;
    // The callback changes an option and saves; since a save does not notify, the single gold
    // change yields exactly one call.
    manager()->subscribeObserverWithCallback(owner, [&](QZObject*) {
        ++calls;
        QZUserManager::selectedUser()->setObjectForKey(QZBool(false), "timerEnabled");
        manager()->save();
    });
    u->addAmountOfResource(1, "gold");
    EXPECT_EQ(calls, 1);
    manager()->unsubscribeObserver(owner);
}

TEST_F(QZUsersTest, GoneOrUnsubscribedObserversAreNeverCalled) {
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    int firstCalls = 0, secondCalls = 0;
    QZRef<QZTestUserChangeCounter> first = QZMake<QZTestUserChangeCounter>();
    QZRef<QZTestUserChangeCounter> second = QZMake<QZTestUserChangeCounter>();
    // The manager must cope with observers whose last outside reference is dropped, either before
    // a notification (dyingLater) or during one (dying, released from the first callback).
    QZRef<QZTestUserChangeCounter> dying = QZMake<QZTestUserChangeCounter>();
    manager()->subscribeObserverWithSelector(dying, "notifyUserChange:");
    // The first observer drops the second one, and the last reference to a third.
    manager()->subscribeObserverWithCallback(first, [&](QZObject*) {
        ++firstCalls;
        // Unsubscribing from inside a notification takes effect at once: second is never called,
        // not even in this first round.
        manager()->unsubscribeObserver(second);
        dying = nullptr;
    });
    manager()->subscribeObserverWithCallback(second, [&](QZObject*) { ++secondCalls; });
    QZRef<QZTestUserChangeCounter> dyingLater = QZMake<QZTestUserChangeCounter>();
    manager()->subscribeObserverWithSelector(dyingLater, "notifyUserChange:");
    dyingLater = nullptr;

    u->addAmountOfResource(1, "gold");  // the first subscriber was told; no crash
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    // A second change still reaches first, so dropping observers mid-notification leaves the
    // remaining list intact.
    u->addAmountOfResource(1, "gold");
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(secondCalls, 0);
    manager()->unsubscribeObserver(first);
}

// --- Damaged and unusual files ------------------------------------------------------

TEST_F(QZUsersTest, DamagedRecordIsSetAsideAndTheOtherPlayersLoad) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& good)> damage;
    };
    // Each case damages B's record in a different way, from cut-off bytes to a valid property list
    // with the wrong shape.
    const Case cases[] = {
        {"truncated", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"not XML", [](const std::string&) { return std::string("\x01\x02garbage\xff", 11); }},
        {"wrong root", [](const std::string&) { return QZPlistWriteBytes(QZArray::array()); }},
        {"options not a dictionary",
         [](const std::string&) {
             QZRef<QZDictionary> d = QZDictionary::dictionary();
             d->setString("options", "text");
             return QZPlistWriteBytes(d);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh storage folder per case keeps files set aside in earlier cases from being
        // counted.
        QZTestTempDir folder;
        QZUserManager::setStorageDirectory(folder.str());
        QZRef<QZUser> a = manager()->addUserWithName("A");
        QZRef<QZUser> b = manager()->addUserWithName("B");
        QZRef<QZUser> cc = manager()->addUserWithName("C");
        a->addAmountOfResource(11, "gold");
        cc->addAmountOfResource(33, "gold");
        ASSERT_TRUE(QZUserManager::saveUsers());
        // Records are stored as users/<id>.plist, which the damage is written over.
        fs::path damagedPath = folder.path() / "users" / (b->userID() + ".plist");
        std::string damaged = c.damage(readFile(damagedPath));
        writeFile(damagedPath, damaged);

        QZLogCapture log;
        manager()->reload();
        EXPECT_TRUE(log.contains("damaged")) << log.text();
        QZRef<QZArray> users = manager()->users();
        // Only A and C load, in their saved order, with gold 11 and 33.
        ASSERT_EQ(users->count(), 2u);
        EXPECT_EQ(users->objectAtIndexAs<QZUser>(0)->amountOfResource("gold"), 11);
        EXPECT_EQ(users->objectAtIndexAs<QZUser>(1)->amountOfResource("gold"), 33);
        // The damaged bytes are still on disk under a new name, and nothing
        // writes the old name again.
        fs::path aside = damagedPath;
        // The damaged file is renamed with a numbered suffix, starting at 1.
        aside += ".damaged-1";
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(readFile(aside), damaged);
        EXPECT_FALSE(fs::exists(damagedPath));
        QZRef<QZUser> d = manager()->addUserWithName("D");
        EXPECT_NE(d->userID(), b->userID());  // the number is not reused
        QZUserManager::saveUsers();
        // Saving all players must not write B's old path again.
        EXPECT_FALSE(fs::exists(damagedPath));

        // A second damaged file of the same name does not replace the first.
        writeFile(damagedPath, "junk");
        // The second damaged copy gets suffix 2 while the first keeps its bytes; A, C and D load,
        // giving 3.
        manager()->reload();
        fs::path aside2 = damagedPath;
        aside2 += ".damaged-2";
        EXPECT_EQ(readFile(aside), damaged);
        EXPECT_EQ(readFile(aside2), "junk");
        EXPECT_EQ(manager()->users()->count(), 3u);
    }
    // Points storage back at the fixture folder for later tests.
    QZUserManager::setStorageDirectory(tmp_.str());
}

TEST_F(QZUsersTest, DamagedIndexIsRebuiltFromTheRecords) {
    QZRef<QZUser> a = manager()->addUserWithName("A");
    QZRef<QZUser> b = manager()->addUserWithName("B");
    b->addAmountOfResource(2, "gold");
    ASSERT_TRUE(QZUserManager::saveUsers());
    // The index is cut off inside an element, so it cannot be parsed.
    writeFile(usersDir() / "users.plist", "<?xml version=\"1.0\"?><plist><dict><key>order");

    QZLogCapture log;
    // The broken index is set aside with the same numbered suffix, and the players are found from
    // their record files, A first.
    manager()->reload();
    EXPECT_TRUE(log.contains("index")) << log.text();
    EXPECT_TRUE(fs::exists(usersDir() / "users.plist.damaged-1"));
    QZRef<QZArray> users = manager()->users();
    ASSERT_EQ(users->count(), 2u);
    EXPECT_EQ(users->objectAtIndexAs<QZUser>(0)->name(), "A");
    EXPECT_EQ(users->objectAtIndexAs<QZUser>(1)->amountOfResource("gold"), 2);
    EXPECT_TRUE(QZUserManager::selectedUser());
    // The rebuilt index is a readable property list again.
    EXPECT_TRUE(QZCast<QZDictionary>(QZPlistReadFile((usersDir() / "users.plist").string())));
}

// Only A's real id should load among the index entries; the selection names a path outside the
// folder and falls back to a listed player.
TEST_F(QZUsersTest, IndexEntriesThatAreNotPlayerIdsAreIgnored) {
    QZRef<QZUser> a = manager()->addUserWithName("A");
    ASSERT_TRUE(QZUserManager::saveUsers());
    fs::path outside = tmp_.path() / "secret.plist";
    writeFile(outside, QZPlistWriteBytes(QZDictionary::dictionary()));
    QZRef<QZDictionary> index = QZDictionary::dictionary();
    QZRef<QZArray> order = QZArray::array();
    for (const char* id : {"../secret", "/etc/passwd", "player01", a->userID().c_str()}) order->addObject(QZStr(id));
    index->setObjectForKey(order, "order");
    index->setString("selected", "../secret");
    // nextID is set to the int64 maximum and must not be used as given.
    index->setInt("nextID", std::numeric_limits<int64_t>::max());
    writeFile(usersDir() / "users.plist", QZPlistWriteBytes(index));

    manager()->reload();
    ASSERT_EQ(manager()->users()->count(), 1u);
    EXPECT_EQ(QZUserManager::selectedUser()->name(), "A");
    // The file outside the users folder is neither loaded as a player nor removed.
    EXPECT_TRUE(fs::exists(outside));
    // A wild next id is not used: the next player still reads back.
    manager()->addUserWithName("B");
    manager()->reload();
    // B gets an id that reads back after reload, so two players are listed.
    EXPECT_EQ(manager()->users()->count(), 2u);
}

TEST_F(QZUsersTest, RecordsMissingFromTheIndexStillLoad) {
    manager()->addUserWithName("A");
    manager()->addUserWithName("B");
    ASSERT_TRUE(QZUserManager::saveUsers());
    // With the index deleted, both records still load and B keeps second place.
    fs::remove(usersDir() / "users.plist");
    manager()->reload();
    ASSERT_EQ(manager()->users()->count(), 2u);
    EXPECT_EQ(manager()->users()->objectAtIndexAs<QZUser>(1)->name(), "B");
}

TEST_F(QZUsersTest, NamesWithPathCharactersStayInsideTheFolder) {
    // Names with separators, dot segments, XML special characters and non-ASCII text.
    const std::string names[] = {"../../x", "/etc/passwd", "a/b", "..", "<&>\"'", "Zoë 🎲"};
    for (const auto& n : names) ASSERT_TRUE(manager()->addUserWithName(n)) << n;
    ASSERT_TRUE(QZUserManager::saveUsers());
    // Nothing is written beside the users folder, and inside it only files starting with "player"
    // and the index.
    EXPECT_EQ(filesIn(tmp_.path()), (std::set<std::string>{"users"}));
    for (const auto& f : filesIn(usersDir())) EXPECT_TRUE(f.rfind("player", 0) == 0 || f == "users.plist") << f;

    manager()->reload();
    QZRef<QZArray> users = manager()->users();
    ASSERT_EQ(users->count(), std::size(names));
    // Each name reads back unchanged and the order of adding is kept.
    for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(users->objectAtIndexAs<QZUser>(i)->name(), names[i]);
}

TEST_F(QZUsersTest, ProfileLimit) {
    // With a limit of two, the third add returns null and logs "limit"; the count stays 2 after a
    // reload too.
    manager()->setUsersCountLimit(2);
    EXPECT_TRUE(manager()->addUserWithName("A"));
    EXPECT_TRUE(manager()->addUserWithName("B"));
    QZLogCapture log;
    EXPECT_FALSE(manager()->addUserWithName("C"));
    EXPECT_TRUE(log.contains("limit"));
    EXPECT_EQ(manager()->usersCount(), 2u);
    manager()->reload();
    EXPECT_EQ(manager()->usersCount(), 2u);
}

TEST_F(QZUsersTest, SelectionIsStoredAndForeignRecordsAreRefused) {
    manager()->addUserWithName("A");
    QZRef<QZUser> b = manager()->addUserWithName("B");
    EXPECT_TRUE(manager()->selectUser(b));
    // A record the manager did not create cannot be selected or saved, and null cannot be
    // selected; the valid selection of B is stored and restored.
    QZRef<QZUser> stranger = QZMake<QZUser>();
    EXPECT_FALSE(manager()->selectUser(stranger));
    EXPECT_FALSE(manager()->selectUser(nullptr));
    EXPECT_FALSE(stranger->save());
    manager()->reload();
    EXPECT_EQ(QZUserManager::selectedUser()->name(), "B");
}

TEST_F(QZUsersTest, RecordsFromBeforeAReloadWriteNothing) {
    QZRef<QZUser> old = manager()->addUserWithName("A");
    old->addAmountOfResource(1, "gold");
    ASSERT_TRUE(manager()->save());
    manager()->reload();
    // After the reload the old object no longer belongs to the manager, so its save fails; the
    // 1000 gold never reach disk and the reloaded amount is 1.
    old->addAmountOfResource(1000, "gold");
    EXPECT_FALSE(old->save());
    manager()->reload();
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("gold"), 1);
}

TEST_F(QZUsersTest, DefaultFolderFollowsTheDataHomeAndTheApplicationName) {
    // Restores or unsets each variable when the test ends, so the environment is left as it was.
    struct EnvGuard {
        std::string name;
        std::optional<std::string> old;
        explicit EnvGuard(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) old = v;
        }
        ~EnvGuard() {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    } xdg("XDG_DATA_HOME"), home("HOME");
    QZResourceManager* rm = QZResourceManager::sharedManager();
    std::string oldApp = rm->appDirName();
    rm->setAppDirName("SomeGame");

    setenv("XDG_DATA_HOME", (tmp_.path() / "xdg").c_str(), 1);
    QZUserManager::setStorageDirectory("");
    // An absolute XDG_DATA_HOME gives that path plus the app folder name, with "users" one level
    // below.
    EXPECT_EQ(QZUserManager::storageDirectory(), (tmp_.path() / "xdg" / "SomeGame").string());
    EXPECT_EQ(QZUserManager::usersDirectory(), (tmp_.path() / "xdg" / "SomeGame" / "users").string());

    // A relative value is not used; the folder falls back to HOME/.local/share.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", tmp_.str().c_str(), 1);
    EXPECT_EQ(QZUserManager::storageDirectory(), (tmp_.path() / ".local/share/SomeGame").string());

    // An app folder name that would leave the data home is not used; the default "vask" name takes
    // its place, and the capture keeps the expected log line out of other output.
    rm->setAppDirName("../escape");
    {
        QZLogCapture log;
        EXPECT_EQ(QZUserManager::storageDirectory(), (tmp_.path() / ".local/share/vask").string());
    }
    rm->setAppDirName(oldApp);
    // Both settings are restored so later tests use the fixture folder.
    QZUserManager::setStorageDirectory(tmp_.str());
}

// --- Records are never lost ---------------------------------------------------------

// Option keys that are one key once written fail the save; the record on
// disk stays readable and the player is still there after a reload.
TEST_F(QZUsersTest, OptionsTheWriterCannotKeepApartFailTheSaveAndKeepTheRecord) {
    QZRef<QZUser> u = manager()->addUserWithName("Alice");
    u->addAmountOfResource(40, "gold");
    ASSERT_TRUE(manager()->save());
    std::string before = readFile(recordPath(u));

    // These two keys are the case the comment above the test describes.
    u->setObjectForKey(QZNum(1), "level\xFF");
    u->setObjectForKey(QZNum(2), "level\xFE");
    QZLogCapture log;
    EXPECT_FALSE(manager()->save());
    EXPECT_FALSE(QZUserManager::saveUsers());
    // The failed saves leave the earlier file byte for byte.
    EXPECT_EQ(readFile(recordPath(u)), before);

    manager()->reload();
    // The kept file must not be treated as damaged; the player loads with its 40 gold.
    EXPECT_FALSE(log.contains("damaged")) << log.text();
    ASSERT_EQ(manager()->usersCount(), 1u);
    EXPECT_EQ(QZUserManager::selectedUser()->name(), "Alice");
    EXPECT_EQ(QZUserManager::selectedUser()->amountOfResource("gold"), 40);
}

// A record at the top of the id range (a copied file, a damaged index):
// new players across restarts each get an id of their own.
TEST_F(QZUsersTest, NewPlayersNeverTakeAnIdInUse) {
    // Two ids with very large numbers at the top of the range.
    const char* topIDs[] = {"player99999999999999999", "player999999999999999999"};
    for (const char* top : topIDs) {
        SCOPED_TRACE(top);
        QZTestTempDir folder;
        QZUserManager::setStorageDirectory(folder.str());
        QZRef<QZUser> first = manager()->addUserWithName("First");
        ASSERT_TRUE(first);
        fs::path dir = folder.path() / "users";
        // The first record is renamed to the top id and the index rewritten to list only it, as if
        // the file had been copied in.
        fs::rename(dir / (first->userID() + ".plist"), dir / (std::string(top) + ".plist"));
        auto index = QZDictionary::dictionary();
        auto order = QZArray::array();
        order->addObject(QZStr(top));
        index->setObjectForKey(order, "order");
        index->setString("selected", top);
        ASSERT_TRUE(QZPlistWriteFile((dir / "users.plist").string(), index));

        std::set<std::string> ids = {top};
        // Three restarts each add one player; insert returning false means an id was handed out
        // twice.
        for (int restart = 0; restart < 3; ++restart) {
            manager()->reload();
            QZRef<QZUser> added = manager()->addUserWithName("P" + std::to_string(restart));
            ASSERT_TRUE(added);
            EXPECT_TRUE(ids.insert(added->userID()).second) << added->userID() << " given twice";
        }
        manager()->reload();
        QZRef<QZArray> users = manager()->users();
        // The top record plus three new ones, in order of adding: First, P0, P1, P2.
        ASSERT_EQ(users->count(), 4u);
        std::set<std::string> listed;
        for (std::size_t i = 0; i < users->count(); ++i) {
            auto* user = users->objectAtIndexAs<QZUser>(i);
            listed.insert(user->userID());
            EXPECT_EQ(user->name(), i == 0 ? "First" : "P" + std::to_string(i - 1));
        }
        EXPECT_EQ(listed, ids);
        auto written = QZCast<QZDictionary>(QZPlistReadFile((dir / "users.plist").string()));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->arrayForKey("order")->count(), 4u);  // each player once
    }
    // Points storage back at the fixture folder.
    QZUserManager::setStorageDirectory(tmp_.str());
}

// The record or the index cannot be written: the caller hears of it and no
// part of the player is kept.
TEST_F(QZUsersTest, APlayerWhoseRecordsCannotBeWrittenIsNotAdded) {
    QZRef<QZUser> kept = manager()->addUserWithName("Kept");
    ASSERT_TRUE(kept);
    std::string index = readFile(usersDir() / "users.plist");
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
    };
    // A full disk: files may not grow past a few bytes (reading still works).
    rlimit oldLimit{};
    // The old limit is kept so the first case can restore it.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    // With SIGXFSZ ignored, writing past the size limit fails with an error instead of ending the
    // process.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    const Case cases[] = {
        {"the record on a full disk",
         [&] {
             rlimit tiny = oldLimit;
             // Only the soft limit is lowered, to 16 bytes, too small for a record, and it can be
             // raised back afterwards.
             tiny.rlim_cur = 16;
             setrlimit(RLIMIT_FSIZE, &tiny);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &oldLimit); }},
        {"the index",  // a folder where the index goes
         [&] {
             fs::remove(usersDir() / "users.plist");
             // A non-empty folder at the index path makes writing the index fail.
             fs::create_directories(usersDir() / "users.plist" / "x");
         },
         [&] {
             fs::remove_all(usersDir() / "users.plist");
             writeFile(usersDir() / "users.plist", index);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reload so the manager holds only "Kept".
        manager()->reload();
        const std::set<std::string> before = filesIn(usersDir());
        c.block();
        QZLogCapture log;
        QZRef<QZUser> lost = manager()->addUserWithName("Lost");
        // The block is lifted before the checks so the reads below work normally.
        c.unblock();
        EXPECT_FALSE(lost);
        EXPECT_TRUE(log.contains("could not be created")) << log.text();
        EXPECT_FALSE(log.contains("> added")) << log.text();  // never "player … added"
        EXPECT_EQ(manager()->usersCount(), 1u);
        EXPECT_EQ(QZUserManager::selectedUser()->name(), "Kept");
        // Neither a partial record nor a temporary file is left in the folder.
        EXPECT_EQ(filesIn(usersDir()), before);
        manager()->reload();
        ASSERT_EQ(manager()->usersCount(), 1u);
        EXPECT_EQ(QZUserManager::selectedUser()->name(), "Kept");
    }
    std::signal(SIGXFSZ, oldSignal);
}

// Temporary files that interrupted saves left are cleared when the records
// are read, once they are old; fresh ones, and files that only look alike,
// stay.
TEST_F(QZUsersTest, StaleTemporaryFilesOfInterruptedSavesAreRemoved) {
    ASSERT_TRUE(manager()->addUserWithName("A"));
    // Files are aged relative to now: one hour counts as old, 30 seconds or less as fresh.
    const auto now = fs::file_time_type::clock::now();
    const auto old = now - std::chrono::hours(1);
    struct File {
        const char* name;
        fs::file_time_type when;
        bool removed;
    } files[] = {
        {"player1.plist.tmp-a1B2c3", old, true},
        {"users.plist.tmp-XyZ789", old, true},
        {"player7.plist.tmp-000000", old, true},
        {"player1.plist.tmp-Q1w2E3", now - std::chrono::seconds(30), false},  // a save at work
        {"users.plist.tmp-abcdef", now, false},
        {"notes.txt.tmp-abcdef", old, false},  // not one of the folder's files
        {"player1.plist.tmp-abc", old, false},
        {"player1.plist.tmp-abc-def", old, false},
        {"player1.plist.damaged-1", old, false},
    };
    // Each file gets short content and its modification time set to its listed age.
    for (const File& f : files) {
        writeFile(usersDir() / f.name, "partial");
        fs::last_write_time(usersDir() / f.name, f.when);
    }
    QZLogCapture log;
    manager()->reload();
    // Only hour-old files named after the index or a player file followed by ".tmp-" and six
    // letters or digits are gone; fresh ones, other names, other suffix lengths and set-aside
    // copies stay.
    for (const File& f : files) EXPECT_EQ(fs::exists(usersDir() / f.name), !f.removed) << f.name;
    EXPECT_TRUE(log.contains("interrupted save")) << log.text();
    // The real player still loads and none of the temporary files is read as a player.
    EXPECT_EQ(manager()->usersCount(), 1u);
}
