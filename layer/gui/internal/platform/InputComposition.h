// What the user is composing with an input method, committed before the
// window it is typed in moves.
//
// A composition (an input method's preedit: the syllables typed so far, the
// candidate not yet chosen) lives in the input method and in the editor's
// display, not in the editor's text. When a control changes windows the
// editor loses the focus without the input method being told the way a
// click elsewhere tells it, so the composition would be dropped or left for
// the input method to flush into the wrong place.
#pragma once

class QWidget;

// Watches every input method event the application delivers, so that the
// composition still pending in a widget is known. Installed once, on the
// first call; the application object calls it when it creates the toolkit.
void WatchCompositions();

// When the focus is in `root` or one of its children: the focused editor's
// composition is committed as the input method commits it when the focus
// leaves (the input method is asked to commit, then reset, which flushes
// what it shows; what is still pending after that is committed as shown),
// and an item view's in-place editor that has the focus ends as it ends on a
// click elsewhere: its text, with the committed composition, goes into the
// item. Does nothing when the focus is elsewhere.
void CommitComposition(QWidget* root);

// Whether a composition is still pending in `widget`, as the last input
// method event it got showed it.
bool CompositionPending(const QWidget* widget);
