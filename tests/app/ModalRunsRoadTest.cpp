// The user answers one of the program's questions and at once closes the
// main window: on a busy machine the answer and the close wait in the queue
// and reach the program in one batch, the close while the question's run,
// its window gone, has not returned. The real program on a copy of the demo
// database, the questions' real windows: the answer is carried out and
// told, the upload is not offered inside the question's run, and the
// program runs on (its close, later, offers the upload and ends it). The
// same for the photo viewer, whose close of the main window while it is
// on screen also brings it back; and for the offer that the main window's
// own close makes: a second close that comes with its answer leaves the
// main window on screen under the upload window that the answer opens.
#include "app/ProgramMain.h"
#include "core/db/Database.h"
#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "core/plugins/PlugHost.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/FormMain.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace kt::test {
namespace {

constexpr int kCarsGroup = 0;
const QString kHint = QStringLiteral("After program loading, update directories.");
const QString kMoveQuestion = QStringLiteral("All your ads of the section \"Constructors\" will be moved");
const QString kMoveDone = QStringLiteral("Data from section \"Constructors\" has been successfully translated");

// What the program showed, in order: its messages, the windows it opened
// (the upload offer among them), each marked when it came inside the run
// of the question answered in one batch with the close.
struct Shown {
    QStringList what;
    bool inRun = false;   // the question's run under way

