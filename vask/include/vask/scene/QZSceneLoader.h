// Builds nodes from scene-graph, node, effect and sprite files
// (docs/formats/scene-files.md) and is the loader behind
// QZNode::loadFromFile and QZNode::startEffect.
//
// Loading a file into a node first takes away what an earlier load built
// there (its children, states, bindings and timers), so a scene that loads
// its file on every entrance gets one copy. A file that is missing or broken
// leaves the node empty and logs; a broken part of a good file (an unknown
// class, a binding that does not resolve) is logged and skipped.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vask/scene/QZNode.h"
#include "vask/scene/QZSceneFile.h"

// Makes QZNode's file loading use this loader. Done when the engine library
// is loaded; calling it again is harmless.
void QZInstallSceneLoader();

// What loadFromFile: does: a "*.sprite.xml" file into a QZSprite (its
// animations and size), any other file as a scene-graph, node or effect file.
//
// A fresh effect (QZEffect::effectWithFile, startEffect) loaded from an effect
// file is built from the file once per content epoch; when that build is
// plain (the engine's effect parts only, no states, bindings, timers or
// nested node files, no log line) later effects of the file are made from
// what the build left: the same nodes in the same order with the same
// fields, sprite animations, sounds and scheduling, without reading the
// description. A file that could not be loaded gives its log lines again.
// An attribute registered later, for any class, ends the kept copies.
bool QZLoadFileIntoNode(QZNode& into, const std::string& path);
// Effects made so far from the kept copy of their file.
std::size_t QZEffectCopiesMade();

// Reads content files ahead of their first use, so that nodes and effects
// loaded from them later in the same content epoch (QZPlatform.h) touch no
// disk: node and effect files with the node files, sprite files and pictures
// their elements name ("file", "image", "pressedImage", "disabledImage"),
// sprite files with their pictures, and pictures. Files found nowhere are
// skipped without a log line (and are remembered as missing for the epoch);
// sounds are only located. No node is made and nothing plays.
void QZPreloadContentFiles(const std::vector<std::string>& paths);

// Lets go of the sprite animation lists made before the current content
// epoch (a list made again is a new one, so these are never used again):
// their pictures are freed with them unless a sprite still shows the list
// or something else holds them. The director calls it at each scene change.
void QZLetGoOfEarlierSpriteAnimations();

// Attributes a node class takes from files and from a state's <set>. The
// handlers of the node's class chain run, the base class's first; `names`
// lists the attributes the handler reads (others are logged as unknown).
using QZNodeAttributeHandler = std::function<void(QZNode& node, const QZNodeDesc& element)>;
void QZRegisterNodeAttributes(const QZClass* cls, std::vector<std::string> names, QZNodeAttributeHandler handler);
// Does a node of the class take the attribute?
bool QZIsKnownNodeAttribute(const QZClass* cls, std::string_view name);

// Plays an effect's sound (a sample path). By default the audio manager's
// playSound; none restores the default.
using QZEffectSoundPlayer = std::function<void(const std::string& path)>;
void QZSetEffectSoundPlayer(QZEffectSoundPlayer player);

// The data source that a binding's source text names: "Class getter",
// "Class getter:arg" (the class's shared instance) or "getter" (the scene).
// None, with a log line, when it does not resolve to a data source.
QZRef<QZObject> QZResolveBindingSource(const std::string& source, QZNode* scene);

// Content checks: every click string, timer and binding source of a read
// file that does not reach a registered operation. A plain ("op") string is
// checked against the scene class the root names (`class` of a <scene>,
// `scene` of a <node> or <effect>); when that class is not registered here
// (a class of the game) such strings, and class-named strings whose class is
// not registered, are not reported. A timer's state must be one of the
// root's states.
struct QZContentProblem {
    std::string file;
    int line = 0;
    std::string what;
};
std::vector<QZContentProblem> QZCheckNodeFileReferences(const QZNodeFileDesc& file);
// Content check: each name of `required` that no node of the file carries
// (node files its elements load with `file` count as part of it).
std::vector<QZContentProblem> QZCheckRequiredNodes(const QZNodeFileDesc& file,
                                                   const std::vector<std::string>& required);
