#include "exchange/handbook/FrmHandBook.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "exchange/handbook/HandbookTables.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/HandbookService.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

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
    void replyFor(const std::string& table, std::string reply)
    {
        site.route("GET", fakesite::kHandbookPath, [table, reply](const httplib::Request& req, httplib::Response& res) {
            std::vector<std::string> fields;
            for (auto [it, end] = req.params.equal_range("fields[]"); it != end; ++it)
                fields.push_back(it->second);
            const std::string name = req.get_param_value("table_name");
            res.set_content(name == table ? reply : fakesite::HandbookReply(fakesite::HandbookStatementsFor(name, fields)),
                            "text/plain");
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
    };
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
        if (gets().size() >= 3 && window.bsSkinButton2->isEnabled()) {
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
    EXPECT_EQ(marker(Table(asked - 1)), QStringLiteral("1"));
    EXPECT_EQ(marker(Table(asked)), QStringLiteral("<none>"));
    EXPECT_TRUE(window.UpdateStopped());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(programEnds, 0);
}
