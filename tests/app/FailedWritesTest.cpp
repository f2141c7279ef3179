// Every file the program writes, met by a write it cannot make: the file
// system full, mounted read-only, or the folder and the file another
// user's. Each writer, under each fault, leaves every file on that disk as
// it was (the old file keeps every byte, no temporary file is left, no file
// is made empty) and tells the user which file and the system's reason.
// The settings are written by the real program at its start, which goes
// on with the settings it read, and by an editor's Save while it runs.

#include "tests/app/ProgramCopy.h"
#include "tests/editors/EditorFixture.h"
#include "tests/support/OverridePower.h"
#include "tests/support/SmallDisk.h"

#include "exchange/upload/AcceptedAds.h"
#include "platform/ProgramPaths.h"
#include "store/DataMaintenance.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kt::test {
namespace {

using Fault = SmallDisk::Fault;

struct FaultCase {
    const char* what;
    Fault fault;
    const char* reason;   // the system's words for it
};

const FaultCase kFaults[] = {
    {"the file system full", Fault::Full, "No space left on device"},
    {"the file system read-only", Fault::ReadOnly, "Read-only file system"},
    {"the files another user's", Fault::OtherUsers, "Permission denied"},
};

// What a write that could not be made told the user, and the file its
// words must name.
struct Told {
    QString words;
    QString file;
};

class FailedWritesTest : public EditorTest {
protected:
    struct Writer {
        const char* what;
        // Where the small disk is mounted (row: the writer's and the fault's number).
        QString (FailedWritesTest::*mountAt)(int row);
        qint64 bytes;
        // Puts the old files on the disk, Strike()s, then writes.
        Told (FailedWritesTest::*write)(SmallDisk& disk, const FaultCase& fault, int row);
    };
    static const Writer kWriters[];

    void TearDown() override
    {
        SetProgramFolder(folder.folder());
        EditorTest::TearDown();
    }

    QString Fresh(int row) { return folder.path(QStringLiteral("disk-%1").arg(row)); }
    QString CarPhotos(int) { return folder.path(QStringLiteral("photo/auto")); }

    // Takes the disk's files as they are before the write, and brings the fault.
    bool Strike(SmallDisk& disk, const FaultCase& fault)
    {
        before = disk.files();
        return disk.bring(fault.fault);
    }
    // While it lives, the writes of this thread are a user's who is not the
    // owner of another user's files.
    struct AsTheUser {
        explicit AsTheUser(const FaultCase& fault)
        {
            if (fault.fault == Fault::OtherUsers)
                power.emplace();
        }
        std::optional<WithoutOverridePower> power;
    };

    int AdsOf(const QString& origcode) const
    {
        return db2.count(QStringLiteral("select id from autobase where origcode = '%1'").arg(origcode));
    }

