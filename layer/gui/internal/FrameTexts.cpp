#include "gui/internal/FrameTexts.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <utility>

namespace frame {

namespace {

// The one context every text of the frame is translated in.
constexpr const char* kContext = "FormFrame";

QString translated(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

// In the order of MenuItem.
constexpr std::array<const char*, 6> kMenuTexts{
    QT_TRANSLATE_NOOP("FormFrame", "&Restore"),  QT_TRANSLATE_NOOP("FormFrame", "&Move"),
    QT_TRANSLATE_NOOP("FormFrame", "&Size"),     QT_TRANSLATE_NOOP("FormFrame", "Mi&nimize"),
    QT_TRANSLATE_NOOP("FormFrame", "Ma&ximize"), QT_TRANSLATE_NOOP("FormFrame", "&Close"),
};

constexpr std::array<std::pair<Part, const char*>, 5> kPartNames{{
    {Part::SystemMenu, QT_TRANSLATE_NOOP("FormFrame", "System menu")},
    {Part::Minimize, QT_TRANSLATE_NOOP("FormFrame", "Minimize")},
    {Part::Maximize, QT_TRANSLATE_NOOP("FormFrame", "Maximize")},
    {Part::Restore, QT_TRANSLATE_NOOP("FormFrame", "Restore")},
    {Part::Close, QT_TRANSLATE_NOOP("FormFrame", "Close")},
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
    return it == kPartNames.end() ? QString() : translated(it->second);
}

}  // namespace frame
