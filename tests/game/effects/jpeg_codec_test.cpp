// JPEG coding against the standard tools: pictures made by ImageMagick decode
// to exactly what djpeg gives (greyscale, progressive and truncated files too),
// CMYK and oversized pictures are refused, mutated files decode or fail without
// ending the process, and encoded pictures are what identify and djpeg expect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/Kiln/cpp/effects/jpeg_codec.h"
#include "app/Kiln/cpp/effects/screen_shot_bind.h"
#include "lib/varrow_io/file.h"
#include "tests/common/scratch.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

// Builds one scratch folder on the first call and keeps it for the whole test process, because the
// local is static. Every file that `Make` and `Djpeg` write goes into it, and a file of the same
// name is overwritten.
const std::string& Dir() {
    static const std::string dir = testscratch::MakeFolder("jpeg_test_");
    return dir;
}

// Runs `command -v` for both tools in one shell, so the status is 0 only when both are on the
// path. Every test that needs them skips when this is false.
bool HaveTools() { return std::system("command -v convert >/dev/null 2>&1 && command -v djpeg >/dev/null 2>&1") == 0; }

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next shell command reads it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A picture made by convert with the given arguments, as bytes.
std::string Make(const std::string& name, const std::string& args) {
    const std::string path = Dir() + "/" + name;
    // `convert` picks its output format from the `.jpg` extension of the path, which comes last.
    // On failure the result is empty, and callers that care check for that.
    if (std::system(("convert " + args + " " + path).c_str()) != 0) return {};
    return ReadFile(path);
}

// Wraps the bytes in a memory file, with the size narrowed to `u32`, and discards the error text.
// False means either that the memory could not be opened or that `DecodeJpeg` refused the data.
bool Decode(const std::string& bytes, i32 maxSide, kiln::DecodedJpeg* out) {
    varrow_io::File file;
    if (!file.OpenMemory(bytes.data(), static_cast<u32>(bytes.size()))) return false;
    std::string error;
    return kiln::DecodeJpeg(file, maxSide, out, &error);
}

// djpeg's picture of the bytes as RGB rows top first (grey pictures widened).
bool Djpeg(const std::string& bytes, int* w, int* h, std::vector<u8>* rgb) {
    // Fixed names: every call overwrites the previous call's input and output.
    const std::string in = Dir() + "/djpeg_in.jpg", out = Dir() + "/djpeg_out.pnm";
    WriteFile(in, bytes);
    // Exit status 2: decoded with warnings (a truncated file).
    const int status = std::system(("djpeg -pnm -outfile " + out + " " + in + " 2>/dev/null").c_str());
    // A process ended by a signal fails `WIFEXITED`, so a crash of djpeg counts as failure and not
    // as a result.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) return false;
    const std::string pnm = ReadFile(out);
    int maxval = 0, used = 0;
    char magic[3] = {};
    // Parses the PNM header. `%n` records how many characters the four fields used. Only 8-bit
    // samples (maxval 255) are accepted.
    if (std::sscanf(pnm.c_str(), "%2s %d %d %d%n", magic, w, h, &maxval, &used) != 4 || maxval != 255) return false;
    const bool grey = std::string(magic) == "P5";
    // The pixel data starts one byte after maxval, past the single whitespace byte there. For
    // "P6\n37 23\n255\n", `used` is 12, so `start` is 13.
    const size_t start = size_t(used) + 1, n = size_t(*w) * size_t(*h);
    // Checks the size before indexing: 1 byte per pixel for P5, 3 for colour.
    if (pnm.size() < start + n * (grey ? 1 : 3)) return false;
    rgb->resize(n * 3);
    // A grey pixel's single byte is copied into all three channels.
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) (*rgb)[i * 3 + c] = u8(pnm[start + (grey ? i : i * 3 + c)]);
    return true;
}

// Decodes with both decoders and counts pixels that differ, so one mismatch does not hide the
// others. 1024 is above every size used by the callers.
void ExpectSameAsDjpeg(const std::string& bytes, const char* what) {
    kiln::DecodedJpeg ours;
    ASSERT_TRUE(Decode(bytes, 1024, &ours)) << what;
    int w = 0, h = 0;
    std::vector<u8> rgb;
    ASSERT_TRUE(Djpeg(bytes, &w, &h, &rgb)) << what;
    ASSERT_EQ(ours.width, w) << what;
    ASSERT_EQ(ours.height, h) << what;
    int differences = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Our row h - 1 - y holds djpeg's row y, as blue, green, red, 255.
            const u8* t = &ours.texels[(size_t(h - 1 - y) * w + x) * 4];
            const u8* p = &rgb[(size_t(y) * w + x) * 3];
            // A pixel counts as different if any channel differs or its alpha is not 255.
            if (t[0] != p[2] || t[1] != p[1] || t[2] != p[0] || t[3] != 255) ++differences;
        }
    EXPECT_EQ(differences, 0) << what;
}

