// The real program on a desktop with openbox or icewm, while its thread
// waits for another program: the start for another program's read of the
// database file, "Move data" for another copy's hold on the records beside
// it. The notice that names what the program waits for is on the screen
// with its text while the wait lasts (its pixels read from the X server
// from a thread of the test's own, as the program's thread cannot paint),
// and the start's notice has gone once the wait is over: the offer to send
// the unsent ads that follows stands on the screen alone.
#include "core/Section.h"
#include "core/db/Database.h"
#include "core/login/Login.h"
#include "exchange/upload/AcceptedAds.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/FormMain.h"
#include "platform/FileSystemLock.h"
#include "tests/app/DesktopScript.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QRect>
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

// A site's number kept beside the database for a car ad, as an upload
// that could not mark the ad leaves it.
void KeepANumber(const QString& dbPath, qint64 id, const QString& user)
{
    AcceptedAd kept;
    kept.section = Auto;
    kept.id = id;
    kept.user = user;
    kept.siteNumber = QStringLiteral("912345");
    QString error;
    EXPECT_TRUE(AcceptedAdsFile(dbPath).add(kept, &error)) << error.toStdString();
}

// The notice of that name as the program shows it: where it stands on the
// screen and its picture, told from the program's thread as it shows the
// notice (inside the wait), for a thread that watches the screen meanwhile.
class NoticeShowing : public QObject {
public:
    // With `picture`, the window of that name shows it while the wait lasts
    // (the splash with the wait's status), whatever it showed at first.
    explicit NoticeShowing(QString name, QImage picture = {})
        : m_name(std::move(name)), m_given(picture.convertToFormat(QImage::Format_RGB32))
    {
        qApp->installEventFilter(this);
    }
    ~NoticeShowing() override { qApp->removeEventFilter(this); }

    // Waits until the notice is shown or `over` holds; false when it was not shown.
    bool wait(const std::atomic<bool>& over, QRect* place, QImage* picture)
    {
        std::unique_lock lock(m_mutex);
        while (m_place.isNull() && !over)
            m_told.wait_for(lock, std::chrono::milliseconds(20));
        *place = m_place;
        *picture = m_picture;
        return !m_place.isNull();
    }
    // Whether the screen shows the notice now.
    bool onTheScreen() const
    {
        std::lock_guard lock(m_mutex);
        return !m_place.isNull() && ScreenImage(m_place) == m_picture;
    }
    // Whether the program has hidden the notice since.
    bool gone() const { return m_gone; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWidgetType() || watched->objectName() != m_name)
            return false;
        if (e->type() == QEvent::Show) {
            auto* notice = static_cast<QWidget*>(watched);
            const QImage picture =
                m_given.isNull() ? notice->grab().toImage().convertToFormat(QImage::Format_RGB32) : m_given;
            std::lock_guard lock(m_mutex);
            m_place = QRect(notice->pos(), notice->size());
            m_picture = picture;
            m_told.notify_all();
        } else if (e->type() == QEvent::Hide) {
            m_gone = true;
        }
        return false;
    }

private:
    const QString m_name;
    const QImage m_given;
    mutable std::mutex m_mutex;
    std::condition_variable m_told;
    QRect m_place;
    QImage m_picture;
    std::atomic<bool> m_gone{false};
};

enum class Judged {
    NotShown,    // the program showed no notice
    NotPainted,  // the screen never showed it while the program did
    Painted,     // the screen showed the notice's picture where it stands
};

const char* Name(Judged j)
{
    switch (j) {
    case Judged::NotShown: return "no notice shown";
    case Judged::NotPainted: return "the notice not on the screen while the program showed it";
    case Judged::Painted: return "the notice on the screen";
    }
    return "";
}

// From the other program's thread, which holds what the program waits for
// until this returns: once the notice is shown, the screen is read where it
// stands until it shows the notice's picture, the program hides the notice
// (its wait ended by itself), or the patience runs out.
Judged WatchTheScreen(NoticeShowing& notice, const std::atomic<bool>& over)
{
    QRect place;
    QImage picture;
    if (!notice.wait(over, &place, &picture))
        return Judged::NotShown;
    QElapsedTimer patience;
    patience.start();
    while (patience.elapsed() < kPatienceMs) {
        const bool gone = notice.gone();
        if (ScreenImage(place) == picture)
            return Judged::Painted;
        if (gone)
            break;
        QThread::msleep(20);
    }
    return Judged::NotPainted;
}

// The splash as the start shows it, with that status: made, shown and
// painted as the program makes it, and gone again.
QImage SplashWithStatus(const QString& status)
{
    TSplash splash;
    splash.DrawVersion();
    splash.show();
    splash.ShowStatus(status);
    return splash.grab().toImage();
}

