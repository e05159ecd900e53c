/*
 * Turns scene, node and effect XML files and sprite XML files into description structs, using
 * pugixml, and collects every problem as "path:line: text" in the description as well as the log.
 * readNode walks the element tree recursively: elements it does not recognise become child nodes,
 * while timers and sounds are gathered only on the root. readFile serves both kinds of file
 * through two static caches: one keyed by the resolved path and checked against the file's size
 * and modification time, the other keyed by the asked path. Both are checked against the content
 * epoch. The small parsers for numbers, flags, colours and element-to-class names are shared with
 * the loader.
 */
#include "vask/scene/QZSceneFile.h"

#include <pugixml.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZResourceManager.h"

namespace {

// Content files are small; anything larger is not one of ours.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Bundles what line numbers and problem lines need: the path for messages, the whole source text
// to count newlines in, and the description's problem list to append to.
struct Reader {
    std::string path;
    std::string_view text;
    std::vector<std::string>* problems;

    int lineOf(const pugi::xml_node& n) const {
        auto off = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, n.offset_debug()));
        off = std::min(off, text.size());
        return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(off), '\n'));
    }
    // Each problem goes both to the log and to the description, so checks can report it later
    // without reparsing.
    void problem(const pugi::xml_node& n, std::string_view what) {
        std::string line = QZFormat("%@:%i: %@", path, lineOf(n), what);
        QZLog("scene file %@", line);
        problems->push_back(std::move(line));
    }
};

// Copies every attribute into the map by name. This map is the only place later code reads
// attribute values from.
QZAttributes attributesOf(const pugi::xml_node& n) {
    QZAttributes a;
    for (auto attr : n.attributes()) a[attr.name()] = attr.value();
    return a;
}

float floatAttr(const pugi::xml_node& n, const char* key, float def) {
    return QZParseFloat(n.attribute(key).value(), def);
}

// Reads one <state> into out. A state without a name, or one whose name was already read, is
// dropped after a problem line, so the first definition wins. A negative time is clamped to 0.
void readStates(Reader& r, const pugi::xml_node& state, std::vector<QZStateDesc>& out) {
    QZStateDesc s;
    s.name = state.attribute("name").value();
    s.time = std::max(0.0f, floatAttr(state, "time", 0.0f));
    s.line = r.lineOf(state);
    if (s.name.empty()) {
        r.problem(state, "a state without a name is skipped");
        return;
    }
    for (auto& existing : out) {
        if (existing.name == s.name) {
            r.problem(state, QZFormat("state \"%@\" is defined twice; the first one counts", s.name));
            return;
        }
    }
    // Only element children count; text and comments are ignored, and any element other than <set>
    // is reported and skipped.
    for (auto set : state.children()) {
        if (set.type() != pugi::node_element) continue;
        if (std::string_view(set.name()) != "set") {
            r.problem(set, QZFormat("unknown element <%@> in a state", set.name()));
            continue;
        }
        QZStateChangeDesc c;
        c.attrs = attributesOf(set);
        // operator[] yields "" when the attribute is absent. Erasing the key afterwards leaves
        // only the values to change in attrs, and an empty node names the state's owner.
        c.node = c.attrs["node"];
        c.attrs.erase("node");
        c.line = r.lineOf(set);
        s.changes.push_back(std::move(c));
    }
    out.push_back(std::move(s));
}

