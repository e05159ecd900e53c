// An artifact: an ID (also the stem of its image and effect file names), a
// name and the names of its parts; a part's number is its index.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

class KolvArtifact : public QZObject {
    QZ_DECLARE_CLASS(KolvArtifact)
public:
    KolvArtifact();
    // `initWithDictionary:`: "ID", "name" and "parts" (an array of texts).
    // Missing or mistyped entries read as empty (with a log line).
    explicit KolvArtifact(QZDictionary* dictionary);
    static QZRef<KolvArtifact> initWithDictionary(QZDictionary* dictionary) {
        return QZMake<KolvArtifact>(dictionary);
    }

    const std::string& ID() const { return id_; }
    const std::string& name() const { return name_; }
    QZArray* parts() const { return parts_.get(); }
    unsigned partsCount() const;

    std::string description() const override;

private:
    std::string id_;
    std::string name_;
    QZRef<QZArray> parts_;
};
