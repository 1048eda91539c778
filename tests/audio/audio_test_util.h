// Shared helpers of the sound tests: scratch folders, sox and oggdec, raw
// captures and their measures.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/types.h"
#include "tests/engine/file_test_util.h"

namespace audiotest {

using filetest::ReadHostFile;
using filetest::TempDir;
using filetest::WriteHostFile;

// Runs a shell command; its standard output and error together.
inline std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

inline bool Sox(const std::string& arguments) {
    int status = -1;
    const std::string out = Shell("sox " + arguments, &status);
    EXPECT_EQ(status, 0) << "sox " << arguments << "\n" << out;
    return status == 0;
}

// sox's options for raw 16-bit signed samples.
inline std::string RawFormat(u32 rate, int channels) {
    return "-t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " + std::to_string(channels) + " ";
}

// Encodes the WAV as Ogg Vorbis with oggenc.
inline bool OggEnc(const std::string& wav, const std::string& ogg, const std::string& options = "") {
    int status = -1;
    const std::string out = Shell("oggenc -Q " + options + " -o " + ogg + " " + wav, &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
}

// The "RMS amplitude" sox stat reports for the file with the effects given.
inline double SoxRms(const std::string& file, const std::string& effects = "") {
    const std::string out = Shell("sox " + file + " -n " + effects + " stat");
    const size_t at = out.find("RMS     amplitude:");
    if (at == std::string::npos) {
        ADD_FAILURE() << out;
        return 0.0;
    }
    return std::atof(out.c_str() + at + 18);
}

inline std::vector<i16> ToSamples(const std::string& bytes) {
    std::vector<i16> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<i16>(static_cast<u8>(bytes[2 * i]) | (static_cast<u8>(bytes[2 * i + 1]) << 8));
    return s;
}

inline std::vector<i16> ReadSamples(const std::string& path) { return ToSamples(ReadHostFile(path)); }

// Frames [from, to) of one channel of interleaved samples, as floats of full scale 1.
inline std::vector<double> Channel(const std::vector<i16>& s, int channels, int channel, size_t from = 0,
                                   size_t to = SIZE_MAX) {
    std::vector<double> out;
    const size_t frames = s.size() / channels;
    for (size_t i = from; i < std::min(to, frames); ++i) out.push_back(s[i * channels + channel] / 32768.0);
    return out;
}

inline std::vector<double> Channel(const std::vector<f32>& s, int channels, int channel, size_t from = 0,
                                   size_t to = SIZE_MAX) {
    std::vector<double> out;
    const size_t frames = s.size() / channels;
    for (size_t i = from; i < std::min(to, frames); ++i) out.push_back(s[i * channels + channel]);
    return out;
}

inline double Rms(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / x.size());
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// The frequency of a tone from its rising zero crossings (first to last).
inline double ToneFrequency(const std::vector<double>& x, double rate) {
    long first = -1, last = -1, count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            if (first < 0) first = static_cast<long>(i);
            last = static_cast<long>(i);
            ++count;
        }
    if (count < 2) return 0.0;
    return (count - 1) * rate / static_cast<double>(last - first);
}

// The first and one past the last frame in which any channel exceeds the level.
inline std::pair<size_t, size_t> Audible(const std::vector<i16>& s, int channels, int level = 64) {
    const size_t frames = s.size() / channels;
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            if (std::abs(s[i * channels + c]) > level) {
                if (first == frames) first = i;
                last = i + 1;
            }
    return {first, last};
}

// Makes the next sound output a disk capture into the file. A delay below the
// real-time pace makes the capture run faster than real time.
inline void CaptureTo(const std::string& path, int delayMs) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    if (delayMs >= 0) setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    else unsetenv("SDL_DISKAUDIODELAY");
}

// Waits until the capture holds the stereo frames (a minute at most: sanitizer
// builds mix slowly).
inline bool WaitForFrames(const std::string& path, size_t frames) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < until) {
        if (std::filesystem::file_size(path, ec) >= frames * 4 && !ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits until the stereo capture holds `frames` frames from its first sample
// louder than `level` on (a minute at most): the silence written before the
// sound starts is as long as the machine was slow to start it.
inline bool WaitForFramesAfterSound(const std::string& path, int level, size_t frames) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<i16> s = ReadSamples(path);
        const size_t first = Audible(s, 2, level).first;
        if (first < s.size() / 2 && s.size() / 2 - first >= frames) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace audiotest
