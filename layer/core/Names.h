// Names of components, classes, properties and resources, and the words of
// the text form format: compared without regard to ASCII case, and spelt as
// identifiers.
//
// Only the ASCII letters fold; every other byte (UTF-8 included) compares as
// it is. Inline, because the class registry and the resource table compare
// names on every lookup.
#pragma once

#include <cstddef>
#include <string_view>

namespace names {

inline char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b are the same name, whatever the case of their letters.
inline bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// Orders names as Same compares them: a map keyed with it finds a name in
// any case. Transparent, so lookups take a string_view without a copy.
struct Less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (FoldCase(a[i]) != FoldCase(b[i]))
                return FoldCase(a[i]) < FoldCase(b[i]);
        }
        return a.size() < b.size();
    }
};

// An identifier: a letter or '_', then letters, digits and '_'.
inline bool IsIdentifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsIdentifierChar(char c)
{
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

inline bool IsIdentifier(std::string_view s)
{
    if (s.empty() || !IsIdentifierStart(s[0]))
        return false;
    for (char c : s.substr(1)) {
        if (!IsIdentifierChar(c))
            return false;
    }
    return true;
}

}  // namespace names