    // The start writes [COMMON] DISPATHER_PATH into the settings of a
    // program folder on the disk (its database elsewhere).
    Told SettingsAtStart(SmallDisk& disk, const FaultCase& fault, int row)
    {
        QStringList launcher;
        if (fault.fault == Fault::OtherUsers) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty()) {
                skipped = "setpriv is needed to start the program without the superuser's override";
                return {};
            }
            launcher = {setpriv, QStringLiteral("--bounding-set=-dac_override,-dac_read_search")};
        }
        const QString database = outside.filePath(QStringLiteral("ads%1.kdb").arg(row));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KT_STARTER_DB), database));
        // Kept until the disk's files have been looked at: its end removes its folder.
        program = std::make_unique<ProgramCopy>(QStringLiteral("1"), disk.path());
        ProgramCopy& copy = *program;
        copy.set("COMMON", "DB_PATH", database);
        QFile::remove(copy.path(QStringLiteral("test.kdb")));
        if (!Strike(disk, fault))
            return {};
        copy.start(runtime.path(), launcher);
        EXPECT_TRUE(copy.waitErrors(QStringLiteral("KtOffline message: "))) << copy.errors().toStdString();
        // A second copy is answered by the first once its main window is
        // up: by then every write of the start has been tried.
        ProgramCopy second(QStringLiteral("1"));
        second.start(runtime.path());
        EXPECT_TRUE(second.waitEnded());
        EXPECT_TRUE(copy.running()) << "the program went on: " << copy.errors().toStdString();
        copy.kill();
        // Told once, whatever else the start says (the starter database's hints).
        const QString settings = copy.path(QStringLiteral("KtOffline.ini"));
        QStringList said;
        for (const QString& line : copy.errors().split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("KtOffline message: ")) && line.contains(settings))
                said << line;
        EXPECT_EQ(said.size(), 1) << copy.errors().toStdString();
        return {said.join(QLatin1Char('\n')), settings};
    }

    // An editor's Save writes the values it remembers into the settings,
    // here a program folder's on the disk; the ad is saved all the same.
    Told SettingsWhileRunning(SmallDisk& disk, const FaultCase& fault, int row)
    {
        const QString settings = disk.path(QStringLiteral("KtOffline.ini"));
        EXPECT_TRUE(QFile::copy(Settings::Program().filePath(), settings));
        SetProgramFolder(disk.path());
        const QString origcode = QStringLiteral("SW-%1").arg(row);
        TFrmNewAuto& f = FillNewCarWithoutPhotos(origcode);
        Replace(Edit(f, "fCON1"), QStringLiteral("Pyotr %1").arg(row));
        if (!Strike(disk, fault))
            return {};
        messages.clear();
        {
            const AsTheUser user(fault);
            Enter(Edit(f, "fMAINCON"));
        }
        SetProgramFolder(folder.folder());
        EXPECT_EQ(AdsOf(origcode), 1);
        f.CancelClick();
        return {messages.texts().join(QLatin1Char('\n')), settings};
    }

    // An editor's Save copies the photo picked into the cars' photo folder.
    Told PhotoAtSave(SmallDisk& disk, const FaultCase& fault, int row)
    {
        QFile kept(disk.path(QStringLiteral("kept.jpg")));
        EXPECT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write("a photo kept before") > 0);
        kept.close();
        const QString origcode = QStringLiteral("PS-%1").arg(row);
        TFrmNewAuto& f = FillNewCarWithoutPhotos(origcode);
        const QString picked = MakeJpeg(QStringLiteral("front%1.jpg").arg(row));
        chosenPhotos = {picked};
        Box(f, "ReView_1")->click();
        if (!Strike(disk, fault))
            return {};
        messages.clear();
        {
            const AsTheUser user(fault);
            Enter(Edit(f, "fMAINCON"));
        }
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(AdsOf(origcode), 0);
        f.CancelClick();
        return {messages.texts().join(QLatin1Char('\n')), picked};
    }

    // "Move data" copies a constructor ad's photo into the cars' photo folder.
    Told MoveData(SmallDisk& disk, const FaultCase& fault, int row)
    {
        QFile kept(disk.path(QStringLiteral("kept.jpg")));
        EXPECT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write("a photo kept before") > 0);
        kept.close();
        const QString photo = QStringLiteral("c%1.jpg").arg(row);
        EXPECT_TRUE(QFile::rename(MakeJpeg(photo), folder.path(QStringLiteral("photo/constr/") + photo)));
        Database& db = TDtModMain::Instance().DB1;
        db.exec(QStringLiteral("insert into constrbase (body, local_param, local_value, id_user, photo, hash) "
                               "values ('Body', 'add', '0', ?, ?, ?)"),
                {GetProgramId(), photo, QStringLiteral("MOVE%1").arg(row)});
        const qint64 ad = db.lastInsertRowId();
        if (!Strike(disk, fault))
            return {};
        messages.clear();
        messages.setAnswer(mrYes);
        {
            const AsTheUser user(fault);
            MoveConstructorsToCars(AdStore::Program());
        }
        messages.setAnswer(mrOk);
        EXPECT_EQ(db2.scalar(QStringLiteral("select local_param from constrbase where id = %1").arg(ad)), "add");
        EXPECT_EQ(db2.count(QStringLiteral("select id from autobase where hash = 'MOVE%1'").arg(row)), 0);
        const QString words = messages.texts().join(QLatin1Char('\n'));
        EXPECT_FALSE(words.contains(QLatin1String("successfully"))) << words.toStdString();
        // The ad is moved by another row's move no more.
        db.exec(QStringLiteral("delete from constrbase where id = ?"), {ad});
        return {words, photo};
    }

    // A site's number kept beside a database on the disk, added to the
    // records there.
    Told Records(SmallDisk& disk, const FaultCase& fault, int row)
    {
        const QString database = disk.path(QStringLiteral("ads.kdb"));
        EXPECT_TRUE(QFile::copy(folder.dbPath(), database));
        AcceptedAdsFile file(database);
        QString error;
        EXPECT_TRUE(file.add(Record(100 + row, QStringLiteral("700100")), &error)) << error.toStdString();
        if (!Strike(disk, fault))
            return {};
        bool added = false;
        {
            const AsTheUser user(fault);
            added = file.add(Record(200 + row, QStringLiteral("700200")), &error);
        }
        EXPECT_FALSE(added);
        return {error, file.path()};
    }

    // A record whose row holds another ad since is moved to the aside file
    // beside a database on the disk (its rows read from the program's copy).
    Told Aside(SmallDisk& disk, const FaultCase& fault, int row)
    {
        const QString database = disk.path(QStringLiteral("ads.kdb"));
        EXPECT_TRUE(QFile::copy(folder.dbPath(), database));
        Database& db = TDtModMain::Instance().DB1;
        db.exec(QStringLiteral("insert into autobase (model, local_param, local_value, id_user, hash) "
                               "values ('Aside', 'add', '2', 'ASIDE', 'NOW')"));
        AcceptedAd ad = Record(db.lastInsertRowId(), QStringLiteral("7003%1").arg(row, 2, 10, QLatin1Char('0')));
        ad.user = QStringLiteral("ASIDE");
        AcceptedAdsFile file(database);
        QString error;
        EXPECT_TRUE(file.add(ad, &error)) << error.toStdString();
        EXPECT_TRUE(QFile::copy(file.path(), file.asidePath()));
        if (!Strike(disk, fault))
            return {};
        bool applied = false;
        {
            const AsTheUser user(fault);
            applied = file.apply(db, &error);
        }
        EXPECT_FALSE(applied);
        return {error, file.asidePath()};
    }

    static AcceptedAd Record(qint64 id, const QString& siteNumber)
    {
        AcceptedAd ad;
        ad.section = 0;
        ad.id = id;
        ad.user = QStringLiteral("SOMEONE");
        ad.siteNumber = siteNumber;
        ad.hash = QVariant(QStringLiteral("SENT"));
        return ad;
    }

    std::map<std::string, std::string> before;
    const char* skipped = nullptr;
    QTemporaryDir outside, runtime;
    std::unique_ptr<ProgramCopy> program;
};

