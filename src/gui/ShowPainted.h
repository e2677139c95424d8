#pragma once

class QWidget;

namespace kavrin::gui {

// Shows a window and lets the window system draw it before the caller blocks the thread with
// work that pumps no events (a connection being made). Input waits meanwhile. Gives up after
// timeoutMs, and at once when the window's owner is not on the screen (minimised), where the
// window is not drawn either.
void showPainted(QWidget& window, int timeoutMs);

} // namespace kavrin::gui