// Reads one node element with its subtree. Structural children (<bind>,
// <state>) belong to the node; <timer> and <sound> only to the file's root.
void readNode(Reader& r, const pugi::xml_node& el, QZNodeDesc& node, QZNodeFileDesc* file, int depth) {
    // The class attribute wins only when it is non-empty; otherwise the element name is mapped, so
    // <text> becomes QZLabel.
    node.element = el.name();
    node.attrs = attributesOf(el);
    node.line = r.lineOf(el);
    auto cls = node.attrs.find("class");
    node.className = cls != node.attrs.end() && !cls->second.empty() ? cls->second
                                                                    : QZClassNameForElement(node.element);
    // node.text reads from attrs, so this must come after the attributes are copied.
    node.name = node.text("name");
    // The depth test comes after the node's own fields are set, so a node nested too deep keeps
    // its attributes but gets no children, bindings or states. The root is at depth 0.
    if (depth > 64) {
        r.problem(el, "nodes nested deeper than 64 levels are skipped");
        return;
    }
    // Non-element children are ignored. Any element that is not bind, state, timer or sound
    // becomes a child node.
    for (auto child : el.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view kind = child.name();
        if (kind == "bind") {
            QZBindingDesc b;
            b.source = child.attribute("source").value();
            b.to = child.attribute("to").value();
            b.format = child.attribute("format").value();
            b.line = r.lineOf(child);
            if (b.source.empty())
                r.problem(child, "a binding without a source is skipped");
            else
                node.bindings.push_back(std::move(b));
        } else if (kind == "state") {
            readStates(r, child, node.states);
        } else if (kind == "timer") {
            // file is non-null only for the root (children are read with nullptr), so timers and
            // sounds deeper in the tree are reported and skipped.
            if (!file) {
                r.problem(child, "<timer> belongs to the file's root element; skipped");
                continue;
            }
            QZTimerDesc t;
            t.after = std::max(0.0f, floatAttr(child, "after", 0.0f));
            t.call = child.attribute("call").value();
            t.state = child.attribute("state").value();
            t.line = r.lineOf(child);
            // The test is true when both call and state are empty or both are set; either way the
            // timer is skipped.
            if (t.call.empty() == t.state.empty())
                r.problem(child, "a timer needs exactly one of call or state; skipped");
            else
                file->timers.push_back(std::move(t));
        } else if (kind == "sound") {
            if (!file) {
                r.problem(child, "<sound> belongs to the effect's root element; skipped");
                continue;
            }
            QZSoundDesc s;
            s.file = child.attribute("file").value();
            s.delay = std::max(0.0f, floatAttr(child, "delay", 0.0f));
            s.line = r.lineOf(child);
            if (s.file.empty())
                r.problem(child, "a sound without a file is skipped");
            else
                file->sounds.push_back(std::move(s));
        } else {
            // The child gets no file pointer, so its own timer and sound children are rejected.
            QZNodeDesc c;
            readNode(r, child, c, nullptr, depth + 1);
            node.children.push_back(std::move(c));
        }
    }
}

// Reads the whole file into out, finding its size by seeking to the end. A negative tellg or a
// size over kMaxFileBytes fails before any allocation.
bool readWholeFile(const std::string& path, std::string& out) {
    QZCountFileLookup();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > kMaxFileBytes) return false;
    in.seekg(0);
    out.resize(static_cast<std::size_t>(size));
    in.read(out.data(), size);
    // Reaching end of file counts as success, as well as a stream still in a good state.
    return static_cast<bool>(in) || in.eof();
}

// Finds the file through the resource manager; "" with a log line when it
// cannot be read.
// `full` is the path already resolved through the data paths ("" when none).
bool loadText(const std::string& path, const std::string& full, std::string& text, std::vector<std::string>& problems) {
    // An empty full means the resource manager resolved nothing. That case and a failed read give
    // the same single problem line, which names the asked path.
    if (full.empty() || !readWholeFile(full, text)) {
        std::string line = QZFormat("cannot read \"%@\"", path);
        QZLog("scene file %@", line);
        problems.push_back(std::move(line));
        return false;
    }
    return true;
}

// Parses the text; false (with a log line) when it is not well-formed XML.
bool parseXml(pugi::xml_document& doc, std::string_view xml, const std::string& path, const char* kind,
              std::vector<std::string>& problems) {
    // pugixml reports the failure position as a byte offset, not a line. kind only picks the log
    // prefix.
    auto res = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (res) return true;
    std::string line = QZFormat("%@: not well-formed XML at byte %i: %@", path, static_cast<int64_t>(res.offset),
                                res.description());
    QZLog("%@ file %@", kind, line);
    problems.push_back(std::move(line));
    return false;
}

// The size and modification time of a file, to tell when it changed.
struct FileStamp {
    bool ok = false;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& full) {
    FileStamp s;
    // No resolved path means no stamp; ok stays false.
    if (full.empty()) return s;
    QZCountFileLookup();
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) return s;
    s.ok = true;
    s.size = static_cast<int64_t>(st.st_size);
    // st_mtim keeps nanoseconds, so a rewrite of the same size within one second still shows as a
    // change.
    s.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    s.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return s;
}

