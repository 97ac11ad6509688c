#pragma once
// What the program tells the window manager about its one window, and what it
// asks of it, beyond what Qt's window flags express. Each function does what
// the platform allows and nothing where it offers no such means.

#include <QMargins>

class QWidget;

namespace orvenna {

// Asks the window manager to treat `window` as a fixed dialog: not in the task
// bar, no minimise, maximise, full screen or resize, no close button. Qt's
// flags say this on Windows; under X11 they become hints that many window
// managers read differently, so the EWMH and Motif properties are set as
// well. Call once the native window exists and before it is first shown.
void AskForFixedDialog(QWidget& window);

// The frame the window manager will draw around `window`, known before the
// window is shown: under X11 asked with _NET_REQUEST_FRAME_EXTENTS (empty
// margins when the window manager does not offer it or does not answer
// soon), elsewhere the frame the platform reports for the native window.
QMargins ExpectedFrameMargins(QWidget& window);

}  // namespace orvenna
