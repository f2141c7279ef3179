#include "exchange/handbook/FrmHandBook.h"

#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/net/Http.h"
#include "core/settings/Settings.h"
#include "exchange/handbook/HandbookTables.h"
#include "exchange/handbook/HandbookUpdate.h"
#include "sections/SqlTexts.h"
#include "tests/exchange/handbook/OwnTime.h"
#include "tests/exchange/handbook/PeakMemory.h"
#include "tests/exchange/handbook/SqliteTempFolder.h"
#include "tests/exchange/handbook/StatementTimeBound.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/HandbookService.h"
#include "tests/support/LikeWork.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeAllowance.h"

#include <httplib.h>

#include <malloc.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace kt;
using namespace kt::test;
using kt::fakesite::FakeSite;

namespace {

QString Table(size_t i)
{
    return QString::fromUtf8(HandbookTables[i].Table.data(), static_cast<qsizetype>(HandbookTables[i].Table.size()));
}

class HandbookWindowTest : public ::testing::Test {
protected:
    explicit HandbookWindowTest(const QString& db = QStringLiteral(KT_STARTER_DB)) : folder(db, WriteCountingTempBase()) {}
    void SetUp() override
    {
        fakesite::InstallAllServices(site);
        ASSERT_GT(site.start(), 0);
        Settings::Program().WritePlain(
            sk::DispatherPath, QString::fromStdString("http://" + site.hostPort() + fakesite::kDispatcherPath));
        TDtModMain::Instance().DB1.open(folder.dbPath());
        window.OnProgramEnd = [this] { ++programEnds; };
        window.OnTableChanged = [this](const QString& table) { changed << table; };
        window.show();
    }
    void TearDown() override { TDtModMain::Instance().DB1.close(); }

    // The directories service, with one table's reply replaced.
    void replyFor(const std::string& table, std::string reply) { repliesFor({{table, {reply, 200}}}); }
    // The directories service, with these tables' replies (text and status) replaced.
    void repliesFor(std::map<std::string, std::pair<std::string, int>> replies)
    {
        site.route("GET", fakesite::kHandbookPath, [replies](const httplib::Request& req, httplib::Response& res) {
            std::vector<std::string> fields;
            for (auto [it, end] = req.params.equal_range("fields[]"); it != end; ++it)
                fields.push_back(it->second);
            const std::string name = req.get_param_value("table_name");
            const auto own = replies.find(name);
            if (own == replies.end()) {
                res.set_content(fakesite::HandbookReply(fakesite::HandbookStatementsFor(name, fields)), "text/plain");
                return;
            }
            res.status = own->second.second;
            res.set_content(own->second.first, "text/html");
        });
    }
    std::vector<fakesite::RecordedRequest> gets() const
    {
        std::vector<fakesite::RecordedRequest> out;
        for (const auto& r : site.requests())
            if (r.method == "GET")
                out.push_back(r);
        return out;
    }
    QString marker(const QString& table) const
    {
        return Settings::Program().ReadPlain(QStringLiteral("HANDBOOK"), table + QStringLiteral("_download"),
                                             QStringLiteral("<none>"));
    }
    int rows(const QString& table) const
    {
        return SecondConnection(folder.dbPath()).count(QStringLiteral("select * from \"%1\"").arg(table));
    }

    TempProgramFolder folder;   // by default the starter database: every dictionary empty
    FakeSite site;
    MessageRecorder messages;
    TFrmHandBook window;
    int programEnds = 0;
    QStringList changed;   // the tables the window told as changed
};

} // namespace