TEST(JpegDecode, PicturesDecodeExactlyAsDjpegDoes) {
    if (!HaveTools()) GTEST_SKIP() << "ImageMagick or djpeg is not installed";
    // `large` is used only through its truncated copy below.
    const std::string colour = Make("colour.jpg", "-size 37x23 gradient:red-blue -quality 85");
    const std::string large = Make("large.jpg", "-size 160x120 plasma:fractal -seed 7 -quality 95");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"colour", colour},
        {"greyscale", Make("grey.jpg", "-size 16x9 gradient: -colorspace Gray -type Grayscale")},
        {"progressive", Make("progressive.jpg", "-size 40x30 plasma:fractal -seed 3 -interlace JPEG")},
        // Cut in the middle of the scan: decoded up to the inserted end marker.
        {"truncated", large.substr(0, large.size() * 2 / 3)},
    };
    for (const auto& c : cases) {
        // Empty bytes mean `convert` failed to produce the picture.
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        ExpectSameAsDjpeg(c.bytes, c.what);
    }
}

TEST(JpegDecode, TopRowIsStoredLastAsBlueGreenRedOpaque) {
    if (!HaveTools()) GTEST_SKIP() << "ImageMagick or djpeg is not installed";
    const std::string bytes =
        Make("corner.jpg", "-size 2x2 xc:blue -fill red -draw 'point 0,0' -sampling-factor 1x1 -quality 100");
    kiln::DecodedJpeg picture;
    ASSERT_TRUE(Decode(bytes, 16, &picture));
    ASSERT_EQ(picture.width, 2);
    ASSERT_EQ(picture.height, 2);
    // A row of two pixels is 8 bytes, so the picture's top row, stored second, starts at byte 8.
    // Its first pixel is the red one: blue and green stay low and red (byte 2) stays high.
    const u8* top = &picture.texels[8];  // row 1, stored last
    EXPECT_LE(top[0], 8);
    EXPECT_LE(top[1], 8);
    EXPECT_GE(top[2], 247);
    EXPECT_EQ(top[3], 255);
    // The bottom row's first pixel is blue: byte 0 is high and byte 2 is low.
    const u8* bottom = &picture.texels[0];
    EXPECT_GE(bottom[0], 247);
    EXPECT_LE(bottom[2], 8);
}

TEST(JpegDecode, RefusesCmykOversizedCorruptAndEmptyInput) {
    if (!HaveTools()) GTEST_SKIP() << "ImageMagick or djpeg is not installed";
    kiln::DecodedJpeg picture;
    EXPECT_FALSE(Decode(Make("cmyk.jpg", "-size 4x4 xc:red -colorspace CMYK"), 64, &picture));
    const std::string colour = Make("colour2.jpg", "-size 37x23 gradient:red-blue");
    // A width of 37 above a limit of 30 is refused, and the refusal leaves no texels. With a limit
    // of exactly 37 it decodes, so the limit is inclusive.
    EXPECT_FALSE(Decode(colour, 30, &picture));
    EXPECT_TRUE(picture.texels.empty());
    EXPECT_TRUE(Decode(colour, 37, &picture));
    EXPECT_FALSE(Decode("", 64, &picture));
    EXPECT_FALSE(Decode("not a picture at all", 64, &picture));
    // Only the first 100 bytes: the test expects a refusal here, unlike the two-thirds cut of the
    // first test, which decodes.
    EXPECT_FALSE(Decode(colour.substr(0, 100), 64, &picture));
}

