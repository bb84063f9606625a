#include "Unit2.h"

#include "Unit1.h"

#include <cstdint>

TForm2* Form2 = nullptr;

static const bool registered = RegisterFormClass<TForm2, TForm>("TForm2")
                                   .Field("Memo1", &TForm2::Memo1)
                                   .Field("Button1", &TForm2::Button1)
                                   .Field("Button2", &TForm2::Button2)
                                   .Field("TreeView1", &TForm2::TreeView1)
                                   .Method("Button1Click", &TForm2::Button1Click)
                                   .Method("Button2Click", &TForm2::Button2Click);

TForm2::TForm2(TComponent* Owner) : TForm(Owner, typeid(TForm2))
{
    TreeView1->Items()->Clear();
    TreeView1->Items()->Add(nullptr, "First node");
    TTreeNode* node = TreeView1->Items()->Add(nullptr, "Second node");
    TreeView1->Items()->AddChild(node, "Third node");
    TreeView1->FullExpand();
}

// "Dock": into the host window, filling its client area.
void TForm2::Button1Click(TObject* Sender)
{
    SetParent(Form1);
    SetAlign(alClient);
    Memo1->Lines()->Add("Dock");
    ListNodeAddresses();
}

// "Float": out again, at the place and size it had before docking.
void TForm2::Button2Click(TObject* Sender)
{
    SetAlign(alNone);
    SetParent(nullptr);
    Memo1->Lines()->Add("Float");
    ListNodeAddresses();
}

// One line per node, in tree order: its text and its node object's address.
void TForm2::ListNodeAddresses()
{
    AnsiString line;
    const int count = TreeView1->Items()->Count();
    for (int i = 0; i < count; ++i) {
        TTreeNode* node = TreeView1->Items()->Item(i);
        line = node->Text();
        const AnsiString address = IntToHex(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node)), 8);
        line.cat_sprintf("'s Address : \t0x%s", address.c_str());
        Memo1->Lines()->Add(line);
    }
}
