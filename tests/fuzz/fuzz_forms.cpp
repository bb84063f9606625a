// Reads each input into the program's own forms, TForm1 and TForm2 with
// their controls, on Qt's offscreen platform, so every property setter runs
// under the sanitizers on what the reader accepts. An input is a binary
// stream, or a text form (the seeds in app/ are), converted first. A form
// either builds or fails with a layer exception, and leaks nothing.
#include "Unit1.h"
#include "Unit2.h"

#include "core/Resources.h"
#include "formconv/TextForm.h"
#include "gui/Application.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void StartApplication()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QPA_FONTDIR", "/usr/share/fonts", 0);
    Application->Initialize();
}

template <class Form>
void Build()
{
    try {
        Form* form = new Form(nullptr);
        delete form;
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> stream(data, data + size);
    if (size < 4 || std::memcmp(data, "TPF0", 4) != 0) {
        try {
            stream = WriteFormStream(ParseTextForm({reinterpret_cast<const char*>(data), size}, "fuzz.form"));
        } catch (const Exception&) {
            return 0;
        }
    }
    // Both forms read the same bytes; the one whose class the stream does
    // not hold stops at the root.
    const ResourceEntry entries[] = {{"TFORM1", stream.data(), stream.size()},
                                     {"TFORM2", stream.data(), stream.size()}};
    RegisterResources(entries);
    Build<TForm1>();
    Build<TForm2>();
    return 0;
}
