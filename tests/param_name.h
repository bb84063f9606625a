// A test parameter's name for ctest and gtest from a case's own text: letters
// and digits kept, every other run of bytes one underscore ("on the second
// monitor" -> on_the_second_monitor), "empty" for nothing left. With the
// case's index in front where the texts may repeat or be empty.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace docknodes_test {

inline std::string ParamName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80 && std::isalnum(byte)) {
            if (gap && !name.empty())
                name += '_';
            name += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("empty") : name;
}

inline std::string IndexedParamName(std::size_t index, std::string_view text)
{
    return std::to_string(index) + "_" + ParamName(text);
}

}  // namespace docknodes_test
