// The panel window: a tree of nodes, a log, and the "Dock" and "Float"
// commands that move the window into the host window and out again, each
// followed by a report of the tree's node objects.
#pragma once

#include "core/Registry.h"
#include "gui/ComCtrls.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"

class TForm2 : public TForm {
public:
    explicit TForm2(TComponent* Owner);

    Published<TMemo> Memo1{this, "Memo1"};
    Published<TButton> Button1{this, "Button1"};
    Published<TButton> Button2{this, "Button2"};
    Published<TTreeView> TreeView1{this, "TreeView1"};

    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);

    // The node report; public so that the node-report benchmark measures
    // this very routine.
    void ListNodeAddresses();
};

extern TForm2* Form2;
