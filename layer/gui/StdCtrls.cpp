// Standard controls over Qt widgets.
//
// Sections: the memo's edit widget (pending appends), the memo's lines,
// TMemo, TButton, registration.
#include "gui/StdCtrls.h"

#include "core/Exceptions.h"
#include "core/Registry.h"
#include "gui/internal/ControlEdges.h"
#include "gui/internal/ControlPeer.h"
#include "gui/internal/Dispatch.h"
#include "gui/internal/QtConversions.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <vector>

namespace {

// ---- the memo's edit widget -------------------------------------------------------
// A plain-text edit that holds appended lines back and inserts a whole run of
// them in one edit block: one block edit costs about a tenth of as many
// single appends. The run goes in on the next read, on any other edit, before
// the user touches the text, and from a zero-time queued call so that it
// shows without a read.
class MemoEdit final : public QPlainTextEdit {
public:
    MemoEdit()
    {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
    }

    // Held-back lines wait as UTF-8 text, each line ended by "\n", in chunks
    // of whole lines: adding a line copies its bytes with no allocation of
    // its own, and no chunk grows past the size the allocator serves from
    // its heap. One growing buffer would be copied on every doubling and,
    // once large, be handed out as fresh pages by the system each time (a
    // 10,000-line report spent half its time in those page faults).
    void Append(const AnsiString& line)
    {
        AppendLine(line.str());
        ScheduleFlush();
    }

    void Append(const std::vector<AnsiString>& lines)
    {
        for (const AnsiString& line : lines)
            AppendLine(line.str());
        ScheduleFlush();
    }

    int PendingCount() const { return pendingCount_; }
    void DropPending()
    {
        pending_.clear();
        pendingCount_ = 0;
    }

    // Lines already in the document: its blocks, without a trailing empty one.
    int DocumentLineCount() const
    {
        const QTextDocument* doc = document();
        int count = doc->blockCount();
        if (doc->lastBlock().length() <= 1)
            --count;
        return count;
    }

    void Flush()
    {
        if (pendingCount_ == 0)
            return;
        std::vector<std::string> chunks;
        chunks.swap(pending_);
        pendingCount_ = 0;
        QTextDocument* doc = document();
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        // Every appended line ends with a block break, so the document ends
        // with an empty block; text typed after it is a line of its own.
        if (doc->lastBlock().length() > 1)
            cursor.insertBlock();
        // One insertText per chunk of joined lines: insertText turns each
        // "\n" into a block break itself, and a few calls per run instead of
        // two per line bring a 100,000-line report close to setting the text
        // at once. The edit block announces the whole run as one change.
        for (const std::string& chunk : chunks)
            cursor.insertText(QString::fromUtf8(chunk.data(), static_cast<qsizetype>(chunk.size())));
        cursor.endEditBlock();
        // Adding a line puts the caret after it and scrolls it into view, so
        // a log shows its newest lines. Only the page at the end is laid out
        // and drawn then: the one Qt lays out for the scroll range anyway.
        // The scroll waits like a resize does, so reads that insert held-back
        // lines (Count, say, after each Add) do not lay that page out each time.
        followEnd_ = true;
        ScheduleViewUpdate();
    }

protected:
    // The user's edits land where the lines they see are, so held-back lines
    // go in before any key, input-method text, click or drop reaches the edit.
    // A held-back resize or scroll is applied before the edit paints or is
    // touched.
    bool event(QEvent* e) override
    {
        if (TouchesText(e->type())) {
            Flush();
            ApplyView();
        }
        return QPlainTextEdit::event(e);
    }

    // A chord with Alt is a command for a menu or the window manager, never
    // text: Qt's edit would type Alt+Minus as "-".
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->modifiers() & Qt::AltModifier) && !e->text().isEmpty()) {
            e->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }

    bool viewportEvent(QEvent* e) override
    {
        if (TouchesText(e->type()))
            Flush();
        if (TouchesText(e->type()) || e->type() == QEvent::Paint)
            ApplyView();
        return QPlainTextEdit::viewportEvent(e);
    }

    // A new width makes Qt drop the layout of every line and shape the lines
    // on screen and the last page again (for the scroll range). Docking and
    // floating the panel pass the memo through several widths in one go (the
    // drawn frame comes and goes, the alignment changes), and a shown widget
    // gets one more resize with no old size, so each is held back and only
    // the size the memo has when the event loop next runs is laid out, once,
    // and not at all when that is the size already laid out.
    void resizeEvent(QResizeEvent*) override
    {
        resizePending_ = size() != laidOutSize_;
        if (resizePending_)
            ScheduleViewUpdate();
    }