// Reads a file through the resource manager and parses it with the parser.
template <class Desc, class Parse>
std::shared_ptr<const Desc> readFile(const std::string& path, Parse parse) {
    // Balls and effects load the same few files over and over while a level
    // plays: a file that read well is parsed once and handed out as it is
    // for the rest of the content epoch (the scene's life). In a later epoch
    // it is kept when its size and modification time are the same, and read
    // again when they are not.
    struct Kept {
        // This is refreshed to the current epoch each time the stamp still matches, so each entry
        // is checked against the file at most once per epoch.
        uint64_t epoch = 0;  // when the stamp was last compared
        FileStamp stamp;
        std::shared_ptr<const Desc> desc;
    };
    // Only descriptions that both parsed ok and had a stamp are stored here. Failed reads are
    // tried again on every call.
    static std::unordered_map<std::string, Kept> byFullPath;
    // This epoch's answers by the path asked (a description names the path
    // it was asked by, for log lines).
    static std::unordered_map<std::string, std::pair<uint64_t, std::shared_ptr<const Desc>>> byAskedPath;

    // Within one epoch, a path asked again is answered here without stat or resolution, even if
    // the file changed in between.
    const uint64_t epoch = QZContentEpoch();
    if (auto it = byAskedPath.find(path); it != byAskedPath.end() && it->second.first == epoch)
        return it->second.second;

    std::string full = path.empty() ? std::string() : QZResourceManager::sharedManager()->getPath(path);
    std::shared_ptr<const Desc> desc;
    auto kept = full.empty() ? byFullPath.end() : byFullPath.find(full);
    // A kept entry from an earlier epoch is checked once: the same stamp renews it, and a
    // different stamp or a failed stat drops it so the file is read again.
    if (kept != byFullPath.end() && kept->second.epoch != epoch) {
        if (stampOf(full) == kept->second.stamp)
            kept->second.epoch = epoch;
        else
            kept = (byFullPath.erase(kept), byFullPath.end());
    }
    if (kept != byFullPath.end()) {
        desc = kept->second.desc;
        // The same file reached through a different asked path gets a copy that carries that path.
        // The kept description keeps the path it was first read by.
        if (desc->path != path) {
            auto renamed = std::make_shared<Desc>(*desc);
            renamed->path = path;
            desc = std::move(renamed);
        }
        byAskedPath[path] = {epoch, desc};
        return desc;
    }

    // The stamp is taken before reading. If the file changes during the read, the stored stamp
    // differs from the next check and the file is read again in a later epoch.
    const FileStamp stamp = stampOf(full);
    std::string text;
    Desc file;
    // An unreadable file gives a description with ok false that holds only the "cannot read"
    // problem.
    if (!loadText(path, full, text, file.problems)) {
        file.path = path;
        return std::make_shared<const Desc>(std::move(file));
    }
    desc = std::make_shared<const Desc>(parse(text, path));
    if (stamp.ok && desc->ok) {
        byFullPath[full] = Kept{epoch, stamp, desc};
        byAskedPath[path] = {epoch, desc};
    }
    return desc;
}

}  // namespace

// Returns def only when the key is absent; an attribute present but empty yields "".
std::string QZNodeDesc::text(std::string_view key, std::string def) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? def : it->second;
}

// Falls back to def both when the key is absent and when its value does not parse as a number.
float QZNodeDesc::number(std::string_view key, float def) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? def : QZParseFloat(it->second, def);
}

bool QZNodeDesc::flag(std::string_view key, bool def) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? def : QZParseBool(it->second, def);
}

