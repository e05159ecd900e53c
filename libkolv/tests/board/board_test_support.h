// Helpers shared by the board tests: scripted standard random numbers, the
// fixture folder, player records in a temporary folder, and a running board
// stand-in with a recording delegate.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../../../vask/tests/core/qz_test_tempdir.h"
#include "KolvBoardDelegate.h"
#include "KolvGameBoardController.h"
#include "KolvTaskManager.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "KolvLevelData.h"
#include "KolvRunningBoard.h"
#include "vask/scene/QZNode.h"
#include "vask/core/QZRandom.h"
#include "vask/services/QZUserManager.h"

// Makes QZStdRand return the given numbers in turn (repeating the last one
// when the script runs out), for as long as it lives.
class ScriptedStdRand {
public:
    explicit ScriptedStdRand(std::vector<int> values) : values_(std::move(values)) {
        old_ = QZSetStdRandSource([this] {
            const int v = values_.empty() ? 0 : values_[next_ < values_.size() ? next_ : values_.size() - 1];
            ++next_;
            return v;
        });
    }
    ~ScriptedStdRand() { QZSetStdRandSource(std::move(old_)); }
    ScriptedStdRand(const ScriptedStdRand&) = delete;
    ScriptedStdRand& operator=(const ScriptedStdRand&) = delete;

    std::size_t draws() const { return next_; }

private:
    std::vector<int> values_;
    std::size_t next_ = 0;
    std::function<int()> old_;
};

inline std::string fixturePath(const std::string& rel) {
    return std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/" + rel;
}

// The shared user manager keeps its records in a fresh temporary folder (no
// player until the test adds one) for as long as this lives.
class TempUserStorage {
public:
    TempUserStorage() {
        QZUserManager::setStorageDirectory(dir_.str());
        QZUserManager::sharedManager()->setUsersCountLimit(0);
    }
    ~TempUserStorage() { QZUserManager::setStorageDirectory((dir_.path() / "gone").string()); }
    TempUserStorage(const TempUserStorage&) = delete;
    TempUserStorage& operator=(const TempUserStorage&) = delete;

    // Adds a player; the first one added is selected.
    QZRef<QZUser> addPlayer(const std::string& name = "Tester") {
        return QZUserManager::sharedManager()->addUserWithName(name);
    }

private:
    QZTestTempDir dir_;
};

// Makes the player's record unwritable, as a read-only or full data folder
// does: its file becomes a folder holding a file, so no write can replace it.
inline void blockRecordWrites(const QZUser& user) {
    const std::filesystem::path record =
        std::filesystem::path(QZUserManager::usersDirectory()) / (user.userID() + ".plist");
    std::filesystem::remove(record);
    std::filesystem::create_directories(record / "held");
    std::ofstream(record / "held" / "file") << "x";
}

class RecordingBoardDelegate : public KolvBoardDelegate {
public:
    void powerupReady(const std::string& name) override { calls.push_back("powerupReady " + name); }
    void win() override { calls.push_back("win"); }
    void lose() override { calls.push_back("lose"); }
    void reset() override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

// A board node whose state the test sets by hand.
class FakeRunningBoard : public QZNode, public KolvRunningBoard {
public:
    KolvLevelData* levelData() const override { return level.get(); }
    float timeLimit() const override { return level ? level->timeLimit() : 0.0f; }
    float playTime() const override { return time; }
    unsigned movesMade() const override { return made; }
    int movesAdded() const override { return added; }
    KolvBoardDelegate* boardDelegate() const override { return delegate.get(); }

    QZRef<KolvLevelData> level;
    QZRef<KolvBoardDelegate> delegate;
    float time = 0.0f;
    unsigned made = 0;
    int added = 0;
};

// The engine as a new board test expects it: no scene, no pending actions or
// scheduled targets, nothing waiting for release, drawing on; and the shared
// board companions let go of the last test's board.
inline void cleanBoardEngine() {
    getDirector()->reset();
    getDirector()->setDrawingEnabled(true);
    QZActionManager::sharedManager()->stopAllActions();
    QZScheduler::sharedScheduler()->removeAllTargets();
    QZDrainAutoreleasePool();
}
inline void releaseBoardCompanions() {
    KolvGameBoardController::sharedController()->setBoard(nullptr);
    KolvTaskManager::sharedManager()->removeAll();
    KolvTaskManager::sharedManager()->setDelegate(nullptr);
}
