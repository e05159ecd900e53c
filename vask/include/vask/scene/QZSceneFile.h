// The content files of the scene graph, as read from disk: scene-graph files
// ("*.sg.xml"), node files, effect files and sprite files ("*.sprite.xml").
// The formats are described in docs/formats/scene-files.md.
//
// Reading gives a plain description of the file (no engine objects are made),
// so the same description serves the loader (QZSceneLoader.h) and the content
// checks that make sure every click string, timed call and binding of the
// shipped files reaches a registered operation.
//
// A file that is missing or not well-formed reads as an empty description
// with ok == false and a log line naming the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Attributes of an element, by name.
using QZAttributes = std::map<std::string, std::string, std::less<>>;

// A value shown by a node and taken from a data source ("<bind>").
struct QZBindingDesc {
    std::string source;  // "Class getter", "Class getter:arg" or "getter" (the scene's)
    std::string to;      // text, state, variant, enabled, visible, hidden, disabled,
                         // progress, value, scroll; empty: the node kind's own
    std::string format;  // for numbers shown as text ("%i", "%.1f")
    int line = 0;
};

// One node's changes when a state is entered ("<set node=... />").
struct QZStateChangeDesc {
    std::string node;  // name looked up under the state's owner; empty: the owner itself
    QZAttributes attrs;
    int line = 0;
};

struct QZStateDesc {
    std::string name;
    float time = 0.0f;  // transition time in seconds
    std::vector<QZStateChangeDesc> changes;
    int line = 0;
};

// A timed call of a scene operation or a timed state change ("<timer>").
struct QZTimerDesc {
    float after = 0.0f;
    std::string call;   // click string sent to the scene ("startPreload")
    std::string state;  // state to set
    int line = 0;
};

// A sample played by an effect ("<sound>").
struct QZSoundDesc {
    std::string file;
    float delay = 0.0f;
    int line = 0;
};

// One element of the node tree.
struct QZNodeDesc {
    std::string element;    // as written ("text", "button", "node", ...)
    std::string className;  // the registered class the loader makes
    std::string name;
    QZAttributes attrs;     // every attribute, "class" and "name" included
    std::vector<QZNodeDesc> children;
    std::vector<QZBindingDesc> bindings;
    std::vector<QZStateDesc> states;  // node-level states
    int line = 0;

    // Attribute helpers: the default when absent or not a number.
    bool has(std::string_view key) const { return attrs.find(key) != attrs.end(); }
    std::string text(std::string_view key, std::string def = {}) const;
    float number(std::string_view key, float def = 0.0f) const;
    bool flag(std::string_view key, bool def = false) const;
};

// A scene-graph, node or effect file.
struct QZNodeFileDesc {
    std::string path;   // as asked
    bool ok = false;    // read and well-formed
    std::string kind;   // root element: "scene", "node" or "effect"
    QZNodeDesc root;    // root attributes go to the node loaded into
    std::vector<QZTimerDesc> timers;
    std::vector<QZSoundDesc> sounds;
    std::vector<std::string> problems;  // everything that was logged while reading
};

struct QZSpriteAnimationDesc {
    std::string name;
    float fps = 10.0f;
    bool loop = true;
    std::vector<std::string> frames;  // image paths
    int line = 0;
};

struct QZSpriteFileDesc {
    std::string path;
    bool ok = false;
    float width = 0.0f, height = 0.0f;  // default size; 0: the first frame's
    std::string defaultAnimation;       // first animation when not named
    std::vector<QZSpriteAnimationDesc> animations;
    std::vector<std::string> problems;
};

// The registered class name an element name stands for ("text" -> "QZLabel");
// an element that is not a known kind gives back itself (a class name).
std::string QZClassNameForElement(std::string_view element);

// Reads a file found through the resource manager (a path that names an
// existing file is used as it is). A file that read well is kept for the
// content epoch (QZPlatform.h) and handed out again without touching the
// disk; in a later epoch it is read again only when its size or time changed.
// The shared forms give the kept description itself.
QZNodeFileDesc QZReadNodeFile(const std::string& path);
QZSpriteFileDesc QZReadSpriteFile(const std::string& path);
std::shared_ptr<const QZNodeFileDesc> QZReadNodeFileShared(const std::string& path);
std::shared_ptr<const QZSpriteFileDesc> QZReadSpriteFileShared(const std::string& path);
// Same, from text in memory (path only names it in log lines).
QZNodeFileDesc QZParseNodeFile(std::string_view xml, const std::string& path);
QZSpriteFileDesc QZParseSpriteFile(std::string_view xml, const std::string& path);

// Numbers and flags as the files write them; def when the text is not one.
float QZParseFloat(std::string_view text, float def);
bool QZParseBool(std::string_view text, bool def);
// Colours: "#RRGGBB", "#AARRGGBB" or "0xAARRGGBB"; def when not a colour.
uint32_t QZParseColor(std::string_view text, uint32_t def);
