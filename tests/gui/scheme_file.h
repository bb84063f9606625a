// Colour-scheme files as the desktop's theme tool reads them: an ini file
// whose [ColorScheme] group lists, for each of active_colors,
// inactive_colors and disabled_colors, one colour per palette role in
// QPalette::ColorRole order (#aarrggbb or #rrggbb).
#pragma once

#include <QColor>
#include <QFile>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// The palette a scheme file describes; nothing when the file cannot be read
// or a group does not list a colour for every role.
inline std::optional<QPalette> ReadSchemeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QPalette palette;
    int groups = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QPalette::ColorGroup group;
        if (key == QLatin1String("active_colors"))
            group = QPalette::Active;
        else if (key == QLatin1String("inactive_colors"))
            group = QPalette::Inactive;
        else if (key == QLatin1String("disabled_colors"))
            group = QPalette::Disabled;
        else
            continue;
        const QStringList colors = line.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (colors.size() != QPalette::NColorRoles)
            return std::nullopt;
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QColor color = QColor::fromString(colors[role].trimmed());
            if (!color.isValid())
                return std::nullopt;
            palette.setColor(group, QPalette::ColorRole(role), color);
        }
        ++groups;
    }
    if (groups != 3)
        return std::nullopt;
    return palette;
}

// One of the test schemes of tests/data/themes: "dark" or "high-contrast".
inline std::optional<QPalette> ReadTestScheme(const char* name)
{
    return ReadSchemeFile(QStringLiteral(DOCKNODES_SOURCE_DIR "/tests/data/themes/") + QLatin1String(name) +
                          QStringLiteral(".conf"));
}
