#include "program_fixture.h"

#include "gui/Application.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/platform/QtConversions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QWidget>

#include <cmath>

void PrintTo(const TRect& r, std::ostream* os)
{
    *os << "(" << r.Left << "," << r.Top << " " << r.Width() << "x" << r.Height() << ")";
}

// ---- reading the program's state ---------------------------------------------
namespace {
void AppendLevel(std::string& out, const std::vector<TTreeNode*>& siblings)
{
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        TTreeNode* node = siblings[i];
        if (i > 0)
            out += ", ";
        out += node->Text().str();
        if (node->HasChildren()) {
            std::vector<TTreeNode*> children;
            for (int c = 0; c < node->Count(); ++c)
                children.push_back(node->Item(c));
            out += node->Expanded() ? " [" : " <";
            AppendLevel(out, children);
            out += node->Expanded() ? "]" : ">";
        }
    }
}
}  // namespace

std::string TreeShape(const TTreeView* tree)
{
    // Walked through first node and next sibling, not the absolute index the
    // program's report uses, so the two ways check each other.
    std::vector<TTreeNode*> roots;
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNextSibling())
        roots.push_back(n);
    std::string out;
    AppendLevel(out, roots);
    return out;
}

std::vector<std::string> LogLines(const TMemo* memo)
{
    std::vector<std::string> lines;
    TStrings* strings = memo->Lines();
    for (int i = 0; i < strings->Count(); ++i)
        lines.push_back(strings->Get(i).str());
    return lines;
}

std::vector<std::string> TabListNames(const TWinControl* control)
{
    std::vector<std::string> names;
    for (TWinControl* c : control->TabList())
        names.push_back(c->Name().str());
    return names;
}

std::vector<std::string> FocusChainNames(const TWinControl* parent, const TWinControl* first)
{
    std::vector<std::string> names;
    QWidget* start = WidgetOf(first);
    QWidget* w = start;
    // The chain is circular; the bound only stops a broken one.
    for (int step = 0; step < 10000; ++step) {
        TControl* c = ControlOf(w);
        // Only a control's own widget counts: a memo's viewport or a tree's
        // header are stops inside the control, not controls of their own.
        if (c && c->Parent() == parent && WidgetOf(c) == w && (w->focusPolicy() & Qt::TabFocus))
            names.push_back(c->Name().str());
        w = w->nextInFocusChain();
        if (w == start)
            break;
    }
    return names;
}

namespace {
void Activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ProcessEvents();
}
}  // namespace

std::vector<std::string> TabKeyNames(const TWinControl* first, int presses)
{
    QWidget* start = WidgetOf(first);
    Activate(start->window());
    start->setFocus(Qt::OtherFocusReason);
    std::vector<std::string> names;
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
        TControl* c = ControlOf(QApplication::focusWidget());
        names.push_back(c ? c->Name().str() : std::string("(none)"));
    }
    return names;
}

std::string FocusedControlName(const TControl* control)
{
    Activate(WidgetOf(control)->window());
    TControl* c = ControlOf(QApplication::focusWidget());
    return c ? c->Name().str() : std::string("(none)");
}

int TextHeightOf(const TForm* form)
{
    return QFontMetrics(ToQFont(*form->Font())).height();
}

int ScaledForText(int designValue, const TForm* form)
{
    return static_cast<int>(std::lround(designValue * static_cast<double>(TextHeightOf(form)) / 13.0));
}

TRect ScaledForText(int left, int top, int width, int height, const TForm* form)
{
    return {ScaledForText(left, form), ScaledForText(top, form), ScaledForText(left + width, form),
            ScaledForText(top + height, form)};
}

// ---- acting as the user ----------------------------------------------------------
void ProcessEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void ClickAsUser(const TControl* control)
{
    QWidget* w = WidgetOf(control);
    Activate(w->window());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    ProcessEvents();
}

// ---- the fixture -------------------------------------------------------------------
void ProgramTest::SetUp()
{
    Application->SetMessageBoxHook([this](const AnsiString& caption, const AnsiString& text) {
        boxes_.push_back({caption.str(), text.str()});
    });
    // main.cpp's sequence; the application object itself was initialised
    // once for the whole run, and Initialize does nothing the second time.
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(&Form1);
    Application->CreateForm(&Form2);
    panelShowingAfterCreation_ = Form2->Showing();
    hostShowingAfterCreation_ = Form1->Showing();
    // What Application->Run does before it enters the loop, which the tests
    // run themselves where they need it.
    Application->MainForm()->Show();
    ProcessEvents();
}

void ProgramTest::TearDown()
{
    // Last created first, as the application object would free them.
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    ProcessEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Application->SetMessageBoxHook({});
    // The forms took every window of theirs with them, pop-ups included.
    for (QWidget* w : QApplication::topLevelWidgets())
        ADD_FAILURE() << "a window outlived the forms: " << w->metaObject()->className();
}
