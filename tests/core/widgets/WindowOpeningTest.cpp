#include "core/widgets/WindowOpening.h"

#include "core/net/FrmParam.h"
#include "platform/UserMessage.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QShowEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace kt {
namespace {

// Counts the openings its helper tells.
class CountingDialog : public QDialog {
public:
    int openings = 0;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        if (m_opening.opens(e))
            ++openings;
    }
    void hideEvent(QHideEvent* e) override
    {
        m_opening.hidden(e);
        QDialog::hideEvent(e);
    }

private:
    WindowOpening m_opening;
};

TEST(WindowOpening, OnlyTheProgramsShowAfterItsHideOpensTheWindow)
{
    CountingDialog d;
    d.show();
    EXPECT_EQ(d.openings, 1);
    test::IconifyAndRestore(d);
    test::IconifyAndRestore(d);
    EXPECT_EQ(d.openings, 1);
    d.show();   // already open
    EXPECT_EQ(d.openings, 1);
    d.hide();
    d.show();
    EXPECT_EQ(d.openings, 2);
    d.close();
    d.open();
    EXPECT_EQ(d.openings, 3);
    d.done(QDialog::Rejected);
}

// A window that the window system minimized (with the program) and that the
// program then closed opens the next time normal, by the program's rule for
// every window; a restore is no opening and changes nothing.
TEST(WindowOpening, AWindowClosedWhileMinimizedOpensNormal)
{
    QObject* rule = InstallWindowOpenings(*qApp);
    CountingDialog d;
    d.show();
    d.setWindowState(d.windowState() | Qt::WindowMinimized);   // as the window manager's iconify leaves it
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.isMinimized());
    d.hide();   // closed by the program while minimized
    ASSERT_TRUE(d.isMinimized());
    d.show();
    EXPECT_EQ(d.openings, 2);
    EXPECT_FALSE(d.isMinimized());
    EXPECT_FALSE(d.windowHandle()->windowStates() & Qt::WindowMinimized);
    delete rule;
}

// A modal window belongs to the window it blocks: the modal window on top,
// else the main window; whatever owner it was made with, or none.
TEST(WindowOpening, AModalWindowBelongsToTheWindowItBlocks)
{
    QObject* rule = InstallWindowOpenings(*qApp);
    QWidget main;
    SetHostWindow(HostWindow::Main, &main);
    main.show();
    QDialog upload(&main);
    upload.setModal(true);
    upload.show();
    QDialog question(&main);   // made for the main window, shown over the upload window
    question.setModal(true);
    question.show();
    EXPECT_EQ(question.windowHandle()->transientParent(), upload.windowHandle());
    question.hide();
    upload.hide();
    QDialog message;   // made without an owner
    message.setModal(true);
    message.show();
    EXPECT_EQ(message.windowHandle()->transientParent(), main.windowHandle());
    message.hide();
    SetHostWindow(HostWindow::Main, nullptr);
    delete rule;
}

// A dialog opens centred over the window it blocks, wherever the user put
// that window, not over the window it was made for.
TEST(WindowOpening, ADialogOpensCentredOverTheWindowItBlocks)
{
    QObject* rule = InstallWindowOpenings(*qApp);
    QWidget main;
    SetHostWindow(HostWindow::Main, &main);
    main.setGeometry(0, 0, 700, 500);
    main.show();
    QDialog upload(&main);
    upload.setModal(true);
    upload.resize(300, 200);
    upload.show();
    QDialog question(&main);   // made for the main window
    question.setModal(true);
    question.resize(100, 50);
    for (const QPoint dragged : {QPoint(20, 30), QPoint(380, 280)}) {
        upload.windowHandle()->setPosition(dragged);   // as the window manager moves it
        QCoreApplication::processEvents();
        ASSERT_EQ(upload.geometry().topLeft(), dragged);
        question.show();
        const QPoint at = question.geometry().topLeft();
        EXPECT_EQ(question.geometry().center(), upload.geometry().center())
            << "the upload window at " << dragged.x() << "," << dragged.y() << ", the question at " << at.x() << "," << at.y();
        question.hide();
    }
    upload.hide();
    SetHostWindow(HostWindow::Main, nullptr);
    delete rule;
}

// A window that the program placed itself (as the ad editors place
// themselves over the main window) past a corner of the screen opens wholly
// on the screen, its frame too, at that corner; one that fits opens where
// the program put it.
TEST(WindowOpening, AWindowPlacedPastTheScreensEdgeOpensOnTheScreen)
{
    QObject* rule = InstallWindowOpenings(*qApp);
    const QRect desk = qApp->primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint placed;   // where the program puts the window's frame
        std::function<bool(const QRect&)> holds;
    };
    const Case cases[] = {
        {"past the bottom-right corner", desk.bottomRight() - QPoint(100, 50),
         [&desk](const QRect& frame) { return frame.bottomRight() == desk.bottomRight(); }},
        {"past the top-left corner", desk.topLeft() - QPoint(40, 30),
         [&desk](const QRect& frame) { return frame.topLeft() == desk.topLeft(); }},
        {"within the screen", desk.topLeft() + QPoint(10, 20),
         [&desk](const QRect& frame) { return frame.topLeft() == desk.topLeft() + QPoint(10, 20); }},
    };
    for (const Case& c : cases) {
        QDialog editor;
        editor.setModal(true);
        editor.resize(300, 200);
        editor.move(c.placed);
        editor.show();
        const QRect frame = editor.frameGeometry();
        EXPECT_TRUE(desk.contains(frame) && c.holds(frame))
            << c.name << ": its frame at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        editor.hide();
    }
    delete rule;
}

// The connection window puts the focus on its first edit when it opens,
// not when it is restored while the user types in another one.
TEST(WindowOpening, ARestoreLeavesTheFocusWhereTheUserPutIt)
{
    test::TempProgramFolder folder;
    TFrmParam d;
    d.show();
    EXPECT_EQ(d.focusWidget(), d.BProxyServer);
    d.BProxyPort->setFocus();
    test::IconifyAndRestore(d);
    EXPECT_EQ(d.focusWidget(), d.BProxyPort);
    d.hide();
    d.show();
    EXPECT_EQ(d.focusWidget(), d.BProxyServer);
}

} // namespace
} // namespace kt
