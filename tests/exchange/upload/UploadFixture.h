#pragma once
// A program folder with the demo database (its user "Demo Seller" logged
// in), ads put straight into the section tables, and JPEG photos of a given
// size in the sections' photo folders.

#include "core/activation/SectionModel.h"
#include "core/db/Database.h"
#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "exchange/upload/UploadWorker.h"
#include "platform/ProgramPaths.h"
#include "sections/SectionRegistry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kt::test {

inline const QString kDemoProgramId = QStringLiteral("DE30000010001a100_EN");

// Runs an upload's thread until it ends, this thread's events served
// meanwhile, and then the reports it handed over without waiting.
inline void RunToEnd(QThread& worker)
{
    QEventLoop loop;
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    worker.wait();
    QCoreApplication::processEvents();
}

// An upload's window that keeps what it is told: its log lines, the
// upload's result and why it did not start.
class TellingUi : public UploadUi {
public:
    void appendLog(const QString& line) override { log << line; }
    void finished(const QString& text) override { result = text; }
    void refused(const QString& why) override { refusal = why; }

    QStringList log;
    QString result, refusal;
};

// In a child process started by UploadFixture::StartUploadChild: its
// program folder, with the demo's user logged in; empty in any other run.
inline QString UploadChildFolder()
{
    const QString folder = qEnvironmentVariable("KT_UPLOAD_CHILD_FOLDER");
    if (!folder.isEmpty()) {
        SetProgramFolder(folder);
        LoggedDiskIdent = QStringLiteral("DE300000");
        LoggedUserIdent = QStringLiteral("10001a100_EN");
    }
    return folder;
}

// What UploadFixture::StartUploadChild gave the child to do beside its folder.
inline QString UploadChildMode()
{
    return qEnvironmentVariable("KT_UPLOAD_CHILD_MODE");
}

class UploadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open(folder.dbPath());
        LoggedDiskIdent = QStringLiteral("DE300000");
        LoggedUserIdent = QStringLiteral("10001a100_EN");
        LoggedName = QStringLiteral("Demo");
        LoggedLName = QStringLiteral("Seller");
        // The demo's own ads are left out of the uploads the tests count.
        for (const std::string_view t : BaseTables)
            db.exec(QStringLiteral("UPDATE %1 SET local_value = 2").arg(QLatin1String(t.data(), qsizetype(t.size()))));
    }
    void TearDown() override { ClearLoggedUser(); }

    // The section model of the program's rows, which gives the log its headings.
    static void UseProgramSectionModel() { VolumGroups = ProgramRowsModel(); }

    // This test program again, running childTest (a child's part, which
    // uploads from UploadChildFolder()) on the fixture's folder against the
    // site at siteHostPort; mode, when given, is its UploadChildMode().
    void StartUploadChild(QProcess& child, const std::string& siteHostPort, const char* childTest,
                          const char* mode = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KT_UPLOAD_CHILD_FOLDER", folder.folder());
        if (mode)
            env.insert("KT_UPLOAD_CHILD_MODE", QString::fromLatin1(mode));
        env.insert("KTOFFLINE_SITE", QString::fromStdString(siteHostPort));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(childTest)});
    }

    static QString Table(int section) { return QString::fromLatin1(BaseTables[section].data(), qsizetype(BaseTables[section].size())); }

    // Inserts an ad of section owned by the demo user (unless values say
    // otherwise), pending "add"; returns its id.
    qint64 AddAd(int section, std::map<QString, QVariant> values = {})
    {
        values.try_emplace(QStringLiteral("id_user"), kDemoProgramId);
        values.try_emplace(QStringLiteral("local_param"), QStringLiteral("add"));
        values.try_emplace(QStringLiteral("local_value"), 0);
        if (section >= 8 && section <= 10)
            values[QStringLiteral("id_s_typetyre")] = section - 7;
        QStringList columns, marks;
        SqlParams params;
        for (const auto& [c, v] : values) {
            columns << c;
            marks << QStringLiteral("?");
            params.push_back(v);
        }
        db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Table(section), columns.join(','), marks.join(',')),
                params);
        return db.lastInsertRowId();
    }

    // A JPEG of width x height in the section's photo folder; returns its bytes.
    QByteArray MakePhoto(int section, const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(40, 90, 160));
        p.setPen(Qt::yellow);
        for (int x = 0; x < width; x += 37)
            p.drawLine(x, 0, width - x, height);
        p.end();
        const QByteArray bytes = EncodeJpeg(image, 80);
        QFile f(PhotoDir(section) + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return bytes;
    }

    // A real photo of 11 KB in the section's photo folder whose header
    // claims side x side pixels (its data ends long before such a picture
    // would); returns its bytes.
    QByteArray MakeClaimingPhoto(int section, const QString& name, int side)
    {
        QImage image(240, 180, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 3 + (x * y) % 17) & 255, (y * 5 + (x ^ y) % 13) & 255, (x + y) & 255));
        QByteArray bytes = EncodeJpeg(image, 82);
        // The frame header's height and width, found by walking the segments.
        for (qsizetype at = 2; at + 9 < bytes.size() && uchar(bytes[at]) == 0xFF;) {
            const uchar marker = uchar(bytes[at + 1]);
            if (marker >= 0xC0 && marker <= 0xC2) {
                for (const qsizetype field : {at + 5, at + 7}) {
                    bytes[field] = char(side >> 8);
                    bytes[field + 1] = char(side & 0xFF);
                }
                break;
            }
            at += 2 + (uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]));
        }
        QFile f(PhotoDir(section) + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return bytes;
    }

    static QString PhotoDir(int section)
    {
        return PhotoFolder(QString::fromLatin1(PhotoDirs[section].data(), qsizetype(PhotoDirs[section].size())));
    }

    TempProgramFolder folder{QStringLiteral(KT_PROGRAM_DEMO_DB)};
    Database db;
};

