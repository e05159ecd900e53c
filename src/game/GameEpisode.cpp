/*
 * Builds an episode from a dictionary and answers progress questions by asking each part it owns,
 * and each part reads the selected player's results. Nothing is cached, so every count walks all
 * parts. Availability asks the flow manager whether the episode with the previous ID is completed.
 */
#include "game/GameEpisode.h"

#include "game/flow/GameFlowManager.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(GameEpisode, QZObject)
QZ_OP(GameEpisode, "completed", completed)
QZ_OP(GameEpisode, "available", available)
QZ_OP(GameEpisode, "starsCount", starsCount)
QZ_OP(GameEpisode, "artifactsCount", artifactsCount)
QZ_OP(GameEpisode, "completedPartsCount", completedPartsCount)
QZ_OP(GameEpisode, "partsCount", partsCount)

GameEpisode::GameEpisode() = default;

GameEpisode::GameEpisode(const QZObject* dictionary) {
    const auto* d = dynamic_cast<const QZDictionary*>(dictionary);
    if (!d) {
        QZLog("GameEpisode: an episode entry is not a dictionary");
        return;
    }
    name_ = d->textForKey("name");
    musicTrack_ = d->textForKey("musicTrack");
    const QZArray* parts = d->arrayForKey("parts");
    if (!parts) return;
    // Entries that are not dictionaries are logged but still become parts with empty fields, so
    // the part count matches the length of the "parts" array.
    for (const auto& entry : parts->items()) {
        if (!dynamic_cast<const QZDictionary*>(entry.get()))
            QZLog("GameEpisode %@: a part entry is not a dictionary", name_);
        auto part = QZMake<GamePart>(entry.get());
        // The part keeps only a weak link back; the episode owns it through parts_.
        part->setEpisode(this);
        parts_.push_back(part);
    }
}

GameEpisode::~GameEpisode() = default;

bool GameEpisode::completed() const {
    for (const auto& p : parts_)
        if (!p->completed()) return false;
    return true;
}

unsigned GameEpisode::completedPartsCount() const {
    unsigned n = 0;
    for (const auto& p : parts_)
        if (p->completed()) ++n;
    return n;
}

unsigned GameEpisode::starsCount() const {
    unsigned n = 0;
    for (const auto& p : parts_)
        if (p->completed()) n += static_cast<unsigned>(p->stars());
    return n;
}

unsigned GameEpisode::artifactsCount() const {
    unsigned n = 0;
    for (const auto& p : parts_)
        if (p->completed() && p->artifact()) ++n;
    return n;
}

bool GameEpisode::available() const {
    // ID 0 (not yet numbered) and ID 1 both count as available.
    if (id_ <= 1) return true;
    return GameFlowManager::sharedManager()->episodeCompleted(id_ - 1);
}

std::string GameEpisode::description() const {
    return QZFormat("<%@ ID: %i name: %@ parts: %i>", className(), id_, name_, partsCount());
}
