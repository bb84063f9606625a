// Runs the offscreen suite inside one application object, as the program
// does: the layer's TApplication owns the QApplication.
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
    const int result = RUN_ALL_TESTS();
    DestroyApplication();
    return result;
}