TEST_F(HandbookWindowTest, ACompleteRunFillsEveryDictionaryAndExitEndsTheProgram)
{
    window.bsSkinButton1->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    QStringList tables;
    for (size_t i = 0; i < HandbookTables.size(); ++i) {
        EXPECT_EQ(marker(Table(i)), QStringLiteral("1")) << Table(i).toStdString();
        EXPECT_GT(rows(Table(i)), 0) << Table(i).toStdString();
        tables << Table(i);
    }
    EXPECT_EQ(changed, tables);
    const auto requests = gets();
    ASSERT_EQ(requests.size(), HandbookTables.size());
    EXPECT_EQ(requests[0].query, "ver_protocol=1.0.0&extended=full&act=data_get&answer_type=plain&lang=EN"
                                 "&answer_data_type=insert&table_name=s_typeauto&fields[]=id&fields[]=name"
                                 "&fields[]=name_ru&fields[]=name_en&fields[]=name_jp&unknown_value=no");
    // The dispatcher is asked before every table.
    EXPECT_EQ(site.requests().size(), 2 * HandbookTables.size());
    EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories completed"));
    EXPECT_FALSE(window.bsSkinButton1->isEnabled());
    EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Exit"));
    window.bsSkinButton2->click();
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HandbookWindowTest, AnEmptyReplyStopsTheRunAfterItsTable)
{
    replyFor("s_driving_gear", "");
    window.bsSkinButton1->click();
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(
                                    "Не удалось получить обновление справочников.\r\n Проверьте настройки подключения.")});
    EXPECT_EQ(gets().size(), 5u);
    EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("1"));
    EXPECT_EQ(marker(QStringLiteral("s_driving_gear")), QStringLiteral("0"));
    EXPECT_EQ(marker(QStringLiteral("s_typepower")), QStringLiteral("<none>"));
    EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories stopped"));
    EXPECT_TRUE(window.bsSkinButton1->isEnabled());
    EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Close"));
    // "Close" then only closes the window.
    window.bsSkinButton2->click();
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HandbookWindowTest, ARefusedOrBrokenReplyIsReportedRolledBackAndStopsTheRun)
{
    struct Case {
        std::string statement;
        const char* why;   // part of the report
    };
    static const char kNul[] = "INSERT INTO s_typeauto (id, name) VALUES (990201, 'n')\0; DELETE FROM s_typeauto WHERE id=1";
    const Case cases[] = {
        {"DROP TABLE users", "removal of table users"},
        {"ATTACH DATABASE 'other.kdb' AS other", "ATTACH"},
        {"PRAGMA writable_schema=1", "PRAGMA writable_schema"},
        {"UPDATE users SET pass=''", "writing table users"},
        {"INSERT INTO autobase (origcode) VALUES ('x')", "writing table autobase"},
        {"INSERT INTO s_typeauto (id, name) VALUES (8, 'y'); DELETE FROM def", "writing table def"},
        {"INSERT INTO s_typeauto (id, name VALUES", "syntax error"},
        // Ran for ever on the window's thread before.
        {"WITH RECURSIVE s_typeauto(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM s_typeauto) SELECT count(*) FROM s_typeauto",
         "a recursive query"},
        {"DELETE FROM s_typeauto WHERE (SELECT count(*) FROM s_town a, s_town b, s_town c, s_town d, s_town e) > 0",
         "million steps"},
        {"INSERT INTO s_typeauto (id, name) VALUES (10, zeroblob(900000000))", "too big"},
        // Accepted before: every start then failed on the columns it lacks.
        {"DROP TABLE s_typeauto; CREATE TABLE s_typeauto (zzz)", "name_en"},
        // Few steps, each slow: the window was not served for seconds.
        {"DELETE FROM s_typeauto WHERE (SELECT count(*) FROM s_town a, s_town b "
         "WHERE length(hex(zeroblob(450000 + a.id + b.id))) > 0) > 0",
         "1 second of processor time"},
        // The DELETE after the NUL was dropped unsaid, and the table committed as updated.
        {std::string(kNul, sizeof(kNul) - 1), "NUL byte"},
    };
    for (int i = 0; i < 100; ++i)
        TDtModMain::Instance().DB1.exec(QStringLiteral("INSERT INTO s_town (id, name) VALUES (?, 't')"), {QString::number(i)});
    TDtModMain::Instance().DB1.exec(QStringLiteral("INSERT INTO users (login, pass) VALUES ('1', 'p')"));
    TDtModMain::Instance().DB1.exec(QStringLiteral("INSERT INTO s_typeauto (id, name) VALUES (1, 'kept')"));
    auto dump = [this] {
        SecondConnection c(folder.dbPath());
        std::vector<QStringList> all = c.rows(QStringLiteral("select type, name, sql from sqlite_master order by name"));
        for (const QStringList& t : c.rows(QStringLiteral("select name from sqlite_master where type = 'table' order by name")))
            for (const QStringList& row : c.rows(QStringLiteral("select * from \"%1\" order by rowid").arg(t[0])))
                all.push_back(QStringList{t[0]} + row);
        return all;
    };
    const auto unchanged = dump();
    for (const Case& c : cases) {
        const StatementTimeBound bound(TimeBoundFor(c.why));
        messages.clear();
        site.clearRequests();
        // The first table's reply: rows changed first, then the statement.
        replyFor("s_typeauto", fakesite::HandbookReply({"DELETE FROM s_typeauto",
                                                        "INSERT INTO s_typeauto (id, name) VALUES (9, 'x')", c.statement}));
        window.bsSkinButton1->click();
        // The refusal, naming the line, then the tables the run did not ask for.
        ASSERT_EQ(messages.texts().size(), 2) << c.statement;
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("line 3"))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_typeauto)"))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QLatin1String(c.why))) << messages.texts()[0].toStdString();
        EXPECT_EQ(marker(QStringLiteral("s_typeauto")), QStringLiteral("0")) << c.statement;
        EXPECT_EQ(gets().size(), 1u) << c.statement;
        EXPECT_EQ(dump(), unchanged) << c.statement;
        EXPECT_TRUE(window.bsSkinButton1->isEnabled());
        EXPECT_TRUE(window.bsSkinButton2->isEnabled());
        EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Close"));
    }
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("other.kdb"))));
}

TEST_F(HandbookWindowTest, CloseDuringARunLeavesTheTableUnderWayAsItWasAndStopsTheRun)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Once the third table's reply is in (a close during a request ends
        // the request instead: see the trickling site below).
        if (gets().size() >= 3 && window.UpdProc->text().startsWith(QStringLiteral("Updating directory:"))) {
            poll.stop();
            window.bsSkinButton2->click();
        }
    });
    poll.start(0);
    window.bsSkinButton1->click();
    // The table under way was left as it was; no other was started; the
    // tables before it were kept.
    EXPECT_EQ(gets().size(), 3u);
    EXPECT_EQ(marker(Table(1)), QStringLiteral("1"));
    EXPECT_GT(rows(Table(1)), 0);
    EXPECT_EQ(marker(Table(2)), QStringLiteral("0"));
    EXPECT_EQ(rows(Table(2)), 0);
    EXPECT_EQ(marker(Table(3)), QStringLiteral("<none>"));
    // The tables committed before the stop are told as changed, for their lists to be read again.
    EXPECT_EQ(changed, (QStringList{Table(0), Table(1)}));
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("These directories were not updated:\n\"Models\" (table s_marks)")))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral(
        "The update stopped at \"Models\" (table s_marks); these directories were not asked for:\n\"Colors\" (table s_color)")))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(window.UpdateStopped());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(programEnds, 0);
}