const FailedWritesTest::Writer FailedWritesTest::kWriters[] = {
    {"the settings at the start", &FailedWritesTest::Fresh, 0, &FailedWritesTest::SettingsAtStart},
    {"the settings at an editor's Save", &FailedWritesTest::Fresh, 1 << 20, &FailedWritesTest::SettingsWhileRunning},
    {"a photo copied at an editor's Save", &FailedWritesTest::CarPhotos, 1 << 20, &FailedWritesTest::PhotoAtSave},
    {"a photo copied by Move data", &FailedWritesTest::CarPhotos, 1 << 20, &FailedWritesTest::MoveData},
    {"the records beside the database", &FailedWritesTest::Fresh, 2 << 20, &FailedWritesTest::Records},
    {"the aside file beside the database", &FailedWritesTest::Fresh, 2 << 20, &FailedWritesTest::Aside},
};

TEST_F(FailedWritesTest, EveryWriterLeavesTheOldFileAsItWasAndTellsTheFileAndWhy)
{
    // The program folder holds the program itself.
    const qint64 programBytes = QFileInfo(QStringLiteral(KT_PROGRAM_FILE)).size() + (4 << 20);
    int row = 0;
    for (const Writer& writer : kWriters) {
        for (const FaultCase& fault : kFaults) {
            ++row;
            SCOPED_TRACE(std::string(writer.what) + ", " + fault.what);
            SmallDisk disk((this->*writer.mountAt)(row), writer.bytes > 0 ? writer.bytes : programBytes);
            if (!disk.mounted())
                GTEST_SKIP() << disk.why().toStdString();
            before.clear();
            const Told told = (this->*writer.write)(disk, fault, row);
            SetProgramFolder(folder.folder());   // a program copy's folder set it for this process
            if (skipped) {
                std::printf("%s, %s: skipped, %s\n", writer.what, fault.what, skipped);
                skipped = nullptr;
                program.reset();
                continue;
            }
            ASSERT_FALSE(before.empty()) << disk.why().toStdString();
            EXPECT_EQ(disk.files(), before);
            program.reset();
            SetProgramFolder(folder.folder());
            EXPECT_TRUE(told.words.contains(told.file)) << told.words.toStdString();
            EXPECT_TRUE(told.words.contains(QLatin1String(fault.reason))) << told.words.toStdString();
        }
    }
}

} // namespace
} // namespace kt::test
