// The wiki: a title and a text for each part, from "data/wiki.plist" (a
// dictionary from part ID text to {"title", "text"}, docs/formats/journey.md),
// read once. It fills a popup container with a part's entry and pushes the
// popup's scene state.
//
// The container's children, by name: "title"; "text" (the text of a part
// without an artifact); "text2" and "itemImage" (the text and the artifact's
// picture "data/gfx/artifacts/<ID>.png" of a part with one).
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

class QZNode;

class WikiManager : public QZObject {
    QZ_DECLARE_CLASS(WikiManager)
public:
    static constexpr const char* kWikiFile = "data/wiki.plist";

    // Loads the wiki.
    WikiManager();
    // Created on first use, never freed.
    static WikiManager* sharedManager();

    // Reads the file again (missing or broken: an empty wiki).
    void load();
    // An entry exists for the part and its "text" is not empty (an entry
    // without "text" counts as having one).
    bool hasWikiForKey(const std::string& partID) const;
    // A new dictionary with the entry's "title" and "text" (missing ones
    // read as empty texts); none without an entry.
    QZRef<QZDictionary> wikiForKey(const std::string& partID) const;
    // Fills the container's nodes with the part's entry (see above).
    void fillContainerWithDataForPartID(QZNode* container, const std::string& partID) const;
    // Fills the scene's "<state>PopupCnt" and pushes the state; NO (nothing
    // shown) when the part has no wiki.
    bool showWikiForPartOnSceneWithState(const std::string& partID, QZNode* scene, const std::string& state) const;
    // The same with the state "wiki".
    bool showWikiForPartOnScene(const std::string& partID, QZNode* scene) const;
    // Part "0" with the state "firstWiki".
    bool showFirstWikiOnScene(QZNode* scene) const;

    QZDictionary* wiki() const { return wiki_.get(); }

private:
    QZRef<QZDictionary> wiki_;
};
