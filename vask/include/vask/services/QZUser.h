// One player's record: named resource amounts and named options.
//
// Resources are signed 64-bit amounts ("gold", "lives", ...); an amount that
// was never set reads 0. Arithmetic saturates at the 64-bit limits (with a
// log line) instead of wrapping.
//
// Options are a dictionary of property-list values. The containers handed out
// by objectForKey and arrayNamed are the stored objects themselves: an edit
// made in place is part of the record and is written by the next save.
//
// The option "name" holds the player's name (name() reads it). Option keys
// that begin with "_" belong to the engine: "_achievements" keeps the
// achievement progress, "_unlimitedLives" the life manager's switch.
//
// A record belongs to the user manager that loaded or created it. A change of
// a resource amount of the selected player makes the manager notify its
// observers; option edits notify nobody. save and commit both write the whole
// record (options and resources) to the player's file, atomically; a commit
// of the selected player's record then notifies the observers too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZArray;
class QZDictionary;
class QZUserManager;

class QZUser : public QZObject {
    QZ_DECLARE_CLASS(QZUser)
public:
    using Resources = std::map<std::string, int64_t, std::less<>>;

    QZUser();
    ~QZUser() override;

    // The player's name (the option "name"; "" when absent or not text).
    std::string name() const;
    // The generated identifier that names the record's file ("player3").
    const std::string& userID() const { return userID_; }

    // --- Resources ---------------------------------------------------------
    int64_t amountOfResource(std::string_view resource) const;
    // `addAmount:ofResource:`
    void addAmountOfResource(int64_t amount, std::string_view resource);
    // `addAmount:ofResource:transactionID:` (a store purchase; the identifier
    // is logged with the credit).
    void addAmountOfResourceTransactionID(int64_t amount, std::string_view resource,
                                          std::string_view transactionID);
    // `subAmount:ofResource:`
    void subAmountOfResource(int64_t amount, std::string_view resource);
    // `setAmount:ofResource:`
    void setAmountOfResource(int64_t amount, std::string_view resource);
    const Resources& resources() const { return resources_; }

    // --- Options -----------------------------------------------------------
    // The stored object, or none.
    QZRef<QZObject> objectForKey(std::string_view key) const;
    // Stores the object itself (none removes the key).
    void setObjectForKey(QZObject* object, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // The editable array stored under the key; a new empty one is stored when
    // the key is absent (or holds something that is not an array, after a
    // log line).
    QZRef<QZArray> arrayNamed(std::string_view key);
    // Empties the record: every option and every resource amount.
    void removeAllObjects();
    // The options dictionary itself.
    QZRef<QZDictionary> options() const;

    // Writes the record to the player's file (both store the whole record).
    // False, after a log line, when the record has no manager or the file
    // could not be written; the previous file is then left as it was.
    bool save();
    bool commit();

    std::string description() const override;

private:
    friend class QZUserManager;
    // Applies a new amount and tells the manager when it changed.
    void storeAmount(std::string_view resource, int64_t amount);

    std::string userID_;
    Resources resources_;
    QZRef<QZDictionary> options_;
    QZWeak<QZUserManager> manager_;
};
