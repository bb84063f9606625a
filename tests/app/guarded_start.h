// Runs the program's real start-up sequence (main.cpp, renamed to
// docknodes_main) in a forked child, so that every run gets a fresh
// application object, and reports what the child saw through a pipe.
#pragma once

#include <functional>
#include <string>
#include <vector>

int docknodes_main();

struct ExceptionBox {
    std::string caption;
    std::string text;
};

struct GuardedStartReport {
    // Filled from the pipe; `complete` says the child got as far as
    // reporting after docknodes_main returned.
    bool complete = false;
    std::vector<ExceptionBox> boxes;
    int returned = -1;         // docknodes_main's result
    bool hostCreated = false;  // Form1 != nullptr afterwards
    bool hostEverShown = false;
    bool panelReferenceSet = false;  // Form2 != nullptr afterwards
    // How the child ended: exit code, or the signal that ended it.
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;
    // What the application would call its title, for the box caption.
    std::string title;
};

// `prepare` runs in the child before docknodes_main: it arms whatever
// failure the case needs. The child watches the box through the
// application's message-box hook and ends by returning from its main the
// way the program does, so the application's own shutdown runs too.
GuardedStartReport RunGuardedStartInChild(const std::function<void()>& prepare);
