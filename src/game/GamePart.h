// One step of the journey: a board level ("kolv") or a jigsaw puzzle
// ("jigsaw"), built by the flow manager from "data/episodes.plist" and
// numbered across all episodes (0, 1, 2, ...).
//
// A part keeps no progress of its own: completion and stars are read from
// the selected player's option "levelResults" (a dictionary keyed by the
// part's IDString) on every call, so they follow a change of player.
#pragma once

#include <string>

#include "KolvArtifact.h"
#include "KolvLevelData.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

class GameEpisode;

class GamePart : public QZObject {
    QZ_DECLARE_CLASS(GamePart)
public:
    static constexpr const char* kTypeBoard = "kolv";
    static constexpr const char* kTypeJigsaw = "jigsaw";
    // The option of the player's record holding the finished parts.
    static constexpr const char* kLevelResultsOption = "levelResults";

    // Every field empty.
    GamePart();
    // `initWithDictionary:`: "name", "type", "filename", "artifactID" and
    // "musicTrack" of a part dictionary; anything that is not a dictionary
    // leaves every field empty.
    explicit GamePart(const QZObject* dictionary);
    // `initWithName:andType:`
    GamePart(std::string name, std::string type);
    ~GamePart() override;

    unsigned ID() const { return id_; }
    // Also sets IDString to the decimal text.
    void setID(unsigned id);
    const std::string& IDString() const { return idString_; }
    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    bool isBoard() const { return type_ == kTypeBoard; }
    bool isJigsaw() const { return type_ == kTypeJigsaw; }
    // A jigsaw's picture; a board part's level file (set by the flow manager).
    const std::string& filename() const { return filename_; }
    void setFilename(std::string filename) { filename_ = std::move(filename); }
    // Empty when the part hides no artifact.
    const std::string& artifactID() const { return artifactID_; }
    // Empty when the part prefers no track.
    const std::string& musicTrack() const { return musicTrack_; }
    // The episode holding the part (weak: the episode owns its parts).
    GameEpisode* episode() const { return episode_.get(); }
    void setEpisode(GameEpisode* episode) { episode_ = episode; }

    // The level file's data, read on first use through the resource manager;
    // later calls give the same object. None (logged once) for a part
    // without a level file.
    KolvLevelData* levelData();
    // Reads the level file again (after the editor saved it); the flow
    // manager's limits are applied to the new data.
    void reloadLevelData();
    // The level data if it was read already (no file access).
    KolvLevelData* loadedLevelData() const { return levelData_.get(); }

    // The selected player has a result for this part.
    bool completed() const;
    // Part 0 when completed and a solved jigsaw: 3; a finished board level:
    // the stars its result earns; anything unfinished: 0.
    int stars() const;
    // The stars the level's rule gives for a result; 0 without level data.
    int starsWithResult(float result);
    // The artifact the part hides, or none (also for an unknown ID).
    QZRef<KolvArtifact> artifact() const;

    // "<GamePart: 0000ABCD | ID: 12 type: jigsaw>"
    std::string description() const override;

    // The selected player's "levelResults", or none (no player, no results,
    // or an option that is not a dictionary).
    static QZDictionary* selectedLevelResults();

private:
    unsigned id_ = 0;
    std::string idString_ = "0";
    std::string name_;
    std::string type_;
    std::string filename_;
    std::string artifactID_;
    std::string musicTrack_;
    QZWeak<GameEpisode> episode_;
    QZRef<KolvLevelData> levelData_;
    bool missingFileLogged_ = false;
};
