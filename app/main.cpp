// The entry point: brings up the application object, creates the host
// window and then the panel window, runs the loop, and shows any failure
// that escapes those steps in the standard exception box.
#include "Unit1.h"
#include "Unit2.h"
#include "gui/Application.h"

int main()
{
    try {
        Application->Initialize("docknodes");
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(&Form1);
        Application->CreateForm(&Form2);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        try {
            throw Exception("");
        } catch (Exception& exception) {
            Application->ShowException(exception);
        }
    }
    return 0;
}