TEST_F(HandbookWindowTest, TablesWithoutDataAreNamedAndTheRunIsNotComplete)
{
    const std::string noMarkers = fakesite::HandbookReply({"INSERT INTO s_month (id, name) VALUES (1, 'x')"})
                                      .substr(0, 20);   // the start of the text: no block
    repliesFor({{"s_color", {"<html><body>Internal Server Error</body></html>", 500}},
                {"s_town", {"\x01\x02 garbage ###", 200}},
                {"s_month", {noMarkers, 200}}});
    window.bsSkinButton1->click();
    // The run went on to the last table; the others were all updated.
    EXPECT_EQ(gets().size(), HandbookTables.size());
    for (size_t i = 0; i < HandbookTables.size(); ++i) {
        const QString t = Table(i);
        const bool skipped = t == "s_color" || t == "s_town" || t == "s_month";
        EXPECT_EQ(marker(t), skipped ? QStringLiteral("0") : QStringLiteral("1")) << t.toStdString();
    }
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    const QString text = messages.texts()[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("These directories were not updated:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Colors\" (table s_color): the site answered with the HTTP error status 500")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Cities\" (table s_town): the site's reply holds no data block")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(table s_month)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("s_firms"))) << text.toStdString();
    // Not the completion: the update may be run again, and "Close" only closes.
    EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories not completed"));
    EXPECT_TRUE(window.bsSkinButton1->isEnabled());
    EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Close"));
    window.bsSkinButton2->click();
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HandbookWindowTest, AReplyBeyondTheSizeLimitIsRefusedNamingTheTable)
{
    site.setOversizeBytes(size_t(kHttpReplyLimitBytes) + 1);
    for (const fakesite::Behaviour b : {fakesite::Behaviour::Endless, fakesite::Behaviour::Oversized}) {
        messages.clear();
        site.clearRequests();
        site.setBehaviour(fakesite::kHandbookPath, b);
        window.show();
        window.bsSkinButton1->click();
        // The refusal, then the tables the run did not ask for.
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_typeauto)"))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("larger than 64 MB"))) << messages.texts()[0].toStdString();
        EXPECT_EQ(gets().size(), 1u);
        EXPECT_EQ(marker(QStringLiteral("s_typeauto")), QStringLiteral("0"));
        EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories stopped"));
        EXPECT_TRUE(window.bsSkinButton1->isEnabled());
    }
}

TEST_F(HandbookWindowTest, WhileTheSiteTricklesTheWindowIsServedAndCloseEndsTheWait)
{
    // The directories request, then the site-links request before it.
    for (const char* path : {fakesite::kHandbookPath, fakesite::kDispatcherPath}) {
        SCOPED_TRACE(path);
        messages.clear();
        site.clearRequests();
        site.setBehaviour(path, fakesite::Behaviour::Trickle);   // 2 bytes a second: minutes for a reply
        window.show();
        int ticks = 0;
        QString statusWhileWaiting;
        QTimer timer;
        // Whether the trickled request is under way (the links request comes first, and the settings
        // written after it may keep the disk a while).
        auto waiting = [&] {
            for (const auto& r : site.requests())
                if (r.path == path)
                    return true;
            return false;
        };
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!waiting() || ++ticks < 10)
                return;   // the window is served while the request waits
            timer.stop();
            statusWhileWaiting = window.UpdProc->text();
            EXPECT_TRUE(window.bsSkinButton2->isEnabled());
            window.bsSkinButton2->click();
        });
        timer.start(20);
        ProgramClock clock;
        const ProgramClock::Mark start = clock.mark();
        window.bsSkinButton1->click();
        EXPECT_LT(clock.elapsed(start), 10000);
        EXPECT_GE(ticks, 10);
        EXPECT_EQ(statusWhileWaiting, QStringLiteral("Updates from a server is loaded now"));
        // The table under way named as not updated, with the tables not asked.
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
        EXPECT_TRUE(messages.texts()[0].startsWith(
            QStringLiteral("These directories were not updated:\n\"Types of cars\" (table s_typeauto)")))
            << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("these directories were not asked for:\n\"Marks\" (table s_firms)")))
            << messages.texts()[0].toStdString();
        EXPECT_EQ(marker(QStringLiteral("s_typeauto")), QStringLiteral("0"));
        EXPECT_EQ(gets().size(), path == std::string(fakesite::kHandbookPath) ? 1u : 0u);
        EXPECT_TRUE(window.UpdateStopped());
        EXPECT_FALSE(window.isVisible());
        site.setBehaviour(path, fakesite::Behaviour::Normal);
    }
}

TEST_F(HandbookWindowTest, ARunStoppedByARefusedTableNamesTheTablesItDidNotAskFor)
{
    repliesFor({{"s_firms", {"<html><body>Internal Server Error</body></html>", 500}},
                {"s_color", {fakesite::HandbookReply({"UPDATE users SET pass=''"}), 200}}});
    window.bsSkinButton1->click();
    EXPECT_EQ(gets().size(), 4u);
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_color)"))) << messages.texts()[0].toStdString();
    const QString warning = messages.texts()[1];
    EXPECT_TRUE(warning.contains(QStringLiteral("\"Marks\" (table s_firms): the site answered with the HTTP error status 500")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("The update stopped at \"Colors\" (table s_color)"))) << warning.toStdString();
    for (size_t i = 0; i < HandbookTables.size(); ++i) {
        const QString named = QStringLiteral("(table %1)").arg(Table(i));
        EXPECT_EQ(warning.contains(named), i == 1 || i >= 3) << named.toStdString();
    }
    EXPECT_TRUE(warning.contains(QStringLiteral("\"Categories of spare parts for motorcycles\" (table s_typemotoparts_category)")))
        << warning.toStdString();
    EXPECT_TRUE(window.bsSkinButton1->isEnabled());
    EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Close"));
}

