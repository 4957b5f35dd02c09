#pragma once
// Runs work once a window has been painted for the first time: what may take a while then
// starts after the user sees the window, not before.

#include <functional>

class QWidget;

namespace FirstPaint {

// Runs work from the event loop after window's first paint, or once it is hidden, or should
// neither come, a moment after the call. Runs it once; not at all when window goes first.
void then(QWidget *window, std::function<void()> work);

} // namespace FirstPaint