    void add(const QString& item) { what << (inRun ? item + QStringLiteral(" (inside the question's run)") : item); }
    int insideTheRun() const { return what.filter(QStringLiteral("inside the question's run")).size(); }
};

// The answer (a click on the button, or a key when there is none), a
// click on a command of the main window when one is given, and the main
// window's close, queued behind it, in one batch.
void QueueAnswerAndClose(QWidget* window, QWidget* button, int key = 0, QWidget* command = nullptr)
{
    if (button)
        QueueClick(button);
    else
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    if (command)
        QueueClick(command);
    QCoreApplication::postEvent(FrmMain->windowHandle(), new QCloseEvent);
}

// The real box of a message, answered in one batch with the close.
int AnswerBoxAndClose(const MessageRecord& m, Shown& shown, const char* button, int key = 0, QWidget* command = nullptr)
{
    const std::unique_ptr<QDialog> box(CreateSkinMessageDialog(m.text, m.type, m.buttons));
    QDialog* b = box.get();
    QTimer::singleShot(0, b, [b, button, key, command] {
        QueueAnswerAndClose(b, button ? b->findChild<QPushButton*>(QLatin1String(button)) : nullptr, key, command);
    });
    shown.inRun = true;
    const int answer = box->exec();
    shown.inRun = false;
    return answer;
}

// Every window the program opens is recorded (marked when it, or the
// window it belongs to, is disabled: its buttons would not answer); the
// upload offer is answered "Cancel".
int RecordWindow(QDialog& d, Shown& shown)
{
    const bool disabled = !d.isEnabled() || (d.parentWidget() && !d.parentWidget()->window()->isEnabled());
    shown.add(disabled ? d.objectName() + QStringLiteral(" (disabled)") : d.objectName());
    return d.objectName() == QLatin1String("frmUpdate") ? int(TfrmUpdate::Cancel) : int(mrNo);
}

// An ad of the user's not sent yet, so that the close offers the upload.
void GiveAnUnsentAdToTheUser(const QString& dbPath)
{
    Database db;
    db.open(dbPath);
    db.exec(QStringLiteral("update constrbase set id_user = ?, local_value = '0'"), {GetProgramId()});
}

// OK on the start's directories hint, and the close in one batch: the
// start goes on to its end (before, the close offered the upload inside
// the hint's run, over the main window the start holds disabled, and ended
// the program there).
TEST(ModalRunsRoad, TheStartsDirectoriesHintAnsweredWithACloseInOneBatch)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    {
        // The directories hint not shown yet on this file (the demo database's
        // filled dictionaries come with the hint recorded as shown).
        Database db;
        db.open(folder.dbPath());
        db.exec(QStringLiteral("delete from def where name = 'hb_update'"));
    }
    Shown shown;
    int hints = 0;
    const MessageHandler previous = SetMessageHandler([&](const MessageRecord& m) {
        shown.add(m.text.left(40));
        if (!m.text.startsWith(kHint))
            return int(mrOk);
        ++hints;
        return AnswerBoxAndClose(m, shown, nullptr, Qt::Key_Return);
    });
    ProgramRun run;
    run.modal = [&](QDialog& d) { return RecordWindow(d, shown); };
    QStringList atReady;
    run.onReady = [&] {
        atReady = shown.what;
        GiveAnUnsentAdToTheUser(folder.dbPath());
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    SetMessageHandler(previous);

    EXPECT_EQ(hints, 1);
    EXPECT_EQ(shown.insideTheRun(), 0) << shown.what.join('\n').toStdString();
    EXPECT_TRUE(result.ready) << "the program ended before its start did: " << shown.what.join('\n').toStdString();
    EXPECT_EQ(result.exitCode, 0);
    // The close that came with the answer did nothing; the user's next one offered the upload.
    EXPECT_EQ(shown.what.mid(atReady.size()), QStringList{QStringLiteral("frmUpdate")});
}

// "Yes" clicked on the Move data question, a click on "Delete" and the
// close in one batch: the move runs and its closing message is shown, with
// the program still running; neither the Delete confirmation nor the upload
// offer opens inside the question's run, and nothing is offered until the
// user's next close (before, the close offered the upload inside the
// question's run and ended the program, and only then the move ran, its
// closing message never shown).
TEST(ModalRunsRoad, TheMoveDataQuestionAnsweredWithACloseInOneBatch)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Shown shown;
    const MessageHandler previous = SetMessageHandler([&](const MessageRecord& m) {
        shown.add(m.text.left(40));
        return m.text.startsWith(kMoveQuestion) ? AnswerBoxAndClose(m, shown, "Yes", 0, FrmMain->DeleteNoticeBtn)
                                                : int(mrOk);
    });
    ProgramRun run;
    run.modal = [&](QDialog& d) { return RecordWindow(d, shown); };
    run.waitForLists = true;
    int carsBefore = -1;
    int carsAfter = -1;
    bool runningAfter = false;
    qsizetype before = -1;
    run.onReady = [&] {
        GiveAnUnsentAdToTheUser(folder.dbPath());
        carsBefore = SecondConnection(folder.dbPath()).count(QStringLiteral("select id from autobase"));
        ShowSection(kCarsGroup, Constr);
        before = shown.what.size();
        FrmMain->TransferDataBtn->click();
        carsAfter = SecondConnection(folder.dbPath()).count(QStringLiteral("select id from autobase"));
        runningAfter = FrmMain->isVisible() && QCoreApplication::closingDown() == false;
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    SetMessageHandler(previous);

    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(runningAfter);
    EXPECT_GT(carsAfter, carsBefore);   // the move ran
    // The question, then its closing message: the move was told; and the
    // upload offered at the user's own close only.
    EXPECT_EQ(shown.what.mid(before), QStringList({kMoveQuestion.left(40), kMoveDone.left(40), QStringLiteral("frmUpdate")}))
        << shown.what.join('\n').toStdString();
}

// "Yes" clicked on the Delete confirmation, and the close in one batch: the
// ad is deleted, the program runs on.
TEST(ModalRunsRoad, TheDeleteConfirmationAnsweredWithACloseInOneBatch)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrOk);
    Shown shown;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (!qobject_cast<TFrmMes*>(&d))
            return RecordWindow(d, shown);
        shown.add(d.objectName());
        QTimer::singleShot(0, &d, [&d] { QueueAnswerAndClose(&d, static_cast<TFrmMes&>(d).spSkinButton2); });   // "Yes"
        shown.inRun = true;
        const int answer = d.exec();
        shown.inRun = false;
        return answer;
    };
    run.waitForLists = true;
    QString chosen;
    bool runningAfter = false;
    qsizetype before = -1;
    run.onReady = [&] {
        GiveAnUnsentAdToTheUser(folder.dbPath());
        before = shown.what.size();
        ShowSection(kCarsGroup, Auto);
        QTableView* grid = FrmMain->SectionGrid(Auto);
        grid->setCurrentIndex(grid->model()->index(0, 1));
        chosen = FrmMain->States[Auto].rows.row(0)[IdCols[Auto]];
        FrmMain->DeleteNoticeBtn->click();
        runningAfter = FrmMain->isVisible();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);

    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(runningAfter);
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_EQ(SecondConnection(folder.dbPath()).scalar(QStringLiteral("select local_param from autobase where id = %1").arg(chosen)),
              QStringLiteral("del"));
    // The confirmation, then the upload offered at the user's own close only.
    EXPECT_EQ(shown.what.mid(before), QStringList({QStringLiteral("FrmMes"), QStringLiteral("frmUpdate")}))
        << shown.what.join('\n').toStdString();
}

