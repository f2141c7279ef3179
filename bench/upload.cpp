// The upload of N ads to the site stand-in on loopback, against floors
// doing the same work directly through the C libraries.
//
//   BM_Upload/N/photos: the upload thread sends N car ads (photos = 1: two
//       4000 x 3000 photos each, both sent) to the fake site and marks them
//       sent; one iteration is the whole upload, reported per ad.
//   BM_PostFloor/N:    libcurl posting the same N bodies (recorded by the
//       fake site during an upload without photos) on one reused handle.
//   BM_ComposeAndPost/N: per ad what the upload thread does for the same
//       ads apart from the window and the row update, through the same calls
//       (kt::UploadAdSender): the settings read before the ad and before its
//       request (read again only when the file changed), the body from the
//       selected row, the post with the upload's poster. BM_PostFloor's
//       posting of the same ads' bodies runs in turn with it, 500 ads each,
//       so that both meet the machine in the same state: its counters
//       floor_us (per ad) and ratio (its Time and per_ad are the program's
//       alone, its CPU column both).
//   BM_ScalePhoto:     one 4000 x 3000 photo scaled to 1024 px by the
//       upload's kt::PhotoScaler, photo after photo.
//   BM_ScaleFloor:     libjpeg-turbo decoding the same file at the same DCT
//       scale (1/2) and encoding 1024 x 768 of its pixels at quality 90
//       (no resampling).
// Goals: upload of 10 x the ads within 11 x the time; composition and
// posting within 1.3 x the floor; ScalePhoto within 1.2 x its floor.

#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "exchange/upload/PhotoEncoding.h"
#include "exchange/upload/UploadAdSender.h"
#include "exchange/upload/UploadWorker.h"
#include "platform/ProgramPaths.h"
#include "sections/SqlTexts.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <csetjmp>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

QByteArray CameraPhoto(int variant)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int r = (x * 255 / kWidth + ((x * 7 + y * 3 + variant) % 23)) & 255;
            const int g = (y * 255 / kHeight + ((x * 5 ^ y * 11) % 29)) & 255;
            const int b = (128 + static_cast<int>(60 * std::sin(x / 37.0) * std::cos(y / 53.0))) & 255;
            line[x] = qRgb(r, g, b);
        }
    }
    return kt::EncodeJpeg(img, 90);
}

// A program folder with the demo database holding n unsent car ads of the
// demo user, and the fake site the settings point at.
struct UploadSetup {
    QTemporaryDir dir;
    QString db;
    kt::fakesite::UploadService service;
    kt::fakesite::FakeSite site;
    std::vector<std::string> bodies;   // RecordedBodies

    UploadSetup(int n, bool photos)
    {
        kt::SetProgramFolder(dir.path());
        QDir(dir.path()).mkpath(QStringLiteral("photo/auto"));
        db = dir.filePath(QStringLiteral("bench.kdb"));
        QFile::copy(QStringLiteral(KT_DEMO_DB), db);
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        if (photos)
            for (int i = 0; i < 2; ++i) {
                QFile f(dir.filePath(QStringLiteral("photo/auto/p%1.jpg").arg(i)));
                f.open(QIODevice::WriteOnly);
                f.write(CameraPhoto(i));
            }
        kt::fakesite::InstallUploadService(site, service);
        site.start();
        site.setRecording(!photos);
        QFile ini(dir.filePath(QStringLiteral("KtOffline.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[COMMON]\nDB_PATH=%1\nUSE_ONLY_ONE_PHOTO=0\nNOTICE_PATH=http://%2/kpoffline/base.php4\n"
                                 "[CONNECT]\nShowParamProxy=off\n")
                      .arg(db, QString::fromStdString(site.hostPort()))
                      .toUtf8());
        ini.close();
        kt::Database d;
        d.open(db);
        for (const char* table : {"autobase", "specbase", "motobase", "waterbase", "halfbase", "hlambase", "constrbase",
                                  "basetuning", "basetyre", "basesound", "basepowerparts", "basemotoparts"})
            d.exec(QStringLiteral("UPDATE %1 SET local_value = 2").arg(QLatin1String(table)));
        kt::Transaction t(d);
        for (int i = 0; i < n; ++i)
            d.exec(QStringLiteral("INSERT INTO autobase (id_user, local_param, local_value, note, model, contact, "
                                  "pricein, run, ayear, l_s_town, photo) VALUES (?, 'add', 0, ?, ?, ?, ?, ?, ?, 1, ?)"),
                   {QStringLiteral("DE30000010001a100_EN"),
                    QStringLiteral("Машина в хорошем состоянии, один владелец, ad %1").arg(i),
                    QStringLiteral("Corolla"), QStringLiteral("+7 900 000 00 00"), 1500.5 + i, 120000 + i, 2005,
                    photos ? QStringLiteral("p0.jpg;p1.jpg") : QString()});
        t.commit();
        kt::LoggedDiskIdent = QStringLiteral("DE300000");
        kt::LoggedUserIdent = QStringLiteral("10001a100_EN");
        kt::LoggedName = QStringLiteral("Demo");
        kt::LoggedLName = QStringLiteral("Seller");
    }

    void reset()
    {
        kt::Database d;
        d.open(db);
        d.exec(QStringLiteral("UPDATE autobase SET local_value = 0, id_trv = '' WHERE id_user = 'DE30000010001a100_EN' "
                              "AND note LIKE 'Машина%'"));
    }

    kt::UploadCounts upload()
    {
        kt::UploadUi ui;
        kt::UploadWorker worker(kt::MakeUploadJob(db, false), &ui);
        // The reports are served by an event loop, as the program's window serves them.
        QEventLoop loop;
        QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker.start();
        loop.exec();
        worker.wait();
        return worker.counts();
    }
};

UploadSetup& Setup(int n, bool photos)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<UploadSetup>> setups;
    auto& s = setups[{n, photos}];
    if (!s)
        s = std::make_unique<UploadSetup>(n, photos);
    kt::SetProgramFolder(s->dir.path());
    return *s;
}

