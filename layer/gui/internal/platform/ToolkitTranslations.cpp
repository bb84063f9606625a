/*
 * Turns the locale environment into an ordered list of languages and installs the first matching
 * toolkit catalogue. Install drives the steps: WantedLanguages filters the names, Load tries them
 * in order in Directory, and the application object takes over the loaded translator. The
 * selection and loading steps take their inputs as arguments, so they can run without the
 * process's environment.
 */
#include "gui/internal/platform/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>
#include <memory>

namespace ToolkitTranslations {

namespace {
bool IsSet(const char* value)
{
    return value && *value;
}

// "de_DE.UTF-8@euro" -> "de_DE".
QString WithoutCodesetAndModifier(const QString& name)
{
    // The cut is at whichever stop comes first, so a name with only a modifier is shortened too.
    qsizetype end = name.size();
    for (QChar stop : {QLatin1Char('.'), QLatin1Char('@')})
        if (const qsizetype at = name.indexOf(stop); at >= 0 && at < end)
            end = at;
    return name.left(end);
}

bool IsC(const QString& name)
{
    return name == QLatin1String("C") || name == QLatin1String("POSIX");
}

bool IsEnglish(const QString& name)
{
    return name == QLatin1String("en") || name.startsWith(QLatin1String("en_"));
}
}  // namespace

QStringList WantedLanguages(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    const char* messages = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
    // The codeset goes before the test, so "C.UTF-8" counts as C.
    if (!IsSet(messages) || IsC(WithoutCodesetAndModifier(QString::fromLocal8Bit(messages))))
        return {};
    const QStringList entries = IsSet(language) ? QString::fromLocal8Bit(language).split(QLatin1Char(':'))
                                                : QStringList{QString::fromLocal8Bit(messages)};
    QStringList wanted;
    for (const QString& entry : entries) {
        const QString name = WithoutCodesetAndModifier(entry);
        if (name.isEmpty())
            continue;
        // Ends the list instead of skipping the entry: "de:en:fr" gives only "de", since French
        // ranks below the built-in English.
        if (IsC(name) || IsEnglish(name))
            break;
        if (!wanted.contains(name))
            wanted.append(name);
    }
    return wanted;
}

QStringList WantedLanguages()
{
    return WantedLanguages(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                           std::getenv("LANG"));
}

QString Directory()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString Load(QTranslator& translator, const QStringList& languages, const QString& directory)
{
    // Languages form the outer loop, so a preferred language's "qt_" file wins over a later
    // language's "qtbase_" file.
    for (const QString& language : languages) {
        // The toolkit's loader drops one "_part" after another from the
        // name until a file fits ("qtbase_de_AT" finds "qtbase_de.qm"); it
        // would end at "qtbase.qm", which no installation has.
        for (const char* catalogue : {"qtbase_", "qt_"})
            if (translator.load(QLatin1String(catalogue) + language, directory))
                return translator.filePath();
    }
    return {};
}

void Install()
{
    const QStringList languages = WantedLanguages();
    if (languages.isEmpty())
        return;
    // Until the hand-over below, the pointer frees the translator when no catalogue loads.
    auto translator = std::make_unique<QTranslator>();
    if (Load(*translator, languages, Directory()).isEmpty())
        return;
    // installTranslator does not take ownership; the parent set here deletes the translator with
    // the application object.
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator.release());
}

}  // namespace ToolkitTranslations
