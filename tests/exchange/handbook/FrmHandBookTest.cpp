#include "exchange/handbook/FrmHandBook.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "exchange/handbook/HandbookTables.h"
#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/HandbookService.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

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

TEST_F(HandbookWindowTest, AHostileReplyIsRefusedReportedAndRolledBack)
{
    replyFor("s_color", fakesite::HandbookReply({"DELETE FROM s_color", "INSERT INTO s_color (id, name) VALUES (9, 'x')",
                                                 "DROP TABLE users"}));
    window.bsSkinButton1->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("s_color")));
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("removal of table users")));
    EXPECT_EQ(marker(QStringLiteral("s_marks")), QStringLiteral("1"));
    EXPECT_EQ(marker(QStringLiteral("s_color")), QStringLiteral("0"));
    EXPECT_EQ(rows(QStringLiteral("s_color")), 0);
    EXPECT_EQ(gets().size(), 4u);
    EXPECT_TRUE(window.bsSkinButton1->isEnabled());
    EXPECT_TRUE(window.bsSkinButton2->isEnabled());
    EXPECT_EQ(SecondConnection(folder.dbPath()).count(QStringLiteral("select * from sqlite_master where name = 'users'")), 1);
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
