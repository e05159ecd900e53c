// The player's language and the texts shown in it.
//
// setupLocale takes the language from the environment (LC_ALL, then
// LC_MESSAGES, then LANG: the first one set): "de_DE.UTF-8" gives "de". An
// unset, "C", "POSIX" or unreadable value gives "en".
//
// Texts come from string tables, one per language: the property list
// "ldata/<xx>/strings.plist" (a dictionary from key to text), found through
// the resource manager (read on first use, and again after the data paths
// change). QZLocalize looks in the current language's table,
// then in the English one; a key found in neither gives the key itself back.
#pragma once

#include <string>
#include <string_view>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZLocale : public QZObject {
    QZ_DECLARE_CLASS(QZLocale)
public:
    QZLocale() = default;
    explicit QZLocale(std::string name) : name_(std::move(name)) {}

    // Chooses the current locale from the environment.
    static void setupLocale();
    // Chooses the current locale from a locale text such as "fr_FR.UTF-8"
    // (tests, and setupLocale itself).
    static void setupLocaleFromString(std::string_view text);
    // The current locale ("en" until setupLocale runs).
    static QZLocale* currentLocale();
    // The two-letter language of a locale text, "en" when there is none.
    static std::string languageOf(std::string_view text);

    // Two letters, lower case: "en", "de", "fr".
    const std::string& name() const { return name_; }
    std::string description() const override { return name_; }

private:
    std::string name_ = "en";
};

// The text of the key in the current language (see above). An empty key
// gives "".
std::string QZLocalize(std::string_view key);
// Is there a text for the key (current language or English)?
bool QZHasLocalizedText(std::string_view key);
// Is there a text for the key in that language's own table ("en")?
bool QZHasLocalizedTextIn(const std::string& language, std::string_view key);
// Forgets the loaded string tables (they are read again on next use).
void QZLocalizeReset();