void BM_Upload(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool photos = state.range(1) != 0;
    UploadSetup& setup = Setup(n, photos);
    for (auto _ : state) {
        state.PauseTiming();
        setup.reset();
        setup.site.clearRequests();
        state.ResumeTiming();
        const kt::UploadCounts c = setup.upload();
        if (c.sent != n) {
            std::fprintf(stderr, "sent %d of %d (posted %d, to send %d)\n", c.sent, n, c.posted, c.toSend);
            state.SkipWithError("not every ad was sent");
            break;
        }
    }
    state.counters["per_ad"] = benchmark::Counter(double(n) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

size_t Discard(char*, size_t size, size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(size * count, ' ');
    return size * count;
}

// The bodies the upload thread sends for the setup's ads, as the fake site
// received them during an upload without photos (made once per setup).
const std::vector<std::string>& RecordedBodies(UploadSetup& setup)
{
    if (setup.bodies.empty()) {
        setup.reset();
        setup.site.clearRequests();
        setup.site.setRecording(true);
        setup.upload();
        for (const auto& r : setup.site.requests())
            setup.bodies.push_back(r.body);
        setup.site.clearRequests();
    }
    return setup.bodies;
}

// The floor: libcurl posting bodies on one reused handle.
class CurlPoster {
public:
    explicit CurlPoster(const std::string& url) : m_url(url)
    {
        m_headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        m_headers = curl_slist_append(m_headers, "Expect:");
        // The poster runs on a worker thread and never lets libcurl install
        // signal handlers; the floor does the same work.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    }
    ~CurlPoster()
    {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_curl);
    }
    bool post(const std::string& body)
    {
        m_reply.clear();
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_reply);
        return curl_easy_perform(m_curl) == CURLE_OK;
    }

private:
    std::string m_url;
    CURL* m_curl = curl_easy_init();
    curl_slist* m_headers = nullptr;
    std::string m_reply;
};

std::string UploadUrl(UploadSetup& setup)
{
    return "http://" + setup.site.hostPort() + kt::fakesite::kUploadPath;
}

// The worker's own part without the database writes and the window: every
// selected ad's body composed from its row and posted with the upload's
// poster. The floor posts the same ads' bodies in turn with it, batch by
// batch, so that both meet the machine as it is at that moment (a post on
// loopback takes from one run to the next up to twice as long): the
// counters floor_us (per ad) and ratio.
void BM_ComposeAndPost(benchmark::State& state)
{
    const int n = int(state.range(0));
    UploadSetup& setup = Setup(n, false);
    const std::vector<std::string>& bodies = RecordedBodies(setup);
    setup.reset();
    setup.site.setRecording(false);
    kt::Database d;
    d.open(setup.db);
    kt::Query q(d);
    q.open(kt::SqlText(0, kt::kEditQuery) + QStringLiteral(" WHERE (LOCAL_VALUE=0 ) and ID_USER=? ORDER BY bs.ID"),
           {QStringLiteral("DE30000010001a100_EN")});
    if (size_t(q.recordCount()) != bodies.size()) {
        state.SkipWithError("the floor's bodies are not the selected ads'");
        return;
    }
    const kt::UploadJob job = kt::MakeUploadJob(setup.db, false);
    kt::UploadAdSender sender(job);
    const kt::UploadRowReader reader = kt::IndexedRowOf(q);
    kt::AdSendHooks hooks;
    hooks.post.abortRequested = [] { return false; };   // the worker's stop flag, never set here
    CurlPoster floor(UploadUrl(setup));
    constexpr int kBatch = 500;
    double floorSeconds = 0, allProgramSeconds = 0;
    for (auto _ : state) {
        double programSeconds = 0;
        for (int at = 0; at < q.recordCount(); at += kBatch) {
            const int end = std::min(at + kBatch, q.recordCount());
            const auto start = std::chrono::steady_clock::now();
            for (int r = at; r < end; ++r) {
                q.setRow(r);
                benchmark::DoNotOptimize(sender.errorLogOn());
                if (!sender.send(0, reader, kt::SoundOptionsOf(d), hooks).posted.ok)
                    state.SkipWithError("post failed");
            }
            const auto programEnd = std::chrono::steady_clock::now();
            for (int r = at; r < end; ++r)
                if (!floor.post(bodies[size_t(r)]))
                    state.SkipWithError("floor post failed");
            const auto floorEnd = std::chrono::steady_clock::now();
            programSeconds += std::chrono::duration<double>(programEnd - start).count();
            floorSeconds += std::chrono::duration<double>(floorEnd - programEnd).count();
        }
        state.SetIterationTime(programSeconds);
        allProgramSeconds += programSeconds;
    }
    setup.site.setRecording(true);
    const double ads = double(q.recordCount()) * double(state.iterations());
    state.counters["per_ad"] = benchmark::Counter(ads, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["floor_us"] = floorSeconds * 1e6 / ads;
    state.counters["ratio"] = allProgramSeconds / floorSeconds;
}

void BM_PostFloor(benchmark::State& state)
{
    const int n = int(state.range(0));
    UploadSetup& setup = Setup(n, false);
    const std::vector<std::string>& bodies = RecordedBodies(setup);
    setup.site.setRecording(false);
    CurlPoster floor(UploadUrl(setup));
    for (auto _ : state)
        for (const std::string& body : bodies)
            if (!floor.post(body))
                state.SkipWithError("post failed");
    setup.site.setRecording(true);
    state.counters["per_ad"] = benchmark::Counter(double(bodies.size()) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

QString PhotoFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("camera.jpg"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(CameraPhoto(0));
        return p;
    }();
    return path;
}

void BM_ScalePhoto(benchmark::State& state)
{
    const QString path = PhotoFile();
    // One scaler for every run, as an upload keeps one for all its photos.
    static kt::PhotoScaler scaler;
    for (auto _ : state) {
        QByteArray jpeg = scaler.scale(1024, path);
        benchmark::DoNotOptimize(jpeg.data());
    }
}

struct FloorError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void FloorErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<FloorError*>(cinfo->err)->jump, 1); }

void BM_ScaleFloor(benchmark::State& state)
{
    const QString path = PhotoFile();
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        jpeg_decompress_struct d;
        FloorError err;
        d.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = FloorErrorExit;
        if (setjmp(err.jump)) {
            state.SkipWithError("decode failed");
            break;
        }
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_EXT_BGRX;
        d.scale_num = 1;   // the smallest of 1/8, 1/4, 1/2 that still covers 1024 x 768
        d.scale_denom = 2;
        jpeg_start_decompress(&d);
        const size_t stride = size_t(d.output_width) * 4;
        pixels.resize(stride * d.output_height);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = pixels.data() + stride * d.output_scanline;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);

        jpeg_compress_struct e;
        jpeg_error_mgr eerr;
        e.err = jpeg_std_error(&eerr);
        jpeg_create_compress(&e);
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        jpeg_mem_dest(&e, &out, &outSize);
        e.image_width = 1024;
        e.image_height = 768;
        e.input_components = 4;
        e.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&e);
        jpeg_set_quality(&e, 90, TRUE);
        jpeg_start_compress(&e, TRUE);
        while (e.next_scanline < e.image_height) {
            JSAMPROW row = pixels.data() + stride * e.next_scanline;
            jpeg_write_scanlines(&e, &row, 1);
        }
        jpeg_finish_compress(&e);
        jpeg_destroy_compress(&e);
        benchmark::DoNotOptimize(out);
        free(out);
    }
}

} // namespace

BENCHMARK(BM_ScaleFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ComposeAndPost)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Upload)->Args({1000, 0})->Args({10000, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upload)->Args({100, 1})->Args({1000, 1})->Args({10000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