namespace {

// On a copy of the program's demo database: its dictionaries and its ads.
class DemoHandbookWindowTest : public HandbookWindowTest {
protected:
    DemoHandbookWindowTest() : HandbookWindowTest(QStringLiteral(KT_PROGRAM_DEMO_DB)) {}
};

// Watches a window of the directories update on its own thread while a run
// goes on: the longest time no timer event came (the window unserved), how
// long one table took (while the status line read its text, as painted, or
// waitStatus, what it reads while the table waits), Close clicked
// closeAfterMs into that table (-1: never), and every text the status line
// showed. Every time is the program's own (OwnTime.h): the time the
// machine's other work kept its threads from a processor does not count.
class RunWatch : public QObject {
public:
    RunWatch(TFrmHandBook& window, const QString& tableStatus, int closeAfterMs = -1, const QString& waitStatus = {})
        : m_tableStatus(tableStatus), m_waitStatus(waitStatus)
    {
        window.UpdProc->installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &window, closeAfterMs] {
            m_longestGap = std::max(m_longestGap, m_program.elapsedOf(m_tick, m_windowThread));
            m_tick = m_program.mark();
            seen(window.UpdProc->text());
            if (m_table.isValid() && m_tableMs < 0 && closeAfterMs >= 0 && !m_closed.isValid() &&
                m_tableWall.elapsed() >= closeAfterMs) {
                m_closed = m_program.mark();
                window.bsSkinButton2->click();
            }
        });
        m_tick = m_program.mark();
        m_timer.start(20);
    }
    // The longest own time of the window's thread between two timer events.
    qint64 longestGapMs() const { return m_longestGap; }
    // How long the table took (or has taken so far); -1 when it never came.
    qint64 tableMs() { return m_tableMs >= 0 ? m_tableMs : m_program.elapsed(m_table); }
    bool closed() const { return m_closed.isValid(); }
    qint64 sinceCloseMs() { return m_program.elapsed(m_closed); }
    bool showed(const QString& status) const { return m_shown.contains(status); }
    // What the window's thread, and the whole program, wrote to files while the table was under way (so far).
    qint64 windowWritesDuringTable() const
    {
        return (m_tableMs >= 0 ? m_windowWritesAtEnd : ThreadWriteBytes()) - m_windowWritesAtTable;
    }
    qint64 programWritesDuringTable() const
    {
        return (m_tableMs >= 0 ? m_programWritesAtEnd : ProcessWriteBytes()) - m_programWritesAtTable;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every text the status line shows is painted (the window repaints it at once).
        if (event->type() == QEvent::Paint)
            seen(static_cast<QLabel*>(watched)->text());
        return false;
    }

private:
    void seen(const QString& status)
    {
        if (!m_shown.contains(status))
            m_shown << status;
        const bool atTable = status == m_tableStatus || (!m_waitStatus.isEmpty() && status == m_waitStatus);
        if (atTable && !m_table.isValid()) {
            m_table = m_program.mark();
            m_tableWall.start();
            m_windowWritesAtTable = ThreadWriteBytes();
            m_programWritesAtTable = ProcessWriteBytes();
        }
        if (!atTable && m_table.isValid() && m_tableMs < 0) {
            m_tableMs = m_program.elapsed(m_table);
            m_windowWritesAtEnd = ThreadWriteBytes();
            m_programWritesAtEnd = ProcessWriteBytes();
        }
    }

    const QString m_tableStatus;
    const QString m_waitStatus;
    QStringList m_shown;
    const long m_windowThread = ThisThreadId();
    ProgramClock m_program;
    QTimer m_timer;
    ProgramClock::Mark m_tick;   // the last timer event
    ProgramClock::Mark m_table;
    QElapsedTimer m_tableWall;
    ProgramClock::Mark m_closed;
    qint64 m_longestGap = 0;
    qint64 m_tableMs = -1;
    qint64 m_windowWritesAtTable = 0;
    qint64 m_windowWritesAtEnd = 0;
    qint64 m_programWritesAtTable = 0;
    qint64 m_programWritesAtEnd = 0;
};

// The largest size a file reaches while it is watched.
class SizeWatch {
public:
    explicit SizeWatch(const QString& path) : m_path(path.toStdString()), m_thread([this] { run(); }) {}
    ~SizeWatch() { stop(); }
    std::uintmax_t stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_largest;
    }

private:
    void run()
    {
        while (!m_stop) {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(m_path, error);
            if (!error)
                m_largest = std::max<std::uintmax_t>(m_largest, size);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uintmax_t> m_largest{0};
    std::thread m_thread;
};

// Makes s_town a dictionary of the given rows (45 bytes or so each), in a transaction of its own.
void FillTowns(const QString& dbPath, int rows)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath).constData(), &db), SQLITE_OK);
    const QByteArray sql = QStringLiteral("DELETE FROM s_town; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                          "WHERE x < %1) INSERT INTO s_town (id, name, name_ru, name_en) SELECT x, 'Town ' || x, "
                                          "'Gorod ' || (%1 - x), 'City ' || (x * 7 % 100000) FROM c")
                               .arg(rows)
                               .toUtf8();
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// What every section's list, editor and view show of every ad.
QStringList ShownAds(const QString& dbPath)
{
    SecondConnection c(dbPath);
    QStringList out;
    for (int s = 0; s < kSectionCount; ++s)
        for (int q : {kListQuery, kEditQuery, kFullView})
            for (const QStringList& row : c.rows(QString::fromUtf8(SqlLists[s][q].data(), qsizetype(SqlLists[s][q].size())) +
                                                 QStringLiteral(" ORDER BY bs.id")))
                out << QStringLiteral("%1/%2: ").arg(s).arg(q) + row.join(QLatin1Char('|'));
    return out;
}

} // namespace

TEST_F(DemoHandbookWindowTest, ADirectoryThatWouldFillTheDiskIsRefusedNamingItsTable)
{
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    const auto colors = SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id"));
    const qint64 before = QFileInfo(folder.dbPath()).size();
    // One line: five copies of the makes joined, a megabyte a row.
    replyFor("s_color", fakesite::HandbookReply({"DELETE FROM s_color",
                                                 "INSERT INTO s_color(name) SELECT zeroblob(1000000) FROM s_firms a, "
                                                 "s_firms b, s_firms c, s_firms d, s_firms e"}));
    SizeWatch watch(folder.dbPath());
    window.bsSkinButton1->click();
    const std::uintmax_t largest = watch.stop();
    EXPECT_LE(largest, std::uintmax_t(before + kHandbookGrowthLimitBytes));
    EXPECT_LE(QFileInfo(folder.dbPath()).size(), before + kHandbookGrowthLimitBytes);
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_color)"))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("at most 64 MB"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id")), colors);
    EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("0"));
    EXPECT_EQ(gets().size(), 4u);
}

