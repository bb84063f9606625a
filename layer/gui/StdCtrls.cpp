// Standard controls over Qt widgets.
//
// Sections: the memo's document layout (only what is asked for), the
// memo's edit widget (pending appends, the program's edits outside undo),
// the memo's lines, TMemo, TButton, registration.
#include "gui/StdCtrls.h"

#include "core/Exceptions.h"
#include "core/Registry.h"
#include "gui/internal/platform/ControlEdges.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/platform/Dispatch.h"
#include "gui/internal/platform/QtConversions.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// ---- the memo's document layout -----------------------------------------------------------------
// Lays out only the lines that are asked for: those painted, hit by the
// mouse, under the caret or otherwise measured. A width or font change only
// marks every layout as out of date (a generation count) and throws away
// the few that were laid out, so it costs the same for ten lines or a
// million; each line is laid out again when it is next asked for. Every
// visual line is one line pitch high, so a line's place follows from the
// number of visual lines before it, which the document keeps for each block
// in its block tree (QTextBlock::setLineCount, found again through
// findBlockByLineNumber and firstLineNumber in logarithmic time). A block
// not laid out since the last change counts with the lines it had when it
// was last laid out (one, if never): the place of what is on screen comes
// from those counts, and a line's own count is corrected once it is shown.
class LogLayout final : public QAbstractTextDocumentLayout {
public:
    explicit LogLayout(QTextDocument* doc) : QAbstractTextDocumentLayout(doc) { Invalidate(); }

    void draw(QPainter* painter, const PaintContext& context) override
    {
        const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
        // The edit gives the caret's width as a property of its layout.
        const QVariant widthProperty = property("cursorWidth");
        const int cursorWidth = widthProperty.isValid() ? widthProperty.toInt() : 1;
        painter->save();
        painter->setPen(context.palette.color(QPalette::Text));
        QTextBlock block = BlockAtY(clip.top());
        ++painting_;
        while (block.isValid()) {
            const qreal top = Top(block);
            if (top > clip.bottom())
                break;
            QTextLayout* tl = LaidOut(block);
            const int bpos = block.position();
            const int blen = block.length();
            QList<QTextLayout::FormatRange> selections;
            for (const Selection& sel : context.selections) {
                const int start = sel.cursor.selectionStart() - bpos;
                const int end = sel.cursor.selectionEnd() - bpos;
                if (start < blen && end > start && end >= 0) {
                    QTextLayout::FormatRange range;
                    range.start = qMax(start, 0);
                    range.length = qMin(end, blen) - range.start;
                    range.format = sel.format;
                    selections.append(range);
                } else if (!sel.cursor.hasSelection() && sel.format.hasProperty(QTextFormat::FullWidthSelection) &&
                           block.contains(sel.cursor.position())) {
                    QTextLayout::FormatRange range;
                    range.start = 0;
                    range.length = blen;
                    range.format = sel.format;
                    selections.append(range);
                }
            }
            // The layout's own position is the block's place (set by
            // LaidOut), which QTextLayout adds to the offset given here.
            const QPointF offset(0, 0);
            tl->draw(painter, offset, selections, clip);
            const int cpos = context.cursorPosition;
            if ((cpos >= bpos && cpos < bpos + blen) || (cpos < -1 && !tl->preeditAreaText().isEmpty())) {
                const int at = cpos < -1 ? tl->preeditAreaPosition() - (cpos + 2) : cpos - bpos;
                tl->drawCursor(painter, offset, at, cursorWidth);
            }
            block = block.next();
        }
        --painting_;
        painter->restore();
    }

    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override
    {
        QTextBlock block = BlockAtY(point.y());
        if (!block.isValid())
            return -1;
        QTextLayout* tl = LaidOut(block);
        const qreal top = LineTop(block);
        const QTextDocument* doc = document();
        if (point.y() < top) {
            if (accuracy == Qt::ExactHit)
                return -1;
            return block.position();
        }
        int index = static_cast<int>((point.y() - top) / pitch_);
        if (index >= tl->lineCount()) {
            if (accuracy == Qt::ExactHit)
                return -1;
            if (!block.next().isValid())
                return doc->characterCount() - 1;
            index = tl->lineCount() - 1;
        }
        const QTextLine line = tl->lineAt(index);
        if (!line.isValid())
            return block.position();
        if (accuracy == Qt::ExactHit && !line.naturalTextRect().contains(QPointF(point.x(), line.y() + 1)))
            return -1;
        return block.position() + line.xToCursor(point.x());
    }

    int pageCount() const override { return 1; }

    QSizeF documentSize() const override
    {
        const QTextDocument* doc = document();
        const qreal margin = doc->documentMargin();
        const qreal width = qMax(PageWidth(), widest_ + 2 * margin);
        return QSizeF(width, 2 * margin + static_cast<qreal>(doc->lineCount()) * pitch_);
    }

