// libFuzzer entry point for the form stream: any input either parses or
// throws EFormResourceError; a parsed tree written and parsed again must write
// the same bytes; and reading it into a TComponent root leaks nothing.
#include "core/FormReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        std::vector<std::uint8_t> once = WriteFormStream(ParseFormStream({data, size}, "FUZZ"));
        if (WriteFormStream(ParseFormStream(once, "FUZZ")) != once)
            std::abort();
        TComponent root(nullptr);
        ReadComponentFromStream(&root, *registry::ClassOf<TComponent>(), {data, size}, "FUZZ");
    } catch (const EFormResourceError&) {
    }
    return 0;
}
