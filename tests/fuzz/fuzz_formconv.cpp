// Any text the reader accepts must print back to text that writes the same
// bytes. Converting it to a stream stays within the bound of its input:
// the stream at most 3 times the text and 16 bytes (a one-character wide
// text, `#1w`, is 7 bytes), the heap at its peak at most 8 times the text
// and 64 KiB (the stream's buffer as it doubles, one decoded text value).
#include "formconv/TextForm.h"
#include "fuzz_bounds.h"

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
    const std::size_t start = fuzz_bounds::StartPeak();
    {
        FormStreamWriter writer(streamed);
        ReadTextForm({reinterpret_cast<const char*>(data), size}, "fuzz.form", writer);
    }
    fuzz_bounds::Check("to-binary heap peak", fuzz_bounds::PeakSince(start), 8 * size + 65536, size);
    fuzz_bounds::Check("to-binary output", streamed.size(), 3 * size + 16, size);
    if (streamed != bytes)
        std::abort();
    if (WriteFormStream(ParseTextForm(PrintTextForm(tree), "printed.form")) != bytes)
        std::abort();
    return 0;
}