    QRectF frameBoundingRect(QTextFrame* frame) const override
    {
        if (frame != document()->rootFrame())
            return QRectF();
        return QRectF(QPointF(0, 0), documentSize());
    }

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        if (!block.isValid())
            return QRectF();
        const QTextLayout* tl = LaidOut(block);
        const qreal margin = document()->documentMargin();
        return QRectF(0, Top(block), qMax(PageWidth(), widest_ + 2 * margin), tl->lineCount() * pitch_);
    }

    // Lays out the last page of the document, from its end up, so that the
    // place of its end is known before the edit scrolls there.
    void LayOutEnd(qreal height) const
    {
        qreal covered = 0;
        for (QTextBlock block = document()->lastBlock(); block.isValid() && covered < height;
             block = block.previous())
            covered += LaidOut(block)->lineCount() * pitch_;
    }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        QTextDocument* doc = document();
        // The whole document "changed": a new page width, font, margin or
        // text option (what a text edit tells its layout on a resize).
        if (from == 0 && charsRemoved == 0 && charsAdded == doc->characterCount()) {
            Invalidate();
        } else {
            // An edit: the blocks it touched are laid out again when asked.
            QTextBlock block = doc->findBlock(from);
            const QTextBlock last = doc->findBlock(qMax(0, from + charsAdded - 1));
            while (block.isValid()) {
                block.clearLayout();
                block.setUserState(-1);
                if (block.lineCount() < 1)
                    block.setLineCount(1);
                if (block == last)
                    break;
                block = block.next();
            }
        }
        emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        // The document's blocks already count the lines the edit added.
        SizeChanged();
    }

private:
    qreal PageWidth() const { return document()->pageSize().width() > 0 ? document()->pageSize().width() : 0; }

    // Everything laid out is out of date: a new generation, the few layouts
    // made in the last one dropped, the line pitch measured again.
    void Invalidate()
    {
        QTextDocument* doc = document();
        ++generation_;
        for (int number : laidOut_) {
            QTextBlock block = doc->findBlockByNumber(number);
            if (block.isValid())
                block.clearLayout();
        }
        laidOut_.clear();
        distinctLaidOut_ = 0;
        widest_ = 0;
        const QFontMetricsF metrics(doc->defaultFont());
        pitch_ = qMax<qreal>(1, qCeil(metrics.ascent() + metrics.descent() + qMax<qreal>(0, metrics.leading())));
    }

    // Where a block's first visual line is.
    qreal LineTop(const QTextBlock& block) const
    {
        return document()->documentMargin() + static_cast<qreal>(block.firstLineNumber()) * pitch_;
    }

    qreal Top(const QTextBlock& block) const { return LineTop(block); }

    // The block whose visual lines cover y (by the counts the blocks have now).
    QTextBlock BlockAtY(qreal y) const
    {
        const QTextDocument* doc = document();
        const int line = qMax(0, static_cast<int>((y - doc->documentMargin()) / pitch_));
        QTextBlock block = doc->findBlockByLineNumber(qMin(line, qMax(0, doc->lineCount() - 1)));
        return block.isValid() ? block : doc->lastBlock();
    }

    // The block's layout for the present width and font, made now if it is
    // out of date; a new count of visual lines goes into the block tree.
    QTextLayout* LaidOut(const QTextBlock& block) const
    {
        QTextLayout* tl = block.layout();
        if (block.userState() == generation_ && tl->lineCount() > 0) {
            tl->setPosition(QPointF(0, Top(block)));
            return tl;
        }
        const QTextDocument* doc = document();
        const qreal margin = doc->documentMargin();
        qreal available = PageWidth() > 0 ? PageWidth() - 2 * margin : qreal(INT_MAX);
        if (available < 1)
            available = 1;
        tl->setTextOption(doc->defaultTextOption());
        tl->beginLayout();
        int count = 0;
        for (;;) {
            QTextLine line = tl->createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            line.setLineWidth(available);
            line.setPosition(QPointF(margin, count * pitch_));
            widest_ = qMax(widest_, line.naturalTextWidth());
            ++count;
        }
        tl->endLayout();
        QTextBlock b = block;
        b.setUserState(generation_);
        laidOut_.push_back(block.blockNumber());
        // A block laid out again (after an edit, say) is listed again: with
        // no width change for a long while the list is kept to one entry a
        // block.
        if (laidOut_.size() > 8192 && laidOut_.size() > 2 * distinctLaidOut_) {
            std::sort(laidOut_.begin(), laidOut_.end());
            laidOut_.erase(std::unique(laidOut_.begin(), laidOut_.end()), laidOut_.end());
            distinctLaidOut_ = laidOut_.size();
        }
        const int lines = qMax(1, count);
        if (block.lineCount() != lines) {
            b.setLineCount(lines);
            SizeChanged();
        } else if (widest_ + 2 * margin > toldSize_.width()) {
            SizeChanged();
        }
        tl->setPosition(QPointF(0, Top(block)));
        return tl;
    }

    // A new count of visual lines moves the lines below and the end of the
    // document: told at once, except while painting, where a new scroll
    // range would scroll and paint again from inside the paint.
    void SizeChanged() const
    {
        auto* self = const_cast<LogLayout*>(this);
        if (painting_ == 0) {
            if (documentSize() != toldSize_) {
                toldSize_ = documentSize();
                emit self->documentSizeChanged(toldSize_);
            }
            return;
        }
        if (sizeQueued_)
            return;
        sizeQueued_ = true;
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->sizeQueued_ = false;
                self->toldSize_ = self->documentSize();
                emit self->documentSizeChanged(self->toldSize_);
                emit self->update(QRectF(0., 0., 1000000000., 1000000000.));
            },
            Qt::QueuedConnection);
    }

    int generation_ = 0;
    qreal pitch_ = 1;
    mutable qreal widest_ = 0;
    // Blocks laid out since the last change of width or font, by number.
    // Numbers move with edits, so one may name another block by then:
    // clearing a block that was not laid out costs nothing.
    mutable std::vector<int> laidOut_;
    mutable std::size_t distinctLaidOut_ = 0;
    mutable int painting_ = 0;
    mutable bool sizeQueued_ = false;
    mutable QSizeF toldSize_;  // the size last given in documentSizeChanged
};

