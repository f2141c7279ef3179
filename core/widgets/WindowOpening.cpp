#include "core/widgets/WindowOpening.h"

#include "platform/UserMessage.h"
#include "platform/WindowManagerFrame.h"

#include <QApplication>
#include <QDialog>
#include <QHideEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

namespace kt {

QMargins WindowFrame(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool WindowOpening::IsOpeningShow(const QShowEvent* e)
{
    return !e->spontaneous();
}

bool WindowOpening::opens(const QShowEvent* e)
{
    if (m_open || !IsOpeningShow(e))
        return false;
    m_open = true;
    ++m_openings;
    return true;
}

bool WindowOpening::hidden(const QHideEvent* e)
{
    if (e->spontaneous() || !m_open)
        return false;
    m_open = false;
    return true;
}

namespace {

bool IsModal(const QWidget* w)
{
    return w->isModal() || w->testAttribute(Qt::WA_ShowModal);
}

// A window the program has on screen (shown, on this side of its close).
QWidget* OnScreen(QWidget* w)
{
    return w && w->isVisible() ? w->window() : nullptr;
}

// Whether window belongs, through its owners, to owner (or is owner): it
// may not own its own owner.
bool OwnedBy(const QWindow* window, const QWindow* owner)
{
    for (int depth = 0; window && depth < 64; ++depth, window = window->transientParent())
        if (window == owner)
            return true;
    return window != nullptr;
}

// A window that the window system minimized and the program then closed is
// still minimized for Qt, and so is its native window. Told at the next
// opening that it is not, that native window would be mapped there and then,
// before Qt has marked it for the window manager (modal, transient for its
// owner), as it does for a window it maps itself; the window manager reads
// those marks when it takes a window on, and would open it without them.
// So, once closed, the window lets its native window go (as Qt does at most
// closes) and is made normal while it has none: the next opening makes a
// normal one, and marks it before it maps it.
void ForgetMinimized(QWidget& window)
{
    const Qt::WindowStates normal = window.windowState() & ~Qt::WindowMinimized;
    if (QWindow* handle = window.windowHandle()) {
        handle->destroy();
        handle->setWindowStates(normal & ~Qt::WindowActive);
    }
    window.setWindowState(normal);
}

// The window a window opens over: the window it blocks, or the one it was
// made for.
QWidget* OverOf(const QWidget& window)
{
    if (QWidget* blocked = IsModal(&window) ? BlockedWindow(&window) : nullptr)
        return blocked;
    return window.parentWidget() ? window.parentWidget()->window() : nullptr;
}

// The frame a window opening now will have, and whether that is known (and
// not a guess that the window manager may still correct).
struct OpeningFrame {
    QMargins frame;
    bool known = false;
};

// What the window manager said of the frame of the windows opening now,
// until their native windows are put on screen (a window may ask during the
// work of its opening, and its placing then uses the same answer).
std::vector<std::pair<QPointer<QWindow>, OpeningFrame>>& Asked()
{
    static std::vector<std::pair<QPointer<QWindow>, OpeningFrame>> asked;
    return asked;
}

void FrameToldLater(const QPointer<QWidget>& window, const QMargins& frame);

// The frame the window manager puts around a window: the one it says it
// will put around it, none where no window manager runs, else (a window
// manager that does not say, or not in time) a guess, which the window
// manager's frame corrects once it tells it: the window's own as Qt last
// had it, else the one around the window it opens over, its bottom border
// as wide as its side's. That window's bottom may hold a grip for resizing
// (a main window that the user may resize) that a dialog of fixed size has
// not: kept on screen with it, a dialog that reached past the screen's
// bottom edge stood that much higher at its first opening than at every
// later one. What Qt last had need not be the window's frame: its closing
// may leave Qt a frame wider than the window or none, and a dialog kept on
// screen with that stood below the screen's edge or a title bar higher.
OpeningFrame FrameOf(QWidget& window, const QWidget* over)
{
    QWindow* handle = window.windowHandle();
    if (!handle)
        return {};
    auto& asked = Asked();
    std::erase_if(asked, [](const auto& a) { return !a.first; });
    const auto it = std::find_if(asked.begin(), asked.end(), [handle](const auto& a) { return a.first == handle; });
    if (it != asked.end())
        return it->second;
    const AskedFrame answer = AskWindowManagerFrame(
        *handle, [w = QPointer<QWidget>(&window)](const QMargins& frame) { FrameToldLater(w, frame); });
    OpeningFrame frame;
    const QMargins own = WindowFrame(window);
    const auto plausible = [](const QMargins& m) {
        return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
    };
    if (answer.answer != AskedFrame::NotTold) {
        frame = {answer.frame, true};
    } else if (plausible(own)) {
        frame = {own, false};
    } else {
        const QMargins guess = over ? WindowFrame(*over) : QMargins();
        frame = {plausible(guess) ? QMargins(guess.left(), guess.top(), guess.right(), guess.left()) : QMargins(), false};
    }
    asked.emplace_back(handle, frame);
    return frame;
}

// A place kept on the screen `desk`, the frame around it too.
QRect KeptOn(QRect place, const QRect& desk, const QMargins& frame)
{
    const QRect room = desk.marginsRemoved(frame);
    place.moveLeft(std::max(std::min(place.left(), room.right() + 1 - place.width()), room.left()));
    place.moveTop(std::max(std::min(place.top(), room.bottom() + 1 - place.height()), room.top()));
    return place;
}

// A dialog's place at its opening: centred over the window given (the
// screen's middle without one), as QDialog centres it, but set as the place
// of the dialog's inside, which does not hang on its frame.
QRect CentredPlace(const QWidget& dialog, const QWidget* over, const QRect& desk)
{
    QRect place(QPoint(), dialog.size());
    const QRect under = over ? over->geometry() : desk;
    const QPoint middle = under.topLeft() + QPoint(under.width() / 2, under.height() / 2);
    place.moveTopLeft(middle - QPoint(place.width() / 2, place.height() / 2));
    return place;
}

// Sees every show and hide of the program's windows; a show before the
// window is put on screen.
class WindowOpenings : public QObject {
public:
    explicit WindowOpenings(QObject* parent) : QObject(parent) { s_rule = this; }
    ~WindowOpenings() override
    {
        if (s_rule == this)
            s_rule = nullptr;
    }

    // The frame of a window placed with a guess, told by the window manager.
    static void FrameToldLater(QWidget* window, const QMargins& frame)
    {
        if (s_rule && window)
            s_rule->Replace(*window, frame);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A native window about to be put on screen, its window's show
        // event (and the work of its opening) through.
        if (e->type() == QEvent::Show && watched->isWindowType()) {
            Place(*static_cast<QWindow*>(watched));
            ForgetAsked(*static_cast<QWindow*>(watched));
            return false;
        }
        if ((e->type() != QEvent::Show && e->type() != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog))
            return false;
        if (e->type() == QEvent::Show && WindowOpening::IsOpeningShow(static_cast<QShowEvent*>(e)))
            Opens(*window);
        else if (e->type() == QEvent::Hide && !e->spontaneous())
            Closes(*window);
        return false;
    }

private:
    void Opens(QWidget& window)
    {
        // The show event comes before the window is put on screen: it is
        // put there normal, and so in front (a window manager puts a window
        // it maps on top of its owner). A window that the window system
        // minimized and the program then closed keeps that state (until its
        // close is through, see Closes); shown so, it would be mapped iconic,
        // and a window manager iconifies its owner with it.
        if (window.windowState() & Qt::WindowMinimized)
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        QWindow* handle = window.windowHandle();
        if (!handle)
            return;
        // A modal window belongs to the window it blocks: the window manager
        // keeps it above that window, iconifies it with it and brings it back
        // with it. Made without an owner, or for another window than the one
        // on top now, it would stay behind, or alone on screen.
        QWidget* blocked = IsModal(&window) ? BlockedWindow(&window) : nullptr;
        if (blocked && !OwnedBy(blocked->windowHandle(), handle))
            handle->setTransientParent(blocked->windowHandle());
        // A dialog is centred over the window it blocks, or the one it was
        // made for, and every window is kept on the screen (see Place).
        std::erase_if(m_placing, [&window](const Placing& p) { return !p.window || p.window == &window; });
        m_placing.push_back({&window, OverOf(window)});
        // Qt lets a window's native window go at its close and makes a new
        // one at the next opening, at the place it last had for the old one,
        // which need not be the window's own: the stop's question, frameless,
        // stood at the screen's top-left corner for Qt while it was on screen
        // over its upload window. Qt carries the window's own place over to
        // the new native window only for a window the program moved itself,
        // not for a dialog that QDialog centres (and centred at the same
        // place again, it has not moved at all): the question opened at that
        // corner. The native window takes the window's place, as at its
        // first opening.
        if (handle->geometry() != window.geometry())
            handle->setGeometry(window.geometry());
    }

    // A dialog that the program does not place itself is centred at each
    // opening over the window it blocks (one that blocks none: over the
    // window it was made for). QDialog centres it, as it is shown, over the
    // window it was made for, which need not be the one it blocks (the
    // stop's question, made for the main window, stood over the middle of
    // the main window, not over its upload window where the user had
    // dragged that), and it sets the place of the frame: at the first
    // opening, before the window manager has framed the dialog, Qt takes
    // that place for the dialog's inside, and the dialog stood a frame's
    // border to the left and a title bar higher than at every later
    // opening. Once the dialog has done the work of its opening (which may
    // size it) and just before its native window is put on screen, the
    // dialog's inside is set at its place, the same at every opening.
    // Every window that the program places (a dialog centred so, an ad
    // editor over the main window, a message box in the middle of the
    // screen) is kept on the screen, its frame too: nothing else keeps it
    // there where no window manager runs, and a window manager need not.
    void Place(const QWindow& handle)
    {
        const auto it = std::find_if(m_placing.begin(), m_placing.end(), [&handle](const Placing& p) {
            return p.window && p.window->windowHandle() == &handle;
        });
        if (it == m_placing.end())
            return;
        const Placing p = *it;
        m_placing.erase(it);
        QWidget& window = *p.window;
        std::erase_if(m_placed, [&window](const Placed& d) { return !d.window || d.window == &window; });
        const bool byProgram = window.testAttribute(Qt::WA_Moved);
        const bool centred = !byProgram && qobject_cast<QDialog*>(&window);
        const QScreen* screen = p.over ? p.over->screen() : window.screen();
        if ((!byProgram && !centred) || !screen
            || (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return;   // placed by the window manager
        Placed placed{&window, centred ? CentredPlace(window, p.over, screen->availableGeometry()) : window.geometry(),
                       screen->availableGeometry(), centred, QRect(), window.pos()};
        const OpeningFrame frame = FrameOf(window, p.over);
        placed.place = KeptOn(placed.Wanted(frame.frame), placed.desk, frame.frame);
        SetPlace(window, placed.place, centred);
        if (!frame.known)
            m_placed.push_back(placed);
    }

    // The frame of a window placed with a guess, told as it goes on screen:
    // the window is placed again with it, as it would have been placed had
    // the frame been told in time.
    void Replace(QWidget& window, const QMargins& frame)
    {
        const auto it = std::find_if(m_placed.begin(), m_placed.end(), [&window](const Placed& d) { return d.window == &window; });
        if (it == m_placed.end())
            return;
        const Placed placed = *it;
        m_placed.erase(it);
        if (!window.isVisible())
            return;
        SetPlace(window, KeptOn(placed.Wanted(frame), placed.desk, frame), placed.centred);
    }

    static void SetPlace(QWidget& window, const QRect& place, bool centred)
    {
        if (window.geometry() == place)
            return;
        const bool resized = window.testAttribute(Qt::WA_Resized);
        window.setGeometry(place);
        // A centred dialog was not placed by the program: centred again next time.
        window.setAttribute(Qt::WA_Moved, !centred);
        window.setAttribute(Qt::WA_Resized, resized);
    }

    static void ForgetAsked(const QWindow& handle)
    {
        std::erase_if(Asked(), [&handle](const auto& a) { return !a.first || a.first == &handle; });
    }

    static void Closes(QWidget& window)
    {
        // Closed while minimized: made normal once the close is through.
        if (window.windowState() & Qt::WindowMinimized)
            QTimer::singleShot(0, &window, [&window] {
                if (!window.isVisible() && (window.windowState() & Qt::WindowMinimized))
                    ForgetMinimized(window);
            });
    }

    // The windows that open, each with the window it opens over, until
    // their native windows are put on screen.
    struct Placing {
        QPointer<QWidget> window;
        QPointer<QWidget> over;
    };
    std::vector<Placing> m_placing;
    // A window placed at its opening. One that the program placed itself
    // (moved it) has its frame at the place the program gave (as Qt has a
    // window's place): its inside is a frame's border and title bar further
    // in, whether Qt knows the frame yet or not. Taken for the inside's
    // place at the first opening, when Qt knows no frame, and for the
    // frame's at the later ones, the window (the ad editor over the main
    // window) stood a border to the left and a title bar higher at its first
    // opening than at every later one.
    struct Placed {
        QPointer<QWidget> window;
        QRect wanted;   // a centred dialog: where its inside would be, left alone
        QRect desk;     // the screen it is kept on
        bool centred = false;
        QRect place;    // where it was put
        QPoint framePlace;   // a window placed by the program: where its frame would be

        // Where the window's inside would be, left alone, with that frame.
        QRect Wanted(const QMargins& frame) const
        {
            if (centred)
                return wanted;
            return QRect(framePlace + QPoint(frame.left(), frame.top()), wanted.size());
        }
    };
    // The windows placed with a guess of their frame, until the window
    // manager tells it.
    std::vector<Placed> m_placed;
    // Every place above is reckoned from where Qt has the windows.
    WindowPlacesFromServer m_serverPlaces;
    static inline WindowOpenings* s_rule = nullptr;
};

void FrameToldLater(const QPointer<QWidget>& window, const QMargins& frame)
{
    WindowOpenings::FrameToldLater(window.data(), frame);
}

} // namespace

QMargins FrameAtOpening(QWidget& window)
{
    return FrameOf(window, OverOf(window)).frame;
}

QWidget* BlockedWindow(const QWidget* opening)
{
    const auto other = [opening](QWidget* w) { return w && w != opening ? w : nullptr; };
    if (QWidget* top = other(OnScreen(QApplication::activeModalWidget())))
        return top;
    if (opening && opening->parentWidget())
        if (QWidget* made = other(OnScreen(opening->parentWidget()->window())))
            return made;
    if (QWidget* active = other(OnScreen(QApplication::activeWindow())))
        return active;
    return other(OnScreen(qobject_cast<QWidget*>(HostWindowObject(HostWindow::Main))));
}

QObject* InstallWindowOpenings(QApplication& app)
{
    auto* rule = new WindowOpenings(&app);
    app.installEventFilter(rule);
    return rule;
}

} // namespace kt
