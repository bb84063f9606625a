// The edge round a framed control (the memo, the tree view): the colour the
// style draws it in, kept at kLineContrast against the face around the
// control and the surface inside it, and drawn on whole device pixels.
#pragma once

#include <QColor>

class QFrame;

// Draws `frame`'s edge over the style's own from now on: a ring of whole
// device pixels (as many as the scale has whole pixels to one of the
// toolkit's, at least one) on the outer edge of the frame, in the colour
// the style gives that edge in the widget's state (focused or not), moved
// just far enough to read on the face around the control and on the
// control's own surface. A style whose edge reads already keeps it; at a
// fractional scale the style's line may fall between device pixels, the
// ring never does.
void KeepEdgesVisible(QFrame* frame);

// The edge colour drawn: `styleEdge` made to reach kLineContrast against
// `face` (around the control) and `surface` (inside it); where no colour
// reaches it against both, the one that does best against the worse of
// the two.
QColor VisibleEdgeColor(const QColor& styleEdge, const QColor& face, const QColor& surface);
