// The platform object: files and folders by real path (finding a file along
// the data paths is the resource manager's work). Every failure is a log
// line and an empty result, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZArray;
class QZData;
class QZDictionary;

class QZPlatform : public QZObject {
    QZ_DECLARE_CLASS(QZPlatform)
public:
    // The property list in the file when its root is an array / a
    // dictionary; none (logged) when the file is missing, broken or of
    // another kind. Containers read are editable.
    QZRef<QZArray> arrayWithContentsOfFile(const std::string& path) const;
    QZRef<QZDictionary> dictionaryWithContentsOfFile(const std::string& path) const;
    // The file's bytes; none (logged) when it cannot be read.
    QZRef<QZData> dataWithContentsOfFile(const std::string& path) const;

    // Is there a file (anything but a folder) at the path?
    bool fileExists(const std::string& path) const;
    bool directoryExists(const std::string& path) const;
    // Creates the folder and its missing parents; true when it exists after.
    bool createDirectories(const std::string& path) const;
    // Names of the entries of a folder (files and folders, without "." and
    // ".."), sorted by byte order; empty (logged) when it cannot be listed.
    std::vector<std::string> listDirectory(const std::string& path) const;

    // The file's bytes as they are (UTF-8 text for text files). False
    // (logged) when it is missing, a folder, unreadable or longer than
    // maxBytes.
    bool readTextFile(const std::string& path, std::string& out,
                      std::size_t maxBytes = std::numeric_limits<std::size_t>::max()) const;
    // Writes the bytes to "<path>.tmp-XXXXXX" in the same folder, flushes
    // them to disk and renames the file into place, so the path holds either
    // the old or the new contents, never a part. False (logged) on failure;
    // the old file is then untouched and no temporary file is left.
    bool writeTextFileAtomically(const std::string& path, std::string_view bytes) const;
    // The name of the file whose write left the temporary file of that name
    // ("<name>.tmp-XXXXXX"); none for any other name.
    static std::optional<std::string_view> temporaryFileBase(std::string_view fname);
    // Removes the temporary files that interrupted writes left in the folder
    // for the files that `ours` accepts (given their names), each logged. A
    // fresh one may belong to a copy of the program writing it right now, so
    // only those older than ten minutes go; links and folders stay.
    void removeStaleTemporaryFiles(const std::string& folder,
                                   const std::function<bool(std::string_view name)>& ours) const;

    std::string description() const override { return "<QZPlatform>"; }
};

// The platform object (created on first use, never freed).
QZPlatform* getPlatform();

// --- file-system look-ups ----------------------------------------------------
// Every look-up of the file system by path that the engine makes (a stat, an
// open, a folder listing) adds one here, so a test can show that play makes
// none once a level has loaded.
uint64_t QZFileLookupCount();
void QZCountFileLookup();

// Caches of content read from disk (resolved paths, parsed files and their
// pictures) trust what they hold for one epoch and check the disk again in
// the next. The director starts a new epoch at each scene change, so a file
// changed on disk is seen at the next scene, never in the middle of one.
uint64_t QZContentEpoch();
void QZNextContentEpoch();
