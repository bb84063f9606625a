// The toolkit's own translations for the user's language: the texts the
// toolkit shows by itself (the text editors' context menus, the message
// box's buttons, key names in shortcut texts) and the frame's texts, which
// the layer takes from the toolkit's framed child window (FrameTexts).
#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

namespace ToolkitTranslations {

// The languages the user wants messages in, most wanted first, read from
// the environment in the order gettext reads it: LANGUAGE (a colon-separated
// list) before the first set of LC_ALL, LC_MESSAGES and LANG. Each is a
// locale name without codeset or modifier ("de_DE.UTF-8@euro" gives
// "de_DE"). Empty when that messages locale is C or POSIX (or unset), which
// also sets LANGUAGE aside, as gettext does; and the list ends before its
// first English entry, the toolkit's texts being English already.
QStringList WantedLanguages(const char* language, const char* lcAll, const char* lcMessages, const char* lang);
// The same for this process's environment.
QStringList WantedLanguages();

// The toolkit's translations directory.
QString Directory();

// Loads into `translator` the toolkit's catalogue for the first of
// `languages` that `directory` holds: "qtbase_<language>.qm", or else the
// older all-in-one "qt_<language>.qm" (a few languages have only that),
// each also tried without its territory ("de_AT" finds "qtbase_de.qm").
// Returns the file loaded, or an empty string when there is none.
QString Load(QTranslator& translator, const QStringList& languages, const QString& directory);

// Installs the toolkit's translations for the user's languages into the
// application object, which owns them; call it once that object exists.
// Without a catalogue for any of them everything stays English, silently;
// when the user wants English (or C) no file is looked for at all.
void Install();

}  // namespace ToolkitTranslations
