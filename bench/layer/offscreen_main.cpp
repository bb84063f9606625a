// The main of the Google Benchmark suites that need the program's forms: it
// brings the application object up on Qt's offscreen platform, creates Form1
// and Form2 the way the program's start-up does and shows the main form, so
// every suite measures against the same two live windows.
#include "Unit1.h"
#include "Unit2.h"
#include "gui/Application.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Benchmarks run without a display unless the caller chose a platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QPA_FONTDIR", "/usr/share/fonts", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(&Form1);
    Application->CreateForm(&Form2);
    Form1->Show();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