// The text is copied to get a NUL-terminated string for strtod. Spaces and tabs may surround the
// number, but nothing else may follow it. Overflow, infinity, NaN and magnitudes over 1e9 give
// def. So " 2.5 " gives 2.5, "2.5px" gives def and "1e10" gives def.
float QZParseFloat(std::string_view text, float def) {
    std::string s(text);
    const char* b = s.c_str();
    while (*b == ' ' || *b == '\t') ++b;
    if (!*b) return def;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(b, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // end == b means strtod consumed nothing, and *end means trailing text remains.
    if (end == b || (end && *end) || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 1e9) return def;
    return static_cast<float>(v);
}

// Matching is exact and case-sensitive: "Yes" and "TRUE" give def.
bool QZParseBool(std::string_view text, bool def) {
    if (text == "true" || text == "yes" || text == "1" || text == "YES") return true;
    if (text == "false" || text == "no" || text == "0" || text == "NO") return false;
    return def;
}

// Accepts "#" or "0x"/"0X" followed by exactly 6 or 8 hex digits; anything else gives def.
// "#336699" gives 0xFF336699 and "0x80FF0000" gives 0x80FF0000.
uint32_t QZParseColor(std::string_view text, uint32_t def) {
    std::string_view hex;
    if (text.size() > 1 && text[0] == '#')
        hex = text.substr(1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hex = text.substr(2);
    else
        return def;
    if (hex.size() != 6 && hex.size() != 8) return def;
    uint32_t v = 0;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return def;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    // With six digits the top byte is forced to FF.
    if (hex.size() == 6) v |= 0xFF000000u;
    return v;
}

std::string QZClassNameForElement(std::string_view element) {
    // std::less<> lets find take the string_view without building a string.
    static const std::map<std::string, std::string, std::less<>> kinds = {
        {"node", "QZNode"},           {"scene", "QZScene"},
        {"effect", "QZEffect"},       {"text", "QZLabel"},
        {"image", "QZImage"},         {"button", "QZButton"},
        {"sprite", "QZSprite"},       {"input", "QZTextInput"},
        {"spinbox", "QZSpinbox"},     {"dragbox", "QZDragBox"},
        {"list", "QZNodeList"},       {"variants", "QZVariantContainer"},
        {"progress", "QZProgress"},   {"fly", "QZFly"},
        {"lightning", "QZLightning"},
    };
    auto it = kinds.find(element);
    // An element name that is not in the table is returned as it stands, so an element may name a
    // registered class directly.
    return it == kinds.end() ? std::string(element) : it->second;
}

// ok is set only after the XML parsed and the root element was accepted. Earlier failures return
// ok false with their problems listed.
QZNodeFileDesc QZParseNodeFile(std::string_view xml, const std::string& path) {
    QZNodeFileDesc file;
    file.path = path;
    Reader r{path, xml, &file.problems};
    pugi::xml_document doc;
    if (!parseXml(doc, xml, path, "scene", file.problems)) return file;
    auto root = doc.document_element();
    std::string_view kind = root.name();
    if (kind != "scene" && kind != "node" && kind != "effect") {
        r.problem(root, QZFormat("the root element must be <scene>, <node> or <effect>, not <%@>", kind));
        return file;
    }
    file.kind = kind;
    // Only the root gets &file, which is where timers and sounds are collected.
    readNode(r, root, file.root, &file, 0);
    file.ok = true;
    return file;
}

std::shared_ptr<const QZNodeFileDesc> QZReadNodeFileShared(const std::string& path) {
    // Shared and cached through readFile; callers must not assume a fresh parse.
    return readFile<QZNodeFileDesc>(path, QZParseNodeFile);
}

// Copies the cached description, so the caller may change its copy.
QZNodeFileDesc QZReadNodeFile(const std::string& path) { return *QZReadNodeFileShared(path); }

// Reads <sprite width height default> with <animation name fps loop> children, each holding <frame
// image> elements. Negative sizes clamp to 0, fps defaults to 10 and loop defaults to true.
QZSpriteFileDesc QZParseSpriteFile(std::string_view xml, const std::string& path) {
    QZSpriteFileDesc file;
    file.path = path;
    Reader r{path, xml, &file.problems};
    pugi::xml_document doc;
    if (!parseXml(doc, xml, path, "sprite", file.problems)) return file;
    auto root = doc.document_element();
    if (std::string_view(root.name()) != "sprite") {
        r.problem(root, QZFormat("the root element of a sprite file must be <sprite>, not <%@>", root.name()));
        return file;
    }
    file.width = std::max(0.0f, floatAttr(root, "width", 0.0f));
    file.height = std::max(0.0f, floatAttr(root, "height", 0.0f));
    file.defaultAnimation = root.attribute("default").value();
    for (auto el : root.children()) {
        if (el.type() != pugi::node_element) continue;
        if (std::string_view(el.name()) != "animation") {
            r.problem(el, QZFormat("unknown element <%@> in a sprite file", el.name()));
            continue;
        }
        QZSpriteAnimationDesc a;
        a.name = el.attribute("name").value();
        a.fps = floatAttr(el, "fps", 10.0f);
        a.loop = QZParseBool(el.attribute("loop").value(), true);
        a.line = r.lineOf(el);
        // Zero, negative or unparsable fps falls back to 10 after a problem line.
        if (!(a.fps > 0.0f)) {
            r.problem(el, "fps must be above 0; 10 is used");
            a.fps = 10.0f;
        }
        // Frames are read before the name check, but an animation without a name is skipped with
        // all its frames.
        for (auto fr : el.children("frame")) a.frames.emplace_back(fr.attribute("image").value());
        if (a.name.empty()) {
            r.problem(el, "an animation without a name is skipped");
            continue;
        }
        if (std::any_of(file.animations.begin(), file.animations.end(),
                        [&](const QZSpriteAnimationDesc& o) { return o.name == a.name; })) {
            r.problem(el, QZFormat("animation \"%@\" is defined twice; the first one counts", a.name));
            continue;
        }
        file.animations.push_back(std::move(a));
    }
    // When no default is named, the first accepted animation becomes the default.
    if (file.defaultAnimation.empty() && !file.animations.empty())
        file.defaultAnimation = file.animations.front().name;
    file.ok = true;
    return file;
}

std::shared_ptr<const QZSpriteFileDesc> QZReadSpriteFileShared(const std::string& path) {
    return readFile<QZSpriteFileDesc>(path, QZParseSpriteFile);
}

QZSpriteFileDesc QZReadSpriteFile(const std::string& path) { return *QZReadSpriteFileShared(path); }
