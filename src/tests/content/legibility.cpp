/*
 * Measures text contrast on scenes drawn by the software renderer and keeps the readings in a
 * LegibilityMeter. claim and claimSceneFile map scene nodes to the content files they came from,
 * so each reading can name its file. measure renders the scene several times with text colours
 * swapped and then restores them. measureStates drives the scene and its nested nodes through
 * their states and calls measure in each. Readings accumulate in the meter, and failures,
 * failureReport and offCentreCaptions filter them afterwards.
 */
#include "legibility.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "vask/core/QZFormat.h"
#include "vask/platform/QZFont.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZResourceManager.h"

namespace {

// Turns one 0..255 sRGB channel into linear light: 128 gives c ≈ 0.502 and
// ((0.502+0.055)/1.055)^2.4 ≈ 0.216.
double channel(unsigned v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A text node: a label or a text field, its colour read and set alike.
struct TextNode {
    QZNode* node = nullptr;
    QZLabel* label = nullptr;
    QZTextInput* input = nullptr;
    // Exactly one of label and input is set by collect, and each accessor picks whichever one that
    // is.
    uint32_t color() const { return label ? label->color() : input->color(); }
    void setColor(uint32_t c) const { label ? label->setColor(c) : input->setColor(c); }
    std::string text() const { return label ? label->text() : input->text(); }
    // A text field without a font is treated as 16 px.
    float size() const { return label ? label->fontSize() : (input->font() ? input->font()->size() : 16.0f); }
};

// A node counts as shown only if it and every ancestor up to the root are visible.
bool shownChain(const QZNode* n) {
    for (; n; n = n->parent())
        if (!n->visible()) return false;
    return true;
}

void collect(QZNode* n, std::vector<TextNode>& out) {
    // An invisible node prunes its whole subtree. Labels without lines and empty text fields are
    // skipped, since they draw no glyphs.
    if (!n->visible()) return;
    if (auto* l = dynamic_cast<QZLabel*>(n); l && !l->lines().empty()) out.push_back({n, l, nullptr});
    if (auto* i = dynamic_cast<QZTextInput*>(n); i && !i->text().empty()) out.push_back({n, nullptr, i});
    for (const auto& c : n->children()) collect(c.get(), out);
}

struct Box {
    int x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The scene-space box the node's glyphs can reach: its own box grown by how
// far its lines overflow it, and a margin.
Box reach(const TextNode& t, int width, int height) {
    const CGPoint at = t.node->absolutePosition();
    const CGSize size = t.node->size();
    float wide = 0, high = t.size() * 1.5f;
    if (t.label) {
        const auto lines = t.label->lines();
        for (const auto& line : lines) wide = std::max(wide, QZMeasureText(line, t.label->fontSize()).width);
        high = lines.size() * (t.label->lineHeight() + t.label->lineSpacing());
    } else {
        wide = QZMeasureText(t.text(), t.size()).width;
    }
    // The box grows by the overflow plus a 4 px margin. A 100-wide label whose longest line
    // measures 120 gets ex = 24 on each side. The box is then clamped into the scene, so it can be
    // empty.
    const float ex = std::max(0.0f, wide - size.width) + 4, ey = std::max(0.0f, high - size.height) + 4;
    Box b{static_cast<int>(std::floor(at.x - ex)), static_cast<int>(std::floor(at.y - ey)),
          static_cast<int>(std::ceil(at.x + size.width + ex)), static_cast<int>(std::ceil(at.y + size.height + ey))};
    b.x0 = std::clamp(b.x0, 0, width), b.x1 = std::clamp(b.x1, 0, width);
    b.y0 = std::clamp(b.y0, 0, height), b.y1 = std::clamp(b.y1, 0, height);
    return b;
}

std::vector<uint8_t> render(QZScene* scene, int width, int height) {
    QZSoftwareRenderer r(width, height);
    // Cleared to opaque black so every picture starts from the same background. rgba() gives four
    // bytes per pixel, row by row.
    r.clear(0xFF000000u);
    scene->drawScene(r);
    return r.rgba();
}

uint32_t rgbAt(const std::vector<uint8_t>& px, std::size_t i) {
    // Packs the R, G and B bytes at index i into 0xRRGGBB and drops alpha.
    return (uint32_t{px[i]} << 16) | (uint32_t{px[i + 1]} << 8) | px[i + 2];
}

std::string shorten(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    // A 50-character text becomes its first 37 characters plus "...", 40 in all.
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

void claimFileNodes(LegibilityMeter& meter, QZNode* root, const QZNodeDesc& d, std::set<std::string>& seen) {
    for (const QZNodeDesc& c : d.children) {
        if (c.has("file") && !c.name.empty())
            if (QZRef<QZNode> node = root->getChildByName(c.name)) {
                const std::string file = c.text("file");
                meter.claim(node.get(), file);
                // A file's own description is read and walked only the first time it is seen, so a
                // file named again is not re-read and files that name each other cannot loop.
                if (seen.insert(file).second) {
                    QZNodeFileDesc inner = QZReadNodeFile(QZResourceManager::sharedManager()->getPath(file));
                    claimFileNodes(meter, node.get(), inner.root, seen);
                }
            }
        // Nodes without a file are still descended into, with the same root.
        claimFileNodes(meter, root, c, seen);
    }
}

// The button a caption stands on: its parent when the text spans the
// button's height (not a mark in a corner), or a sibling button with the
// caption's box.
const QZNode* buttonUnder(const QZNode* text) {
    const QZNode* parent = text->parent();
    if (!parent) return nullptr;
    if (dynamic_cast<const QZButton*>(parent))
        return text->size().height >= 0.8f * parent->size().height ? parent : nullptr;
    for (const auto& c : parent->children()) {
        if (!dynamic_cast<const QZButton*>(c.get()) || !c->visible()) continue;
        const CGRect a = c->frame(), t = text->frame();
        // A sibling button counts only when its frame matches the text's frame within 1 px in
        // position and size.
        if (std::fabs(a.origin.x - t.origin.x) < 1 && std::fabs(a.origin.y - t.origin.y) < 1 &&
            std::fabs(a.size.width - t.size.width) < 1 && std::fabs(a.size.height - t.size.height) < 1)
            return c.get();
    }
    return nullptr;
}

}  // namespace

double legibilityLuminance(uint32_t rgb) {
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

double legibilityContrast(uint32_t a, uint32_t b) {
    double la = legibilityLuminance(a), lb = legibilityLuminance(b);
    if (la < lb) std::swap(la, lb);
    // 0.05 is added to both sides, so white on black gives 1.05 / 0.05 = 21 and equal colours give
    // 1.
    return (la + 0.05) / (lb + 0.05);
}

double legibilityNeeded(float pixelSize) { return pixelSize >= 24.0f ? 3.0 : 4.5; }

std::string LegibilityReading::describe() const {
    return QZFormat("%@ [%@] %@ \"%@\" (%g px): %.2f, needs %.1f", file, state, node, text,
                    static_cast<double>(pixelSize), ratio, needed);
}

void LegibilityMeter::claim(QZNode* root, const std::string& file) {
    if (root) files_[root] = file;
}

void LegibilityMeter::claimSceneFile(QZScene* scene, const std::string& file) {
    claim(scene, file);
    std::set<std::string> seen{file};
    QZNodeFileDesc d = QZReadNodeFile(QZResourceManager::sharedManager()->getPath(file));
    claimFileNodes(*this, scene, d.root, seen);
}

std::string LegibilityMeter::fileOf(const QZNode* node) const {
    // The nearest claimed ancestor (or the node itself) decides the file, so a deeper claim
    // overrides the scene's; "?" if none is claimed.
    for (const QZNode* n = node; n; n = n->parent())
        if (auto it = files_.find(n); it != files_.end()) return it->second;
    return "?";
}

std::vector<LegibilityReading> LegibilityMeter::measure(QZScene* scene, const std::string& state) {
    std::vector<LegibilityReading> out;
    std::vector<TextNode> texts;
    collect(scene, texts);
    if (texts.empty()) return out;
    const int width = static_cast<int>(scene->size().width), height = static_cast<int>(scene->size().height);
    std::vector<uint32_t> colors;
    // The original colours are saved before any are changed; they are used for blending and for
    // the final restore.
    for (const TextNode& t : texts) colors.push_back(t.color());
    // QZ_LEGIBILITY_SHOTS=<folder> keeps a picture of every state measured.
    if (const char* folder = std::getenv("QZ_LEGIBILITY_SHOTS")) {
        QZSoftwareRenderer r(width, height);
        r.clear(0xFF000000u);
        scene->drawScene(r);
        std::string name = QZFormat("%@_%@", std::filesystem::path(fileOf(scene)).stem().string(), state);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        r.savePNG(QZFormat("%@/%@.png", folder, name));
    }
    // All text is made fully transparent, which keeps its RGB, so this picture shows only what
    // lies behind the glyphs.
    for (const TextNode& t : texts) t.setColor(t.color() & 0x00FFFFFFu);
    const std::vector<uint8_t> behind = render(scene, width, height);

    // Groups of nodes whose boxes do not overlap, measured together.
    std::vector<Box> boxes;
    for (const TextNode& t : texts) boxes.push_back(reach(t, width, height));
    std::vector<bool> done(texts.size(), false);
    // Greedy grouping: each pass starts at the first unmeasured node and adds every later
    // unmeasured node whose box overlaps none already in the group, so overlapping texts are
    // measured in separate renders.
    for (std::size_t first = 0; first < texts.size(); ++first) {
        if (done[first]) continue;
        std::vector<std::size_t> group;
        for (std::size_t i = first; i < texts.size(); ++i) {
            if (done[i]) continue;
            bool apart = true;
            for (std::size_t g : group) apart = apart && !boxes[g].overlaps(boxes[i]);
            if (!apart) continue;
            group.push_back(i);
            done[i] = true;
        }
        for (std::size_t i : group) texts[i].setColor(0xFF000000u);
        const std::vector<uint8_t> black = render(scene, width, height);
        for (std::size_t i : group) texts[i].setColor(0xFFFFFFFFu);
        const std::vector<uint8_t> white = render(scene, width, height);
        // The group goes back to transparent so it does not show up in the next group's pictures.
        for (std::size_t i : group) texts[i].setColor(colors[i] & 0x00FFFFFFu);

        for (std::size_t i : group) {
            const Box& b = boxes[i];
            int most = 0;
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) {
                    const std::size_t p = (static_cast<std::size_t>(y) * width + x) * 4;
                    for (int c = 0; c < 3; ++c) most = std::max(most, white[p + c] - black[p + c]);
                }
            // A difference below 48 at every pixel means the glyphs barely change the picture.
            if (most < 48) continue;  // hidden, or under something opaque
            const uint32_t col = colors[i];
            const double ca = (col >> 24) / 255.0;
            if (ca <= 0) continue;
            int inkTop = b.y1, inkBottom = b.y0;
            std::vector<double> ratios;
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) {
                    const std::size_t p = (static_cast<std::size_t>(y) * width + x) * 4;
                    int cover = 0;
                    for (int c = 0; c < 3; ++c) cover = std::max(cover, white[p + c] - black[p + c]);
                    // A pixel with at least half of the strongest coverage counts as ink for the
                    // vertical extent used by centredOnButton.
                    if (cover * 2 >= most) inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y + 1);
                    // Only pixels with at least 95 % of the strongest coverage are glyph cores:
                    // most = 200 keeps cover 190 and up.
                    if (cover * 20 < most * 19) continue;
                    uint32_t shown = 0;
                    for (int c = 0; c < 3; ++c) {
                        const double own = (col >> (16 - 8 * c)) & 0xFF;
                        // Opaque text in its own colour is interpolated between the black and
                        // white pictures, then blended with the background by the colour's alpha.
                        // Behind 100, black 20, white 220, own 128, alpha 0.5: drawn ≈ 120.4,
                        // shown ≈ 110.
                        const double drawn = black[p + c] + (white[p + c] - black[p + c]) * own / 255.0;
                        const double v = behind[p + c] + (drawn - behind[p + c]) * ca;
                        shown |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))) << (16 - 8 * c);
                    }
                    ratios.push_back(legibilityContrast(shown, rgbAt(behind, p)));
                }
            if (ratios.empty()) continue;
            std::sort(ratios.begin(), ratios.end());
            LegibilityReading r;
            r.file = fileOf(texts[i].node);
            r.state = state;
            r.node = !texts[i].node->name().empty() ? texts[i].node->name()
                     : texts[i].label && !texts[i].label->textKey().empty() ? texts[i].label->textKey()
                                                                           : "<text>";
            r.text = shorten(texts[i].text());
            r.pixelSize = texts[i].size();
            // Index size/10 of the ascending ratios is the 10th percentile: with 25 core pixels it
            // is the third lowest.
            r.ratio = ratios[ratios.size() / 10];
            r.needed = legibilityNeeded(r.pixelSize);
            r.inkTop = static_cast<float>(inkTop), r.inkBottom = static_cast<float>(inkBottom);
            if (const QZNode* button = buttonUnder(texts[i].node)) {
                r.buttonMiddle = button->absolutePosition().y + button->size().height / 2;
                r.buttonHeight = button->size().height;
            }
            out.push_back(r);
        }
    }
    // Every node gets its full original colour back, alpha included, before the readings are
    // stored.
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i].setColor(colors[i]);
    add(out);
    return out;
}

