// The end of a process whose forms are still there when it exits: the
// layer's exit handler destroys them (TApplication's destructor), after
// the toolkit's own globals made late in the run may already be gone. One
// forked child per case, so the exit is a real one.
#include <gtest/gtest.h>

#include "Unit1.h"
#include "Unit2.h"
#include "gui/Application.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Starts the forms as a benchmark or a test does, without the loop, so the
// exit handler's last registration comes before the work; then the work.
int ExitStatusAfter(void (*work)())
{
    const pid_t child = fork();
    if (child == 0) {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(&Form1);
        Application->CreateForm(&Form2);
        Form1->Show();
        work();
        std::exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

}  // namespace

// A client (or the first Dock) asks for the floating panel's window: its
// accessible interface is made, and with it the toolkit's cache of them,
// which the toolkit destroys at exit before the forms are. Destroying the
// shown window afterwards must not reach for either.
TEST(Exit, FormsOutliveTheToolkitsAccessibleObjects)
{
    const int status = ExitStatusAfter([] {
        QWidget* window = WidgetOf(Form2)->window();
        ASSERT_TRUE(window->isVisible());
        ASSERT_NE(QAccessible::queryAccessibleInterface(window), nullptr);
        // A window of plain widgets, shown and gone again, as a benchmark's
        // yardstick is: the toolkit looks for their accessible interfaces
        // among its plugins, and asks for the current GL context when the
        // window goes.
        {
            QWidget plain;
            auto* tree = new QTreeWidget(&plain);
            tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"node"}));
            new QPlainTextEdit(&plain);
            plain.show();
            QCoreApplication::processEvents();
        }
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