// ---- the memo's edit widget ---------------------------------------------------------------------
// A plain-text edit that holds appended lines back and inserts a whole run of
// them in one edit block: one block edit costs about a tenth of as many
// single appends. The run goes in on the next read, on any other edit, before
// the user touches the text, and from a zero-time queued call so that it
// shows without a read.
// The program's own edits of the log (appended lines, the lines' Put, Insert
// and Delete) are not the user's typing: they stay out of the undo history,
// and each ends what could be undone before it, since the user's edits
// would no longer apply to the text as it stands. Turning the history off
// empties it; it is on again for what the user types next.
class ProgramEdit {
public:
    explicit ProgramEdit(QTextDocument* doc) : doc_(doc), enabled_(doc->isUndoRedoEnabled())
    {
        doc_->clearUndoRedoStacks();
        doc_->setUndoRedoEnabled(false);
    }
    ~ProgramEdit() { doc_->setUndoRedoEnabled(enabled_); }
    ProgramEdit(const ProgramEdit&) = delete;
    ProgramEdit& operator=(const ProgramEdit&) = delete;

private:
    QTextDocument* doc_;
    bool enabled_;
};

class MemoEdit final : public QTextEdit {
public:
    MemoEdit()
    {
        setAcceptRichText(false);
        setAutoFormatting(QTextEdit::AutoNone);
        document()->setDocumentLayout(new LogLayout(document()));
        setLineWrapMode(QTextEdit::WidgetWidth);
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
        const ProgramEdit outsideUndo(doc);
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
        return QTextEdit::event(e);
    }

    // A chord with Alt is a command for a menu or the window manager, never
    // text: Qt's edit would type Alt+Minus as "-".
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->modifiers() & Qt::AltModifier) && !e->text().isEmpty()) {
            e->ignore();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }

    bool viewportEvent(QEvent* e) override
    {
        if (TouchesText(e->type()))
            Flush();
        if (TouchesText(e->type()) || e->type() == QEvent::Paint)
            ApplyView();
        return QTextEdit::viewportEvent(e);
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
                QTextEdit::resizeEvent(&resize);
                // The top line stays in place; a caret at the end (a log
                // being followed) stays in view when the lines wrap anew.
                if (textCursor().atEnd()) {
                    Layout()->LayOutEnd(viewport()->height());
                    ensureCursorVisible();
                }
            }
        }
        if (followEnd_) {
            followEnd_ = false;
            Layout()->LayOutEnd(viewport()->height());
            QTextCursor end(document());
            end.movePosition(QTextCursor::End);
            setTextCursor(end);
        }
    }

    const LogLayout* Layout() const { return static_cast<const LogLayout*>(document()->documentLayout()); }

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

// ---- the memo's lines ---------------------------------------------------------------------------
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
        const ProgramEdit outsideUndo(cursor.document());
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
        const ProgramEdit outsideUndo(cursor.document());
        cursor.beginEditBlock();
        cursor.insertText(ToQString(text));
        cursor.insertBlock();
        cursor.endEditBlock();
    }

    void Delete(int index) override
    {
        const QTextBlock block = Block(index);
        QTextCursor cursor(block);
        const ProgramEdit outsideUndo(cursor.document());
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

// ---- TMemo --------------------------------------------------------------------------------------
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
        e->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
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

// ---- TButton ------------------------------------------------------------------------------------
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

// ---- registration -------------------------------------------------------------------------------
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
