/*
 * Looks scene nodes up by name: names on the fixed required list go through the checked lookup,
 * and every other name goes through a plain child search.
 */
#include "KolvSceneNodes.h"

#include <algorithm>

#include "vask/scene/QZScene.h"

const std::vector<std::string>& KolvRequiredSceneNodes() {
    // Built once, on the first call, and shared after that; the order of the names has no effect
    // on lookups.
    static const std::vector<std::string> names = {
        "turns",         "highlights",  "selection_marker", "artifactCnt", "low_timer_container",
        "hammer_button", "rc_button",   "rocket_button",    "hammer_hint", "rc_hint",
        "rocket_hint",
    };
    return names;
}

QZNode* KolvSceneNode(const QZNode* scene, std::string_view name) {
    if (!scene) return nullptr;
    const auto& required = KolvRequiredSceneNodes();
    // A linear search over the list; for example, "turns" takes the checked lookup, while a name
    // not on the list does not.
    if (std::find(required.begin(), required.end(), name) != required.end()) return QZRequiredNodeNamed(scene, name);
    return scene->getChildByName(name).get();
}
