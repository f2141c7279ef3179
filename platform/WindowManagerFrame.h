#pragma once
// The frame that the window manager will put around a window that is not on
// screen yet. Until the window manager has taken a window on, nothing tells
// its frame; the desktop's conventions (EWMH: _NET_REQUEST_FRAME_EXTENTS)
// let a program ask for it beforehand, the window manager answering with the
// frame it would give the window as it stands, its kind and sizes as marked.

#include <QtCore/QMargins>

#include <optional>

class QWindow;

namespace kt {

// The margins that frame will leave around the window's inside; nothing
// where no window manager answers: another window system than X, none
// running, one that does not offer the answer, or one that has not given it
// within half a second.
std::optional<QMargins> AskWindowManagerFrame(const QWindow& window);

} // namespace kt
