// Reading the checked-in fixtures under tests/data.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// Returns a fixture's raw bytes, or throws with the full path in the message when the file cannot
// be opened.
inline std::vector<std::uint8_t> ReadTestData(const std::string& relativePath)
{
    std::string path = std::string(DOCKNODES_TEST_DATA) + "/" + relativePath;
    // Binary mode keeps line-ending bytes unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
