// The memo: its lines as a string list over the document, the merging of
// appended lines into one edit, the user's own text, and its form properties.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/FormReader.h"
#include "gui/StdCtrls.h"
#include "gui/internal/ControlPeer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <memory>
#include <string>

namespace {

class MemoTest : public ::testing::Test {
protected:
    QTextEdit* Edit() const { return qobject_cast<QTextEdit*>(WidgetOf(memo.get())); }
    // What the window shows, with no read through the lines in between.
    std::string Shown() const { return Edit()->toPlainText().toStdString(); }

    std::unique_ptr<TMemo> memo = std::make_unique<TMemo>(nullptr);
    TStrings* lines = memo->Lines();
};

std::string Numbered(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

}  // namespace

TEST_F(MemoTest, ManyAddsAreReadBackExactly)
{
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(lines->Add(AnsiString("line " + std::to_string(i))), i);
    EXPECT_EQ(lines->Count(), 1000);
    EXPECT_EQ(lines->Get(0), AnsiString("line 0"));
    EXPECT_EQ(lines->Get(999), AnsiString("line 999"));
    EXPECT_EQ(lines->Text().str(), Numbered(1000));
    EXPECT_THROW(lines->Get(1000), EListError);
    EXPECT_THROW(lines->Get(-1), EListError);
}

// A run of appends reaches the document as one change, however long it is.
TEST_F(MemoTest, ARunOfAddsIsOneDocumentEdit)
{
    int changes = 0;
    QObject::connect(Edit()->document(), &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
    for (int i = 0; i < 500; ++i)
        lines->Add(AnsiString("line " + std::to_string(i)));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(lines->Count(), 500);
    EXPECT_EQ(changes, 1);
}

// Appends show once the event loop runs, without any read.
TEST_F(MemoTest, HeldBackLinesShowWhenTheLoopRuns)
{
    lines->Add("first");
    lines->Add("second");
    QApplication::processEvents();
    EXPECT_EQ(Shown(), "first\nsecond\n");
}

// Every operation sees the held-back lines in their place.
TEST_F(MemoTest, AddsInterleavedWithOtherOperations)
{
    lines->Add("a");
    EXPECT_EQ(lines->Count(), 1);
    lines->Add("b");
    EXPECT_EQ(lines->Get(1), AnsiString("b"));
    lines->Add("c");
    lines->Put(0, "A");
    EXPECT_EQ(lines->Text().str(), "A\nb\nc\n");
    lines->Add("d");
    lines->Insert(1, "i");
    EXPECT_EQ(lines->Text().str(), "A\ni\nb\nc\nd\n");
    lines->Add("e");
    lines->Delete(5);
    lines->Delete(0);
    EXPECT_EQ(lines->Text().str(), "i\nb\nc\nd\n");
    lines->Add("f");
    EXPECT_EQ(lines->Add("g"), 5);
    lines->Insert(6, "h");
    EXPECT_EQ(lines->Text().str(), "i\nb\nc\nd\nf\ng\nh\n");

    // Lines held back when the list is cleared never arrive later.
    lines->Add("late");
    lines->Clear();
    QApplication::processEvents();
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_EQ(Shown(), "");
}

TEST_F(MemoTest, TextRoundTripsLinesAsUtf8)
{
    struct Case {
        const char* label;
        const char* set;
        int count;
        const char* text;
    };
    const Case cases[] = {
        {"empty", "", 0, ""},
        {"one line without a break", "one", 1, "one\n"},
        {"CR LF breaks", "a\r\nb\r\n", 2, "a\nb\n"},
        {"an empty line inside", "a\n\nb\n", 3, "a\n\nb\n"},
        {"non-ASCII and a no-break space", "Knoten \xC3\xBC \xE7\xAF\x80\xE7\x82\xB9\n\xC2\xA0x\n", 2,
         "Knoten \xC3\xBC \xE7\xAF\x80\xE7\x82\xB9\n\xC2\xA0x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lines->Add("held back and replaced");
        lines->SetText(c.set);
        EXPECT_EQ(lines->Count(), c.count);
        EXPECT_EQ(lines->Text().str(), c.text);
    }
    lines->Clear();
    lines->Add("\xE7\xAF\x80");
    lines->Add("");
    EXPECT_EQ(lines->Count(), 2);
    EXPECT_EQ(lines->Get(0), AnsiString("\xE7\xAF\x80"));
    EXPECT_EQ(lines->Get(1), AnsiString(""));
}

// The user's typing stays where it was typed, before and after appends.
TEST_F(MemoTest, UserTypedTextIsKept)
{
    QWidget window;
    Edit()->setParent(&window);
    window.show();

    QTest::keyClicks(Edit(), "typed");
    lines->Add("log 1");
    EXPECT_EQ(lines->Text().str(), "typed\nlog 1\n");

    // Text typed while appended lines are still held back lands after them,
    // from the keyboard or from an input method.
    lines->Add("log 2");
    QTest::keyClicks(Edit(), "x");
    lines->Add("log 3");
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("ü"));
    QApplication::sendEvent(Edit(), &composed);
    EXPECT_EQ(lines->Text().str(), "typed\nlog 1\nlog 2\nx\nlog 3\n\xC3\xBC\n");
    Edit()->setParent(nullptr);
}

// A chord with Alt belongs to a menu or the window manager: it types
// nothing, with or without a selection; the same key without Alt does.
TEST_F(MemoTest, AltChordsTypeNothing)
{
    QWidget window;
    Edit()->setParent(&window);
    window.show();
    lines->Add("log");
    QTest::keyClick(Edit(), Qt::Key_Minus, Qt::AltModifier);
    QTest::keyClick(Edit(), Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(lines->Text().str(), "log\n");
    Edit()->selectAll();
    QTest::keyClick(Edit(), Qt::Key_Minus, Qt::AltModifier);
    EXPECT_EQ(lines->Text().str(), "log\n");
    QTest::keyClick(Edit(), Qt::Key_Minus);
    EXPECT_EQ(lines->Text().str(), "-\n");
    Edit()->setParent(nullptr);
}

TEST_F(MemoTest, EditBehaviour)
{
    QTextEdit* edit = Edit();
    EXPECT_EQ(edit->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(edit->tabChangesFocus());
}

// The memo lays a new width out once the loop runs (docking passes it
// through several widths in a row); the wrapping must then follow the last
// width, narrower and wider alike.
TEST_F(MemoTest, WrappingFollowsTheLastWidth)
{
    memo->SetBounds(0, 0, 400, 200);
    Edit()->show();
    lines->Add(AnsiString(std::string(60, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z')));
    ASSERT_EQ(lines->Count(), 1);
    auto visualLines = [&] {
        QApplication::processEvents();
        const QTextBlock block = Edit()->document()->findBlockByNumber(0);
        return block.layout() ? block.layout()->lineCount() : -1;
    };
    const int wide = visualLines();
    memo->SetBounds(0, 0, 300, 200);
    memo->SetBounds(0, 0, 90, 200);
    const int narrow = visualLines();
    EXPECT_GT(narrow, wide);
    memo->SetBounds(0, 0, 400, 200);
    EXPECT_EQ(visualLines(), wide);
    Edit()->hide();
}

// Adding lines puts the caret after them and scrolls them into view, as a log
// should; the newest line stays in view when the width changes and the lines
// wrap anew, and a caret the user moved elsewhere is not pulled back by a
// resize.
TEST_F(MemoTest, AddedLinesScrollIntoView)
{
    memo->SetBounds(0, 0, 300, 120);
    Edit()->show();
    auto lastLineShown = [&] {
        QApplication::processEvents();
        const QTextBlock last = Edit()->document()->lastBlock().previous();
        const QRectF box = Edit()->cursorRect(QTextCursor(last)).toRectF();
        return box.top() >= 0 && box.bottom() <= Edit()->viewport()->height();
    };
    for (int i = 0; i < 40; ++i)
        lines->Add(AnsiString("Node " + std::to_string(i) + "'s Address : \t0x0000000012345678"));
    EXPECT_TRUE(lastLineShown());
    EXPECT_TRUE(Edit()->textCursor().atEnd());
    EXPECT_GT(Edit()->verticalScrollBar()->value(), 0);

    memo->SetBounds(0, 0, 120, 120);  // every line wraps
    EXPECT_TRUE(lastLineShown());
    memo->SetBounds(0, 0, 300, 120);
    EXPECT_TRUE(lastLineShown());

    // The caret at the start shows the first line, at the top as a text edit
    // scrolls it (the document's top margin may be scrolled off).
    Edit()->moveCursor(QTextCursor::Start);
    memo->SetBounds(0, 0, 120, 120);
    QApplication::processEvents();
    EXPECT_LE(Edit()->verticalScrollBar()->value(), Edit()->document()->documentMargin());
    Edit()->hide();
}

// A form resource sets the memo's lines and properties through the registry,
// "Lines.Strings" included.
TEST(MemoForm, PropertiesAreReadFromAFormStream)
{
    auto text = [](const char* s) {
        FormValue v;
        v.kind = ValueKind::String;
        v.text = s;
        return v;
    };
    auto ident = [](const char* s) {
        FormValue v;
        v.kind = ValueKind::Ident;
        v.text = s;
        return v;
    };
    FormValue strings;
    strings.kind = ValueKind::List;
    strings.items = {text("Memo1"), text("\xE7\xAF\x80")};
    FormValue no;
    no.kind = ValueKind::False;

    FormObject memoObject;
    memoObject.className = "TMemo";
    memoObject.name = "Memo1";
    memoObject.properties = {{"Lines.Strings", strings},
                             {"ImeName", text("Japanese")},
                             {"ScrollBars", ident("ssVertical")},
                             {"WordWrap", no}};
    FormObject root;
    root.className = "TWinControl";
    root.name = "Host";
    root.children = {memoObject};
    const std::vector<std::uint8_t> bytes = WriteFormStream(root);

    TWinControl host(nullptr);
    ReadComponentFromStream(&host, *registry::ClassOf<TWinControl>(), bytes, "THOST");
    auto* memo = dynamic_cast<TMemo*>(host.FindComponent("Memo1"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Lines()->Text().str(), "Memo1\n\xE7\xAF\x80\n");
    EXPECT_EQ(memo->ImeName(), AnsiString("Japanese"));
    EXPECT_EQ(memo->ScrollBars(), ssVertical);
    EXPECT_FALSE(memo->WordWrap());
    auto* edit = qobject_cast<QTextEdit*>(WidgetOf(memo));
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(edit->lineWrapMode(), QTextEdit::NoWrap);
}
