// The node report against its floor, for trees of 3 to 100,000 nodes.
//
// Sections:
//   [Trees]   filling the panel's tree view and a plain Qt tree of the same shape
//   [Report]  TForm2::ListNodeAddresses on the real Form2, its tree filled to N nodes
//   [Floor]   the same lines formatted into one string and set at once
//   [Build]   filling the tree view itself, which every larger run pays first
//
// Both measured parts end with the lines in the edit's document: the memo
// holds appended lines back until the event loop runs, so the report reads
// Count once more, which inserts them, before the clock stops.
#include "Unit2.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// ---------------------------------------------------------------- [Trees]

// The program's tree has a node with one child among top-level nodes; the
// larger trees repeat that shape: every second top-level node has a child.
AnsiString NodeText(int i)
{
    return AnsiString("Node ") + AnsiString(std::to_string(i));
}

void FillTreeView(TTreeView* tree, int nodes)
{
    TTreeNodes* items = tree->Items();
    items->Clear();
    TTreeNode* last = nullptr;
    for (int i = 0; i < nodes; ++i) {
        if (last && i % 3 == 2)
            items->AddChild(last, NodeText(i));
        else
            last = items->Add(nullptr, NodeText(i));
    }
}

void FillQtTree(QTreeWidget* tree, int nodes)
{
    tree->clear();
    QTreeWidgetItem* last = nullptr;
    for (int i = 0; i < nodes; ++i) {
        const QString text = QString::fromUtf8(NodeText(i).c_str());
        if (last && i % 3 == 2) {
            last->addChild(new QTreeWidgetItem(QStringList{text}));
        } else {
            last = new QTreeWidgetItem(QStringList{text});
            tree->addTopLevelItem(last);
        }
    }
}

// Seconds per node in the report, so the flatness from 1,000 to 100,000
// nodes reads straight off the table.
void CountNodes(benchmark::State& state, int nodes)
{
    state.SetItemsProcessed(state.iterations() * nodes);
    state.counters["per_node"] =
        benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------- [Report]

void BM_NodeReport(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    TMemo* memo = Form2->Memo1;
    FillTreeView(Form2->TreeView1, nodes);
    memo->Lines()->Clear();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        Form2->ListNodeAddresses();
        benchmark::DoNotOptimize(memo->Lines()->Count());
        state.PauseTiming();
        memo->Lines()->Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    CountNodes(state, nodes);
}

// ---------------------------------------------------------------- [Floor]

// A plain edit of the memo's size and wrapping, shown like the memo, and a
// plain Qt tree of the same shape as the tree view.
struct PlainPanel {
    QWidget window;
    QTreeWidget* tree = new QTreeWidget(&window);
    QPlainTextEdit* edit = new QPlainTextEdit(&window);
    PlainPanel()
    {
        tree->setGeometry(8, 8, 121, 369);
        edit->setGeometry(135, 8, 296, 369);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.resize(439, 467);
        window.show();
    }
};

void BM_NodeReportFloor(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    PlainPanel panel;
    FillQtTree(panel.tree, nodes);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        std::string text;
        char line[512];
        for (QTreeWidgetItemIterator it(panel.tree); *it; ++it) {
            const QByteArray name = (*it)->text(0).toUtf8();
            const int n = std::snprintf(line, sizeof line, "%s's Address : \t0x%08llX\n", name.constData(),
                                        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(*it)));
            text.append(line, static_cast<std::size_t>(n));
        }
        panel.edit->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        benchmark::DoNotOptimize(panel.edit->document()->blockCount());
        state.PauseTiming();
        panel.edit->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    CountNodes(state, nodes);
}

// ---------------------------------------------------------------- [Build]

void BM_TreeViewFill(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    TTreeView* tree = Form2->TreeView1;
    for (auto _ : state) {
        FillTreeView(tree, nodes);
        state.PauseTiming();
        tree->Items()->Clear();
        state.ResumeTiming();
    }
    CountNodes(state, nodes);
}

}  // namespace

BENCHMARK(BM_NodeReport)->Arg(3)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeReportFloor)->Arg(3)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeViewFill)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
