/*
 * Builds the ID-to-artifact table. The constructor resolves the path along the resource manager's
 * data paths and reads it as a property list. A root array is handed to loadArtifactsFromArray,
 * which rebuilds the table; getArtifactByID then looks entries up. The finished table is logged
 * once after loading.
 */
#include "KolvArtifactManager.h"

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZResourceManager.h"

QZ_DEFINE_CLASS(KolvArtifactManager, QZObject)
QZ_SHARED_INSTANCE(KolvArtifactManager, sharedManager)
QZ_OP(KolvArtifactManager, "getArtifactByID:", getArtifactByID)

KolvArtifactManager::KolvArtifactManager(std::string path) : artifacts_(QZMake<QZDictionary>()) {
    // Found along the data paths like every other content file, so the table
    // is there whatever folder the game was started from.
    const std::string found = QZResourceManager::sharedManager()->getPath(path);
    // An unresolved path gives an empty string, which skips the read and ends in the same log line
    // as a file whose root is not an array.
    QZRef<QZObject> root = found.empty() ? nullptr : QZPlistReadFile(found);
    if (auto* array = dynamic_cast<QZArray*>(root.get()))
        loadArtifactsFromArray(array);
    else
        QZLog("artifacts: %@ holds no array of artifacts", path);
    QZLog("artifacts: %@", artifacts_);
}

KolvArtifactManager* KolvArtifactManager::sharedManager() {
    // Built with the default path on the first call, so the data paths must be set before that
    // call; later changes to them are not seen by this instance.
    static QZRef<KolvArtifactManager> shared = QZMake<KolvArtifactManager>();
    return shared.get();
}

void KolvArtifactManager::loadArtifactsFromArray(const QZArray* array) {
    // Clearing first makes a second load replace the table rather than merge with it; a null array
    // leaves the table empty.
    artifacts_->removeAllObjects();
    if (!array) return;
    for (std::size_t i = 0; i < array->count(); ++i) {
        auto* dict = array->objectAtIndexAs<QZDictionary>(i);
        if (!dict) {
            QZLog("artifacts: entry %i is not a dictionary", static_cast<int>(i));
            continue;
        }
        auto artifact = QZMake<KolvArtifact>(dict);
        if (artifact->ID().empty()) continue;  // KolvArtifact logged it
        // A later entry with an ID already present overwrites the earlier one under that key.
        artifacts_->setObjectForKey(artifact, artifact->ID());
    }
}

QZRef<KolvArtifact> KolvArtifactManager::getArtifactByID(const std::string& id) const {
    return QZRef<KolvArtifact>(dynamic_cast<KolvArtifact*>(artifacts_->objectForKey(id)));
}
