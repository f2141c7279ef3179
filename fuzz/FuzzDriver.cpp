// Runs a fuzz target without libFuzzer: every file of the seed corpus, then
// a bounded number of mutations of them. The mutations come from a fixed
// seed, so a failing input comes back on every run; it is also written to
// fuzz-failure-<target>.bin before each call, and left there if the call
// ends the process.
//
//   fuzz_<name> <corpus folder> [mutated runs]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One to four small changes of the kinds that find bugs in readers: flipped
// bits, interesting bytes, cut or repeated runs, a splice of another seed.
Bytes Mutate(Bytes b, const std::vector<Bytes>& seeds, std::mt19937& rng)
{
    static const std::uint8_t interesting[] = {0, 0xff, 0x7f, 0x80, '\n', '\r', ';', '"', '\'', '<', '>',
                                               '&', '#', '=', '%', '\\', ' ', 0xc3, 0xd0, '0', '9'};
    auto pick = [&rng](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    int changes = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < changes; ++i) {
        switch (pick(6)) {
        case 0:
            if (!b.empty())
                b[pick(b.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
            break;
        case 1:
            if (!b.empty())
                b[pick(b.size())] = interesting[pick(std::size(interesting))];
            break;
        case 2:
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)),
                     interesting[pick(std::size(interesting))]);
            break;
        case 3:
            if (!b.empty()) {
                std::size_t at = pick(b.size());
                std::size_t n = std::min<std::size_t>(1 + pick(16), b.size() - at);
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            break;
        case 4:
            if (!b.empty() && b.size() < 65536) {
                std::size_t at = pick(b.size());
                std::size_t n = std::min<std::size_t>(1 + pick(64), b.size() - at);
                Bytes run(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), run.begin(), run.end());
            }
            break;
        default:
            if (!seeds.empty()) {
                const Bytes& other = seeds[pick(seeds.size())];
                std::size_t cut = pick(b.size() + 1);
                std::size_t from = pick(other.size() + 1);
                b.resize(cut);
                b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            }
            break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder> [mutated runs]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const long runs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
    std::vector<Bytes> seeds;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(corpus, ec))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        seeds.push_back(ReadFile(f));
    if (seeds.empty())
        seeds.emplace_back();

    const std::string failure =
        "fuzz-failure-" + std::filesystem::path(argv[0]).filename().string() + ".bin";
    auto run = [&failure](const Bytes& input) {
        {
            std::ofstream out(failure, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    };
    for (const Bytes& s : seeds)
        run(s);
    std::mt19937 rng(20261212);
    for (long i = 0; i < runs; ++i)
        run(Mutate(seeds[i % static_cast<long>(seeds.size())], seeds, rng));
    std::filesystem::remove(failure, ec);
    std::printf("%zu seeds and %ld mutated inputs ran\n", seeds.size(), runs);
    return 0;
}
