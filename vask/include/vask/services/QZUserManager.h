// The player profiles and their records (QZUser).
//
// Storage: one folder per application under the user's data folder,
//     $XDG_DATA_HOME/<appDirName>/      ($XDG_DATA_HOME: else ~/.local/share)
// (QZResourceManager's appDirName; tests point it elsewhere with
// setStorageDirectory). The records live in its "users" folder:
//     users/users.plist        the index: {"order": [ids], "selected": id,
//                              "nextID": n}
//     users/player<n>.plist    one record: {"id": id, "options": {...},
//                              "resources": {name: integer}}
// File names come from generated ids, never from player names. Every write is
// atomic (a temporary file renamed into place).
//
// Temporary files that interrupted saves left in the folder
// ("<file>.tmp-XXXXXX") are removed when the records are read, once they are
// older than a few minutes (a fresh one may be another copy's save at work).
//
// A record file that cannot be parsed (or has the wrong shape) is logged and
// set aside as "<file>.damaged-<n>"; it is never overwritten or emptied, and
// the other players still load. A damaged index is set aside the same way
// and rebuilt from the record files present. Record files that the index does
// not list are loaded too (after the listed ones), so no player is lost.
//
// Observers (not owned: a dying observer is never called) hear
// `notifyUserChange:` once after each change of the selected player (select,
// first player added, reload), once after each change of one of the
// selected player's resource amounts, and once after each commit of the
// selected player's record (a level result, a claimed reward: whatever the
// record now holds may show differently). Saving notifies nobody, so an
// observer may save what it was told without hearing from itself again.
//
// The manager reads the records on first use (or reload) and writes them
// back to the folder they were read from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/services/QZUser.h"

class QZArray;

class QZUserManager : public QZObject {
    QZ_DECLARE_CLASS(QZUserManager)
public:
    QZUserManager();
    ~QZUserManager() override;
    // Created on first use, never freed.
    static QZUserManager* sharedManager();

    // --- Where records live -------------------------------------------------
    // The per-application data folder (records under its "users" folder, the
    // analytics log beside them). Overriding it (tests) makes the shared
    // manager read the records again from the new place; "" goes back to the
    // default folder.
    static void setStorageDirectory(std::string path);
    static std::string storageDirectory();
    static std::string usersDirectory();

    // --- Players ---------------------------------------------------------------
    // The selected player of the shared manager; none before the first player.
    // (Also a class operation: `QZUserManager selectedUser`.)
    static QZRef<QZUser> selectedUser();
    // All players in their order.
    QZRef<QZArray> users();
    std::size_t usersCount();
    // The most players that can be added; 0 means no limit (the default).
    void setUsersCountLimit(unsigned limit) { usersCountLimit_ = limit; }
    unsigned usersCountLimit() const { return usersCountLimit_; }
    // `addUserWithName:` creates a player with that name and writes its
    // record and the index; the first player is selected. The new player's
    // id is one that no player and no file of the folder has. None (with a
    // log line) at the limit, and when the record or the index could not be
    // written: then nothing of the player is kept.
    QZRef<QZUser> addUserWithName(std::string_view name);
    // `selectUser:` makes a player of this manager the selected one and
    // stores the choice. False for a record that is not one of its players.
    bool selectUser(QZUser* user);

    // --- Writing and reading ---------------------------------------------------
    // Write the selected player's record (both store the whole record);
    // commit then notifies the observers.
    bool save();
    bool commit();
    // Writes every player's record and the index. (Also a class operation.)
    static bool saveUsers();
    // Reads all records again; unsaved changes are dropped. Records handed
    // out before are detached: their save writes nothing.
    void reload();

    // --- Observers -------------------------------------------------------------
    // `subscribeObserver:withSelector:`: the operation (registered by name,
    // e.g. "notifyUserChange:") is sent to the observer with the manager as
    // its argument. Subscribing the same pair again changes nothing.
    void subscribeObserverWithSelector(QZObject* observer, std::string_view selector);
    // The same with a function; the observer still decides the lifetime: once
    // it is gone (or unsubscribed) the function is never called.
    void subscribeObserverWithCallback(QZObject* observer, std::function<void(QZObject*)> callback);
    // `unsubscribeObserver:` drops every subscription of the observer.
    void unsubscribeObserver(QZObject* observer);

    std::string description() const override;

private:
    friend class QZUser;
    struct Observer {
        uint64_t id = 0;
        QZWeak<QZObject> target;
        std::string selector;
        std::function<void(QZObject*)> callback;
    };

    QZUser* selected();
    void ensureLoaded();
    // The number of a new player's id: the next one free, else the lowest
    // one free once the top of the range is taken.
    uint64_t newIDNumber();
    void loadAll();
    // Makes the player folder when it is missing; a folder that cannot be
    // made is logged with the reason.
    bool makeFolder() const;
    bool writeUser(QZUser* user);
    bool writeIndex();
    void notifyObservers();
    // A record's amount changed, or the record was committed: observers hear
    // it when it is the selected one.
    void userResourcesChanged(QZUser* user);
    void detachAll();

    std::string dir_;  // the folder the records were read from, and go to
    std::vector<QZRef<QZUser>> users_;
    QZRef<QZUser> selected_;
    uint64_t nextID_ = 1;
    unsigned usersCountLimit_ = 0;
    bool loaded_ = false;
    std::vector<Observer> observers_;
    uint64_t nextObserverID_ = 1;
};
