// Any binary stream the converter prints must read back from its text to a
// tree that writes the same bytes as the stream's own tree: no value may
// change on the way through the text form (or the printer refuses it).
#include "formconv/TextForm.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FormObject tree;
    std::string text;
    try {
        tree = ParseFormStream({data, size}, "fuzz.bin");
        text = PrintTextForm(tree, "fuzz.bin");
    } catch (const EFormResourceError&) {
        return 0;
    } catch (const ETextFormPrintError&) {
        return 0;
    }
    // A printed text that does not read back is a fault of the printer.
    if (WriteFormStream(ParseTextForm(text, "printed.form")) != WriteFormStream(tree))
        std::abort();
    return 0;
}
