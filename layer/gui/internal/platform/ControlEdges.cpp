// Edges of framed controls that show in every colour scheme and at every scale.
#include "gui/internal/platform/ControlEdges.h"

#include "gui/internal/platform/Contrast.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {
double WorseContrast(const QColor& c, const QColor& a, const QColor& b)
{
    return std::min(ContrastRatio(c, a), ContrastRatio(c, b));
}

// The colour of what lies inside the frame: a scrolled control's viewport.
QColor SurfaceOf(const QFrame* frame)
{
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(frame))
        return area->viewport()->palette().color(area->viewport()->backgroundRole());
    return frame->palette().color(frame->backgroundRole());
}

// The colour of what lies around it: the parent's face.
QColor FaceAround(const QFrame* frame)
{
    const QWidget* parent = frame->parentWidget();
    if (!parent)
        return frame->palette().color(QPalette::Window);
    return parent->palette().color(parent->backgroundRole());
}

// The colour the style draws the frame's outer edge in: the frame drawn on
// a small image over the face, the pixel of the outer column halfway down
// that stands out most from the face (a style may draw a double line).
QColor StyleEdgeOf(const QFrame* frame, const QColor& face)
{
    constexpr int kSide = 24;
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(face);
    QStyleOptionFrame option;
    option.initFrom(frame);
    option.rect = image.rect();
    option.lineWidth = frame->lineWidth();
    option.midLineWidth = frame->midLineWidth();
    option.frameShape = frame->frameShape();
    if (frame->frameShadow() == QFrame::Sunken)
        option.state |= QStyle::State_Sunken;
    else if (frame->frameShadow() == QFrame::Raised)
        option.state |= QStyle::State_Raised;
    option.state.setFlag(QStyle::State_HasFocus, frame->hasFocus());
    {
        QPainter painter(&image);
        frame->style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, frame);
    }
    const int width = std::clamp(frame->frameWidth(), 1, kSide / 2);
    QColor best = QColor(image.pixel(0, kSide / 2));
    for (int x = 1; x < width; ++x) {
        const QColor c(image.pixel(x, kSide / 2));
        if (ContrastRatio(c, face) > ContrastRatio(best, face))
            best = c;
    }
    return best;
}

class EdgeKeeper final : public QObject {
public:
    explicit EdgeKeeper(QFrame* frame) : QObject(frame), frame_(frame) { frame->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != frame_)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::Paint:
            if (painting_)
                break;
            // The control paints itself first (the frame, the style's
            // edge), then the ring goes over the edge.
            painting_ = true;
            static_cast<QObject*>(frame_)->event(event);
            painting_ = false;
            paint();
            return true;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The style's edge may change with the focus.
            frame_->update();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QColor edgeColour()
    {
        const QColor face = FaceAround(frame_), surface = SurfaceOf(frame_);
        const bool focused = frame_->hasFocus();
        const qint64 key = frame_->palette().cacheKey();
        if (!cached_ || key != key_ || face != face_ || surface != surface_ || focused != focused_ ||
            frame_->style() != style_) {
            cached_ = true;
            key_ = key;
            face_ = face;
            surface_ = surface;
            focused_ = focused;
            style_ = frame_->style();
            edge_ = VisibleEdgeColor(StyleEdgeOf(frame_, face), face, surface);
        }
        return edge_;
    }

    void paint()
    {
        if (frame_->frameShape() == QFrame::NoFrame || frame_->frameWidth() <= 0)
            return;
        const QColor edge = edgeColour();
        QPainter painter(frame_);
        // The frame's rectangle in device pixels, its sides rounded to the
        // nearest pixel boundary as the toolkit rounds the widget's own.
        const QTransform toDevice = painter.deviceTransform();
        const QRectF device = toDevice.mapRect(QRectF(frame_->frameRect()));
        const int left = int(std::lround(device.left())), top = int(std::lround(device.top()));
        const int right = int(std::lround(device.right())), bottom = int(std::lround(device.bottom()));
        const double scale = frame_->devicePixelRatioF();
        const int line = std::max(1, int(std::floor(scale + 1e-6)));
        if (right - left < 2 * line || bottom - top < 2 * line)
            return;
        painter.setWorldTransform(toDevice.inverted());
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRect(left, top, right - left, line), edge);
        painter.fillRect(QRect(left, bottom - line, right - left, line), edge);
        painter.fillRect(QRect(left, top, line, bottom - top), edge);
        painter.fillRect(QRect(right - line, top, line, bottom - top), edge);
    }

    QFrame* frame_;
    bool painting_ = false;
    bool cached_ = false;
    qint64 key_ = 0;
    QColor face_, surface_, edge_;
    bool focused_ = false;
    const QStyle* style_ = nullptr;
};
}  // namespace

QColor VisibleEdgeColor(const QColor& styleEdge, const QColor& face, const QColor& surface)
{
    if (WorseContrast(styleEdge, face, surface) >= kLineContrast)
        return styleEdge;
    // Away from one, then from the other; the two lie on one side of the
    // edge's lightness in every scheme that has one, so the second move
    // keeps the first.
    const QColor first = LegibleAgainst(styleEdge, face, kLineContrast);
    if (WorseContrast(first, face, surface) >= kLineContrast)
        return first;
    const QColor second = LegibleAgainst(first, surface, kLineContrast);
    if (WorseContrast(second, face, surface) >= kLineContrast)
        return second;
    const QColor third = LegibleAgainst(styleEdge, surface, kLineContrast);
    const QColor candidates[] = {first, second, third, QColor(Qt::black), QColor(Qt::white)};
    return *std::max_element(std::begin(candidates), std::end(candidates), [&](const QColor& a, const QColor& b) {
        return WorseContrast(a, face, surface) < WorseContrast(b, face, surface);
    });
}

void KeepEdgesVisible(QFrame* frame)
{
    new EdgeKeeper(frame);
}
