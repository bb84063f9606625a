// What screen readers and other assistive tools see of the layer's windows:
// forms as windows named by their caption, the self-drawn title bar of a
// docked form with its buttons, and the tree view's nodes.
#pragma once

// Registers the layer's accessible interfaces with the toolkit. Call once,
// before the QApplication is made, so that they come before the toolkit's
// own for the widgets they cover.
void InstallAccessibility();