// "Send" on the offer that the main window's close makes, and a second
// close of the main window in one batch: that close comes while the main
// window's own close is under way (its offer, then the upload window it
// opens, run inside it) and does nothing; the main window stays on screen,
// its window whole, under the upload window, and its close ends the
// program once the upload window has closed (before, the second close was
// taken as done and the main window's window destroyed under the run).
TEST(ModalRunsRoad, TheCloseOffersAnswerWithASecondCloseInOneBatch)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrOk);
    bool closing = false;
    int uploads = 0;
    bool mainWindowUp = false;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmUpdate")) {
            if (!closing)
                return int(TfrmUpdate::Cancel);   // the start's offer
            QTimer::singleShot(0, &d, [&d] { QueueAnswerAndClose(&d, static_cast<TfrmUpdate&>(d).SendBtn); });
            return d.exec();
        }
        if (d.objectName() == QLatin1String("Form1")) {   // the upload window
            ++uploads;
            QCoreApplication::processEvents();
            mainWindowUp = FrmMain->isVisible() && FrmMain->windowHandle() && FrmMain->windowHandle()->handle();
        }
        return int(mrNo);
    };
    run.onReady = [&] {
        GiveAnUnsentAdToTheUser(folder.dbPath());
        closing = true;
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);

    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(uploads, 1);
    EXPECT_TRUE(mainWindowUp) << "the main window's window destroyed under the upload window's run";
}

