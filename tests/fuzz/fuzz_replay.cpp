// The replay driver of the fuzz harnesses when they are built without
// libFuzzer (the ordinary build and CI): every file named on the command line
// (folders: every file in them, in name order) is passed to the harness, then
// -runs=N further inputs made from them by a fixed-seed mutator (bit and byte
// flips, interesting values, cuts, repeats and splices), so that each run
// tries the same inputs. A crash, a sanitizer report or an input that takes
// longer than -timeout=S seconds (default 10) fails the run; the input is
// written to ./fuzz-failure-<harness> first.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_name = "harness";
const Bytes* g_current = nullptr;

// Keeps the input that is running, for a crash or a timeout.
void SaveCurrent() {
    if (!g_current) return;
    const std::string path = "fuzz-failure-" + g_name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!g_current->empty()) std::fwrite(g_current->data(), 1, g_current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz replay: the failing input (%zu bytes) is in %s\n", g_current->size(), path.c_str());
    }
}

void OnFatal(int number) {
    SaveCurrent();
    std::signal(number, SIG_DFL);
    raise(number);
}

void OnAlarm(int) {
    const char message[] = "fuzz replay: an input took longer than the time limit\n";
    (void)!write(2, message, sizeof message - 1);
    SaveCurrent();
    _exit(70);
}

bool ReadFile(const std::filesystem::path& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// One mutation of a corpus input; max bounds the result's size.
Bytes Mutate(const std::vector<Bytes>& corpus, std::mt19937_64& random, size_t max) {
    Bytes b = corpus[random() % corpus.size()];
    static const int64_t kInteresting[] = {0, 1, -1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, INT32_MIN,
                                           0x4000, 16384, 16385, 65536, 0x10000000};
    const int steps = 1 + int(random() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t n = b.size();
        switch (random() % 9) {
            case 0:
                if (n) b[random() % n] ^= uint8_t(1u << (random() % 8));
                break;
            case 1:
                if (n) b[random() % n] = uint8_t(random());
                break;
            case 2: {
                // An interesting value, 1, 2 or 4 bytes, either byte order.
                if (!n) break;
                const int64_t v = kInteresting[random() % std::size(kInteresting)];
                const size_t width = size_t(1) << (random() % 3);
                const size_t at = random() % n;
                const bool big = random() & 1;
                for (size_t i = 0; i < width && at + i < n; ++i)
                    b[at + i] = uint8_t(v >> (8 * (big ? width - 1 - i : i)));
                break;
            }
            case 3:
                if (n) b.resize(random() % n);  // cut short
                break;
            case 4:
                if (n) b.erase(b.begin() + std::ptrdiff_t(random() % n));
                break;
            case 5:
                b.insert(b.begin() + std::ptrdiff_t(n ? random() % (n + 1) : 0), uint8_t(random()));
                break;
            case 6: {
                // A block repeated in place.
                if (!n) break;
                const size_t from = random() % n, len = 1 + random() % std::min<size_t>(n - from, 64);
                const Bytes block(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + len));
                b.insert(b.begin() + std::ptrdiff_t(from), block.begin(), block.end());
                break;
            }
            case 7: {
                // The tail of another input spliced on.
                const Bytes& other = corpus[random() % corpus.size()];
                if (other.empty()) break;
                const size_t cut = n ? random() % n : 0, from = random() % other.size();
                b.resize(cut);
                b.insert(b.end(), other.begin() + std::ptrdiff_t(from), other.end());
                break;
            }
            default:
                if (n >= 2) std::swap(b[random() % n], b[random() % n]);
                break;
        }
    }
    if (b.size() > max) b.resize(max);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    g_name = std::filesystem::path(argv[0]).filename().string();
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    long runs = 0, timeout = 10;
    unsigned long long seed = 1;
    size_t maxLen = 1 << 16;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-runs=", 0) == 0) {
            runs = std::atol(a.c_str() + 6);
        } else if (a.rfind("-seed=", 0) == 0) {
            seed = std::strtoull(a.c_str() + 6, nullptr, 10);
        } else if (a.rfind("-timeout=", 0) == 0) {
            timeout = std::atol(a.c_str() + 9);
        } else if (a.rfind("-max_len=", 0) == 0) {
            maxLen = size_t(std::atol(a.c_str() + 9));
        } else if (a.rfind("-", 0) == 0) {
            // Other libFuzzer flags mean nothing here.
        } else if (std::filesystem::is_directory(a)) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(a))
                if (entry.is_regular_file()) inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.emplace_back(a);
        }
    }
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, OnFatal);
    std::signal(SIGALRM, OnAlarm);

    std::vector<Bytes> corpus;
    for (const auto& path : files) {
        Bytes bytes;
        if (!ReadFile(path, &bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
            return 2;
        }
        corpus.push_back(std::move(bytes));
    }
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    auto run = [&](const Bytes& input) {
        g_current = &input;
        alarm(unsigned(timeout));
        // A copy of exactly the input's size, so that a read past its end is
        // a read past the block.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(input.size() ? input.size() : 1));
        if (!input.empty()) std::memcpy(copy, input.data(), input.size());
        LLVMFuzzerTestOneInput(copy, input.size());
        std::free(copy);
        alarm(0);
        g_current = nullptr;
        ++done;
    };
    for (const Bytes& input : corpus) run(input);
    if (runs > 0 && corpus.empty()) corpus.emplace_back();
    std::mt19937_64 random(seed);
    for (long i = 0; i < runs; ++i) run(Mutate(corpus, random, maxLen));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz replay %s: %ld inputs (%zu from the corpus) in %.2f s, no failure\n", g_name.c_str(), done,
                files.size(), seconds);
    std::fflush(stdout);
    return 0;
}
