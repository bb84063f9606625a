#include "gui/internal/FrameTexts.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <utility>

namespace frame {

namespace {

// The one context every text of the frame is translated in: the toolkit's
// framed child window's, whose catalogue has every one of these strings.
constexpr const char* kContext = "QMdiSubWindow";

QString translated(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

// In the order of MenuItem.
constexpr std::array<const char*, 6> kMenuTexts{
    QT_TRANSLATE_NOOP("QMdiSubWindow", "&Restore"),  QT_TRANSLATE_NOOP("QMdiSubWindow", "&Move"),
    QT_TRANSLATE_NOOP("QMdiSubWindow", "&Size"),     QT_TRANSLATE_NOOP("QMdiSubWindow", "Mi&nimize"),
    QT_TRANSLATE_NOOP("QMdiSubWindow", "Ma&ximize"), QT_TRANSLATE_NOOP("QMdiSubWindow", "&Close"),
};

constexpr std::array<std::pair<Part, const char*>, 5> kPartNames{{
    {Part::SystemMenu, QT_TRANSLATE_NOOP("QMdiSubWindow", "Menu")},
    {Part::Minimize, QT_TRANSLATE_NOOP("QMdiSubWindow", "Minimize")},
    {Part::Maximize, QT_TRANSLATE_NOOP("QMdiSubWindow", "Maximize")},
    {Part::Restore, QT_TRANSLATE_NOOP("QMdiSubWindow", "Restore")},
    {Part::Close, QT_TRANSLATE_NOOP("QMdiSubWindow", "Close")},
}};

}  // namespace

QString menuText(MenuItem item)
{
    return translated(kMenuTexts.at(std::size_t(item)));
}

QString partName(Part part)
{
    const auto it = std::find_if(kPartNames.begin(), kPartNames.end(),
                                 [part](const auto& entry) { return entry.first == part; });
    if (it == kPartNames.end())
        return {};
    // The toolkit calls the system-menu icon just "Menu"; untranslated, the
    // frame keeps the more telling "System menu". A catalogue that
    // translates the frame at all (its "Close") names it in its language,
    // even where that word is spelt "Menu" too.
    if (part == Part::SystemMenu && translated("Close") == QLatin1String("Close"))
        return QStringLiteral("System menu");
    return translated(it->second);
}

QString partToolTip(Part part)
{
    return part == Part::SystemMenu ? QString() : partName(part);
}

}  // namespace frame
