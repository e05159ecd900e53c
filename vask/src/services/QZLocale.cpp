/*
 * Picks a two-letter language from the environment and looks up translated text in per-language
 * string tables read from ldata/<language>/strings.plist through the resource manager. Tables are
 * loaded once per language and cached. The cache is dropped when the resource manager's data paths
 * generation changes, or on QZLocalizeReset. Lookups try the current language and then English,
 * and QZLocalize returns a key with no text anywhere unchanged.
 */
#include "vask/services/QZLocale.h"

#include <cstdlib>
#include <map>

#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZLocale, QZObject)
QZ_CLASS_OP(QZLocale, "setupLocale", setupLocale)
QZ_CLASS_OP(QZLocale, "currentLocale", currentLocale)
QZ_OP(QZLocale, "name", name)

namespace {
QZRef<QZLocale>& current() {
    // Until setupLocale runs, the current language is English.
    static QZRef<QZLocale> locale = QZMake<QZLocale>("en");
    return locale;
}

// Loaded string tables by language; an absent or broken table is kept as an
// empty one so it is not read again on every lookup.
std::map<std::string, QZRef<QZDictionary>, std::less<>>& tables() {
    static std::map<std::string, QZRef<QZDictionary>, std::less<>> t;
    return t;
}

// Holds the data paths generation the cached tables were read under; tableFor compares it with the
// resource manager's on every lookup.
uint64_t& tablesGeneration() {
    static uint64_t generation = 0;
    return generation;
}

QZDictionary* tableFor(const std::string& language) {
    auto& all = tables();
    auto* rm = QZResourceManager::sharedManager();
    if (tablesGeneration() != rm->dataPathsGeneration()) {
        // The data paths changed: tables may now come from other folders.
        all.clear();
        tablesGeneration() = rm->dataPathsGeneration();
    }
    if (auto it = all.find(language); it != all.end()) return it->second.get();
    auto table = QZDictionary::dictionary();
    const std::string file = QZFormat("ldata/%@/strings.plist", language);
    if (rm->fileExists(file)) {
        QZRef<QZObject> root = QZPlistReadFile(rm->getPath(file));
        if (auto dict = QZCast<QZDictionary>(root)) {
            // Entries that are not text are skipped one at a time, and the rest of the file still
            // loads.
            for (const auto& [key, value] : dict->entries()) {
                if (auto* s = dynamic_cast<QZString*>(value.get()))
                    table->setString(key, s->str());
                else
                    QZLog("QZLocalize: %@: the entry %@ is not text; skipped", file, key);
            }
        } else {
            QZLog("QZLocalize: %@ is not a dictionary property list", file);
        }
    } else {
        QZLog("QZLocalize: no string table %@", file);
    }
    all.emplace(language, table);
    return table.get();
}

const QZString* lookup(std::string_view key) {
    // An empty key never matches, so QZLocalize returns it as given and QZHasLocalizedText reports
    // false.
    if (key.empty()) return nullptr;
    const std::string& language = current()->name();
    if (auto* s = tableFor(language)->stringForKey(key)) return s;
    // English is the fallback. When the current language is already English, the second lookup is
    // skipped because it would read the same table.
    if (language != "en") return tableFor("en")->stringForKey(key);
    return nullptr;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
}  // namespace

std::string QZLocale::languageOf(std::string_view text) {
    // Takes the text before the first '_', '.', '@' or '-' and accepts it only as exactly two
    // ASCII letters, lowercased. For example, "pt_BR.UTF-8" gives "pt" and "DE" gives "de", while
    // "C", "POSIX" or "" give "en".
    std::size_t end = text.find_first_of("_.@-");
    std::string_view lang = text.substr(0, end);
    if (lang.size() != 2 || !isLetter(lang[0]) || !isLetter(lang[1])) return "en";
    std::string out(lang);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void QZLocale::setupLocaleFromString(std::string_view text) {
    current() = QZMake<QZLocale>(languageOf(text));
}

void QZLocale::setupLocale() {
    // The variables are tried in this order, and the first one that is set and not empty decides,
    // even if it names no usable language.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && v[0] != '\0') {
            setupLocaleFromString(v);
            return;
        }
    }
    // With none of them set, languageOf gets an empty string and returns "en".
    setupLocaleFromString("");
}

QZLocale* QZLocale::currentLocale() {
    return current().get();
}

std::string QZLocalize(std::string_view key) {
    if (const QZString* s = lookup(key)) return s->str();
    return std::string(key);
}

bool QZHasLocalizedText(std::string_view key) {
    return lookup(key) != nullptr;
}

// Unlike QZHasLocalizedText, this checks only the named language's table, with no English
// fallback.
bool QZHasLocalizedTextIn(const std::string& language, std::string_view key) {
    return !key.empty() && tableFor(language)->stringForKey(key) != nullptr;
}

void QZLocalizeReset() {
    // Only the tables are dropped and the generation is kept, so the next lookup reloads each
    // language from disk.
    tables().clear();
}
