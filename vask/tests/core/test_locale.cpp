// The locale from the environment and texts from the string tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "qz_test_tempdir.h"
#include "vask/core/QZFormat.h"
#include "vask/services/QZLocale.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZResourceManager.h"

namespace {
// Sets (or, with none, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    // Saves the earlier value, if one is set, before changing it, and the destructor restores that
    // value or unsets the name. name_ keeps the caller's pointer and makes no copy of it.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Resets the resource manager, the loaded tables and the locale to "en" around each test, so that
// one test's tables or language cannot reach the next.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        QZResourceManager::sharedManager()->resetForTests();
        QZLocalizeReset();
        QZLocale::setupLocaleFromString("en");
    }
};
}  // namespace

// The language is the leading two letters, lowercased, before '_', '-', '.' or '@'. C, POSIX,
// empty text, three letters such as "deu", a leading digit or a leading '_' all give "en".
TEST_F(LocaleTest, LanguageOfLocaleTexts) {
    struct Case {
        const char* text;
        const char* language;
    } cases[] = {
        {"de_DE.UTF-8", "de"}, {"fr", "fr"},      {"FR_fr", "fr"}, {"pt-BR", "pt"},   {"sr@latin", "sr"},
        {"it.UTF-8", "it"},    {"C", "en"},       {"C.UTF-8", "en"}, {"POSIX", "en"}, {"", "en"},
        {"deu", "en"},         {"1x_YZ", "en"},   {"_DE", "en"},
    };
    for (const auto& c : cases) EXPECT_EQ(QZLocale::languageOf(c.text), c.language) << c.text;
}

// Order of reading: LC_ALL, then LC_MESSAGES, then LANG. An empty LC_ALL counts as unset, and with
// none of the three set the language is "en".
TEST_F(LocaleTest, SetupLocaleReadsTheEnvironmentInOrder) {
    {
        ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", "de_DE.UTF-8");
        QZLocale::setupLocale();
        EXPECT_EQ(QZLocale::currentLocale()->name(), "de");
        // The locale's name formats straight into a data path, and the locale object itself prints
        // as its name under %@.
        EXPECT_EQ(QZFormat("ldata/%@/", QZLocale::currentLocale()->name()), "ldata/de/");
        EXPECT_EQ(QZFormat("currentLocale = %@", QZLocale::currentLocale()), "currentLocale = de");
    }
    {
        ScopedEnv all("LC_ALL", "fr_FR.UTF-8"), messages("LC_MESSAGES", "it_IT"), lang("LANG", "de_DE.UTF-8");
        QZLocale::setupLocale();
        EXPECT_EQ(QZLocale::currentLocale()->name(), "fr");
    }
    {
        ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "it_IT"), lang("LANG", "de_DE.UTF-8");
        QZLocale::setupLocale();
        EXPECT_EQ(QZLocale::currentLocale()->name(), "it");
    }
    {
        ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", std::nullopt);
        QZLocale::setupLocale();
        EXPECT_EQ(QZLocale::currentLocale()->name(), "en");
    }
}

// Lookup order: the current language's table, then English, then the key itself. A non-text entry
// is skipped and logged by its key. An empty string entry is real text, but the empty key never
// is.
TEST_F(LocaleTest, TextsComeFromTheLanguageThenEnglishThenTheKey) {
    QZTestTempDir dir;
    dir.write("ldata/en/strings.plist",
              QZTestPlist("<dict><key>title</key><string>Hello</string>"
                          "<key>only_en</key><string>English</string></dict>"));
    dir.write("ldata/de/strings.plist",
              QZTestPlist("<dict><key>title</key><string>Hallo</string>"
                          "<key>number</key><integer>5</integer>"
                          "<key>empty</key><string></string></dict>"));
    QZTestChdir cd(dir.path());
    QZLogCapture log;
    QZLocale::setupLocaleFromString("de_DE");
    EXPECT_EQ(QZLocalize("title"), "Hallo");
    EXPECT_EQ(QZLocalize("only_en"), "English");
    EXPECT_EQ(QZLocalize("missing"), "missing");
    EXPECT_EQ(QZLocalize("number"), "number") << "entries that are not text are skipped";
    EXPECT_TRUE(log.contains("number"));
    EXPECT_EQ(QZLocalize("empty"), "");
    EXPECT_EQ(QZLocalize(""), "");
    EXPECT_TRUE(QZHasLocalizedText("title"));
    EXPECT_TRUE(QZHasLocalizedText("only_en"));
    EXPECT_TRUE(QZHasLocalizedText("empty"));
    EXPECT_FALSE(QZHasLocalizedText("missing"));
    EXPECT_FALSE(QZHasLocalizedText(""));

    // A language without a table falls back to English.
    QZLocale::setupLocaleFromString("fr");
    EXPECT_EQ(QZLocalize("title"), "Hello");
}

// A truncated table yields no texts: keys come back unchanged and the log names the file.
TEST_F(LocaleTest, BrokenTableGivesKeysBack) {
    QZTestTempDir dir;
    dir.write("ldata/en/strings.plist", "<plist><dict><key>title</key><string>Hel");
    QZTestChdir cd(dir.path());
    QZLogCapture log;
    EXPECT_EQ(QZLocalize("title"), "title");
    EXPECT_FALSE(QZHasLocalizedText("title"));
    EXPECT_TRUE(log.contains("strings.plist"));
}

// Before any data paths are set, the table under the working directory is used. Once the paths
// list "variant/", its table is found instead of the plain one.
TEST_F(LocaleTest, TablesAreFoundThroughTheDataPaths) {
    QZTestTempDir dir;
    dir.write("variant/ldata/en/strings.plist", QZTestPlist("<dict><key>k</key><string>variant</string></dict>"));
    dir.write("ldata/en/strings.plist", QZTestPlist("<dict><key>k</key><string>plain</string></dict>"));
    QZTestChdir cd(dir.path());
    EXPECT_EQ(QZLocalize("k"), "plain");
    // Start-up sets the data paths after the locale: the tables follow them.
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{"ldata/en/", "variant/"});
    EXPECT_EQ(QZLocalize("k"), "variant");
}

TEST_F(LocaleTest, ShippedEnglishTableHasTheApplicationTitle) {
    EXPECT_TRUE(QZHasLocalizedText("app_title"));
    EXPECT_NE(QZLocalize("app_title"), "app_title");
}
