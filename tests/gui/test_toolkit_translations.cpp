// Which of the toolkit's catalogues start-up picks: the user's languages as
// the environment gives them, and the files the translations directory has
// for them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

#include <cctype>
#include <ostream>
#include <string>

#include "gui/internal/platform/ToolkitTranslations.h"

namespace {

// The four middle fields are the values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in the order
// WantedLanguages() takes them. A null pointer stands for a variable that is not set, "" for one
// set to nothing.
struct EnvironmentCase {
    const char* label;
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* wanted;  // joined by ':'
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnvironmentCase; without it a failure would print the struct's raw bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.label;
}

class WantedLanguagesTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(WantedLanguagesTest, ReadsTheEnvironmentAsGettextDoes)
{
    const EnvironmentCase& c = GetParam();
    // Joined into one string, the list is compared for content and order at once, and an empty
    // list reads as "". For "fr:en_GB:de" the list stops at en_GB, so "fr" is wanted and de is
    // left out.
    EXPECT_EQ(ToolkitTranslations::WantedLanguages(c.language, c.lcAll, c.lcMessages, c.lang)
                  .join(QLatin1Char(':'))
                  .toStdString(),
              c.wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WantedLanguagesTest,
    ::testing::Values(
        EnvironmentCase{"nothing set", nullptr, nullptr, nullptr, nullptr, ""},
        EnvironmentCase{"LANG", nullptr, nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
        EnvironmentCase{"empty values count as unset", "", "", "", "fr_FR.UTF-8", "fr_FR"},
        EnvironmentCase{"LC_MESSAGES before LANG", nullptr, nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR"},
        EnvironmentCase{"LC_ALL before both", nullptr, "ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "ja_JP"},
        EnvironmentCase{"LANGUAGE before all, in its order", "sv:de_AT", "ja_JP.UTF-8", nullptr, nullptr,
                        "sv:de_AT"},
        EnvironmentCase{"LANGUAGE set aside in the C locale", "de", "C", nullptr, "de_DE.UTF-8", ""},
        EnvironmentCase{"C.UTF-8 is C", "de", nullptr, nullptr, "C.UTF-8", ""},
        EnvironmentCase{"POSIX is C", nullptr, "POSIX", nullptr, "de_DE.UTF-8", ""},
        EnvironmentCase{"English ends the list", "fr:en_GB:de", nullptr, nullptr, "fr_FR.UTF-8", "fr"},
        EnvironmentCase{"English first: nothing to load", nullptr, nullptr, nullptr, "en_US.UTF-8", ""},
        EnvironmentCase{"codeset and modifier dropped", "de_DE.ISO-8859-15@euro::de_DE", nullptr, nullptr,
                        "de_DE.UTF-8", "de_DE"},
        EnvironmentCase{"modifier without codeset", nullptr, nullptr, nullptr, "sr_RS@latin", "sr_RS"}),
    [](const auto& info) {
        // gtest takes letters, digits and underscores in a parameter name: "C.UTF-8 is C" becomes
        // "C_UTF_8_is_C". Names must also be unique, so two labels may not differ in punctuation
        // alone.
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

struct CatalogueCase {
    const char* languages;  // joined by ':'
    const char* file;       // the file name loaded, "" for none
};

TEST(ToolkitTranslationsLoad, FindsTheFirstLanguageCarried)
{
    // A row passes when the first language with a catalogue wins: in the row with three languages
    // sw_KE has none, so fr_FR is taken and de_DE is not reached.
    const CatalogueCase cases[] = {
        {"de_DE", "qtbase_de.qm"},
        {"de_AT", "qtbase_de.qm"},
        {"pt_BR", "qtbase_pt_BR.qm"},
        // Carried only in the older all-in-one catalogue.
        {"sv_SE", "qt_sv.qm"},
        {"pt_PT", "qt_pt_PT.qm"},
        // Not carried at all, then carried.
        {"sw_KE:sw", ""},
        {"sw_KE:fr_FR:de_DE", "qtbase_fr.qm"},
        {"", ""},
    };
    const QString directory = ToolkitTranslations::Directory();
    ASSERT_TRUE(QFileInfo::exists(directory + QLatin1String("/qtbase_de.qm")))
        << "no qtbase_de.qm in " << directory.toStdString() << ": run scripts/install-deps.sh";
    for (const CatalogueCase& c : cases) {
        // A new translator for each row, so that isEmpty() below tells of this row's load and not
        // of an earlier one.
        QTranslator translator;
        // Skipping empty parts turns "" into an empty list rather than a list holding one empty
        // name.
        const QStringList languages = QString::fromLatin1(c.languages).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QString file = ToolkitTranslations::Load(translator, languages, directory);
        EXPECT_EQ(QFileInfo(file).fileName().toStdString(), c.file) << c.languages;
        // The returned path and the translator must agree: an empty path goes with a translator
        // that holds nothing.
        EXPECT_EQ(translator.isEmpty(), file.isEmpty()) << c.languages;
    }
}

}  // namespace
