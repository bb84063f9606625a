// formconv: converts a form between the text and the binary format.
//
//   formconv to-binary IN.form OUT.bin
//   formconv to-text IN.bin OUT.form
//
// On failure it prints one line to stderr and exits with 1, leaving OUT
// untouched: the build must never pick up half a form.
#include "formconv/TextForm.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open '" + path + "': " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read '" + path + "'");
    return bytes;
}

// Writes beside the target and renames, so OUT is either old or complete.
void WriteFile(const std::string& path, const void* data, std::size_t size)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot create '" + temporary + "': " + std::strerror(errno));
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error("cannot write '" + temporary + "'");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot rename '" + temporary + "' to '" + path + "': " + reason);
    }
}

int Usage()
{
    std::cerr << "usage: formconv to-binary IN.form OUT.bin | formconv to-text IN.bin OUT.form\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    const std::string mode = argv[1], input = argv[2], output = argv[3];
    try {
        if (mode == "to-binary") {
            const std::vector<std::uint8_t> bytes = WriteFormStream(ParseTextForm(ReadFile(input), input));
            WriteFile(output, bytes.data(), bytes.size());
        } else if (mode == "to-text") {
            const std::string bytes = ReadFile(input);
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            const std::string text = PrintTextForm(ParseFormStream({data, bytes.size()}, input), input);
            WriteFile(output, text.data(), text.size());
        } else {
            return Usage();
        }
    } catch (const Exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "formconv: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
