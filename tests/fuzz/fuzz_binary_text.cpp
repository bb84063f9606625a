// Any binary stream the converter prints must read back from its text to a
// tree that writes the same bytes as the stream's own tree: no value may
// change on the way through the text form (or the printer refuses it).
//
// Printing as it reads stays within the bound of the stream: the text at
// most 80 times the stream and 256 bytes (a small integer two bytes deep in
// 64 nested lists takes a line of 130 spaces), the heap at its peak at most
// 4 times the stream and 256 KiB (one value, the text not yet handed on).
#include "formconv/TextForm.h"
#include "fuzz_bounds.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FormObject tree;
    std::string text;
    bool treeFailed = false;
    try {
        tree = ParseFormStream({data, size}, "fuzz.bin");
        text = PrintTextForm(tree, "fuzz.bin");
    } catch (const EFormResourceError&) {
        treeFailed = true;
    } catch (const ETextFormPrintError&) {
        treeFailed = true;
    }
    // The converter prints as it reads, without the tree: the same text, and
    // a failure exactly where the tree's way fails.
    std::string streamed;
    bool streamFailed = false;
    std::size_t printed = 0;
    try {
        const std::size_t start = fuzz_bounds::StartPeak();
        PrintTextForm({data, size}, "fuzz.bin", [&printed](std::string_view piece) { printed += piece.size(); });
        fuzz_bounds::Check("to-text heap peak", fuzz_bounds::PeakSince(start), 4 * size + 262144, size);
        fuzz_bounds::Check("to-text output", printed, 80 * size + 256, size);
        PrintTextForm({data, size}, "fuzz.bin", [&streamed](std::string_view piece) { streamed += piece; });
    } catch (const EFormResourceError&) {
        streamFailed = true;
    } catch (const ETextFormPrintError&) {
        streamFailed = true;
    }
    if (streamFailed != treeFailed || (!treeFailed && streamed != text))
        std::abort();
    if (treeFailed)
        return 0;
    // A printed text that does not read back is a fault of the printer.
    if (WriteFormStream(ParseTextForm(text, "printed.form")) != WriteFormStream(tree))
        std::abort();
    return 0;
}