private:
    void ScheduleViewUpdate()
    {
        if (viewQueued_)
            return;
        viewQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                viewQueued_ = false;
                ApplyView();
            },
            Qt::QueuedConnection);
    }

    // The held-back view work: the layout for the size the memo has now,
    // then the scroll to the newest lines.
    void ApplyView()
    {
        if (resizePending_) {
            resizePending_ = false;
            if (size() != laidOutSize_) {
                // The old size is what the document was laid out for, so Qt
                // lays it out again only when the width really differs.
                QResizeEvent resize(size(), laidOutSize_.isValid() ? laidOutSize_ : QSize(-1, -1));
                laidOutSize_ = size();
                QPlainTextEdit::resizeEvent(&resize);
                // Qt keeps the top line in place; a caret at the end (a log
                // being followed) stays in view when the lines wrap anew.
                if (textCursor().atEnd())
                    ensureCursorVisible();
            }
        }
        if (followEnd_) {
            followEnd_ = false;
            QTextCursor end(document());
            end.movePosition(QTextCursor::End);
            setTextCursor(end);
        }
    }

    static bool TouchesText(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::DragEnter:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    void ScheduleFlush()
    {
        if (flushQueued_)
            return;
        flushQueued_ = true;
        // The edit itself is the context: the call is dropped if the edit goes first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                flushQueued_ = false;
                Flush();
                // Scrolled in the same turn, before the lines are painted:
                // a scroll while painting would paint them again.
                ApplyView();
            },
            Qt::QueuedConnection);
    }

    void AppendLine(const std::string& line)
    {
        // Below glibc's default threshold for serving a block from fresh
        // pages, with room for the UTF-16 copy made of it on insertion.
        constexpr std::size_t kChunkBytes = 32 * 1024;
        if (pending_.empty() || pending_.back().size() + line.size() + 1 > kChunkBytes)
            pending_.emplace_back();
        pending_.back().append(line);
        pending_.back().push_back('\n');
        ++pendingCount_;
    }

    std::vector<std::string> pending_;  // chunks of whole lines, each ended by "\n"
    int pendingCount_ = 0;
    bool flushQueued_ = false;
    QSize laidOutSize_;           // the size the text was last laid out for
    bool resizePending_ = false;  // the size differs from laidOutSize_
    bool followEnd_ = false;      // lines were appended: scroll to the end
    bool viewQueued_ = false;     // a call to ApplyView is queued
};

}  // namespace

// ---- the memo's lines -------------------------------------------------------------------
// The TStrings view of a memo's document. Reads go straight to the document's
// blocks (findBlockByNumber), so they stay cheap for a long log.
class TMemoLines final : public TStrings {
public:
    explicit TMemoLines(MemoEdit* edit) : edit_(edit) {}

    int Count() const override
    {
        MemoEdit& e = Edit();
        e.Flush();
        return e.DocumentLineCount();
    }

    AnsiString Get(int index) const override { return FromQString(Block(index).text()); }

    void Put(int index, const AnsiString& text) override
    {
        QTextCursor cursor(Block(index));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(ToQString(text));
    }

    void Insert(int index, const AnsiString& text) override
    {
        MemoEdit& e = Edit();
        e.Flush();
        if (index == e.DocumentLineCount()) {
            e.Append(text);
            e.Flush();
            return;
        }
        QTextCursor cursor(Block(index));
        cursor.beginEditBlock();
        cursor.insertText(ToQString(text));
        cursor.insertBlock();
        cursor.endEditBlock();
    }

    void Delete(int index) override
    {
        const QTextBlock block = Block(index);
        QTextCursor cursor(block);
        const QTextBlock next = block.next();
        if (next.isValid()) {
            cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
        } else {
            // The last line has no line break of its own: take the one before it.
            if (block.previous().isValid())
                cursor.setPosition(block.previous().position() + block.previous().length() - 1);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }

    void Clear() override
    {
        MemoEdit& e = Edit();
        e.DropPending();
        e.clear();
    }

    int Add(const AnsiString& text) override
    {
        MemoEdit& e = Edit();
        const int index = e.DocumentLineCount() + e.PendingCount();
        e.Append(text);
        return index;
    }

    void AddLines(const std::vector<AnsiString>& lines) override { Edit().Append(lines); }

    AnsiString Text() const override
    {
        MemoEdit& e = Edit();
        e.Flush();
        const QTextDocument* doc = e.document();
        // The raw text keeps every character as stored (toPlainText would turn
        // non-breaking spaces into spaces); blocks are parted by U+2029.
        QString text = doc->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        if (doc->lastBlock().length() > 1)
            text += QLatin1Char('\n');
        return FromQString(text);
    }

    void SetText(const AnsiString& text) override
    {
        MemoEdit& e = Edit();
        e.DropPending();
        QString s = ToQString(text);
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        e.setPlainText(s);
    }

private:
    MemoEdit& Edit() const
    {
        if (!edit_)
            throw EInvalidOperation("the memo's window no longer exists");
        return *edit_;
    }

    QTextBlock Block(int index) const
    {
        MemoEdit& e = Edit();
        e.Flush();
        if (index < 0 || index >= e.DocumentLineCount())
            throw EListError("List index out of bounds (" + std::to_string(index) + ")");
        return e.document()->findBlockByNumber(index);
    }

    QPointer<MemoEdit> edit_;
};

// ---- TMemo ---------------------------------------------------------------------------
static MemoEdit* EditOf(const TMemo* memo)
{
    return static_cast<MemoEdit*>(WidgetOf(memo));
}

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* edit = new MemoEdit;
    KeepEdgesVisible(edit);
    AttachPeer(std::make_unique<ControlPeer>(edit));
    lines_ = std::make_unique<TMemoLines>(edit);
    // An edit's face is the window colour; the widget already shows it.
    color_ = clWindow;
}

