#pragma once
// A small always-on-top window shown just below an input field while the
// user types in it (the editors preview a price in it: amount and currency
// in a large font, smaller when it would reach past the form). It never
// takes the focus, and keeps itself inside the desktop's width: a long text pushes it left so that its right edge stays
// 5 pixels inside the desktop, and it stays flush there when the text gets
// shorter again.

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace kt {

class TMyHintWindow : public QWidget {
    Q_OBJECT
public:
    // owner: the field below which the window belongs.
    explicit TMyHintWindow(QWidget* owner);

    // Shows text, resizing and moving the window to fit it.
    void ShowText(const QString& text);
    // Moves the window under the owner's current position (the editors call
    // it when their form moves), sized for its current text.
    void FollowOwner();
    // Takes rect as the window's bounds, then sizes it for text and paints.
    void ActivateHint(const QRect& rect, const QString& text);
    // From now on the window's right edge stays inside this widget's: a
    // text too wide for the room left of that edge is drawn smaller.
    void SetBoundary(QWidget* boundary);
    // While this widget shows, the window stands below it, never over it
    // (the field's own message under it); null: none.
    void SetKeepClear(QWidget* widget);

    QWidget* owner() const { return m_owner; }
    const QString& text() const { return Text; }

    QString Text;
    int AnchorX = 0;   // owner's client origin on the screen ...
    int AnchorY = 0;   // ... and 5 pixels below its bottom

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ResizeToText(const QString& text);
    void PlaceClamped(int left, int top, int right, int bottom, int oldRight);
    QSize TextExtent() const;
    void UpdateAnchor();
    void FitFont(int left);

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_boundary;
    QPointer<QWidget> m_keepClear;
};

// Makes a hint window for control and shows the control's short tool tip
// (the part before the first "|") 6 pixels below it.
TMyHintWindow* ShowControlHint(QWidget* control);

// Destroys the window held in the variable and empties it; an empty
// variable is left alone.
void FreeHintWindow(TMyHintWindow*& window);

} // namespace kt
