/*
 * Converts a level between its dictionary form and a line-based text form, in both directions.
 * Reader walks the text one line at a time: header lines ("key: value" or "key arg: value") fill
 * options, objectives and the prob, delay and limit tables, while a "layer <name>" line switches
 * it to reading grid rows. After the last line it encodes every layer key as a base64 string in
 * options and, if a start seed was given, draws the start field. LevelTextFromLevel goes the other
 * way: it writes only values the reader would read back unchanged, adds a warning for each it
 * leaves out, then appends the non-zero layers as grids.
 */
#include "LevelText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "KolvLevelData.h"
#include "KolvLevelObjective.h"
#include "StartField.h"
#include "kolv_config.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZValue.h"

namespace {

// Carriage return counts as a blank so CRLF lines trim cleanly; newline is absent because the
// reader splits on it first.
constexpr std::string_view kBlanks = " \t\r";

// A line of blanks gives an empty view; for "  ab " b is 2 and e is 3, so substr(2, 2) is "ab".
std::string_view trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

// Whitespace-separated words of a line.
std::vector<std::string_view> words(std::string_view s) {
    // Runs of blanks act as one separator, so "a  b" gives ["a", "b"] and an empty or all-blank
    // string gives no words.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (true) {
        i = s.find_first_not_of(kBlanks, i);
        if (i == std::string_view::npos) break;
        std::size_t e = s.find_first_of(kBlanks, i);
        if (e == std::string_view::npos) e = s.size();
        out.push_back(s.substr(i, e - i));
        i = e;
    }
    return out;
}