TMemo::~TMemo() = default;

TStrings* TMemo::Lines() const
{
    return lines_.get();
}

void TMemo::SetWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    if (MemoEdit* e = EditOf(this))
        e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    if (MemoEdit* e = EditOf(this))
        e->setReadOnly(readOnly);
}

void TMemo::SetScrollBars(TScrollStyle bars)
{
    scrollBars_ = bars;
    if (MemoEdit* e = EditOf(this)) {
        const bool horizontal = bars == ssHorizontal || bars == ssBoth;
        const bool vertical = bars == ssVertical || bars == ssBoth;
        e->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        e->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

// ---- TButton ---------------------------------------------------------------------------
namespace {
struct ButtonPeer final : ControlPeer {
    explicit ButtonPeer(QPushButton* button) : ControlPeer(button), button(button) {}
    QPushButton* button;
    QPointer<QShortcut> escape;  // present while the button is a Cancel button
};

ButtonPeer* ButtonPeerOf(const TButton* button)
{
    auto* peer = static_cast<ButtonPeer*>(button->Peer());
    return peer && peer->widget ? peer : nullptr;
}
}  // namespace

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* button = new QPushButton;
    // Return goes to whichever control has the focus, never to a button by default.
    button->setAutoDefault(false);
    button->setDefault(false);
    // Clicks come from the window system, so they enter program code through
    // the dispatch point. The button is the connection's context: it dies
    // with this control's Qt side.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Dispatch([this] { Click(); }); });
    AttachPeer(std::make_unique<ButtonPeer>(button));
}

TButton::~TButton() = default;

void TButton::SetCaption(const AnsiString& caption)
{
    caption_ = caption;
    if (ButtonPeer* p = ButtonPeerOf(this))
        p->button->setText(ToQString(caption));
}

void TButton::Click()
{
    if (onClick_)
        onClick_(this);
}

void TButton::SetDefault(bool value)
{
    default_ = value;
    if (ButtonPeer* p = ButtonPeerOf(this))
        p->button->setDefault(value);
}

void TButton::SetCancel(bool value)
{
    cancel_ = value;
    ButtonPeer* p = ButtonPeerOf(this);
    if (!p)
        return;
    if (value && !p->escape) {
        p->escape = new QShortcut(QKeySequence(Qt::Key_Escape), p->button, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(p->escape, &QShortcut::activated, p->button, [this] { Dispatch([this] { Click(); }); });
    } else if (!value && p->escape) {
        delete p->escape.data();
    }
}

// ---- registration -----------------------------------------------------------------------
const IdentValue kScrollStyleNames[4] = {
    {"ssNone", ssNone}, {"ssHorizontal", ssHorizontal}, {"ssVertical", ssVertical}, {"ssBoth", ssBoth}};

// "Lines.Strings" reaches the memo's lines through the Lines object property;
// the list's own class must be registered for the reader to find the
// "Strings" property TStrings declares.
static const bool registeredMemoLines = RegisterClass<TMemoLines, TStrings>("TMemoLines");
static const bool registeredMemo = RegisterClass<TMemo, TWinControl>("TMemo")
                                       .Object("Lines", &TMemo::Lines)
                                       .String("ImeName", &TMemo::SetImeName)
                                       .Bool("WordWrap", &TMemo::SetWordWrap)
                                       .Bool("ReadOnly", &TMemo::SetReadOnly)
                                       .Enum("ScrollBars", &TMemo::SetScrollBars, kScrollStyleNames);
static const bool registeredButton = RegisterClass<TButton, TWinControl>("TButton")
                                         .String("Caption", &TButton::SetCaption)
                                         .Event("OnClick", &TButton::SetOnClick)
                                         .Bool("Default", &TButton::SetDefault)
                                         .Bool("Cancel", &TButton::SetCancel);