void LegibilityMeter::measureStates(QZScene* scene, const Prepare& prepare, const std::vector<std::string>& skip) {
    std::vector<QZNode*> nested;
    std::function<void(QZNode*)> find = [&](QZNode* n) {
        for (const auto& c : n->children()) {
            // Every descendant with states is listed, depth first, including nodes nested inside
            // other listed nodes.
            if (!c->states().empty()) nested.push_back(c.get());
            find(c.get());
        }
    };
    find(scene);
    std::set<QZNode*> visited;
    std::vector<std::string> names;
    // The names are copied before the loop, and names.front() is the state every later one starts
    // from.
    for (const auto& s : scene->states()) names.push_back(s.name);
    for (const std::string& state : names) {
        if (std::find(skip.begin(), skip.end(), state) != skip.end()) continue;
        // From the scene's first state, so that nothing an earlier state
        // showed (and this one does not mention) stays on.
        if (state != names.front()) scene->setStateForTime(names.front(), 0);
        if (prepare) prepare(state);
        scene->setStateForTime(state, 0);
        measure(scene, state);
        for (QZNode* n : nested) {
            // Each nested node is cycled only once, in the first scene state where its whole chain
            // is visible.
            if (visited.count(n) || !shownChain(n)) continue;
            visited.insert(n);
            const std::string was = n->state();
            std::vector<std::string> own;
            for (const auto& s : n->states()) own.push_back(s.name);
            for (const std::string& s : own) {
                n->setStateForTime(s, 0);
                measure(scene, QZFormat("%@, %@ %@", state, n->name(), s));
            }
            // The node's earlier state is restored only when it had one; otherwise the node stays
            // in its last state.
            if (!was.empty()) n->setStateForTime(was, 0);
        }
    }
}

std::vector<LegibilityReading> LegibilityMeter::failures() const {
    std::vector<LegibilityReading> out;
    for (const auto& r : readings_)
        if (!r.passes()) out.push_back(r);
    return out;
}

std::string LegibilityMeter::failureReport() const {
    std::string out;
    for (const auto& r : failures()) out += r.describe() + "\n";
    return out;
}

std::string LegibilityMeter::offCentreCaptions() const {
    std::string out;
    for (const auto& r : readings_)
        if (!r.centredOnButton())
            out += QZFormat("%@ [%@] %@ \"%@\": ink %g..%g, the button's middle %g (height %g)\n", r.file, r.state, r.node,
                            r.text, static_cast<double>(r.inkTop), static_cast<double>(r.inkBottom),
                            static_cast<double>(r.buttonMiddle), static_cast<double>(r.buttonHeight));
    return out;
}
