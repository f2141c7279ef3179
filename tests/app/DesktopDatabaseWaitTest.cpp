// The real program on a desktop while another program holds its database
// file, on a connection of its own in the test: every wait of the program's
// window thread for it says on the screen what it waits for, naming the
// file, while the wait lasts. At the start (a reader or a writer there
// from before the start) the splash shows it; after a command's question
// is answered ("Sold", "Move data"), a notice over the main window, with
// the question gone from the screen and what was under it shown again; when
// the lists are read again (at a plug-in's word), a notice over the main
// window too.
// The screen's pixels are read from the X server from the other program's
// thread, as the program's thread cannot paint while it waits.
#include "core/Section.h"
#include "core/db/Database.h"
#include "core/plugins/PlugHost.h"
#include "core/plugins/PluginHost.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListEngine.h"
#include "platform/UserMessage.h"
#include "plugin_api/kt_plugin.h"
#include "tests/app/DesktopScript.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScopeGuard>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kt::test {
namespace {

const char* const kRead = "begin; select count(*) from def";
const char* const kWrite = "begin immediate";
const char* const kWhole = "begin exclusive";

QString WaitText(const QString& dbPath)
{
    return DatabaseInUseText(dbPath) + QStringLiteral(": waiting for it");
}

// Another program on the database file, on a thread of its own: it takes
// its hold (`how`), then, holding it, runs `watch` (which judges the
// screen), then lets go.
class OtherProgram {
public:
    OtherProgram(const QString& dbPath, const char* how, std::function<void()> watch)
    {
        m_thread = std::thread([this, path = dbPath.toUtf8(), how, watch = std::move(watch)] {
            sqlite3* db = nullptr;
            if (sqlite3_open(path.constData(), &db) == SQLITE_OK
                && sqlite3_exec(db, how, nullptr, nullptr, nullptr) == SQLITE_OK) {
                m_holding = true;
                m_held = true;
                watch();
                sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
            }
            m_held = true;
            sqlite3_close(db);
        });
        while (!m_held)
            QThread::msleep(5);
    }
    ~OtherProgram() { m_thread.join(); }
    bool holding() const { return m_holding; }

private:
    std::thread m_thread;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_holding{false};
};

// What the program showed of a window of that name, told from its thread as
// it shows it (inside the wait), for the other program's thread.
class Shown : public QObject {
public:
    // With `picture`, the window shows it while the wait lasts (the splash
    // with the wait's status), whatever it showed at first.
    explicit Shown(QString name, QImage picture = {})
        : m_name(std::move(name)), m_given(picture.convertToFormat(QImage::Format_RGB32))
    {
        qApp->installEventFilter(this);
    }
    ~Shown() override { qApp->removeEventFilter(this); }

    struct Seen {
        QRect place;
        QImage picture;
        QString text;         // a notice's words
        QRect under;          // the main window's place, and its picture as it was
        QImage underPicture;
    };
    // Waits until it is shown, at most the tests' patience.
    bool wait(Seen* seen)
    {
        std::unique_lock lock(m_mutex);
        m_told.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [this] { return !m_seen.place.isNull(); });
        *seen = m_seen;
        return !m_seen.place.isNull();
    }
    bool gone() const { return m_gone; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWidgetType() || watched->objectName() != m_name)
            return false;
        if (e->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            Seen seen;
            seen.place = QRect(window->pos(), window->size());
            seen.picture =
                m_given.isNull() ? window->grab().toImage().convertToFormat(QImage::Format_RGB32) : m_given;
            if (auto* label = qobject_cast<QLabel*>(window))
                seen.text = label->text();
            if (FrmMain && FrmMain->isVisible() && m_given.isNull()) {
                seen.under = QRect(FrmMain->mapToGlobal(QPoint(0, 0)), FrmMain->size());
                seen.underPicture = FrmMain->grab().toImage().convertToFormat(QImage::Format_RGB32);
            }
            std::lock_guard lock(m_mutex);
            m_seen = seen;
            m_told.notify_all();
        } else if (e->type() == QEvent::Hide) {
            m_gone = true;
        }
        return false;
    }

private:
    const QString m_name;
    const QImage m_given;
    std::mutex m_mutex;
    std::condition_variable m_told;
    Seen m_seen;
    std::atomic<bool> m_gone{false};
};

// Whether the screen shows, in `area`, the main window's picture, but
// where `except` stands; where it does not, *differs says where.
bool ShowsTheMainWindow(const QRect& area, const QRect& except, const Shown::Seen& seen, std::string* differs)
{
    const QRect part = area.intersected(seen.under);
    if (part.isEmpty())
        return false;
    const QImage screen = ScreenImage(part).convertToFormat(QImage::Format_RGB32);
    if (screen.size() != part.size())
        return false;
    int count = 0;
    QRect where;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const QPoint at = part.topLeft() + QPoint(x, y);
            if (except.contains(at) || screen.pixel(x, y) == seen.underPicture.pixel(at - seen.under.topLeft()))
                continue;
            ++count;
            where |= QRect(at, QSize(1, 1));
        }
    if (count > 0)
        *differs = QStringLiteral(" (%1 of %2 pixels differ, within %3,%4 %5x%6 on the screen)")
                       .arg(count)
                       .arg(part.width() * part.height())
                       .arg(where.x())
                       .arg(where.y())
                       .arg(where.width())
                       .arg(where.height())
                       .toStdString();
    return count == 0;
}

