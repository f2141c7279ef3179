/*
 * Checks ParseReply's reading of the site's line-based reply into an answer, section, id and site
 * number, and AppendReplyLog's layout of logged replies. It also checks MarkAdSent, which writes a
 * parsed acceptance into the ad's row and returns how many rows it changed. The MarkAdSent cases
 * look at rows through a second connection to the database file.
 */
#include "exchange/upload/ServerReply.h"

#include "tests/exchange/upload/ImmediateMark.h"
#include "tests/exchange/upload/UploadFixture.h"

#include <gtest/gtest.h>

namespace kt {
namespace {
using test::kDemoProgramId;
using test::MarkAdSent;

// One expected parse; section and id read -1 where the reply names none that is known.
struct ReplyCase {
    const char* name;
    QByteArray reply;
    bool error;
    const char* errorText;
    qint32 id;
    int section;
    const char* siteNumber;
    bool hasMessage;
    const char* message;
};

TEST(ParseReply, CaseTable)
{
    // These are the lines each well-formed case shares: the user, then a start line naming the ad
    // as a type code followed by its id, here auto123.
    const QByteArray head = "Ok\r\nMsg: user: P\r\nMsg: start: auto123\r\nMsg: act: add\r\n";
    // From the table, auto123 gives id 123 in section 0, Tyre7 gives id 7 in section 10, boat9
    // keeps id 9 with section -1, and a bare auto gives section 0 with id -1. Empty or blank
    // replies and a first line other than Ok (any case, blanks allowed) are errors with distinct
    // texts. Lines may end in CRLF, LF or a lone CR.
    const ReplyCase cases[] = {
        {"accepted with a site number", head + "Msg: act: yes\r\nMsg: ktn: 98765\r\n", false, "", 123, 0, "98765", false, ""},
        {"accepted without a site number", head + "Msg: act: yes\r\n", false, "", 123, 0, "", false, ""},
        {"refused with its text", head + "Msg: act: no\r\nError: add: duplicate\r\n", true, "duplicate", 123, 0, "", false, ""},
        {"refused without text", head + "Msg: act: no\r\n", true, "", 123, 0, "", false, ""},
        {"message for the user", head + "Msg: act: yes\r\nMessage: add: Your ad is moderated\r\n", false, "", 123, 0, "",
         true, "Your ad is moderated"},
        {"empty reply", "", true, "There is no answer from a server", -1, -1, "", false, ""},
        {"blank lines only", " \r\n\t\n\r", true, "There is no answer from a server", -1, -1, "", false, ""},
        {"ok in lower case with blanks", "  ok \nMsg: user: P\nMsg: start: auto123\nMsg: act: add\nMsg: act: yes\n", false,
         "", 123, 0, "", false, ""},
        {"wrong first line", "OK.\r\nMsg: start: auto123\r\n", true, "Can't connect to server", -1, -1, "", false, ""},
        {"garbage", "<html>garbage</html>\n", true, "Can't connect to server", -1, -1, "", false, ""},
        {"mixed case tokens", "oK\rmSG: USER: P\rmsg: START: Tyre7\rMSG: ACT: Add\rmsg: Act: YES\rMsg: KTN: 5\r", false,
         "", 7, 10, "5", false, ""},
        {"unknown type code", "Ok\nMsg: user: P\nMsg: start: boat9\nMsg: act: add\nMsg: act: yes\n", false, "", 9, -1, "",
         false, ""},
        {"no id", "Ok\nMsg: user: P\nMsg: start: auto\nMsg: act: add\nMsg: act: yes\n", false, "", -1, 0, "", false, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerReply r = ParseReply(c.reply);
        EXPECT_EQ(r.answer.Error, c.error);
        EXPECT_EQ(r.answer.ErrorText, QString::fromUtf8(c.errorText));
        EXPECT_EQ(r.answer.Id, c.id);
        EXPECT_EQ(r.section, c.section);
        EXPECT_EQ(r.siteNumber, QString::fromUtf8(c.siteNumber));
        EXPECT_EQ(r.answer.HasMessage, c.hasMessage);
        EXPECT_EQ(r.answer.Message, QString::fromUtf8(c.message));
    }
}

TEST(ReplyLog, CrThenBlocksOf76FilledWithStars)
{
    QByteArray log;
    // Even an empty reply appends one CR.
    AppendReplyLog(log, "");
    EXPECT_EQ(log, QByteArray("\r"));
    AppendReplyLog(log, "Ok\r\n");
    // Each entry starts with CR and its text is padded with stars to a multiple of 76, so the 4
    // bytes of Ok\r\n take 72 stars.
    EXPECT_EQ(log, QByteArray("\r\rOk\r\n") + QByteArray(72, '*'));
    log.clear();
    AppendReplyLog(log, QByteArray(76, 'a'));
    // Exactly 76 bytes need no stars.
    EXPECT_EQ(log, QByteArray("\r") + QByteArray(76, 'a'));
}

class MarkAdSentTest : public test::UploadFixture {};

TEST_F(MarkAdSentTest, UpdatesOnlyTheNamedRowOfTheUser)
{
    const qint64 mine = AddAd(0);
    const qint64 theirs = AddAd(0, {{QStringLiteral("id_user"), QStringLiteral("OTHER")}});
    const qint64 wheel = AddAd(9);
    test::SecondConnection check(folder.dbPath());
    auto state = [&](const QString& table, qint64 id) {
        // This is the first row of the select: local_value, then id_trv, both as text.
        return check.rows(QStringLiteral("select local_value, id_trv from %1 where id = %2").arg(table).arg(id)).at(0);
    };
    auto reply = [](const QString& start, const QString& user, const QString& ktn) {
        QByteArray r = "Ok\nMsg: user: " + user.toUtf8() + "\nMsg: start: " + start.toUtf8() +
                       "\nMsg: act: add\nMsg: act: yes\n";
        if (!ktn.isEmpty())
            r += "Msg: ktn: " + ktn.toUtf8() + "\n";
        return ParseReply(r);
    };

    // Another user's ad is not ours to mark, whatever the reply says.
    EXPECT_EQ(MarkAdSent(db, reply(QStringLiteral("auto%1").arg(theirs), kDemoProgramId, "1")), 0);
    EXPECT_EQ(state("autobase", theirs).at(0), "0");
    // A hostile site number is stored as text and changes nothing else.
    const QString hostile = QStringLiteral("1\", local_value=0 --");
    EXPECT_EQ(MarkAdSent(db, reply(QStringLiteral("auto%1").arg(mine), kDemoProgramId, hostile)), 1);
    EXPECT_EQ(state("autobase", mine), QStringList({"2", hostile}));
    // Only the other user's ad still has local_value 0, so the quote inside the number rewrote no
    // other column or row.
    EXPECT_EQ(check.count("select id from autobase where local_value = 0"), 1);

    // Without a number only local_value changes; the three tyre sections share a table.
    EXPECT_EQ(MarkAdSent(db, reply(QStringLiteral("tyre%1").arg(wheel), kDemoProgramId, "")), 1);
    // Without a site number the tyre row gets local_value 1, where the numbered auto ad above got
    // 2.
    EXPECT_EQ(state("basetyre", wheel).at(0), "1");

    // Refusals, unknown codes, ids that are not numbers write nothing.
    const qint64 other = AddAd(0);
    // In order: a refusal, an unknown type code, an id followed by SQL text, and a reply with no
    // user line.
    for (const QByteArray& r : {QByteArray("Ok\nMsg: user: U\nMsg: start: auto%1\nMsg: act: add\nMsg: act: no\n"),
                                QByteArray("Ok\nMsg: user: U\nMsg: start: boat%1\nMsg: act: add\nMsg: act: yes\n"),
                                QByteArray("Ok\nMsg: user: U\nMsg: start: auto%1 or 1=1\nMsg: act: add\nMsg: act: yes\n"),
                                QByteArray("Ok\nMsg: start: auto%1\nMsg: act: add\nMsg: act: yes\n")}) {
        // %1 takes the ad's id, and the only capital U in each text is the user placeholder.
        QByteArray text = QString::fromUtf8(r).arg(other).replace("U", kDemoProgramId).toUtf8();
        EXPECT_EQ(MarkAdSent(db, ParseReply(text)), 0) << text.constData();
    }
    EXPECT_EQ(state("autobase", other).at(0), "0");
}

// A site number holding control characters, or longer than any site number,
// makes an accepted reply malformed: nothing of it is written.
TEST_F(MarkAdSentTest, AMalformedSiteNumberIsNeverWritten)
{
    const qint64 id = AddAd(0);
    auto reply = [&](const QByteArray& number) {
        return ParseReply("Ok\nMsg: user: " + kDemoProgramId.toUtf8() + "\nMsg: start: auto" + QByteArray::number(id) +
                          "\nMsg: act: add\nMsg: act: yes\nMsg: ktn: " + number + "\n");
    };
    test::SecondConnection check(folder.dbPath());
    // ifnull makes an untouched row read 0/, so a write to either column would show.
    const QString state = QStringLiteral("select local_value || '/' || ifnull(id_trv, '') from autobase where id = %1").arg(id);
    // Each number holds a control byte or is 65 digits long. The bytes are NUL (kept only by the
    // explicit length), an escape sequence, DEL, a two-byte UTF-8 control and a tab.
    const QByteArray malformed[] = {QByteArray("98\0" "7", 4), QByteArray("98\x1b[2J7"), QByteArray("98\x7f"),
                                    QByteArray("98\xc2\x85" "7"), QByteArray("9\t8"), QByteArray(65, '9')};
    for (const QByteArray& number : malformed) {
        SCOPED_TRACE(number.toHex().toStdString());
        const ServerReply r = reply(number);
        // The reply itself stays an acceptance; only its site number is reported in malformed and
        // dropped.
        EXPECT_FALSE(r.answer.Error);
        EXPECT_FALSE(r.malformed.isEmpty());
        EXPECT_TRUE(r.siteNumber.isEmpty());
        EXPECT_EQ(MarkAdSent(db, r), 0);
        EXPECT_EQ(check.scalar(state), "0/");
    }
    // The longest site number taken.
    EXPECT_EQ(MarkAdSent(db, reply(QByteArray(64, '9'))), 1);
    EXPECT_EQ(check.scalar(state), "2/" + QString(64, QLatin1Char('9')));
}

} // namespace
} // namespace kt
