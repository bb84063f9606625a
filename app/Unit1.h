// The host window: the application's main window and the container the
// panel window docks into. Its whole content is its form resource.
#pragma once

#include "gui/Forms.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;
