// One chapter of the journey: its parts in order, the localisation key of
// its title and its music. Built and numbered (1, 2, 3, ...) by the flow
// manager. Completion, stars and availability are computed from the
// selected player's record on every call.
#pragma once

#include <string>
#include <vector>

#include "game/GamePart.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class GameEpisode : public QZObject {
    QZ_DECLARE_CLASS(GameEpisode)
public:
    GameEpisode();
    // `initWithDictionary:`: "name", "musicTrack" and one part per entry of
    // "parts" (each made with the part dictionary and told its episode).
    // Anything that is not a dictionary gives an episode without parts.
    explicit GameEpisode(const QZObject* dictionary);
    ~GameEpisode() override;

    unsigned ID() const { return id_; }
    void setID(unsigned id) { id_ = id; }
    const std::vector<QZRef<GamePart>>& parts() const { return parts_; }
    // The localisation key of the episode's title.
    const std::string& name() const { return name_; }
    // Empty: the episode adds no track to the music list.
    const std::string& musicTrack() const { return musicTrack_; }

    unsigned partsCount() const { return static_cast<unsigned>(parts_.size()); }
    // Every part completed (so also an episode without parts).
    bool completed() const;
    unsigned completedPartsCount() const;
    // Stars of the completed parts.
    unsigned starsCount() const;
    // Completed parts whose artifact is known.
    unsigned artifactsCount() const;
    // Episode 1 always; any other when the episode before it is completed.
    bool available() const;

    std::string description() const override;

private:
    unsigned id_ = 0;
    std::vector<QZRef<GamePart>> parts_;
    std::string name_;
    std::string musicTrack_;
};
