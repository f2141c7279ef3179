#pragma once
// A message's text held within the screen, whatever it holds: a word wider
// than a line gets places to break, a text taller than the room for it
// scrolls, and a plain box of a few lines shows the text's beginning. The
// program's message boxes and the plug-ins' are held alike through these.

#include <QSize>
#include <QString>

class QFontMetrics;
class QLabel;
class QMessageBox;
class QPoint;
class QScrollArea;
class QStyle;
class QWidget;

namespace kt {

// The text with a place to break (a zero-width space) after every character
// of each word wider than width, so that a word-wrapping label can wrap it.
QString BreakableText(const QString& text, const QFontMetrics& fm, int width);

// A message's text laid out for a box: wrapped at width (a word longer than
// that where it must), tabs expanded; taller than maxHeight, it scrolls.
struct MessageTextLayout {
    QString shown;          // the text with its long words breakable
    QSize size;             // the whole text laid out
    QSize area;             // what it takes in the box: no taller than
                            // maxHeight, and wider by the scroll bar when it scrolls
    bool scrolls = false;
};
MessageTextLayout LayOutMessageText(const QString& text, const QFontMetrics& fm, int width, int maxHeight,
                                    const QStyle& style);

// Puts label, showing layout.shown, in parent with its top left at topLeft;
// when the text scrolls, inside a scroll area ("MessageScroll") of
// layout.area that scrolls it up and down. A label placed before in such an
// area is taken out of it first. Returns the scroll area, or null.
QScrollArea* PlaceMessageText(QLabel* label, QWidget* parent, const MessageTextLayout& layout, const QPoint& topLeft);

// Puts the text into a plain message box, which neither breaks nor scrolls
// it: at most its first 1,000 characters and 20 lines, "…" after them, a
// long word broken at a third of the screen's width, so that the box fits
// the screen. Returns whether the text is shown whole.
bool SetPlainMessageText(QMessageBox& box, const QString& text);

} // namespace kt
