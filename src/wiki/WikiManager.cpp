/*
 * Keeps a dictionary from part ID text to an entry with "title" and "text". It answers whether a
 * part has an entry worth showing and fills a popup container with it.
 * showWikiForPartOnSceneWithState chains the steps: hasWikiForKey gates, then
 * fillContainerWithDataForPartID writes the texts and, for parts that GameFlowManager reports with
 * an artifact, the artifact picture, then the scene's state is pushed. The state name also picks
 * the container, "<state>PopupCnt". The two public show calls differ only in the part ID and the
 * state they pass.
 */
#include "wiki/WikiManager.h"

#include "game/flow/GameFlowManager.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZPlatform.h"
#include "vask/scene/QZNode.h"
#include "vask/services/QZResourceManager.h"

QZ_DEFINE_CLASS(WikiManager, QZObject)
QZ_SHARED_INSTANCE(WikiManager, sharedManager)
QZ_OP(WikiManager, "load", load)
QZ_OP(WikiManager, "hasWikiForKey:", hasWikiForKey)
QZ_OP(WikiManager, "showFirstWikiOnScene:", showFirstWikiOnScene)

namespace {
constexpr const char* kWikiState = "wiki";
constexpr const char* kFirstWikiState = "firstWiki";
constexpr const char* kFirstPart = "0";

// A missing child is skipped. With no entry the node's text is cleared, so text from a previously
// shown part does not stay behind.
void setNodeText(QZNode* container, const char* name, const QZDictionary* entry, const char* key) {
    QZRef<QZNode> node = container->getChildByName(name);
    if (!node) return;
    if (entry)
        node->setTextString(entry->textForKey(key));
    else
        node->setText(nullptr);
}

void setNodeVisible(QZNode* container, const char* name, bool visible) {
    if (QZRef<QZNode> node = container->getChildByName(name)) node->setVisible(visible);
}
}  // namespace

WikiManager::WikiManager() { load(); }

WikiManager* WikiManager::sharedManager() {
    static WikiManager* shared = [] {
        auto* m = new WikiManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

void WikiManager::load() {
    const std::string path = QZResourceManager::sharedManager()->getPath(kWikiFile);
    wiki_ = path.empty() ? nullptr : getPlatform()->dictionaryWithContentsOfFile(path);
    // A missing path or an unreadable file falls back to an empty dictionary, so wiki_ is never
    // null and the lookups below need no null check.
    if (!wiki_) wiki_ = QZDictionary::dictionary();
}

bool WikiManager::hasWikiForKey(const std::string& partID) const {
    const QZDictionary* entry = wiki_->dictionaryForKey(partID);
    if (!entry) return false;
    // An entry {"title": "A"} with no "text" counts as present, while {"text": ""} does not.
    return !entry->hasKey("text") || !entry->textForKey("text").empty();
}

QZRef<QZDictionary> WikiManager::wikiForKey(const std::string& partID) const {
    const QZDictionary* entry = wiki_->dictionaryForKey(partID);
    if (!entry) return nullptr;
    // The copy holds only "title" and "text", each read with textForKey, so a key the entry lacks
    // is stored as an empty text.
    auto copy = QZDictionary::dictionary();
    copy->setString("title", entry->textForKey("title"));
    copy->setString("text", entry->textForKey("text"));
    return copy;
}

void WikiManager::fillContainerWithDataForPartID(QZNode* container, const std::string& partID) const {
    if (!container) return;
    QZRef<QZDictionary> entry = wikiForKey(partID);
    QZRef<GamePart> part = GameFlowManager::sharedManager()->getGamePart(partID);
    // A part with an artifact writes its text into "text2" and shows "itemImage". Otherwise "text"
    // is used and the other two are hidden, so exactly one text node is visible when the container
    // has all three.
    const bool withArtifact = part && part->artifact();
    setNodeText(container, "title", entry.get(), "title");
    setNodeText(container, withArtifact ? "text2" : "text", entry.get(), "text");
    setNodeVisible(container, "itemImage", withArtifact);
    setNodeVisible(container, "text", !withArtifact);
    setNodeVisible(container, "text2", withArtifact);
    if (withArtifact)
        if (QZRef<QZNode> image = container->getChildByName("itemImage"))
            image->setImage(QZFormat("data/gfx/artifacts/%@.png", part->artifactID()));
}

bool WikiManager::showWikiForPartOnSceneWithState(const std::string& partID, QZNode* scene,
                                                   const std::string& state) const {
    if (!hasWikiForKey(partID) || !scene) return false;
    // If the scene has no such container, the fill returns early on null, yet the state is still
    // pushed and true is returned.
    QZRef<QZNode> container = scene->getChildByName(QZFormat("%@PopupCnt", state));
    fillContainerWithDataForPartID(container.get(), partID);
    scene->pushAndSetState(state);
    return true;
}

bool WikiManager::showWikiForPartOnScene(const std::string& partID, QZNode* scene) const {
    return showWikiForPartOnSceneWithState(partID, scene, kWikiState);
}

bool WikiManager::showFirstWikiOnScene(QZNode* scene) const {
    return showWikiForPartOnSceneWithState(kFirstPart, scene, kFirstWikiState);
}