TEST_F(DemoHandbookWindowTest, TheStandInsHostileRepliesAreRefusedNamingTheTable)
{
    struct Case {
        const char* kind;   // as KtFakeSite takes it
        const char* why;    // part of the report
    };
    const Case cases[] = {
        {"recursive", "a recursive query"},
        {"filling", "at most 64 MB"},
        {"slow", "1 second of processor time"},
        {"reshaping", "lacks columns it held before: id, name"},
        // A NUL byte before a DELETE: SQLite read the line up to it, the DELETE was dropped unsaid.
        {"nul", "NUL byte"},
    };
    const auto colors = SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id"));
    for (const Case& c : cases) {
        const StatementTimeBound bound(TimeBoundFor(c.why));
        messages.clear();
        site.clearRequests();
        fakesite::InstallHandbookService(site, "s_color", c.kind);
        window.show();
        window.bsSkinButton1->click();
        ASSERT_EQ(messages.texts().size(), 2) << c.kind;
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_color)"))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QLatin1String(c.why))) << messages.texts()[0].toStdString();
        EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id")), colors)
            << c.kind;
        EXPECT_EQ(gets().size(), 4u) << c.kind;
    }
}

TEST_F(DemoHandbookWindowTest, TheStandInKeepsWhatTheDemoAdsShowAndAddsBesideIt)
{
    auto shown = [this] { return ShownAds(folder.dbPath()); };
    auto dictionary = [this](const QString& table) {
        QStringList out;
        for (const QStringList& row :
             SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from \"%1\" order by id").arg(table)))
            out << row.join(QLatin1Char('|'));
        return out;
    };
    const QStringList adsBefore = shown();
    ASSERT_GE(adsBefore.size(), 3 * kSectionCount);
    std::map<QString, QStringList> before;
    for (size_t i = 0; i < HandbookTables.size(); ++i)
        before[Table(i)] = dictionary(Table(i));

    window.bsSkinButton1->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(window.bsSkinButton2->text(), QStringLiteral("Exit"));
    const QStringList adsAfter = shown();
    ASSERT_EQ(adsAfter.size(), adsBefore.size());
    for (qsizetype i = 0; i < adsBefore.size(); ++i)
        EXPECT_EQ(adsAfter[i], adsBefore[i]);
    // Every demo row as it was, every column of it; the stand-in's own rows beside them.
    int added = 0;
    for (const auto& [table, rows] : before) {
        const QStringList after = dictionary(table);
        for (const QString& row : rows)
            EXPECT_TRUE(after.contains(row)) << table.toStdString() << ": " << row.toStdString();
        added += int(after.size() - rows.size());
    }
    EXPECT_GT(added, 0);
}

TEST_F(DemoHandbookWindowTest, AStatementWhoseFunctionsWouldRunForMinutesIsRefusedAtOnce)
{
    struct Case {
        const char* statement;
        const char* why;   // part of the report
    };
    const Case cases[] = {
        // One call of instr: 55 s in one step of SQLite's machine, then committed.
        {"INSERT INTO s_color(name) SELECT instr(hex(zeroblob(499990+a.id))||'1', hex(zeroblob(250000))||'1') FROM s_month a",
         "function: instr"},
        // A pattern of 20,000 characters against a megabyte of text: 34 s in one step.
        {"INSERT INTO s_color(name) SELECT 'x' WHERE hex(zeroblob(500000)) LIKE '%' || hex(zeroblob(10000)) || '1'",
         "LIKE or GLOB pattern"},
    };
    const auto colors = SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id"));
    for (const Case& c : cases) {
        messages.clear();
        site.clearRequests();
        replyFor("s_color", fakesite::HandbookReply({"DELETE FROM s_color", c.statement}));
        window.show();
        RunWatch watch(window, QStringLiteral("Updating directory:\"Colors\""));
        window.bsSkinButton1->click();
        EXPECT_GE(watch.tableMs(), 0);
        EXPECT_LT(watch.tableMs(), 3000) << c.statement;
        ASSERT_EQ(messages.texts().size(), 2) << c.statement;
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_color)"))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QLatin1String(c.why))) << messages.texts()[0].toStdString();
        EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id")), colors)
            << c.statement;
        EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("0"));
        EXPECT_EQ(gets().size(), 4u);
    }
}

TEST_F(DemoHandbookWindowTest, TheWindowIsServedWhileAStatementRuns)
{
    const StatementTimeBound bound(StatementTimeBound::kForTime);
    // A statement of few but slow steps, which runs until the time bound stops it.
    fakesite::InstallHandbookService(site, "s_color", "slow");
    int ticks = 0;   // of a timer on the window's thread, while the statements of s_color run
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window.UpdProc->text() == QStringLiteral("Updating directory:\"Colors\""))
            ++ticks;
    });
    timer.start(20);
    RunWatch watch(window, QStringLiteral("Updating directory:\"Colors\""));
    window.bsSkinButton1->click();
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("1 second of processor time"))) << messages.texts()[0].toStdString();
    // About a second of statements: the window's thread was never held up for half of it.
    EXPECT_GE(ticks, 1);
    EXPECT_LT(watch.longestGapMs(), 500);
}