// The photo viewer (a double click on a list's photo cell) is one of the
// program's modal runs: a close of the main window while the viewer stands
// minimised does nothing but bring the viewer back; the viewer closed and
// the main window's close in one batch, the close does nothing, and the
// program runs on (before, either close offered the upload inside the
// viewer's run and ended the program).
TEST(ModalRunsRoad, ThePhotoViewerClosedWithACloseInOneBatch)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    {
        QDir().mkpath(folder.path(QStringLiteral("photo/auto")));
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        QFile file(folder.path(QStringLiteral("photo/auto/seen.jpg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(EncodeJpeg(photo, 75));
        Database db;
        db.open(folder.dbPath());
        db.exec(QStringLiteral("update autobase set photo = 'seen.jpg;'"));
    }
    MessageRecorder messages(mrOk);
    Shown shown;
    ProgramRun run;
    run.modal = [&](QDialog& d) { return RecordWindow(d, shown); };
    run.waitForLists = true;
    bool refused = false;
    bool broughtBack = false;
    bool runningAfter = false;
    qsizetype before = -1;
    run.onReady = [&] {
        GiveAnUnsentAdToTheUser(folder.dbPath());
        before = shown.what.size();
        ShowSection(kCarsGroup, Auto);
        QTableView* grid = FrmMain->SectionGrid(Auto);
        QTimer::singleShot(0, grid, [&] {
            QWidget* viewer = QApplication::activeModalWidget();
            if (!viewer)
                return;
            shown.inRun = true;
            viewer->showMinimized();
            QCloseEvent close;
            QCoreApplication::sendEvent(FrmMain->windowHandle(), &close);
            refused = !close.isAccepted() && FrmMain->isVisible();
            QTimer::singleShot(0, viewer, [&, viewer] {
                broughtBack = viewer->isVisible() && !viewer->isMinimized() && QApplication::activeWindow() == viewer;
                QCoreApplication::postEvent(viewer->windowHandle(), new QCloseEvent);
                QCoreApplication::postEvent(FrmMain->windowHandle(), new QCloseEvent);
            });
        });
        emit grid->doubleClicked(grid->model()->index(0, PhotoCols[Auto]));
        shown.inRun = false;
        runningAfter = FrmMain->isVisible();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);

    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(refused) << "the main window closed under the viewer";
    EXPECT_TRUE(broughtBack);
    EXPECT_TRUE(runningAfter);
    // The upload offered at the user's own close only.
    EXPECT_EQ(shown.what.mid(before), QStringList{QStringLiteral("frmUpdate")}) << shown.what.join('\n').toStdString();
}

#ifdef KT_GATEKEEP_FILE
// In User management (the Gatekeep plug-in, as built), "Ok" clicked on its
// question before it deletes a user, and the main window's close in one
// batch: the user is deleted, the plug-in's window stays with the user
// gone from its list, and the program runs on once it is closed.
TEST(ModalRunsRoad, APlugInsQuestionAnsweredWithACloseInOneBatch)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_GATEKEEP_FILE), folder.path(QStringLiteral("Plug-ins/Gatekeep.ktp"))));
    ConnectPlugHost();   // as the program's start does
    MessageRecorder messages(mrOk);
    Shown shown;
    ProgramRun run;
    run.modal = [&](QDialog& d) { return RecordWindow(d, shown); };
    run.waitForLists = true;
    int usersInQuestion = -1;
    int usersAfter = -1;
    bool listedAfter = true;
    bool runningAfter = false;
    const QString login = QStringLiteral("second_user");
    qsizetype before = -1;
    run.onReady = [&] {
        GiveAnUnsentAdToTheUser(folder.dbPath());
        before = shown.what.size();
        {
            Database db;
            db.open(folder.dbPath());
            db.exec(QStringLiteral("insert into users (login) values (?)"), {login});
        }
        const auto users = [&] {
            return SecondConnection(folder.dbPath()).count(QStringLiteral("select id from users where login = 'second_user'"));
        };
        QTableWidget* list = nullptr;
        QTimer steps;
        int step = 0;
        int usersLoop = -1;   // the event loop level of the users window's own run
        QObject::connect(&steps, &QTimer::timeout, [&] {
            QWidget* top = QApplication::activeModalWidget();
            const QString name = top ? top->objectName() : QString();
            if (step == 0 && name == QLatin1String("FrmUsers") && top->isVisible()) {
                usersLoop = QThread::currentThread()->loopLevel();
                for (QTableWidget* t : top->findChildren<QTableWidget*>())
                    for (int r = 0; r < t->rowCount(); ++r)
                        if (t->item(r, 0) && t->item(r, 0)->text() == login) {
                            list = t;
                            t->setCurrentCell(r, 0);
                        }
                if (!list)
                    return;
                step = 1;
                // Clicked once this tick has returned: the question's run polls on.
                QueueClick(top->findChild<QPushButton*>(QStringLiteral("BDelete")));
            } else if (step == 1 && name == QLatin1String("FrmMes") && top->isVisible()) {
                step = 2;
                usersInQuestion = users();
                QueueAnswerAndClose(top, top->findChild<QPushButton*>(QStringLiteral("BtnOk")));
            } else if (step == 2 && name == QLatin1String("FrmUsers")
                       && QThread::currentThread()->loopLevel() == usersLoop) {
                // Back in the users window's own run, not in the question's
                // last events (its window hidden, its run not yet returned).
                step = 3;
                usersAfter = users();
                listedAfter = !list->findItems(login, Qt::MatchExactly).isEmpty();
                top->findChild<QPushButton*>(QStringLiteral("BClose1"))->click();
            }
        });
        steps.start(20);
        FrmMain->N5->trigger();   // User management
        steps.stop();
        runningAfter = FrmMain->isVisible();
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    SetPlugHostFactory({});

    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(usersInQuestion, 1);
    EXPECT_EQ(usersAfter, 0);   // the answer carried out
    EXPECT_FALSE(listedAfter);
    EXPECT_TRUE(runningAfter);
    // The upload offered at the user's own close only.
    EXPECT_EQ(shown.what.mid(before), QStringList{QStringLiteral("frmUpdate")}) << shown.what.join('\n').toStdString();
}
#endif

} // namespace
} // namespace kt::test