template <class T>
bool parseInteger(std::string_view s, T& out) {
    // The whole view must be consumed, so "12x", "+3" or " 3" fail; values outside T fail with an
    // out-of-range error, and for unsigned T a leading "-" fails.
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// from_chars accepts "inf" and "nan", so the isfinite check is what keeps them out; overflowing
// text such as "1e999" already fails as out of range.
bool parseReal(std::string_view s, double& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// Shortest text that reads back as the same real.
std::string realText(double v) {
    // to_chars with no format gives the shortest text that reads back as the same double; 64 bytes
    // holds any double, and "0" is only a fallback.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Linear search over the layer key list; these names may not be used as "option" arguments.
bool isLayerKey(std::string_view key) {
    const auto& keys = KolvLevelData::kLayerKeys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool isKnownMode(std::string_view m) { return m == "relax" || m == "timer" || m == "moves"; }

// Text that a header line gives back as it is: no line break and no blanks
// around it (the reader drops those).
bool isOneLineText(std::string_view s) { return s.find_first_of("\n\r") == std::string_view::npos && trim(s) == s; }

// An option name that reads back as itself: one word without a colon.
bool isOptionName(std::string_view s) {
    // One word means no inner blanks; the colon is barred because the reader splits key from value
    // at the first colon.
    return !s.empty() && isOneLineText(s) && words(s).size() == 1 && s.find(':') == std::string_view::npos;
}

bool isKnownObjectiveType(std::string_view t) {
    // The same four types are accepted when reading and when writing objectives.
    return t == "balls" || t == "plates" || t == "score" || t == "all_plates";
}

// Parser state for one text.
class Reader {
public:
    // The parse state comes only from member initializers, so each text needs a fresh Reader, as
    // LevelTextToLevel makes.
    QZRef<QZDictionary> read(std::string_view text, std::string& error) {
        root_ = QZDictionary::dictionary();
        options_ = QZDictionary::dictionary();
        objectives_ = QZArray::array();
        // The tables are keyed by their singular line names here and stored under the plural keys
        // at the end.
        tables_["prob"] = QZDictionary::dictionary();
        tables_["delay"] = QZDictionary::dictionary();
        tables_["limit"] = QZDictionary::dictionary();

        std::size_t pos = 0;
        // The "<=" reads one more line after a final newline: for "mode: relax\n" (size 12) the
        // second pass reads the empty view at 12 and stops at pos 13. The loop also stops at the
        // first error.
        while (pos <= text.size() && error_.empty()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos) nl = text.size();
            ++lineNo_;
            line(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        // A layer still open at the end has fewer than KOLV_SIZE_Y rows; lineNo_ is moved back so
        // the message names the "layer" line.
        if (error_.empty() && !layerName_.empty()) {
            lineNo_ = layerLine_;
            fail(QZFormat("layer \"%@\" has %u rows instead of %i", layerName_, rows_, KOLV_SIZE_Y));
        }
        if (!error_.empty()) {
            error = error_;
            return nullptr;
        }

        // Every layer key gets an entry; layers the text never gave are created fresh at full
        // board size. This also overwrites any option of the same name, which "option" lines
        // already reject.
        for (const char* key : KolvLevelData::kLayerKeys) {
            auto it = layers_.find(key);
            QZRef<QZBoardLayerDefinition> layer =
                it != layers_.end() ? it->second : QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
            options_->setString(key, layer->dumpAsBase64String());
        }
        root_->setObjectForKey(options_, "options");
        root_->setObjectForKey(objectives_, "objectives");
        root_->setObjectForKey(tables_["prob"], "probs");
        root_->setObjectForKey(tables_["delay"], "delays");
        root_->setObjectForKey(tables_["limit"], "limits");
        // The start field is drawn last because DrawStartField works on the finished root; its
        // error names the "start" line, not the last line read.
        if (startLine_ != 0) {
            std::string why;
            if (!DrawStartField(*root_, startSeed_, why)) {
                error = QZFormat("line %u: start field: %@", startLine_, why);
                return nullptr;
            }
        }
        return root_;
    }

private:
    // Only the first failure is kept, and it carries the line number current when it was raised.
    void fail(std::string why) {
        if (error_.empty()) error_ = QZFormat("line %u: %@", lineNo_, why);
    }

    // While a layer is open every non-blank line that is not a comment is a grid row, so a header
    // line there fails as a row.
    void line(std::string_view raw) {
        std::string_view s = trim(raw);
        if (s.empty() || s.front() == '#') return;
        if (!layerName_.empty()) return layerRow(s);
        std::vector<std::string_view> w = words(s);
        // w is never empty here because s is non-empty after trimming; "layer" is tested before
        // any colon, so it needs none.
        if (w[0] == "layer") return layerStart(w);
        std::size_t colon = s.find(':');
        if (colon == std::string_view::npos) return fail("expected \"key: value\" or \"layer <name>\"");
        // Only the first colon splits, so the value may hold colons: "prob 3: 0.5" gives name
        // "prob", arg "3", value "0.5".
        std::vector<std::string_view> key = words(s.substr(0, colon));
        std::string_view value = trim(s.substr(colon + 1));
        if (key.empty()) return fail("a key is missing before \":\"");
        if (key.size() > 2) return fail("a key has one word and at most one argument");
        header(key[0], key.size() == 2 ? key[1] : std::string_view(), key.size() == 2, value);
    }

    void header(std::string_view name, std::string_view arg, bool hasArg, std::string_view value) {
        // The seen key joins name and argument, so "prob 1" and "prob 2" are distinct; "objective"
        // may repeat. Text variants such as "prob 07" and "prob 7" pass here and are caught by the
        // table check below.
        if (!seen_.insert(std::string(name) + " " + std::string(arg)).second && name != "objective")
            return fail(QZFormat("\"%@\" is given twice", hasArg ? std::string(name) + " " + std::string(arg)
                                                                 : std::string(name)));
        // These four names need exactly one argument; all other names take none.
        bool needsArg = name == "option" || name == "prob" || name == "delay" || name == "limit";
        if (needsArg != hasArg)
            return fail(QZFormat(needsArg ? "\"%@\" needs an argument" : "\"%@\" takes no argument", name));

        if (name == "mode") {
            if (!isKnownMode(value)) return fail("mode is one of relax, timer, moves");
            options_->setString("mode", std::string(value));
        } else if (name == "background") {
            if (value.empty()) return fail("background needs a file name");
            options_->setString("background", std::string(value));
        } else if (name == "revision") {
            // Parsed as uint32_t, so negative values and values above 4294967295 are rejected.
            uint32_t rev = 0;
            if (!parseInteger(value, rev)) return fail("revision is an unsigned integer");
            root_->setInt("revision", rev);
        } else if (name == "start") {
            // lineNo_ is already at least 1, so a non-zero startLine_ is what marks that a start
            // field was asked for.
            if (!parseInteger(value, startSeed_)) return fail("start is the seed of the start field, an unsigned integer");
            startLine_ = lineNo_;
        } else if (name == "option") {
            // Layer keys, mode and background have their own lines; an option under those names
            // would clash with them in the options dictionary.
            if (isLayerKey(arg) || arg == "mode" || arg == "background")
                return fail(QZFormat("\"%@\" is not a level option", arg));
            options_->setString(arg, std::string(value));
        } else if (name == "prob" || name == "delay" || name == "limit") {
            uint32_t type = 0;
            if (!parseInteger(arg, type)) return fail("a ball type is an unsigned integer");
            // name is one of the three table names, so the map entry always exists.
            QZDictionary* table = tables_[std::string(name)];
            // The key is re-formatted from the parsed number, so "007" becomes "7" and a later
            // "prob 7" is caught as a duplicate.
            std::string key = QZFormat("%u", type);
            if (table->hasKey(key)) return fail(QZFormat("%@ %@ is given twice", name, key));
            if (name == "prob") {
                double weight = 0;
                if (!parseReal(value, weight)) return fail("a probability is a real number");
                table->setDouble(key, weight);
            } else {
                // Delays and limits are kept as 64-bit integers; weights are any finite real.
                int64_t n = 0;
                if (!parseInteger(value, n)) return fail(QZFormat("a %@ is an integer", name));
                table->setInt(key, n);
            }
        } else if (name == "objective") {
            std::vector<std::string_view> v = words(value);
            uint32_t ballType = 0, count = 0;
            if (v.size() != 3 || !isKnownObjectiveType(v[0]) || !parseInteger(v[1], ballType) ||
                !parseInteger(v[2], count))
                return fail("objective is \"<balls|plates|score|all_plates> <ball type> <count>\"");
            auto objective = KolvLevelObjective::objective();
            objective->setType(std::string(v[0]));
            objective->setBallType(ballType);
            objective->setCount(count);
            objectives_->addObject(objective->dictionary());
        } else {
            fail(QZFormat("unknown key \"%@\"", name));
        }
    }

    void layerStart(const std::vector<std::string_view>& w) {
        // The argument must be exactly one known layer key.
        if (w.size() != 2 || !isLayerKey(w[1])) return fail("expected \"layer <name>\" with one of the twelve layer names");
        // Each layer may appear once; layers_ holds every layer opened so far.
        if (layers_.count(std::string(w[1]))) return fail(QZFormat("layer \"%@\" is given twice", w[1]));
        layerName_ = std::string(w[1]);
        layerLine_ = lineNo_;
        layers_[layerName_] = QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
        rows_ = 0;
    }

    void layerRow(std::string_view s) {
        std::vector<std::string_view> w = words(s);
        // Each row must have exactly KOLV_SIZE_X values; rows_ + 1 is the row's 1-based number in
        // the message.
        if (w.size() != static_cast<std::size_t>(KOLV_SIZE_X))
            return fail(QZFormat("layer \"%@\" row %u has %u values instead of %i", layerName_, rows_ + 1, w.size(),
                                 KOLV_SIZE_X));
        QZBoardLayerDefinition* layer = layers_[layerName_];
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            int32_t v = 0;
            if (!parseInteger(w[x], v))
                return fail(QZFormat("\"%@\" is not a 32-bit integer", w[x]));
            // Columns are x and the row count is y, so rows fill the layer from the top down.
            layer->setNumberAtXAndY(v, x, static_cast<int>(rows_));
        }
        // After the KOLV_SIZE_Y-th row the layer closes and the next lines are read as headers
        // again.
        if (++rows_ == static_cast<unsigned>(KOLV_SIZE_Y)) layerName_.clear();
    }

    QZRef<QZDictionary> root_, options_;
    QZRef<QZArray> objectives_;
    // The tables by singular line name: "prob", "delay", "limit".
    std::map<std::string, QZRef<QZDictionary>> tables_;
    // The layers given in the text, by layer key.
    std::map<std::string, QZRef<QZBoardLayerDefinition>> layers_;
    // Every "name arg" pair read so far, used to reject repeated header lines.
    std::set<std::string> seen_;
    std::string layerName_;  // the layer whose rows are being read
    // Rows read so far of the open layer.
    unsigned rows_ = 0;
    unsigned layerLine_ = 0;  // where that layer starts
    // 1-based number of the line being read.
    unsigned lineNo_ = 0;
    std::string error_;
    // "start: <seed>": the line that asks for a drawn start field, and its seed.
    unsigned startLine_ = 0;
    uint32_t startSeed_ = 0;
};

// Table keys in ball-type order: decimal keys by value, any other after them.
std::vector<std::string> tableKeys(const QZDictionary* table) {
    // Only keys that are canonical decimals rank as numbers: for {"10", "2", "x", "02"} the order
    // is "2", "10", then "02" and "x" sorted as text.
    std::vector<std::string> keys = table->allKeys();
    auto rank = [](const std::string& k) {
        uint32_t v = 0;
        bool numeric = parseInteger(std::string_view(k), v) && QZFormat("%u", v) == k;
        return std::make_tuple(!numeric, numeric ? v : 0u, k);
    };
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return keys;
}

void writeTable(std::string& out, const QZDictionary* root, const char* tableKey, const char* lineKey, bool real,
                std::vector<std::string>& warnings) {
    // A missing table writes nothing and warns nothing; a table of the wrong kind is warned about
    // and skipped.
    if (!root || !root->hasKey(tableKey)) return;
    const QZDictionary* table = root->dictionaryForKey(tableKey);
    if (!table) {
        warnings.push_back(QZFormat("\"%@\" is not a dictionary", tableKey));
        return;
    }
    for (const std::string& key : tableKeys(table)) {
        const QZNumber* n = table->numberForKey(key);
        uint32_t type = 0;
        // Non-canonical keys such as "07" are skipped because the reader would store them as "7",
        // and booleans because the reader has no form for them.
        if (!n || n->isBool() || !parseInteger(std::string_view(key), type) || QZFormat("%u", type) != key) {
            warnings.push_back(QZFormat("\"%@\" entry \"%@\" is not a number under a ball type", tableKey, key));
            continue;
        }
        // What the reader makes of the line must be the value itself: a
        // finite weight, a whole delay or limit stored as an integer.
        if (real ? !std::isfinite(n->doubleValue()) : !n->isInteger()) {
            warnings.push_back(QZFormat(real ? "%@ %@: the weight %@ is not a finite number"
                                             : "%@ %@: %@ is not an integer",
                                        lineKey, key, n));
            continue;
        }
        out += QZFormat("%@ %@: ", lineKey, key);
        // Weights use the shortest real text, while delays and limits use their 64-bit integer
        // value.
        out += real ? realText(n->doubleValue()) : QZFormat("%li", n->int64Value());
        out += "\n";
    }
}

std::string layerText(const QZBoardLayerDefinition& layer) {
    // Every cell is right-aligned to the widest value, at least 1: for values 5 and -12 the width
    // is 3, giving "  5 -12". The reader's words() ignores the padding.
    std::size_t width = 1;
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            width = std::max(width, std::to_string(layer.numberAtXAndY(x, y)).size());
    std::string out;
    for (int y = 0; y < KOLV_SIZE_Y; ++y) {
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            std::string v = std::to_string(layer.numberAtXAndY(x, y));
            if (x > 0) out += ' ';
            out.append(width - v.size(), ' ');
            out += v;
        }
        out += '\n';
    }
    return out;
}

// Uses the layer's own size, not the board constants.
bool allZero(const QZBoardLayerDefinition& layer) {
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (layer.numberAtXAndY(x, y) != 0) return false;
    return true;
}

}  // namespace

// A fresh Reader per call, since Reader keeps its state between lines.
QZRef<QZDictionary> LevelTextToLevel(std::string_view text, std::string& error) {
    return Reader().read(text, error);
}

// Lines come out as mode, background, revision, options, tables and objectives, though the reader
// takes them in any order. Each value is checked against the reader's rules first, and anything
// that would not read back the same becomes a warning instead of a line.
std::string LevelTextFromLevel(const KolvLevelData& level, std::vector<std::string>& warnings) {
    const QZDictionary* root = level.data().get();
    const QZDictionary* options = root ? root->dictionaryForKey("options") : nullptr;
    std::string header;

    // A mode that is present but not a string, or not a known mode, gives a warning and no line.
    if (options && options->hasKey("mode")) {
        if (const QZString* mode = options->stringForKey("mode"); mode && isKnownMode(mode->str()))
            header += "mode: " + mode->str() + "\n";
        else
            warnings.push_back("\"mode\" is not one of relax, timer, moves");
    }
    if (options && options->hasKey("background")) {
        if (const QZString* bg = options->stringForKey("background");
            bg && !bg->str().empty() && isOneLineText(bg->str()))
            header += "background: " + bg->str() + "\n";
        else
            warnings.push_back("\"background\" is not a file name on one line without blanks around it");
    }
    if (root && root->hasKey("revision")) {
        const QZNumber* rev = root->numberForKey("revision");
        // The accepted range 0 to UINT32_MAX matches the reader's uint32_t revision.
        if (rev && rev->isInteger() && rev->int64Value() >= 0 &&
            rev->int64Value() <= std::numeric_limits<uint32_t>::max())
            header += QZFormat("revision: %li\n", rev->int64Value());
        else
            warnings.push_back("\"revision\" is not an unsigned integer");
    }
    if (options) {
        for (const auto& [key, value] : options->entries()) {
            // Layers are written as grids below; mode and background were handled above.
            if (isLayerKey(key) || key == "mode" || key == "background") continue;
            const auto* text = dynamic_cast<const QZString*>(value.get());
            if (text && isOptionName(key) && isOneLineText(text->str()))
                header += QZFormat("option %@: %@\n", key, text->str());
            else
                warnings.push_back(QZFormat("option \"%@\" cannot be written as a text line", key));
        }
    }
    writeTable(header, root, "probs", "prob", true, warnings);
    writeTable(header, root, "delays", "delay", false, warnings);
    writeTable(header, root, "limits", "limit", false, warnings);
    // Objectives come from level.objectives(), not from the root's "objectives" key.
    for (const auto& item : level.objectives()->items()) {
        const auto* objective = dynamic_cast<const KolvLevelObjective*>(item.get());
        if (!objective || !isKnownObjectiveType(objective->type())) {
            warnings.push_back("an objective without a known type is left out");
            continue;
        }
        header += QZFormat("objective: %@ %u %u\n", objective->type(), objective->ballType(), objective->count());
    }
    // Any other root key is lost in the text form, and so is the start seed, which the reader does
    // not keep.
    if (root) {
        for (const std::string& key : root->allKeys()) {
            if (key != "options" && key != "objectives" && key != "probs" && key != "delays" && key != "limits" &&
                key != "revision")
                warnings.push_back(QZFormat("\"%@\" is not kept in the text form", key));
        }
    }

    // Sections are joined by one blank line with the header first. Missing or all-zero layers are
    // left out, and the reader creates missing layers fresh with initWithWidthHeight.
    std::vector<std::string> sections;
    if (!header.empty()) sections.push_back(header);
    for (const char* key : KolvLevelData::kLayerKeys) {
        QZRef<QZBoardLayerDefinition> layer = level.layerForKey(key);
        if (layer && !allZero(*layer)) sections.push_back(QZFormat("layer %@\n", key) + layerText(*layer));
    }
    std::string out;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) out += "\n";
        out += sections[i];
    }
    return out;
}
