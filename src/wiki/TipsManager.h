// The tips shown on loading screens. "data/tips.plist" (an array of
// localisation keys, docs/formats/journey.md) is read once, shuffled with
// the engine generator, and handed out in that order, each once before the
// cycle starts again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class TipsManager : public QZObject {
    QZ_DECLARE_CLASS(TipsManager)
public:
    static constexpr const char* kTipsFile = "data/tips.plist";

    // Loads the tips.
    TipsManager();
    // Created on first use, never freed.
    static TipsManager* sharedManager();

    // Reads and shuffles the tips again; the next tip is the first.
    void load();
    // The next tip's localised text; none without tips.
    std::optional<std::string> randomTip();

    // The keys in their shuffled order.
    const std::vector<std::string>& tips() const { return tips_; }
    // Position (from 1) of the tip handed out last; 0 before the first.
    unsigned lastTipIdx() const { return lastTipIdx_; }

private:
    std::vector<std::string> tips_;
    unsigned lastTipIdx_ = 0;
};
