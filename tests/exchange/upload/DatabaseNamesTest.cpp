// A database file of more than one name (hard links) uploads nothing by
// any of them, until it has one name again, the site's numbers kept beside
// it under its first name neither lost nor doubled. (An upload by a name
// made while another runs: UploadLockTest.)

#include "exchange/upload/UploadLock.h"

#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadWorker.h"
#include "tests/exchange/upload/UploadFixture.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <unistd.h>

namespace kt {
namespace {

using fakesite::UploadService;
using test::kDemoProgramId;
using test::RunToEnd;
using test::TellingUi;

QString NamesRefusal(const QString& file, int names)
{
    return QStringLiteral("The database file %1 has %2 names in the file system (hard links). Nothing is sent: what an "
                          "upload keeps beside the file under one name is not found under another, so the same ads "
                          "could be posted twice. Upload again once the file has one name: replace its other names by "
                          "symbolic links to it.")
        .arg(file)
        .arg(names);
}

class DatabaseNamesTest : public test::UploadSiteFixture {
protected:
    QString File() const { return QFileInfo(folder.dbPath()).canonicalFilePath(); }
    // A hard link to the database in another folder.
    QString HardLink()
    {
        const QString link = QFileInfo(elsewhere.path()).canonicalFilePath() + QStringLiteral("/linked.kdb");
        EXPECT_EQ(::link(QFile::encodeName(folder.dbPath()).constData(), QFile::encodeName(link).constData()), 0);
        return link;
    }
    QStringList Row(qint64 id)
    {
        const auto rows = test::SecondConnection(folder.dbPath())
                              .rows(QStringLiteral("select local_value, id_trv from autobase where id = %1").arg(id));
        return rows.empty() ? QStringList() : rows.front();
    }

    QTemporaryDir elsewhere;
};

// The site's number of an ad is kept beside the database under its own
// name (its mark was kept out), then the file gains a second name. An
// upload by either name sends nothing, says why, and makes nothing beside
// the second name; the number stays kept. Once the second name is gone, an
// upload writes the number into the ad and sends the ad as one the site
// holds, not as new, and the other ad waiting.
TEST_F(DatabaseNamesTest, AFileOfTwoNamesUploadsNothingUntilItHasOneName)
{
    service.setNextNumber(700000);
    const qint64 kept = AddAd(0), waiting = AddAd(0);
    AcceptedAd ad;
    ad.section = 0;
    ad.id = kept;
    ad.user = kDemoProgramId;
    ad.siteNumber = QStringLiteral("700777");
    QString error;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).add(ad, &error)) << error.toStdString();
    const QString link = HardLink();

    EXPECT_EQ(UploadStartRefusal(link), NamesRefusal(link, 2));
    const QString warning = DatabaseNamesWarning(folder.dbPath());
    EXPECT_TRUE(warning.startsWith(QStringLiteral("The database file %1 has 2 names").arg(File()))) << warning.toStdString();
    for (const QString& name : {folder.dbPath(), link}) {
        SCOPED_TRACE(name.toStdString());
        TellingUi ui;
        UploadWorker worker(MakeUploadJob(name, false), &ui);
        RunToEnd(worker);
        EXPECT_EQ(ui.refusal, NamesRefusal(QFileInfo(name).canonicalFilePath(), 2));
        EXPECT_EQ(ui.result, QString());
    }
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("linked.kdb")});
    EXPECT_EQ(Row(kept).value(0), QStringLiteral("0"));
    QList<AcceptedAd> records;
    ASSERT_TRUE(AcceptedAdsFile(folder.dbPath()).read(&records, &error)) << error.toStdString();
    EXPECT_EQ(records.size(), 1);

    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(UploadStartRefusal(folder.dbPath()), QString());
    EXPECT_EQ(DatabaseNamesWarning(folder.dbPath()), QString());
    TellingUi ui;
    UploadWorker worker(MakeUploadJob(folder.dbPath(), false), &ui);
    RunToEnd(worker);
    EXPECT_EQ(ui.refusal, QString());
    EXPECT_EQ(PostsById(), (std::map<std::string, int>{{std::to_string(kept), 1}, {std::to_string(waiting), 1}}));
    for (const auto& r : site.requests())
        if (UploadService::field(r.body, "ID") == std::to_string(kept)) {
            EXPECT_NE(UploadService::field(r.body, "ACT"), "add");
        }
    EXPECT_EQ(Row(kept).value(0), QStringLiteral("2"));
}

} // namespace
} // namespace kt
