// Any text the reader accepts must print back to text that writes the same bytes.
#include "formconv/TextForm.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FormObject tree;
    try {
        tree = ParseTextForm({reinterpret_cast<const char*>(data), size}, "fuzz.form");
    } catch (const ETextFormError&) {
        return 0;
    }
    const std::vector<std::uint8_t> bytes = WriteFormStream(tree);
    // The converter writes straight from the text, without the tree: the
    // same bytes.
    std::vector<std::uint8_t> streamed;
    FormStreamWriter writer(streamed);
    ReadTextForm({reinterpret_cast<const char*>(data), size}, "fuzz.form", writer);
    if (streamed != bytes)
        std::abort();
    if (WriteFormStream(ParseTextForm(PrintTextForm(tree), "printed.form")) != bytes)
        std::abort();
    return 0;
}
