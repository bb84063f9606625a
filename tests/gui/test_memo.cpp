// The memo: its lines as a string list over the document, the merging of
// appended lines into one edit, the user's own text, and its form properties.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/FormReader.h"
#include "gui/StdCtrls.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <memory>
#include <string>
#include <vector>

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

// ---- undo: the user's typing only ---------------------------------------------------
namespace {
struct UndoCase {
    const char* name;
    bool typeBefore;    // the user types before the program's line
    bool typeAfter;     // the user types after it
    const char* after;  // the text after Ctrl+Z
    bool undoable;      // whether Undo was on offer before Ctrl+Z
};
}  // namespace

// The program's lines are not the user's typing: Undo never takes one back,
// and a program line ends what could be undone before it; what the user
// types after the last program line is undone as usual.
TEST_F(MemoTest, UndoTakesBackOnlyTheUsersTyping)
{
    const UndoCase cases[] = {
        {"nothing typed", false, false, "Memo1\nlog\n", false},
        {"typed, then a program line", true, false, "Memo1\ntyped\nlog\n", false},
        {"typed after the program line", false, true, "Memo1\nlog\n", true},
    };
    QWidget window;
    Edit()->setParent(&window);
    window.show();
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        lines->SetText("Memo1");
        QTest::keyClick(Edit(), Qt::Key_End, Qt::ControlModifier);
        if (c.typeBefore) {
            QTest::keyClick(Edit(), Qt::Key_Return);
            QTest::keyClicks(Edit(), "typed");
        }
        lines->Add("log");
        QApplication::processEvents();
        if (c.typeAfter)
            QTest::keyClicks(Edit(), "more");
        EXPECT_EQ(Edit()->document()->isUndoAvailable(), c.undoable);
        std::unique_ptr<QMenu> menu(Edit()->createStandardContextMenu());
        const QList<QAction*> actions = menu->actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.front()->isEnabled(), c.undoable) << actions.front()->text().toStdString();
        QTest::keyClick(Edit(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(lines->Text().str(), c.after);
    }
    // The lines' own edits are the program's too.
    lines->SetText("a\nb\nc");
    lines->Put(0, "A");
    lines->Insert(1, "inserted");
    lines->Delete(3);
    EXPECT_FALSE(Edit()->document()->isUndoAvailable());
    QTest::keyClick(Edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines->Text().str(), "A\ninserted\nb\n");
    Edit()->setParent(nullptr);
}

// ---- the layout: only what is in view ------------------------------------------------
namespace {
// Blocks whose layout holds lines: those laid out and not dropped since.
int LaidOutBlocks(const QTextDocument* doc)
{
    int count = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        if (b.layout() && b.layout()->lineCount() > 0)
            ++count;
    return count;
}
}  // namespace

// A long log at a new width: only the page in view is laid out, it wraps at
// the new width, and a line the caret moves to is laid out at that width.
TEST_F(MemoTest, AWidthChangeLaysOutOnlyThePageInView)
{
    memo->SetBounds(0, 0, 300, 200);
    Edit()->show();
    // Fits 400 px in any font, wraps at 120 in any.
    const std::string longLine = std::string(10, 'x') + " " + std::string(10, 'y');
    std::vector<AnsiString> many;
    for (int i = 0; i < 50000; ++i)
        many.emplace_back(i % 2 ? AnsiString(longLine) : AnsiString("Node " + std::to_string(i)));
    lines->AddLines(many);
    QApplication::processEvents();
    QTextDocument* doc = Edit()->document();
    for (int width : {120, 400, 121}) {
        SCOPED_TRACE(width);
        memo->SetBounds(0, 0, width, 200);
        QApplication::processEvents();
        const int laidOut = LaidOutBlocks(doc);
        EXPECT_GT(laidOut, 0);
        EXPECT_LT(laidOut, 100);
        // The newest line is in view, wrapped at the present width.
        const QTextBlock last = doc->lastBlock().previous();
        const QRect box = Edit()->cursorRect(QTextCursor(last));
        EXPECT_GE(box.top(), 0);
        EXPECT_LE(box.bottom(), Edit()->viewport()->height());
        EXPECT_EQ(last.layout()->lineCount() > 1, width < 400);
    }
    // A line far from the view, once the caret is on it.
    QTextCursor middle(doc->findBlockByNumber(25001));
    Edit()->setTextCursor(middle);
    QApplication::processEvents();
    EXPECT_GT(doc->findBlockByNumber(25001).layout()->lineCount(), 1);
    const QRect box = Edit()->cursorRect();
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), Edit()->viewport()->height());
    Edit()->hide();
}

// What a click hits is where the caret is drawn, in wrapped lines too.
TEST_F(MemoTest, AClickLandsWhereTheCaretIsDrawn)
{
    memo->SetBounds(0, 0, 120, 200);
    Edit()->show();
    lines->Add("short");
    lines->Add("a line long enough to wrap twice at this width");
    lines->Add("end");
    QApplication::processEvents();
    const QTextDocument* doc = Edit()->document();
    for (int pos : {0, 3, 8, 20, 30, 40, doc->characterCount() - 2}) {
        SCOPED_TRACE(pos);
        QTextCursor at(Edit()->document());
        at.setPosition(pos);
        const QRect box = Edit()->cursorRect(at);
        EXPECT_EQ(Edit()->cursorForPosition(box.center()).position(), pos);
    }
    Edit()->hide();
}

// Each line is painted where the caret says it is: rows of the line hold
// ink, the rows below the last line none.
TEST_F(MemoTest, LinesArePaintedWhereTheyAre)
{
    memo->SetBounds(0, 0, 200, 150);
    Edit()->show();
    for (int i = 0; i < 30; ++i)
        lines->Add(AnsiString("WWWW " + std::to_string(i)));
    QApplication::processEvents();
    const QImage shot = Edit()->viewport()->grab().toImage();
    const QRgb paper = shot.pixel(shot.width() - 2, shot.height() - 2);
    auto inkIn = [&](int top, int bottom) {
        for (int y = qMax(0, top); y <= qMin(shot.height() - 1, bottom); ++y)
            for (int x = 0; x < shot.width() / 2; ++x)
                if (shot.pixel(x, y) != paper)
                    return true;
        return false;
    };
    const QTextDocument* doc = Edit()->document();
    const QRect last = Edit()->cursorRect(QTextCursor(doc->lastBlock().previous()));
    const QRect before = Edit()->cursorRect(QTextCursor(doc->lastBlock().previous().previous()));
    ASSERT_GE(before.top(), 0);
    EXPECT_TRUE(inkIn(last.top(), last.bottom()));
    EXPECT_TRUE(inkIn(before.top(), before.bottom()));
    // Below the empty line after the last one (where the caret is): no ink.
    const QRect caretLine = Edit()->cursorRect(QTextCursor(doc->lastBlock()));
    EXPECT_FALSE(inkIn(caretLine.bottom() + 2, shot.height() - 1));
    Edit()->hide();
}