// From the other program's thread, while it holds the file: the screen read
// until it shows what was shown where it stands (and, with `question`, the
// main window again where the answered question stood), the program hides
// it (its wait over), or the patience runs out.
std::string JudgeTheScreen(Shown& shown, const QRect& question = {})
{
    Shown::Seen seen;
    if (!shown.wait(&seen))
        return "nothing shown while the program waited";
    QElapsedTimer patience;
    patience.start();
    bool painted = false;
    bool questionGone = question.isNull();
    std::string differs;
    while (patience.elapsed() < kPatienceMs && !(painted && questionGone)) {
        const bool gone = shown.gone();
        painted = ScreenImage(seen.place).convertToFormat(QImage::Format_RGB32) == seen.picture;
        questionGone = question.isNull() || ShowsTheMainWindow(question, seen.place, seen, &differs);
        if (gone)
            break;
        QThread::msleep(20);
    }
    if (!painted)
        return "what the program showed never came on the screen";
    if (!questionGone)
        return "the answered question stayed on the screen" + differs;
    return seen.text.toStdString();
}

// The splash as the start shows it, with that status.
QImage SplashWithStatus(const QString& status)
{
    TSplash splash;
    splash.DrawVersion();
    splash.show();
    splash.ShowStatus(status);
    return splash.grab().toImage();
}