TEST_F(DemoHandbookWindowTest, CloseDuringAStatementRollsTheTableBackAndNamesIt)
{
    // Some 40 statements of 0.4 s each; the time bound is not what this is about.
    const StatementTimeBound bound(StatementTimeBound::kUnbounded);
    std::vector<std::string> statements{"UPDATE s_color SET name = 'changed'"};
    for (int i = 0; i < 40; ++i)
        statements.push_back("UPDATE s_color SET name = name WHERE (SELECT count(*) FROM s_month a, s_month b, s_presence c "
                             "WHERE length(hex(zeroblob(200000 + a.id + b.id + c.id))) > 0) > 0");
    replyFor("s_color", fakesite::HandbookReply(statements));
    const auto colors = SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id"));
    QElapsedTimer underWay;
    ProgramClock clock;
    ProgramClock::Mark sinceClose;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window.UpdProc->text() != QStringLiteral("Updating directory:\"Colors\"") || sinceClose.isValid())
            return;
        if (!underWay.isValid())
            underWay.start();
        else if (underWay.elapsed() >= 300) {
            sinceClose = clock.mark();
            window.bsSkinButton2->click();
        }
    });
    timer.start(20);
    window.bsSkinButton1->click();
    ASSERT_TRUE(sinceClose.isValid());
    EXPECT_LT(clock.elapsed(sinceClose), 3000);
    // The table under way as it was; the tables before it kept.
    EXPECT_EQ(SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id")), colors);
    EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("0"));
    for (const char* done : {"s_typeauto", "s_firms", "s_marks"})
        EXPECT_EQ(marker(QLatin1String(done)), QStringLiteral("1")) << done;
    EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_firms where name = 'Specimen Cranes'")), 1);
    EXPECT_EQ(gets().size(), 4u);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    const QString warning = messages.texts()[0];
    EXPECT_TRUE(warning.startsWith(QStringLiteral("These directories were not updated:\n\"Colors\" (table s_color)")))
        << warning.toStdString();
    for (size_t i = 0; i < HandbookTables.size(); ++i) {
        const QString named = QStringLiteral("(table %1)").arg(Table(i));
        EXPECT_EQ(warning.contains(named), i >= 3) << named.toStdString();
    }
    EXPECT_TRUE(warning.contains(QStringLiteral("these directories were not asked for:\n\"Drive gear types\" (table s_driving_gear)")))
        << warning.toStdString();
    EXPECT_TRUE(window.UpdateStopped());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(DemoHandbookWindowTest, ADirectoryMadeAgainWithAnotherStructureIsRefusedAndTheAdsShowAsBefore)
{
    const QStringList adsBefore = ShownAds(folder.dbPath());
    const auto colorTable = [this] {
        return SecondConnection(folder.dbPath()).rows(QStringLiteral("select sql from sqlite_master where tbl_name = 's_color'"));
    };
    const auto tableBefore = colorTable();
    // The same column names; the key, the types and the constraints other.
    replyFor("s_color", fakesite::HandbookReply({"DROP TABLE s_color; CREATE TABLE s_color(id TEXT, name BLOB, name_ru, name_en, name_jp)",
                                                 "INSERT INTO s_color(id, name, name_en) VALUES ('zz', 'zz', 'zz')"}));
    window.bsSkinButton1->click();
    ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_color)"))) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("structure"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(colorTable(), tableBefore);
    EXPECT_EQ(ShownAds(folder.dbPath()), adsBefore);
    EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("0"));
    EXPECT_EQ(gets().size(), 4u);
}

namespace {

// The directories service with one table's reply given whole (built before
// the run, sent without a copy), the others as the stand-in makes them;
// onRequest (may be empty) is told of each table asked for before it is answered.
void ServeReply(FakeSite& site, const std::string& table, std::shared_ptr<const std::string> reply,
                std::function<void(const std::string&)> onRequest = {})
{
    site.route("GET", fakesite::kHandbookPath, [=](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.get_param_value("table_name");
        if (onRequest)
            onRequest(name);
        if (name != table || !reply) {
            std::vector<std::string> fields;
            for (auto [it, end] = req.params.equal_range("fields[]"); it != end; ++it)
                fields.push_back(it->second);
            res.set_content(fakesite::HandbookReply(fakesite::HandbookStatementsFor(name, fields)), "text/plain");
            return;
        }
        res.set_content_provider(reply->size(), "text/plain", [reply](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(reply->data() + offset, std::min<size_t>(length, 1 << 20));
        });
    });
}

// Another program's hold on the database file: its own connection takes
// the write lock, reads in a transaction (so that a commit must wait for
// it) or holds the file whole (nothing may even read), and lets it go after
// a while or when the holder ends.
class LockHolder {
public:
    enum class Kind { Write, Read, Whole };
    explicit LockHolder(const QString& path) : m_path(path.toStdString()) {}
    ~LockHolder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Returns once the lock is held.
    void take(Kind kind, std::chrono::milliseconds hold)
    {
        std::promise<void> held;
        std::future<void> taken = held.get_future();
        m_thread = std::thread([this, kind, hold, &held] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            const char* const take[] = {"BEGIN IMMEDIATE", "BEGIN; SELECT count(*) FROM s_color", "BEGIN EXCLUSIVE"};
            sqlite3_exec(db, take[int(kind)], nullptr, nullptr, nullptr);
            held.set_value();
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, hold, [this] { return m_release; });
            }
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        taken.wait();
    }

private:
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_release = false;
    std::thread m_thread;
};

} // namespace