// The upload fixture with the site's upload gateway on loopback, where the
// program sends.
class UploadSiteFixture : public UploadFixture {
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        fakesite::InstallUploadService(site, service);
        ASSERT_GT(site.start(), 0);
        siteAt.emplace("KTOFFLINE_SITE", site.hostPort().c_str());
    }
    void TearDown() override
    {
        siteAt.reset();
        UploadFixture::TearDown();
    }

    // The site answers as ever, and runs before its answer as the ad with
    // this id comes.
    void BeforeTheAnswerTo(qint64 id, std::function<void()> before)
    {
        fakesite::InstallUploadService(site, service, [id, before](const std::string& comes) {
            if (comes == std::to_string(id))
                before();
        });
    }

    // The site's answer to an ad, the first time it comes, held until it is
    // let go (or the patience's end): the upload that posted it waits there.
    class HeldAnswer {
    public:
        ~HeldAnswer() { letGo(); }
        bool arrived() const { return m_arrived; }
        void letGo()
        {
            if (!m_gone.exchange(true))
                m_go.set_value();
        }
        void hold()
        {
            if (m_comes.fetch_add(1) != 0)
                return;
            m_arrived = true;
            m_goes.wait_for(std::chrono::milliseconds(kPatienceMs));
        }

    private:
        std::atomic<int> m_comes{0};
        std::atomic<bool> m_arrived{false};
        std::atomic<bool> m_gone{false};
        std::promise<void> m_go;
        std::shared_future<void> m_goes = m_go.get_future().share();
    };
    std::shared_ptr<HeldAnswer> HoldTheAnswerTo(qint64 id)
    {
        auto held = std::make_shared<HeldAnswer>();
        BeforeTheAnswerTo(id, [held] { held->hold(); });
        return held;
    }

    // How many posts the site had of each ad id.
    std::map<std::string, int> PostsById()
    {
        std::map<std::string, int> posts;
        for (const auto& r : site.requests())
            ++posts[fakesite::UploadService::field(r.body, "ID")];
        return posts;
    }

    fakesite::UploadService service;
    fakesite::FakeSite site;
    std::optional<ScopedEnv> siteAt;
};

} // namespace kt::test