// Another program holds the file from before the start (`how`); the
// splash says what the start waits for, on the screen, while it holds.
// With `upgradeHasWork`, the structure upgrade (the real plug-in) has a
// history index to make again, so that its commit waits for a reader;
// else it only reads.
void TheStartsWaitIsOnTheSplash(const char* how, bool upgradeHasWork)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString plugIn = folder.path(QStringLiteral("Plug-ins/Restructor.ktp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KT_RESTRUCTOR_FILE), plugIn));
    // The program's plug-in host.
    SetPlugHostFactory(MakeKtPlugHost);
    const auto noPlugIns = qScopeGuard([] { SetPlugHostFactory({}); });
    if (upgradeHasWork) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.dbPath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "drop index autobase_res_par_id", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(10 * 60 * 1000);   // no end of its own: the other program lets go
    Shown splash(QStringLiteral("Splash"), SplashWithStatus(WaitText(folder.dbPath())));
    std::string judged;
    {
        OtherProgram other(folder.dbPath(), how, [&] { judged = JudgeTheScreen(splash); });
        ASSERT_TRUE(other.holding());
        Script s;
        s.Then("the start over", [] { return true; }, &CloseTheProgram);
        EXPECT_EQ(RunAnsweringTheStart(s, Up), 0);
        EXPECT_TRUE(s.Finished());
    }
    SetBusyTimeoutMs(savedTimeout);
    EXPECT_EQ(judged, "") << judged;
}

// A command of the main window: what comes before it, its button ready,
// the button given, its question and its answer.
struct Command {
    const char* name;
    std::function<void()> prepare;
    std::function<bool()> ready;
    std::function<void()> give;
    std::function<QWidget*()> question;     // the question, once it is up
    std::function<void(QWidget*)> answer;   // "Yes"
};

QWidget* MessageWith(const char* button)
{
    QWidget* top = TopModal();
    return top && top->objectName() == QLatin1String("TMessageForm") && Up(top)
                   && top->findChild<QPushButton*>(QLatin1String(button))
               ? top
               : nullptr;
}

const Command kCommands[] = {
    {"Sold",
     [] {
         QTableView* list = FrmMain->SectionGrid(CurrentSection);
         list->setCurrentIndex(list->model()->index(0, 1));
     },
     [] { return FrmMain->SeldNoticeBtn->isEnabled(); },
     [] { QTimer::singleShot(0, FrmMain, [] { FrmMain->SeldNoticeBtn->click(); }); },
     []() -> QWidget* { return FrmMes && TopModal() == FrmMes && Up(FrmMes) ? FrmMes : nullptr; },
     [](QWidget*) { FrmMes->spSkinButton2->click(); }},
    {"Move data",
     [] { ShowSection(0, Constr); },
     [] { return FrmMain->TransferDataBtn->isEnabled(); },
     [] { QTimer::singleShot(0, FrmMain, [] { FrmMain->TransferDataBtn->click(); }); },
     [] { return MessageWith("Yes"); },
     [](QWidget* q) { q->findChild<QPushButton*>(QStringLiteral("Yes"))->click(); }},
};

// The command given, and another program takes the file for writing while
// its question stands; the answer's write waits for it. The notice names
// the file, stands on the screen, and the question has gone from it.
void ACommandsWaitIsOnTheScreen(const Command& command)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(10 * 60 * 1000);
    Shown notice(QStringLiteral("DatabaseWaitNotice"));
    std::string judged = "the command never waited";
    std::unique_ptr<OtherProgram> other;
    Script s;
    s.Then("the main window", &NoModalRun, command.prepare);
    s.Then("the command's button", command.ready, command.give);
    s.Then("the question", [&] { return command.question() != nullptr; }, [&] {
        QWidget* question = command.question();
        const QRect place(question->mapToGlobal(QPoint(0, 0)), question->size());
        other = std::make_unique<OtherProgram>(folder.dbPath(), kWrite,
                                               [&judged, &notice, place] { judged = JudgeTheScreen(notice, place); });
        command.answer(question);
    });
    s.Then("the command done", [] { return NoModalRun() || MessageWith("OK"); }, [] {
        if (QWidget* told = MessageWith("OK"))
            told->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    s.Then("back to the main window", &NoModalRun, &CloseTheProgram);
    EXPECT_EQ(RunAnsweringTheStart(s, Up), 0);
    EXPECT_TRUE(s.Finished());
    other.reset();
    SetBusyTimeoutMs(savedTimeout);
    EXPECT_EQ(judged, WaitText(folder.dbPath()).toStdString());
}

// Another program takes the whole file, and a plug-in asks for every list
// to be read again (its "refresh the lists" message): the list on screen,
// read on the window's thread, waits for it. The notice names the file and
// stands on the screen.
void TheListsReadAgainWaitIsOnTheScreen()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    // The program's plug-in host, which hears the plug-ins' messages.
    SetPlugHostFactory(MakeKtPlugHost);
    const auto noPlugIns = qScopeGuard([] { SetPlugHostFactory({}); });
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(10 * 60 * 1000);
    Shown notice(QStringLiteral("DatabaseWaitNotice"));
    std::string judged = "the lists never waited";
    std::atomic<bool> over{false};
    std::unique_ptr<OtherProgram> other;
    Script s;
    s.Then("the main window", [] { return NoModalRun() && FrmMain->Lists->backgroundLoads() == 0; }, [&] {
        other = std::make_unique<OtherProgram>(folder.dbPath(), kWhole, [&judged, &notice, &over] {
            judged = JudgeTheScreen(notice);
            over = true;
        });
        PostUserMessage(HostWindowObject(HostWindow::Application), 0, KT_CODE_REFRESH_LISTS);
    });
    s.Then("the other program gone", [&] { return over.load() && NoModalRun(); }, &CloseTheProgram);
    EXPECT_EQ(RunAnsweringTheStart(s, Up), 0);
    EXPECT_TRUE(s.Finished());
    other.reset();
    SetBusyTimeoutMs(savedTimeout);
    EXPECT_EQ(judged, WaitText(folder.dbPath()).toStdString());
}

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("TheSplashSaysTheStartWaitsForAReader", [] { TheStartsWaitIsOnTheSplash(kRead, true); });
    RegisterDesktopScenario("TheSplashSaysTheStartWaitsForAWriter", [] { TheStartsWaitIsOnTheSplash(kWrite, false); });
    RegisterDesktopScenario("SoldsWaitIsOnTheScreen", [] { ACommandsWaitIsOnTheScreen(kCommands[0]); });
    RegisterDesktopScenario("MoveDatasWaitIsOnTheScreen", [] { ACommandsWaitIsOnTheScreen(kCommands[1]); });
    RegisterDesktopScenario("TheListsReadAgainWaitIsOnTheScreen", &TheListsReadAgainWaitIsOnTheScreen);
    return true;
}();

TEST(DesktopDatabaseWait, TheStartsWaitForAnotherProgramIsOnThePaintedSplash)
{
    const struct {
        const char* name;
        DesktopManager manager;
    } managers[] = {{"openbox", DesktopManager::Openbox}, {"icewm", DesktopManager::Icewm}};
    for (const auto& m : managers) {
        SCOPED_TRACE(m.name);
        RunScenario("TheSplashSaysTheStartWaitsForAReader", m.manager);
        RunScenario("TheSplashSaysTheStartWaitsForAWriter", m.manager);
    }
}

TEST(DesktopDatabaseWait, ACommandsWaitForAnotherProgramIsToldWithItsQuestionGone)
{
    for (const char* scenario : {"SoldsWaitIsOnTheScreen", "MoveDatasWaitIsOnTheScreen"}) {
        SCOPED_TRACE(scenario);
        RunScenario(scenario, DesktopManager::Openbox);
    }
}

TEST(DesktopDatabaseWait, TheListsReadAgainAtAPlugInsWordTellTheirWaitForAnotherProgram)
{
    RunScenario("TheListsReadAgainWaitIsOnTheScreen", DesktopManager::Openbox);
}

} // namespace
} // namespace kt::test
