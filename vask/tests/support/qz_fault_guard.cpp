// Linked into every test program of the engine, the board library and the
// game: an internal fault (QZLogFault) fails the test that causes it, and a
// fault at start-up (a registration refused) fails the whole program. A
// test that provokes a fault on purpose takes it with QZFaultCapture.
#include <gtest/gtest.h>

#include <string>

#include "vask/core/QZLog.h"

namespace {

class FaultGuard : public ::testing::Environment {
public:
    void SetUp() override {
        for (const std::string& line : QZEarlyFaults()) ADD_FAILURE() << "internal fault at start-up: " << line;
        QZSetFaultObserver([](std::string_view line) { ADD_FAILURE() << "internal fault: " << line; });
    }
    void TearDown() override { QZSetFaultObserver(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const kGuard = ::testing::AddGlobalTestEnvironment(new FaultGuard);

}  // namespace