// Another program reads the database file from before the start (its read
// keeps every commit out), and the start, which has something to write,
// waits for it once, showing what it waits for: with the main window up, in
// a notice over it (the file names another language than the program's, so
// that the sections' captions and the language are written); or, when an
// upload left a site's number beside the file to be written first, on the
// splash. The wait lasts until the other program lets go, which it does
// once it has judged the screen. The offer to send the unsent ads then
// comes without the notice on the screen.
void TheStartsWaitIsOnTheScreen(bool underTheSplash)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    if (underTheSplash)
        KeepANumber(folder.dbPath(), 1, QStringLiteral("DE30000010001a100_EN"));   // an ad of the demo's program ID
    else {
        Database db;
        db.open(folder.dbPath());
        db.exec(QStringLiteral("update def set value_ = 'RU' where name = 'lang'"));
    }
    const int savedTimeout = BusyTimeoutMs();
    SetBusyTimeoutMs(10 * 60 * 1000);   // no end of its own: the other program lets go
    const QString status = DatabaseInUseText(folder.dbPath()) + QStringLiteral(": waiting for it");
    NoticeShowing notice(underTheSplash ? QStringLiteral("Splash") : QStringLiteral("StartWaitNotice"),
                         underTheSplash ? SplashWithStatus(status) : QImage());
    std::atomic<bool> held{false};
    std::atomic<bool> over{false};
    Judged judged = Judged::NotShown;
    std::thread other([&] {
        sqlite3* db = nullptr;
        if (sqlite3_open(folder.dbPath().toUtf8().constData(), &db) == SQLITE_OK
            && sqlite3_exec(db, "begin; select count(*) from def", nullptr, nullptr, nullptr) == SQLITE_OK) {
            held = true;
            judged = WatchTheScreen(notice, over);
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        }
        held = true;
        sqlite3_close(db);
    });
    while (!held)
        QThread::msleep(5);
    int offers = 0;
    bool noticeWithTheOffer = false;
    Script s;
    s.Then("the start over", [] { return true; }, &CloseTheProgram);
    const int rc = RunAnsweringTheStart(s, Up, [&over] { over = true; }, [&](QWidget*) {
        ++offers;
        over = true;
        noticeWithTheOffer = noticeWithTheOffer || notice.onTheScreen();
    });
    over = true;
    other.join();
    SetBusyTimeoutMs(savedTimeout);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(s.Finished());
    EXPECT_EQ(judged, Judged::Painted) << Name(judged);
    EXPECT_GT(offers, 0);
    EXPECT_FALSE(noticeWithTheOffer) << "what the wait showed stood over the offer after the wait";
}

// Another copy holds the records beside the database as "Move data" starts:
// the move shows its notice while it waits, until the other copy lets go
// once it has judged the screen (the move waits a few seconds at most).
void MoveDatasNoticeIsOnTheScreenWhileItWaits()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    const QString lockPath = AcceptedAdsFile(folder.dbPath()).path() + QStringLiteral(".lock");
    NoticeShowing notice(QStringLiteral("MoveWaitNotice"));
    std::atomic<bool> held{false};
    std::atomic<bool> over{false};
    Judged judged = Judged::NotShown;
    std::thread other;
    const auto message = [](const char* button) {
        return [button] {
            QWidget* top = TopModal();
            return top && top->objectName() == QLatin1String("TMessageForm") && Up(top)
                   && top->findChild<QPushButton*>(QLatin1String(button));
        };
    };
    const auto click = [](const char* button) {
        return [button] { TopModal()->findChild<QPushButton*>(QLatin1String(button))->click(); };
    };
    Script s;
    s.Then("the main window", &NoModalRun, [] { ShowSection(0, Constr); });
    s.Then("the constructors shown", [] { return FrmMain->TransferDataBtn->isEnabled(); }, [&] {
        // A number kept for an ad no longer there: the move takes it away,
        // under the records' lock.
        KeepANumber(folder.dbPath(), 987654, GetProgramId());
        other = std::thread([&] {
            const FileSystemLock lock(lockPath, FileSystemLock::On::File);
            held = true;
            if (lock.held())
                judged = WatchTheScreen(notice, over);
        });
        while (!held)
            QThread::msleep(5);
        QTimer::singleShot(0, FrmMain, [] { FrmMain->TransferDataBtn->click(); });   // "Move data"
    });
    s.Then("the move's question", message("Yes"), click("Yes"));
    s.Then("the move done", [&] { return NoModalRun() || message("OK")(); }, [&] {
        over = true;
        if (TopModal())
            click("OK")();
    });
    s.Then("back to the main window", &NoModalRun, &CloseTheProgram);
    EXPECT_EQ(RunAnsweringTheStart(s, Up), 0);
    EXPECT_TRUE(s.Finished());
    over = true;
    if (other.joinable())
        other.join();
    EXPECT_EQ(judged, Judged::Painted) << Name(judged);
}

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("TheStartsNoticeIsOnTheScreenWhileItWaits", [] { TheStartsWaitIsOnTheScreen(false); });
    RegisterDesktopScenario("TheSplashSaysWhatTheStartWaitsFor", [] { TheStartsWaitIsOnTheScreen(true); });
    RegisterDesktopScenario("MoveDatasNoticeIsOnTheScreenWhileItWaits", &MoveDatasNoticeIsOnTheScreenWhileItWaits);
    return true;
}();

TEST(DesktopWaitNotice, WhatAWaitShowsIsOnTheScreenWhileItLastsAndGoesWithIt)
{
    const struct {
        const char* name;
        DesktopManager manager;
    } managers[] = {{"openbox", DesktopManager::Openbox}, {"icewm", DesktopManager::Icewm}};
    for (const auto& m : managers) {
        SCOPED_TRACE(m.name);
        RunScenario("TheStartsNoticeIsOnTheScreenWhileItWaits", m.manager);
        RunScenario("TheSplashSaysWhatTheStartWaitsFor", m.manager);
        RunScenario("MoveDatasNoticeIsOnTheScreenWhileItWaits", m.manager);
    }
}

} // namespace
} // namespace kt::test
