// The table of artifacts by ID, read from "data/artifacts.plist": a property
// list whose root is an array of {"ID", "name", "parts"} dictionaries, found
// through the resource manager's data paths (so a game started from another
// folder finds it). Of two entries with the same ID the later one counts.
#pragma once

#include <string>
#include <string_view>

#include "KolvArtifact.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

class KolvArtifactManager : public QZObject {
    QZ_DECLARE_CLASS(KolvArtifactManager)
public:
    static constexpr const char* kDefaultPath = "data/artifacts.plist";

    // Reads the table from the file the path names along the data paths. A
    // missing or broken file, or one whose root is not an array, gives an
    // empty table (with a log line).
    explicit KolvArtifactManager(std::string path = kDefaultPath);
    // Created on first use from "data/artifacts.plist" (along the data paths
    // set at that moment), never freed.
    static KolvArtifactManager* sharedManager();

    // One artifact per dictionary of the array, keyed by its ID; entries
    // that are not dictionaries, or have no ID, are skipped with a log line.
    void loadArtifactsFromArray(const QZArray* array);
    // The artifact of that ID, or none.
    QZRef<KolvArtifact> getArtifactByID(const std::string& id) const;
    // ID → KolvArtifact.
    QZDictionary* artifacts() const { return artifacts_.get(); }

private:
    QZRef<QZDictionary> artifacts_;
};