TEST(JpegDecode, MutatedFilesDecodeOrFailWithoutEndingTheProcess) {
    if (!HaveTools()) GTEST_SKIP() << "ImageMagick or djpeg is not installed";
    const std::string seeds[] = {Make("fuzz1.jpg", "-size 24x16 gradient:red-blue"),
                                 Make("fuzz2.jpg", "-size 20x12 plasma:fractal -seed 5 -interlace JPEG"),
                                 Make("fuzz3.jpg", "-size 8x8 gradient: -colorspace Gray -type Grayscale")};
    // Fixed seed, so every run makes the same 3000 mutations.
    std::mt19937 random(1234);
    int decoded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = seeds[round % 3];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // `bytes` is never empty inside the loop, because a cut keeps bytes up to and
            // including `at`, which is at least one byte.
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
                // Three kinds of edit: a random byte, one flipped bit, or a cut just after `at`.
                case 0: bytes[at] = char(random()); break;
                case 1: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
                default: bytes.resize(at + 1); break;
            }
        }
        kiln::DecodedJpeg picture;
        // A limit of 256 is above every seed's size, so a refusal comes from the mutation and not
        // from the size limit.
        if (Decode(bytes, 256, &picture)) {
            ++decoded;
            // Every successful decode must hold exactly 4 bytes per pixel.
            EXPECT_EQ(picture.texels.size(), size_t(picture.width) * size_t(picture.height) * 4);
        } else {
            ++refused;
        }
    }
    // Both counts must be positive, so the mutations reach both the success and the refusal paths.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

TEST(JpegEncode, IdentifyAndDjpegReadTheEncodedPicture) {
    if (!HaveTools() || std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "tools missing";
    const int w = 64, h = 48;
    // The comparison below pairs djpeg's channel c with byte c, so bytes 0 to 2 are read as red,
    // green and blue. Byte 3, set to 7, is never compared.
    std::vector<u8> pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            u8* p = &pixels[(size_t(y) * w + x) * 4];
            // Values stay within a byte: x * 4 is at most 252 and y * 5 at most 235.
            p[0] = u8(x * 4), p[1] = u8(y * 5), p[2] = 128, p[3] = 7;
        }
    std::vector<u8> jpeg;
    // Rows handed over bottom first: the picture's top row is the block's last.
    ASSERT_TRUE(kiln::EncodeJpeg(w, h, &pixels[size_t(h - 1) * w * 4], -std::ptrdiff_t(w) * 4, &jpeg));
    const std::string path = Dir() + "/encoded.jpg";
    WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
    // Width, height, the estimated quality and the interlace mode. The test expects quality 75 and
    // a baseline (non-interlaced) file.
    FILE* p = popen(("identify -format '%w %h %Q %[interlace]' " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char info[256] = {};
    ASSERT_NE(fgets(info, sizeof info, p), nullptr);
    pclose(p);
    // No newline is expected, because the format string ends without one.
    EXPECT_STREQ(info, "64 48 75 None");
    int dw = 0, dh = 0;
    std::vector<u8> rgb;
    ASSERT_TRUE(Djpeg(std::string(jpeg.begin(), jpeg.end()), &dw, &dh, &rgb));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(rgb[(size_t(y) * w + x) * 3 + c]) -
                                                 int(pixels[(size_t(h - 1 - y) * w + x) * 4 + c])));
    // 16 levels of slack allow for the loss of a quality-75 encode.
    EXPECT_LE(worst, 16);
    // Zero width is refused, and the output vector that held the previous picture is left empty.
    EXPECT_FALSE(kiln::EncodeJpeg(0, 4, pixels.data(), 4, &jpeg));
    EXPECT_TRUE(jpeg.empty());
}

class JpegTextures : public tyxtest::NullDeviceFixture {};

TEST_F(JpegTextures, FilesBecomeTexturesOrNull) {
    if (!HaveTools()) GTEST_SKIP() << "ImageMagick or djpeg is not installed";
    // The results are not used; only the files on disk matter for the texture loads below.
    Make("texture.jpg", "-size 12x10 gradient:red-blue");
    Make("texture_cmyk.jpg", "-size 4x4 xc:red -colorspace CMYK");
    // The path is "/raw/" followed by the scratch folder.
    common::StrongHandle<tyx::Texture2DObject> texture = kiln::GenerateTextureFromFile(("/raw/" + Dir() + "/texture.jpg").c_str());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 12);
    EXPECT_EQ(texture->GetHeight(), 10);
    // Both a CMYK file and a missing file give a null handle.
    EXPECT_FALSE(kiln::GenerateTextureFromFile(("/raw/" + Dir() + "/texture_cmyk.jpg").c_str()));
    EXPECT_FALSE(kiln::GenerateTextureFromFile(("/raw/" + Dir() + "/missing.jpg").c_str()));
}

}  // namespace
