// Any binary stream the converter prints must read back from its text to a
// tree that writes the same bytes as the stream's own tree: no value may
// change on the way through the text form (or the printer refuses it).
#include "formconv/TextForm.h"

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
    try {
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
