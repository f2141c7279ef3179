// An exception that leaves an event handler reaches the program's
// application object, is shown in the message box, and the program (here:
// its event loop) goes on.
#include "app/ProgramApplication.h"

#include "core/widgets/SkinMessageDlg.h"
#include "tests/support/TestSupport.h"

#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kt;
using namespace kt::test;

namespace {

class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (++handled == 1)
            throw std::runtime_error("boom");
        return true;
    }
};

} // namespace

TEST(ProgramApplication, AnExceptionFromAHandlerIsShownAndTheLoopGoesOn)
{
    ASSERT_NE(dynamic_cast<ProgramApplication*>(qApp), nullptr);
    MessageRecorder messages;
    Thrower target;
    QEvent direct(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &direct));
    EXPECT_TRUE(QCoreApplication::sendEvent(&target, &direct));   // the next one is handled as ever
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Unexpected error: boom")));
    EXPECT_EQ(messages.messages()[0].type, MsgDlgType::Error);

    // In the event loop: a timer's slot throws, later timers still run.
    bool later = false;
    QTimer::singleShot(0, qApp, [] { throw std::logic_error("from a slot"); });
    QTimer::singleShot(10, qApp, [&] { later = true; QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_TRUE(later);
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_TRUE(messages.texts()[1].startsWith(QStringLiteral("Unexpected error: from a slot")));
}
