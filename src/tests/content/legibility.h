// How well a shown screen's text stands out: for every text node drawn now
// (labels and text fields), the contrast between the colour its glyphs are
// shown in and the pixels the screen draws behind them, measured from
// pictures of the software renderer.
//
// Four kinds of picture: the screen as it is, the screen with every text
// made transparent (what lies behind the glyphs), and, for a group of text
// nodes whose boxes do not overlap, the screen with only those texts drawn
// in opaque black and in opaque white. Where the black and white pictures
// differ a glyph covers the pixel (shades and faded popups above the text
// count, a popup covering it hides it); the pixels covered at least 19/20 as
// much as the node's most covered one are its glyphs' cores. Source-over
// blending is affine in the text colour, so the glyph pixel in the node's
// own colour follows from the black and white ones. The node's ratio is the
// 10th percentile of its core pixels' ratios: nine in ten pixels stand out
// at least that well.
//
// Ratios by the relative-luminance formula of sRGB colours:
// (L1 + 0.05) / (L2 + 0.05), L1 the lighter. Needed: 4.5 for text under
// 24 px, 3 for 24 px and larger.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vask/scene/QZNode.h"

class QZScene;

// Relative luminance of an sRGB colour (ARGB, alpha ignored), 0..1.
double legibilityLuminance(uint32_t rgb);
// The contrast ratio of two colours (1..21).
double legibilityContrast(uint32_t a, uint32_t b);
// The ratio text of that pixel size needs.
double legibilityNeeded(float pixelSize);

struct LegibilityReading {
    std::string file;   // the content file the node comes from
    std::string state;  // the screen's state when measured
    std::string node;   // the node's name, or its string key, or its text
    std::string text;   // what it shows (shortened)
    float pixelSize = 0;
    double ratio = 0;
    double needed = 0;
    // Where its glyphs' ink reaches (scene space, top and bottom), and, for
    // a button's caption (a text in a button, or on one with the button's
    // box), the button's middle and height; 0 for other text.
    float inkTop = 0, inkBottom = 0;
    float buttonMiddle = 0, buttonHeight = 0;
    bool passes() const { return ratio >= needed; }
    // A caption whose ink is centred on its button within 15 % of the
    // button's height.
    bool centredOnButton() const {
        return buttonHeight <= 0 || std::abs((inkTop + inkBottom) / 2 - buttonMiddle) <= 0.15f * buttonHeight;
    }
    std::string describe() const;
};

class LegibilityMeter {
public:
    // Nodes under `root` (down to a deeper claimed root) come from `file`.
    void claim(QZNode* root, const std::string& file);
    // Claims the scene file for the scene and, for every node of the file
    // (and of the node files it names) that loads a file of its own, that
    // file for the node of that name.
    void claimSceneFile(QZScene* scene, const std::string& file);

    // Measures every text node the scene draws now; the readings of nodes
    // whose glyphs show at all.
    std::vector<LegibilityReading> measure(QZScene* scene, const std::string& state);

    // Measures the scene in each of its own states, each set from the first
    // state of the scene's file (set at once, by
    // `setStateForTime(name, 0)`, so the scene's hook for the state runs),
    // and in each state of every nested node that has states and shows in
    // one of them. `prepare` runs before a state is set (fills what the
    // state shows); states in `skip` are left out (measured elsewhere).
    using Prepare = std::function<void(const std::string& state)>;
    void measureStates(QZScene* scene, const Prepare& prepare = {}, const std::vector<std::string>& skip = {});

    // Every reading so far, and those that fail.
    const std::vector<LegibilityReading>& readings() const { return readings_; }
    std::vector<LegibilityReading> failures() const;
    // One line per failing reading.
    std::string failureReport() const;
    // One line per button caption not centred on its button.
    std::string offCentreCaptions() const;
    void add(const std::vector<LegibilityReading>& r) { readings_.insert(readings_.end(), r.begin(), r.end()); }

private:
    std::string fileOf(const QZNode* node) const;
    std::map<const QZNode*, std::string> files_;
    std::vector<LegibilityReading> readings_;
};
