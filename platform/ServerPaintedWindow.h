#pragma once
// A window that the program shows just before its thread blocks (a wait for
// another program's lock) paints nothing until that thread handles events
// again: X tells a window to paint itself once it is on the screen, and the
// program hears of that only after the wait. The X server paints a window's
// background by itself wherever the window comes on the screen; handed the
// window's picture as its background, the server shows what the window
// says for as long as the program waits.

class QWidget;

namespace kt {

// The window shown where it is hidden, its picture, as it paints itself
// now, made its background on the X server, and everything the program
// asked of the server so far (the window itself, its map) sent at once:
// the server paints the picture as the window comes on the screen, or at
// once where it is there already. False where the picture cannot be
// handed over: another window system than X, or a window whose pixels are
// not 32 bits wide; the window is shown all the same, and paints itself as
// any other once its thread handles events again.
bool ShowPaintedByTheServer(QWidget& window);

// The window's background on the X server back to none, as Qt makes its
// windows: the window paints itself alone again, and a part of it that
// comes on the screen shows nothing of an old picture first.
void EndPaintedByTheServer(QWidget& window);

} // namespace kt
