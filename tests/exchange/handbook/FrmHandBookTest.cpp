#include "exchange/handbook/FrmHandBook.h"

#include "core/db/DataModule.h"
#include "core/net/Http.h"
#include "core/settings/Settings.h"
#include "exchange/handbook/HandbookTables.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/HandbookService.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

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
    void SetUp() override
    {
        fakesite::InstallAllServices(site);
        ASSERT_GT(site.start(), 0);
        Settings::Program().WritePlain(
            sk::DispatherPath, QString::fromStdString("http://" + site.hostPort() + fakesite::kDispatcherPath));
        TDtModMain::Instance().DB1.open(folder.dbPath());
        window.OnProgramEnd = [this] { ++programEnds; };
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

    TempProgramFolder folder;   // the starter database: every dictionary empty
    FakeSite site;
    MessageRecorder messages;
    TFrmHandBook window;
    int programEnds = 0;
};

} // namespace

TEST_F(HandbookWindowTest, ACompleteRunFillsEveryDictionaryAndExitEndsTheProgram)
{
    window.bsSkinButton1->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    for (size_t i = 0; i < HandbookTables.size(); ++i) {
        EXPECT_EQ(marker(Table(i)), QStringLiteral("1")) << Table(i).toStdString();
        EXPECT_GT(rows(Table(i)), 0) << Table(i).toStdString();
    }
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
    EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories"));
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
        const char* statement;
        const char* why;   // part of the report
    };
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
        messages.clear();
        site.clearRequests();
        // The first table's reply: rows changed first, then the statement.
        replyFor("s_typeauto", fakesite::HandbookReply({"DELETE FROM s_typeauto",
                                                        "INSERT INTO s_typeauto (id, name) VALUES (9, 'x')", c.statement}));
        window.bsSkinButton1->click();
        ASSERT_EQ(messages.texts().size(), 1) << c.statement;
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("s_typeauto"))) << messages.texts()[0].toStdString();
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

TEST_F(HandbookWindowTest, CloseDuringARunStopsItBetweenTables)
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
    const size_t asked = gets().size();
    EXPECT_GE(asked, 3u);
    EXPECT_LT(asked, HandbookTables.size());
    // The table under way was finished; no other was started.
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(marker(Table(asked - 1)), QStringLiteral("1"));
    EXPECT_EQ(marker(Table(asked)), QStringLiteral("<none>"));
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
    EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories"));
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
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("(table s_typeauto)"))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("larger than 64 MB"))) << messages.texts()[0].toStdString();
        EXPECT_EQ(gets().size(), 1u);
        EXPECT_EQ(marker(QStringLiteral("s_typeauto")), QStringLiteral("0"));
        EXPECT_EQ(window.UpdProc->text(), QStringLiteral("Updating directories"));
        EXPECT_TRUE(window.bsSkinButton1->isEnabled());
    }
}

TEST_F(HandbookWindowTest, WhileTheSiteTricklesTheWindowIsServedAndCloseEndsTheWait)
{
    // The directories request, then the site-links request before it.
    for (const char* path : {fakesite::kHandbookPath, fakesite::kDispatcherPath}) {
        SCOPED_TRACE(path);
        site.clearRequests();
        site.setBehaviour(path, fakesite::Behaviour::Trickle);   // 2 bytes a second: minutes for a reply
        window.show();
        int ticks = 0;
        QString statusWhileWaiting;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (site.requests().empty() || ++ticks < 10)
                return;   // the window is served while the request waits
            timer.stop();
            statusWhileWaiting = window.UpdProc->text();
            EXPECT_TRUE(window.bsSkinButton2->isEnabled());
            window.bsSkinButton2->click();
        });
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        window.bsSkinButton1->click();
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_GE(ticks, 10);
        EXPECT_EQ(statusWhileWaiting, QStringLiteral("Updates from a server is loaded now"));
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(marker(QStringLiteral("s_typeauto")), QStringLiteral("0"));
        EXPECT_EQ(gets().size(), path == std::string(fakesite::kHandbookPath) ? 1u : 0u);
        EXPECT_TRUE(window.UpdateStopped());
        EXPECT_FALSE(window.isVisible());
        site.setBehaviour(path, fakesite::Behaviour::Normal);
    }
}
