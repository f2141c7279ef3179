#include "core/widgets/ModalRunner.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kt {
namespace {

QStringList g_warnings;

void Record(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

} // namespace

// The user closes a window and, at once, clicks the command that opens it
// again: both clicks wait in the queue while the machine is busy, and the
// second reaches the program while the window's run, its window gone, has
// not returned yet. The second does nothing and gives no answer (before,
// Qt was asked for a second run of the dialog inside its first and refused
// it); the command works again once the run has returned.
TEST(ModalRunner, ACommandThatComesWhileItsDialogsRunEndsDoesNothing)
{
    QWidget main;
    QPushButton* command = new QPushButton(QStringLiteral("Open"), &main);
    main.resize(200, 100);
    QDialog dialog(&main);
    QPushButton* close = new QPushButton(QStringLiteral("Close"), &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    int runs = 0;
    std::vector<std::optional<int>> answers;
    std::vector<int> runsUnderWay;
    QObject::connect(command, &QPushButton::clicked, [&] {
        runsUnderWay.push_back(ModalRunsUnderWay());
        answers.push_back(ShowModal(dialog));
    });
    QObject::connect(&dialog, &QDialog::finished, [&] { ++runs; });
    main.show();

    g_warnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(&Record);
    // The first opening; inside its run, Close and the command queued one behind the other.
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(dialog.isVisible());
        EXPECT_TRUE(ModalRunUnderWay(dialog));
        test::QueueClick(close);
        test::QueueClick(command);
    });
    command->click();
    qInstallMessageHandler(before);

    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(runsUnderWay, (std::vector<int>{0, 1}));
    // The second gave no answer (nobody answered it); the first, Close's.
    EXPECT_EQ(answers, (std::vector<std::optional<int>>{std::nullopt, QDialog::Rejected}));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(ModalRunUnderWay(dialog));
    EXPECT_EQ(ModalRunsUnderWay(), 0);

    // Once the run has returned, the command opens the dialog again.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        dialog.accept();
    });
    command->click();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(answers.back(), QDialog::Accepted);
}

} // namespace kt