TEST_F(DemoHandbookWindowTest, WhateverTheShapeOfAReplyTheWindowAnswersAndCloseActsWithinASecond)
{
    // What a refusal's time is made of beside the processor's work: fresh memory (a statement that comes to hold
    // what one may hold, a reply read and decoded) or writes through the file system.
    enum class Cost { Memory, Writes };
    struct Case {
        const char* kind;   // as KtFakeSite takes it
        const char* told;   // part of the refusal when the run is left alone ("a|b": either; "" when the table is updated)
        Cost cost = Cost::Memory;
    };
    // What comes to hold what a statement may hold is refused for it; where fresh memory costs many times what it
    // costs here (KT_SLOW_FRESH_MEMORY), taking it may use the statement's processor time first. How long either
    // took is judged against taking that memory here.
    const char* const held = "held at once|of processor time, the most a statement";
    const Case cases[] = {
        // One line of 24 MB: 20 s and 2 GB in SQLite's compiler before any bound acted.
        {"longline", "at most 256 KB"},
        // 1,300,000 statements on one line: each compiled with the rest of the line, hours.
        {"statements", "at most 256 KB"},
        // 40 million line breaks: split on the window's thread, seconds frozen and 2 GB.
        {"linebreaks", ""},
        // Short lines that kept SQLite's compiler copying expressions: 387 bytes, 47 s and 1.3 GB.
        {"nested", "too big"},
        // 140 KB, half a minute in 2 GB.
        {"named", "instructions"},
        {"aliased", held},
        {"valuesfrom", "instructions"},
        // Seconds, most of them a compile without any bound made only to word the refusal.
        {"andor", "instructions"},
        // 3 KB that held 700 MB and kept Close deaf for 9-17 s: 600 sort keys, each a copy of a 1 MB value.
        {"sortkeys", held},
        // 1,000 rows of 30 KB, then lines that each sort 450 MB of them: the sorter kept 2 MB in memory and wrote
        // the rest to temporary files (7.2 GB in 18-20 s for 60 lines of 300 MB each).
        {"spill", held},
        // 3,000 statements that each change every row of 30 MB, each far within its bounds: 119 s and 90 GB written.
        // Its refusal comes before what its statements write through the file system, the database file and its
        // journal, would pass a gigabyte (about 3 s here).
        {"rewrites", "written to the database file", Cost::Writes},
        // Subqueries, a compound INSERT of 500 arms, an insert-if-missing: refused before, and the dictionary with them.
        {"subqueries", ""},
        // The rows of a dictionary of 24 MB copied grouped, sorted and numbered, changed and deleted through
        // subqueries: refused before for their time or for what they held.
        {"legitimate", ""},
    };
    const QString colorsStatus = QStringLiteral("Updating directory:\"Colors\"");
    std::vector<std::string> fields;
    for (const QString& f : SecondConnection(folder.dbPath()).columns(QStringLiteral("s_color")))
        fields.push_back(f.toStdString());
    auto colors = [this] { return SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id")); };
    // What the window's thread and the program write is counted by the kernel, SQLite's temporary files too.
    ASSERT_EQ(WritesUnseenIn(folder.folder()), QString());
    const SqliteTempFolder temp(folder.folder());
    // The program's own time a refusal or a Close may take, made from like work measured here: what any machine
    // does at once, and a multiple of taking what a statement may hold of fresh memory, or of writing a quarter
    // of the written bound through the file system (the rewrites' statements' processor work beside it: some
    // 20 s on a machine several times slower than this one).
    TimeAllowance memoryAllowance(3000, 4, [] { return FreshMemoryMs(kHandbookStatementHeldBytes); });
    TimeAllowance writesAllowance(20000, 4 * 4, [this] { return FileWritesMs(folder.folder(), kHandbookTableWrittenBytes / 4); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TimeAllowance& allowed = c.cost == Cost::Writes ? writesAllowance : memoryAllowance;
        // What an update the site may send takes of the time bound is measured apart (bench/handbook_bounds.cpp).
        const StatementTimeBound bound(*c.told ? HandbookBoundsInForce().statementMillis : StatementTimeBound::kUnbounded);
        if (qstrcmp(c.kind, "legitimate") == 0)
            FillTowns(folder.dbPath(), 520000);   // about 24 MB
        std::vector<std::string> statements = fakesite::HandbookStatementsFor("s_color", fields);
        for (std::string& s : fakesite::HostileStatements(c.kind, "s_color"))
            statements.push_back(std::move(s));
        const auto reply = std::make_shared<const std::string>(fakesite::HandbookReply(statements));
        statements.clear();
        ServeReply(site, "s_color", reply);
        const auto before = colors();   // the table as the reply finds it

        // Left alone: the window answers throughout, a refusal comes at once, the memory
        // stays a small multiple of the reply (or of what a line of the line bound takes to
        // compile), and the user is told what happened.
        messages.clear();
        TFrmHandBook alone;
        alone.show();
        PeakMemory peak;
        peak.start();
        RunWatch watch(alone, colorsStatus);
        alone.bsSkinButton1->click();
        const qint64 peakGrowth = peak.growth();
        EXPECT_LT(watch.longestGapMs(), 3000);
        EXPECT_GE(watch.tableMs(), 0);
        // The table's disk work (its marker, its statements, the commit) is done by a thread of its own.
        EXPECT_EQ(watch.windowWritesDuringTable(), 0);
        // What the program writes for the table: the pages of the rows it takes (at most the file's growth
        // bound) and of the reply, nothing that the bounds do not see.
        EXPECT_LT(watch.programWritesDuringTable(), kHandbookGrowthLimitBytes + 2 * qint64(reply->size()))
            << watch.programWritesDuringTable() / (1024 * 1024) << " MB";
        if (*c.told) {
            const qint64 took = watch.tableMs();
            EXPECT_TRUE(allowed.admits(took)) << took << " ms, " << allowed.describe();
        }
        if (peakGrowth >= 0) {
            EXPECT_LT(peakGrowth, std::max(kPeakPerReplyByte * qint64(reply->size()), kHandbookStatementHeldBytes + kPeakPerLineBytes) +
                                      kPeakBesideReplyBytes)
                << peakGrowth / (1024 * 1024) << " MB for a reply of " << reply->size() / 1024 << " KB";
        }
        if (*c.told && messages.texts().size() != 2) {
            ADD_FAILURE() << messages.texts().join('\n').left(500).toStdString();
        } else if (*c.told) {
            EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_color)"))) << messages.texts()[0].toStdString();
            const QStringList told = QString::fromLatin1(c.told).split(QLatin1Char('|'));
            EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                                    [&](const QString& part) { return messages.texts()[0].contains(part); }))
                << messages.texts()[0].toStdString();
            EXPECT_EQ(colors(), before);
            EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("0"));
        } else {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').left(500).toStdString();
            EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("1"));
            EXPECT_GT(watch.programWritesDuringTable(), 0) << "the table was written without a write the kernel counts";
            EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_color where name = 'green'")), 1);
        }

        const auto after = colors();
        // Close as soon as the table is under way, and a moment later (while it may still run, or
        // commit): the run ends within about a second of it, and what it tells is what happened.
        for (const int closeMs : {0, 300}) {
            if (qstrcmp(c.kind, "legitimate") == 0)
                FillTowns(folder.dbPath(), 520000);   // as the first run found it
            messages.clear();
            TFrmHandBook closing;
            closing.show();
            RunWatch watch(closing, colorsStatus, closeMs);
            closing.bsSkinButton1->click();
            EXPECT_LT(watch.longestGapMs(), 3000) << closeMs;
            if (!watch.closed())
                continue;   // the table had ended
            const qint64 sinceClose = watch.sinceCloseMs();
            EXPECT_TRUE(memoryAllowance.admits(sinceClose)) << closeMs << ": " << sinceClose << " ms, " << memoryAllowance.describe();
            EXPECT_FALSE(closing.isVisible());
            // The reply makes the table again as the run left alone made it.
            EXPECT_EQ(colors(), after);
            const QString told = messages.texts().join('\n');
            ASSERT_FALSE(told.isEmpty());
            if (marker(QStringLiteral("s_color")) == QStringLiteral("1")) {
                // Close came as the table committed: it is not named as stopped, the run stopped after it.
                // (At the first timer event of the table, a reply of 55 MB is still being read; a small one
                // may have been applied already.)
                if (reply->size() > 8 * 1024 * 1024) {
                    EXPECT_GT(closeMs, 0) << "the table committed after a Close as soon as it was under way";
                }
                EXPECT_EQ(*c.told, '\0') << "a refused table committed";
                EXPECT_FALSE(told.contains(QStringLiteral("(table s_color)"))) << told.left(500).toStdString();
                EXPECT_TRUE(told.contains(QStringLiteral("not asked for:\n\"Drive gear types\" (table s_driving_gear)")))
                    << told.left(500).toStdString();
            } else {
                EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("0"));
                EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_color)"))) << told.left(500).toStdString();
            }
        }
        EXPECT_EQ(colors(), after);
    }
}

