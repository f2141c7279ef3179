// Thumbnails of camera-size photos, against the floor of libjpeg-turbo
// decoding the same files at the same DCT scale.
//
// The benchmark writes 100 JPEGs of 4000 x 3000 pixels (quality 90, each a
// little different) into a temporary folder once, then times
//   BM_DecodeFloor:   read the file, decode it with libjpeg-turbo at scale
//                     1/8 into a pixel buffer (nothing else);
//   BM_JpegThumbnail: kt::JpegThumbnail(60, 80, file), the viewers' 80 x 60
//                     thumbnail (header, scaled decode, fit, draw on black).
// One iteration covers all 100 files. Goal: thumbnail <= 1.2 x floor.

#include "core/photos/PhotoFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kFiles = 100;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct PhotoSet {
    QTemporaryDir dir;
    std::vector<QString> files;

    PhotoSet()
    {
        // A picture with gradients and texture, so that it compresses like a
        // photo rather than a flat colour.
        QImage base(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(base.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const int r = (x * 255 / kWidth + ((x * 7 + y * 3) % 23)) & 255;
                const int g = (y * 255 / kHeight + ((x * 5 ^ y * 11) % 29)) & 255;
                const int b = (128 + static_cast<int>(60 * std::sin(x / 37.0) * std::cos(y / 53.0))) & 255;
                line[x] = qRgb(r, g, b);
            }
        }
        for (int i = 0; i < kFiles; ++i) {
            QImage img = base;
            QPainter p(&img);
            p.fillRect((i * 37) % (kWidth - 400), (i * 53) % (kHeight - 300), 400, 300, QColor::fromHsv(i * 3, 200, 200));
            p.end();
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(kt::EncodeJpeg(img, 90));
            files.push_back(path);
        }
    }
};

PhotoSet& Photos()
{
    static PhotoSet set;
    return set;
}

struct FloorError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void FloorErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<FloorError*>(cinfo->err)->jump, 1);
}

// libjpeg-turbo alone: decode at 1/8 into RGBX rows, default settings (the
// ones JpegThumbnail uses).
bool DecodeFloor(const QByteArray& bytes, std::vector<unsigned char>& pixels)
{
    jpeg_decompress_struct cinfo;
    FloorError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = FloorErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void BM_DecodeFloor(benchmark::State& state)
{
    PhotoSet& set = Photos();
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        for (const QString& path : set.files) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            if (!DecodeFloor(bytes, pixels))
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    state.counters["per_photo"] = benchmark::Counter(double(kFiles) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_JpegThumbnail(benchmark::State& state)
{
    PhotoSet& set = Photos();
    for (auto _ : state) {
        for (const QString& path : set.files) {
            QImage thumb = kt::JpegThumbnail(60, 80, path);
            benchmark::DoNotOptimize(thumb.constBits());
        }
    }
    state.counters["per_photo"] = benchmark::Counter(double(kFiles) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DecodeFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegThumbnail)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);   // QImage and QPainter need no GUI
    Photos();                           // write the photos before any timing
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
