// Helpers shared by the board tests: scripted standard random numbers and
// the fixture folder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vask/QZRandom.h"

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
