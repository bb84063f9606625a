// Forms from their resources, and one Dock+Float cycle of the real panel, on
// Qt's offscreen platform.
//
// Sections:
//   [Construction]  reading and building TForm1 and TForm2, then destroying them
//   [Cycle]         Button1Click, the events it caused, Button2Click, its events
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// ---------------------------------------------------------------- [Construction]

// No owner: the application already owns a Form1 and a Form2, and names
// are unique per owner.
// Widgets a form hands to Qt for later deletion are deleted inside the
// timing too, so the figure is the whole life of a form that never shows.
template <class Form>
void BM_ConstructForm(benchmark::State& state)
{
    for (auto _ : state) {
        auto* form = new Form(nullptr);
        benchmark::DoNotOptimize(form);
        delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------- [Cycle]

// The baseline's cycle, without a window manager: offscreen has none, so
// this is the layer's and Qt's own share of a cycle. The log is emptied
// outside the timing so every cycle starts from the same memo.
void BM_DockFloatCycle(benchmark::State& state)
{
    for (auto _ : state) {
        Form2->Button1Click(Form2->Button1);
        QCoreApplication::processEvents();
        Form2->Button2Click(Form2->Button2);
        QCoreApplication::processEvents();
        state.PauseTiming();
        Form2->Memo1->Lines()->Clear();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_ConstructForm<TForm1>)->Name("BM_ConstructForm/TForm1")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConstructForm<TForm2>)->Name("BM_ConstructForm/TForm2")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DockFloatCycle)->Unit(benchmark::kMicrosecond);
