// Runs the program's tests inside one application object, brought up the
// way main.cpp brings it up; each test then creates the program's forms.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/Application.h"
#include "gui/Forms.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The toolkit's texts in English whatever the desktop's language; the
    // tests of other languages load theirs themselves.
    setenv("LC_ALL", "C.UTF-8", 1);
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    const int result = RUN_ALL_TESTS();
    // After the last toolkit work, as the layer asks of a host with its own main.
    DestroyApplication();
    return result;
}
