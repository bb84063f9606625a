#include "gui/internal/frame/FrameTexts.h"

#include <QCoreApplication>

#include <array>

namespace Frame {

namespace {

// The one context every text of the frame is translated in: the toolkit's
// framed child window's, whose catalogue has every one of these strings.
constexpr const char* kContext = "QMdiSubWindow";

QString Translated(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

// In the order of MenuItem.
constexpr std::array<const char*, 6> kMenuTexts{
    QT_TRANSLATE_NOOP("QMdiSubWindow", "&Restore"),  QT_TRANSLATE_NOOP("QMdiSubWindow", "&Move"),
    QT_TRANSLATE_NOOP("QMdiSubWindow", "&Size"),     QT_TRANSLATE_NOOP("QMdiSubWindow", "Mi&nimize"),
    QT_TRANSLATE_NOOP("QMdiSubWindow", "Ma&ximize"), QT_TRANSLATE_NOOP("QMdiSubWindow", "&Close"),
};

}  // namespace

QString MenuText(MenuItem item)
{
    return Translated(kMenuTexts.at(std::size_t(item)));
}

QString PartName(Part part)
{
    const TitleBarPart* entry = TitleBarPartOf(part);
    if (!entry)
        return {};
    // The toolkit calls the system-menu icon just "Menu"; untranslated, the
    // frame keeps the more telling "System menu". A catalogue that
    // translates the frame at all (its "Close") names it in its language,
    // even where that word is spelt "Menu" too.
    if (part == Part::SystemMenu && Translated("Close") == QLatin1String("Close"))
        return QStringLiteral("System menu");
    return Translated(entry->name);
}

QString PartToolTip(Part part)
{
    return part == Part::SystemMenu ? QString() : PartName(part);
}

}  // namespace Frame
