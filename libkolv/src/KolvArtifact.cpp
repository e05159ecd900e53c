/*
 * Builds an artifact from its dictionary. Each of "ID", "name" and "parts" that is present with
 * the right type is taken. A missing ID or parts array is logged, and the defaults stay: empty
 * texts and the empty array made by the default constructor.
 */
#include "KolvArtifact.h"

#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"

QZ_DEFINE_CLASS(KolvArtifact, QZObject)

KolvArtifact::KolvArtifact() : parts_(QZMake<QZArray>()) {}

KolvArtifact::KolvArtifact(QZDictionary* dictionary) : KolvArtifact() {
    if (!dictionary) {
        QZLog("KolvArtifact: no dictionary");
        return;
    }
    if (QZString* id = dictionary->stringForKey("ID"))
        id_ = id->str();
    else
        QZLog("KolvArtifact: no \"ID\" text in %@", dictionary);
    if (QZString* name = dictionary->stringForKey("name")) name_ = name->str();
    if (QZArray* parts = dictionary->arrayForKey("parts"))
        parts_ = parts;
    else
        QZLog("KolvArtifact %@: no \"parts\" array", id_);
}

// Zero when no parts array is held.
unsigned KolvArtifact::partsCount() const { return parts_ ? static_cast<unsigned>(parts_->count()) : 0; }

std::string KolvArtifact::description() const {
    return QZFormat("<KolvArtifact %@ \"%@\" %i parts>", id_, name_, partsCount());
}