TEST_F(DemoHandbookWindowTest, AnotherProgramsLockIsWaitedForOnceAndCloseActsDuringTheWait)
{
    using Kind = LockHolder::Kind;
    enum class Outcome { Updated, InUse, Stopped };
    struct Case {
        const char* name;
        Kind kind;
        bool fromStart;   // held from before the run (else from the request of s_color on)
        int holdMs;
        int waitMs;       // how long the program waits for a lock (5 s; shorter here for the test's time)
        int closeMs;      // Close this long into the table (-1: never)
        Outcome outcome;
    };
    const Case cases[] = {
        {"a writer for 0.6 s", Kind::Write, false, 600, 5000, -1, Outcome::Updated},
        {"a reader at the commit for 0.6 s", Kind::Read, false, 600, 5000, -1, Outcome::Updated},
        {"a writer for longer than the wait", Kind::Write, false, 3000, 1000, -1, Outcome::InUse},
        {"a reader at the commit for longer than the wait", Kind::Read, false, 3000, 1000, -1, Outcome::InUse},
        {"Close while waiting for a writer", Kind::Write, false, 10000, 5000, 300, Outcome::Stopped},
        {"Close while the commit waits for a reader", Kind::Read, false, 10000, 5000, 300, Outcome::Stopped},
        {"Close while the file is held whole", Kind::Whole, false, 10000, 5000, 300, Outcome::Stopped},
        // The first table's columns cannot even be read.
        {"Close while the file is held whole from the start", Kind::Whole, true, 10000, 5000, 300, Outcome::Stopped},
        {"the file held whole from the start for longer than the wait", Kind::Whole, true, 3000, 1000, -1, Outcome::InUse},
    };
    const int waitBefore = BusyTimeoutMs();
    auto colors = [this] { return SecondConnection(folder.dbPath()).rows(QStringLiteral("select * from s_color order by id")); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = colors();
        SetBusyTimeoutMs(c.waitMs);
        messages.clear();
        site.clearRequests();
        Settings::Program().WritePlain(QStringLiteral("HANDBOOK"), QStringLiteral("s_color_download"), QStringLiteral("-"));
        {
            LockHolder holder(folder.dbPath());
            const bool fromStart = c.fromStart;
            if (fromStart)
                holder.take(c.kind, std::chrono::milliseconds(c.holdMs));
            ServeReply(site, "s_color", nullptr, [&](const std::string& table) {
                if (table == "s_color" && !fromStart)
                    holder.take(c.kind, std::chrono::milliseconds(c.holdMs));
            });
            TFrmHandBook run;
            run.show();
            RunWatch watch(run, fromStart ? QStringLiteral("Updates from a server is loaded now")
                                          : QStringLiteral("Updating directory:\"Colors\""),
                           c.closeMs, LockWaitText(folder.dbPath()));
            run.bsSkinButton1->click();
            // A wait left to run its course is told in the status, naming the file.
            if (c.closeMs < 0) {
                EXPECT_TRUE(watch.showed(LockWaitText(folder.dbPath())));
            }
            // Told as stopped until the next run (before, it read "Updating directories", as while one runs).
            if (c.outcome == Outcome::InUse) {
                EXPECT_EQ(run.UpdProc->text(), QStringLiteral("Updating directories stopped"));
            }
            if (c.closeMs >= 0) {
                EXPECT_TRUE(watch.closed());
                if (watch.closed()) {
                    EXPECT_LT(watch.sinceCloseMs(), 3000);
                }
            }
            EXPECT_LT(watch.longestGapMs(), 3000);
        }
        SetBusyTimeoutMs(waitBefore);
        const QStringList told = messages.texts();
        switch (c.outcome) {
        case Outcome::Updated:
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("1"));
            EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from s_color where name = 'green'")), 1);
            break;
        case Outcome::InUse:
            if (told.size() != 2) {
                ADD_FAILURE() << told.join('\n').toStdString();
                break;
            }
            EXPECT_TRUE(told[0].contains(c.fromStart ? QStringLiteral("(table s_typeauto)") : QStringLiteral("(table s_color)")))
                << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(DatabaseInUseText(folder.dbPath()))) << told[0].toStdString();
            EXPECT_EQ(colors(), before);
            EXPECT_EQ(marker(c.fromStart ? QStringLiteral("s_typeauto") : QStringLiteral("s_color")), QStringLiteral("0"));
            // Waited for once: the site is not asked for a table that cannot be read.
            EXPECT_EQ(gets().size(), c.fromStart ? 0u : 4u);
            break;
        case Outcome::Stopped:
            if (told.size() != 1) {
                ADD_FAILURE() << told.join('\n').left(500).toStdString();
                break;
            }
            EXPECT_TRUE(told[0].startsWith(c.fromStart
                                               ? QStringLiteral("These directories were not updated:\n\"Types of cars\" (table s_typeauto)")
                                               : QStringLiteral("These directories were not updated:\n\"Colors\" (table s_color)")))
                << told[0].toStdString();
            EXPECT_EQ(colors(), before);
            EXPECT_EQ(marker(c.fromStart ? QStringLiteral("s_typeauto") : QStringLiteral("s_color")), QStringLiteral("0"));
            break;
        }
    }
}
