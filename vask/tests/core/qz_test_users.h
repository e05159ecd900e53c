// Test helpers for player records: a fixture whose shared user manager keeps
// its records in a fresh temporary folder, and an observer that counts the
// user manager's notifications.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qz_test_tempdir.h"
#include "vask/core/QZRegistry.h"
#include "vask/services/QZUserManager.h"

class QZTestUserChangeCounter : public QZObject {
    QZ_DECLARE_CLASS(QZTestUserChangeCounter)
public:
    void notifyUserChange(QZObject*) { ++count; }
    int count = 0;
};

class QZUserStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        QZUserManager::setStorageDirectory(tmp_.str());
        manager()->setUsersCountLimit(0);
    }
    void TearDown() override {
        // Leave the manager on a folder of its own, never the real one.
        QZUserManager::setStorageDirectory((tmp_.path() / "gone").string());
    }

    static QZUserManager* manager() { return QZUserManager::sharedManager(); }
    std::filesystem::path usersDir() const { return tmp_.path() / "users"; }
    std::filesystem::path recordPath(const QZUser* u) const { return usersDir() / (u->userID() + ".plist"); }

    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }

    QZTestTempDir tmp_;
};
