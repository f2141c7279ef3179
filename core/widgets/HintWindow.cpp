/*
 * Shows a frameless, always-on-top window that never takes the focus, beneath an owner widget.
 * ShowText, ActivateHint and FollowOwner all pass through FitFont, which shrinks the font to fit
 * the room left of an optional boundary widget. They then measure the text and hand the desired
 * rectangle to PlaceClamped. PlaceClamped moves it below an optional keep-clear widget and keeps
 * it within the desktop's right edge, then shows it. paintEvent draws the single line of text,
 * elided when it is still too wide.
 */
#include "core/widgets/HintWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace kt {
namespace {

const QColor kBackground(243, 242, 235);
const QColor kTextColour(95, 95, 95);
constexpr int kLeftMargin = 18;
// Added to the text's advance to give the window's width.
constexpr int kExtraWidth = 32 + 10;
constexpr int kPixelSize = 30;
// FitFont never goes below this size, even when the text still does not fit.
constexpr int kSmallestPixelSize = 8;

QFont HintFont(int pixelSize = kPixelSize)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelSize);
    return f;
}

int DesktopWidth(const QWidget* near)
{
    const QScreen* screen = near ? near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QRect desk = screen->virtualGeometry();
    // The virtual desktop's right edge, e.g. x -1920 and width 3840 give 1920; 0 without any
    // screen.
    return desk.x() + desk.width();
}

} // namespace

TMyHintWindow::TMyHintWindow(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus)
    , m_owner(owner)
{
    // Together with the focus flags, showing the window leaves the focus in the field being typed
    // in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(HintFont());
    UpdateAnchor();
}

void TMyHintWindow::UpdateAnchor()
{
    if (!m_owner)
        return;
    const QPoint origin = m_owner->mapToGlobal(QPoint(0, 0));
    AnchorX = origin.x();
    AnchorY = origin.y() + m_owner->height() + 5;
}

QSize TMyHintWindow::TextExtent() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(Text), fm.height());
}

void TMyHintWindow::ShowText(const QString& text)
{
    ResizeToText(text);
}

void TMyHintWindow::ActivateHint(const QRect& rect, const QString& text)
{
    setGeometry(rect);
    ResizeToText(text);
}

void TMyHintWindow::SetBoundary(QWidget* boundary)
{
    m_boundary = boundary;
}

void TMyHintWindow::SetKeepClear(QWidget* widget)
{
    m_keepClear = widget;
}

void TMyHintWindow::FitFont(int left)
{
    int px = kPixelSize;
    if (m_boundary) {
        // Shrinks one pixel at a time. For example, with 200 pixels of room and text 180 wide at
        // 30 pixels, 180 + 42 = 222 > 200, so it tries 29 pixels.
        const int room = m_boundary->mapToGlobal(QPoint(m_boundary->width(), 0)).x() - left;
        while (px > kSmallestPixelSize && QFontMetrics(HintFont(px)).horizontalAdvance(Text) + kExtraWidth > room)
            --px;
    }
    if (font().pixelSize() != px)
        setFont(HintFont(px));
}

void TMyHintWindow::ResizeToText(const QString& text)
{
    // Left and top stay as they are; the new right edge follows the text, and the old right edge
    // is passed along for PlaceClamped's comparison.
    const QRect current = geometry();
    Text = text;
    FitFont(current.x());
    const QSize extent = TextExtent();
    PlaceClamped(current.x(), current.y(), current.x() + extent.width() + kExtraWidth, current.y() + extent.height(),
                 current.x() + current.width());
}

void TMyHintWindow::FollowOwner()
{
    // Taken before the anchor moves, so PlaceClamped can tell whether the window got narrower.
    const int oldRight = geometry().x() + geometry().width();
    UpdateAnchor();
    FitFont(AnchorX);
    const QSize extent = TextExtent();
    PlaceClamped(AnchorX, AnchorY, AnchorX + extent.width() + kExtraWidth, AnchorY + extent.height(), oldRight);
}

void TMyHintWindow::PlaceClamped(int left, int top, int right, int bottom, int oldRight)
{
    if (m_keepClear && m_keepClear->isVisible()) {
        const int below = m_keepClear->mapToGlobal(QPoint(0, m_keepClear->height())).y() + 2;
        // Moves the window to 2 pixels below the widget; bottom moves by the same amount, so the
        // height is kept.
        if (top < below) {
            bottom += below - top;
            top = below;
        }
    }
    const int desktop = DesktopWidth(m_owner ? m_owner.data() : this);
    // Within 20 pixels of the edge, the window shifts so its right edge lands 5 pixels inside,
    // e.g. desktop 1920 and right 2000 give a shift of 85 and right 1915.
    if (right + 20 > desktop) {
        const int shift = right - (desktop - 5);
        left -= shift;
        right -= shift;
    }
    // A window pushed left by a longer text stays flush with the right edge.
    if (right + 20 < desktop && oldRight > right && left < AnchorX) {
        const int shift = (desktop - 5) - right;
        left += shift;
        right += shift;
    }
    setGeometry(left, top, right - left, bottom - top);
    show();
    update();
}

void TMyHintWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(kTextColour);
    p.setFont(font());
    const QRect area = rect().adjusted(kLeftMargin, 0, 0, 0);
    // Text wider than the area left of the margin ends in an ellipsis.
    const QString shown = QFontMetrics(font()).elidedText(Text, Qt::ElideRight, area.width());
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

TMyHintWindow* ShowControlHint(QWidget* control)
{
    auto* window = new TMyHintWindow(control);
    const QString hint = control->toolTip().section(QLatin1Char('|'), 0, 0);
    QPoint pos = control->mapToGlobal(QPoint(0, 0));
    pos.ry() += control->height() + 6;
    const QFontMetrics fm(window->font());
    // Only the rectangle's position survives: ActivateHint keeps its left and top but sizes the
    // window from the text again.
    QRect rect = fm.boundingRect(QRect(0, 0, DesktopWidth(control), 0), Qt::TextWordWrap, hint);
    rect.moveTopLeft(pos);
    rect.adjust(0, 0, 12, 2);
    window->ActivateHint(rect, hint);
    return window;
}

void FreeHintWindow(TMyHintWindow*& window)
{
    if (!window)
        return;
    // Clearing the variable keeps a second call from deleting the window again.
    delete window;
    window = nullptr;
}

} // namespace kt
