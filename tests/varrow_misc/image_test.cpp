// Image files: our TGA and BMP readers and the stb_image JPEG and PNG path
// against files made and decoded by ImageMagick and libjpeg-turbo's tools,
// the result codes, TGA output and damaged files.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/file/mount_manager.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/image.h"
#include "lib/varrow_misc/save_tga.h"
#include "lib/varrow_misc/stb_image_reader.h"
#include "lib/varrow_misc/tga_reader.h"
#include "tests/engine/file_test_util.h"

namespace {

using filetest::HaveTool;
using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

// Pixels as red, green, blue, alpha, top row first.
struct Rgba {
    int w = 0, h = 0;
    std::vector<u8> p;
    const u8* At(int x, int y) const { return &p[(size_t(y) * w + x) * 4]; }
};

// stb_image's decoding: an independent reader of TGA and BMP files (ours are
// our own code), and of the PNG files ImageMagick decodes to.
bool DecodeWithStb(const std::string& file, Rgba* out) {
    int n = 0;
    stbi_uc* data = stbi_load(file.c_str(), &out->w, &out->h, &n, 4);
    if (!data) return false;
    out->p.assign(data, data + size_t(out->w) * out->h * 4);
    stbi_image_free(data);
    return true;
}

// What ImageMagick decodes a file to. Its TGA reader keeps the rows in file
// order and only records the origin, so TGA files are turned upright.
bool Decode(const std::string& file, const std::string& scratch, Rgba* out) {
    const std::string png = scratch + ".ref.png";
    const bool tga = file.size() > 4 && file.compare(file.size() - 4, 4, ".tga") == 0;
    if (Shell("convert " + Quote(file) + (tga ? " -auto-orient" : "") + " -depth 8 PNG32:" + Quote(png)) != 0)
        return false;
    return DecodeWithStb(png, out);
}

// What djpeg decodes a JPEG file to (grey or colour), as red, green, blue, 255.
bool DecodeJpeg(const std::string& file, const std::string& scratch, Rgba* out) {
    const std::string pnm = scratch + ".ref.pnm";
    if (Shell("djpeg -pnm " + Quote(file) + " > " + Quote(pnm)) != 0) return false;
    const std::string bytes = ReadHostFile(pnm);
    int maxValue = 0, consumed = 0;
    char magic[3] = {};
    if (std::sscanf(bytes.c_str(), "%2s %d %d %d%n", magic, &out->w, &out->h, &maxValue, &consumed) != 4) return false;
    const bool grey = std::string(magic) == "P5";
    const u8* src = reinterpret_cast<const u8*>(bytes.data()) + consumed + 1;
    out->p.resize(size_t(out->w) * out->h * 4);
    for (size_t i = 0; i < size_t(out->w) * out->h; ++i) {
        for (int c = 0; c < 3; ++c) out->p[i * 4 + c] = grey ? src[i] : src[i * 3 + c];
        out->p[i * 4 + 3] = 255;
    }
    return true;
}

u8 Expand5(u32 v) { return static_cast<u8>((v & 31) * 255 / 31); }

// An image of any kind as red, green, blue, alpha, top row first.
Rgba Expand(const Image& image) {
    Rgba out;
    out.w = image.GetWidth();
    out.h = image.GetHeight();
    out.p.resize(size_t(out.w) * out.h * 4);
    const u8* px = image.GetPixels();
    const u8* pal = image.GetPalette();
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            const size_t i = size_t(out.h - 1 - y) * out.w + x;  // bottom row first in memory
            u8* d = &out.p[(size_t(y) * out.w + x) * 4];
            switch (image.GetKind()) {
                case Image::kRgba:
                case Image::kRgb:
                    std::memcpy(d, px + i * 4, 4);
                    break;
                case Image::kPacked16: {
                    const u32 v = px[i * 2] | (px[i * 2 + 1] << 8);
                    d[0] = Expand5(v >> 10);
                    d[1] = Expand5(v >> 5);
                    d[2] = Expand5(v);
                    d[3] = v & 0x8000 ? 255 : 0;
                    break;
                }
                case Image::kIndexed8:
                    std::memcpy(d, pal + px[i] * 4, 4);
                    break;
                case Image::kIndexed4:
                    std::memcpy(d, pal + ((px[i / 2] >> (i & 1 ? 4 : 0)) & 15) * 4, 4);
                    break;
            }
        }
    }
    return out;
}

// The largest channel difference (colour only with ignoreAlpha); -1 when the
// sizes differ.
int Worst(const Rgba& a, const Rgba& b, bool ignoreAlpha = false) {
    if (a.w != b.w || a.h != b.h || a.p.size() != b.p.size()) return -1;
    int worst = 0;
    for (size_t i = 0; i < a.p.size(); ++i)
        if (!ignoreAlpha || i % 4 != 3) worst = std::max(worst, std::abs(int(a.p[i]) - int(b.p[i])));
    return worst;
}

// The files of the suite, made once by ImageMagick from one picture: odd-sized,
// varied colours, a gradient alpha.
class ImageFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveTool("convert")) return;
        dir = new filetest::TempDir();
        source = *dir / "source.png";
        ready = Shell("convert -seed 7 -size 37x23 plasma:fractal \\( -size 37x23 gradient:white-black \\) "
                      "-alpha off -compose CopyOpacity -composite " + Quote(source)) == 0;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        ASSERT_TRUE(ready) << "the test picture could not be made";
    }

    struct File_s {
        std::string name, options, from;
    };
    static const std::vector<File_s>& Files() {
        static const std::vector<File_s> files = {
            // ImageMagick writes bottom-left files with their rows in its own
            // order: flipped first, they hold the picture upright.
            {"t32.tga", "-flip -type TrueColorAlpha", ""},
            {"t32top.tga", "-type TrueColorAlpha -orient TopLeft", ""},
            {"t24.tga", "-flip -type TrueColor", ""},
            {"t24top.tga", "-type TrueColor -orient TopLeft", ""},
            {"t16.tga", "-flip -depth 5", ""},
            {"tpal.tga", "-flip +dither -colors 200 -type Palette", ""},
            {"narrow.png", "-resize 3x5!", ""},
            {"b4.bmp", "-alpha off +dither -colors 12 -type Palette BMP3:", ""},
            {"b4w3.bmp", "+dither -colors 12 -type Palette BMP3:", "narrow.png"},
            {"b8.bmp", "+dither -colors 200 -type Palette -compress None BMP3:", ""},
            {"b24.bmp", "-type TrueColor BMP3:", ""},
            {"b32.bmp", "-define bmp3:alpha=true BMP3:", ""},
            {"bv5.bmp", "-type TrueColorAlpha BMP:", ""},
            {"p8.png", "-depth 8", ""},
            {"p16.png", "-depth 16", ""},
            // For the result codes.
            {"upper.TGA", "-type TrueColorAlpha", ""},
            {"photo.jpeg", "-quality 90", ""},
            {"noext", "-type TrueColorAlpha TGA:", ""},
            {"rle.tga", "-compress RLE", ""},
            {"grey.tga", "-type Grayscale", ""},
            {"mono.bmp", "-monochrome BMP3:", ""},
            {"rle8.bmp", "+dither -colors 200 -type Palette BMP3:", ""},
        };
        return files;
    }
    // The path of a file of the table, made when first asked for (each test
    // runs in a process of its own and makes only the files it reads).
    static std::string Path(const std::string& name) {
        const std::string path = *dir / name;
        for (const File_s& f : Files())
            if (f.name == name && !std::filesystem::exists(path)) {
                if (!f.from.empty()) Path(f.from);
                EXPECT_TRUE(Make(f.name, f.options, f.from)) << name;
            }
        return path;
    }
    static std::string Raw(const std::string& name) { return "/raw/" + Path(name); }

    // Converts the source (or `from`); options may end in a format prefix
    // such as "BMP3:", which goes in front of the output name.
    static bool Make(const std::string& name, std::string options, const std::string& from) {
        std::string prefix;
        if (!options.empty() && options.back() == ':') {
            const size_t space = options.rfind(' ');
            prefix = options.substr(space == std::string::npos ? 0 : space + 1);
            options.resize(space == std::string::npos ? 0 : space);
        }
        const std::string input = from.empty() ? source : *dir / from;
        return Shell("convert " + Quote(input) + " " + options + " " + prefix + Quote(*dir / name)) == 0;
    }
    static filetest::TempDir* dir;
    static std::string source;
    static bool ready;
    filetest::TempDir temp;  // the test's own outputs
};

filetest::TempDir* ImageFilesTest::dir = nullptr;
std::string ImageFilesTest::source;
bool ImageFilesTest::ready = false;

TEST_F(ImageFilesTest, ResultCodes) {
    WriteHostFile(*dir / "broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not a png at all");
    struct Case {
        std::string path;
        u8 result;
    };
    const Case cases[] = {
        {Raw("upper.TGA"), Image::kLoaded},       {Raw("photo.jpeg"), Image::kUnknownExtension},
        {Raw("noext"), Image::kUnknownExtension}, {"", Image::kEmptyPath},
        {Raw("missing.tga"), Image::kUnreadable}, {Raw("rle.tga"), Image::kUnreadable},
        {Raw("grey.tga"), Image::kTgaLayout},     {Raw("mono.bmp"), Image::kBmpDepth},
        {Raw("broken.png"), Image::kUnreadable},  {Raw("rle8.bmp"), Image::kUnreadable},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_EQ(image.LoadFromFile(c.path.c_str()), c.result) << c.path;
        if (c.result != Image::kLoaded) {
            EXPECT_EQ(image.GetKind(), Image::kEmpty) << c.path;
        }
    }
}

TEST_F(ImageFilesTest, KindsAndPixels) {
    // TGA and bitmap files against stb_image's decoding of them; PNG files
    // against ImageMagick's decoding of the picture they were made from.
    Rgba picture;
    ASSERT_TRUE(Decode(source, temp / "src", &picture));
    struct Case {
        std::string file;
        u32 kind;
        int tolerance;
        bool colourOnly;  // 16-bit TGA: stb gives no alpha; bitmap palettes give the fourth byte (0) as alpha
    };
    const Case cases[] = {
        {"t32.tga", Image::kRgba, 0, false},      {"t32top.tga", Image::kRgba, 0, false},
        {"t24.tga", Image::kRgb, 0, false},       {"t24top.tga", Image::kRgb, 0, false},
        {"t16.tga", Image::kPacked16, 0, true},   {"tpal.tga", Image::kIndexed8, 0, false},
        {"b4.bmp", Image::kIndexed4, 0, true},    {"b4w3.bmp", Image::kIndexed4, 0, true},
        {"b8.bmp", Image::kIndexed8, 0, true},    {"b24.bmp", Image::kRgb, 0, false},
        {"b32.bmp", Image::kRgba, 0, false},      {"bv5.bmp", Image::kRgba, 0, false},
        {"p8.png", Image::kRgba, 0, false},       {"p16.png", Image::kRgba, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Rgba expected = picture;
        if (c.file.find(".png") == std::string::npos) {
            ASSERT_TRUE(DecodeWithStb(Path(c.file), &expected));
        }
        Image image;
        ASSERT_EQ(image.LoadFromFile(Raw(c.file).c_str()), Image::kLoaded);
        EXPECT_EQ(image.GetKind(), c.kind);
        const int worst = Worst(Expand(image), expected, c.colourOnly);
        EXPECT_GE(worst, 0);
        EXPECT_LE(worst, c.tolerance);
    }
    // One picture in both origins gives identical images.
    Image bottomLeft, topLeft;
    ASSERT_EQ(bottomLeft.LoadFromFile(Raw("t32.tga").c_str()), Image::kLoaded);
    ASSERT_EQ(topLeft.LoadFromFile(Raw("t32top.tga").c_str()), Image::kLoaded);
    ASSERT_EQ(bottomLeft.GetPixelBytes(), topLeft.GetPixelBytes());
    EXPECT_EQ(std::memcmp(bottomLeft.GetPixels(), topLeft.GetPixels(), topLeft.GetPixelBytes()), 0);
    // The narrow bitmap packs pixel 0 in the low four bits of the first byte
    // and pixel 1 in its high four bits.
    Image image;
    ASSERT_EQ(image.LoadFromFile(Raw("b4w3.bmp").c_str()), Image::kLoaded);
    const std::string file = ReadHostFile(Path("b4w3.bmp"));
    const u8 first = static_cast<u8>(file[static_cast<u8>(file[10]) | static_cast<u8>(file[11]) << 8]);
    EXPECT_EQ(image.GetPixels()[0] & 15, first >> 4);
    EXPECT_EQ(image.GetPixels()[0] >> 4, first & 15);
}

TEST_F(ImageFilesTest, JpegAgainstDjpeg) {
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo's cjpeg and djpeg are not installed";
    const std::string ppm = temp / "source.ppm";
    ASSERT_EQ(Shell("convert " + Quote(source) + " -alpha off " + Quote(ppm)), 0);
    struct Case {
        const char* file;
        const char* options;
    };
    const Case cases[] = {{"base.jpg", ""}, {"prog.jpg", "-progressive"}, {"grey.jpg", "-grayscale"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = temp / c.file;
        ASSERT_EQ(Shell(std::string("cjpeg -quality 92 ") + c.options + " " + Quote(ppm) + " > " + Quote(path)), 0);
        Rgba expected;
        ASSERT_TRUE(DecodeJpeg(path, path, &expected));
        Image image;
        ASSERT_EQ(image.LoadFromFile(("/raw/" + path).c_str()), Image::kLoaded);
        EXPECT_EQ(image.GetKind(), Image::kRgba);
        const int worst = Worst(Expand(image), expected);
        EXPECT_GE(worst, 0);
        EXPECT_LE(worst, 12);  // two decoders' rounding and chroma upsampling
    }
    // stb_image has no arithmetic decoding.
    const std::string arith = temp / "arith.jpg";
    ASSERT_EQ(Shell("cjpeg -arithmetic " + Quote(ppm) + " > " + Quote(arith)), 0);
    Image image;
    EXPECT_EQ(image.LoadFromFile(("/raw/" + arith).c_str()), Image::kUnreadable);
}

TEST_F(ImageFilesTest, GzipTwinsLoad) {
    SetFileLoadFunctor(ReadGzipFileHook);
    Rgba expected;
    ASSERT_TRUE(DecodeWithStb(Path("t32.tga"), &expected));
    ASSERT_EQ(Shell("gzip -c " + Quote(Path("t32.tga")) + " > " + Quote(temp / "z.tga.gz")), 0);
    Image image;
    EXPECT_EQ(image.LoadFromFile(("/raw/" + (temp / "z.tga")).c_str()), Image::kLoaded);
    EXPECT_EQ(Worst(Expand(image), expected), 0);
    SetFileLoadFunctor(nullptr);
}

// Pictures whose headers claim more than their data can fill, or more than a
// texture may be, or a format the extension does not name: each is refused
// before anything is decoded or sized by the claim.
TEST_F(ImageFilesTest, HostilePicturesAreRefusedBeforeDecoding) {
    if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo's cjpeg is not installed";
    ASSERT_EQ(Shell("convert " + Quote(source) + " -alpha off " + Quote(temp / "src.ppm") + " && cjpeg " +
                    Quote(temp / "src.ppm") + " > " + Quote(temp / "small.jpg") + " && convert " + Quote(source) +
                    " GIF:" + Quote(temp / "gif.png")),
              0);
    const std::string jpeg = ReadHostFile(temp / "small.jpg");
    const std::string png = ReadHostFile(Path("p8.png"));
    const std::string tga = ReadHostFile(Path("t32.tga"));
    auto be16 = [](std::string s, size_t at, u32 v) {
        const char bytes[2] = {char(v >> 8), char(v)};
        s.replace(at, 2, bytes, 2);
        return s;
    };
    auto be32 = [&](std::string s, size_t at, u32 v) { return be16(be16(s, at, v >> 16), at + 2, v & 0xFFFF); };
    // The frame header's height and width follow its marker, length and precision.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    auto jpegSized = [&](u32 w, u32 h) { return be16(be16(jpeg, sof + 5, h), sof + 7, w); };
    // The image header's width and height (stb_image does not check the CRC).
    auto pngSized = [&](u32 w, u32 h) { return be32(be32(png, 16, w), 20, h); };
    // A scan whose first component names Huffman tables 3 (never defined):
    // stb_image would decode through tables it never initialised.
    std::string undefinedTables = jpeg;
    const size_t sos = jpeg.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    undefinedTables[sos + 6] = char(0x33);
    // A chunk claiming more bytes than the file has (stb_image would reserve
    // them before reading).
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const std::string longChunk = be32(png, idat - 4, 0x25000000);
    auto tgaType = [&](u8 type) {
        std::string s = tga;
        s[2] = char(type);
        return s;
    };
    struct Case {
        const char* what;
        std::string name, bytes;
        u8 result;
    };
    const Case cases[] = {
        {"a JPEG claiming 16384x16384", "a.jpg", jpegSized(16384, 16384), Image::kUnreadable},
        {"a JPEG claiming 2048x2048", "b.jpg", jpegSized(2048, 2048), Image::kUnreadable},
        {"a JPEG wider than a texture (what it is used for decides)", "c.jpg", jpegSized(16385, 1), Image::kLoaded},
        {"a JPEG scan using undefined tables", "d.jpg", undefinedTables, Image::kUnreadable},
        {"a PNG claiming 23000x23000", "a.png", pngSized(23000, 23000), Image::kUnreadable},
        {"a PNG claiming 16384x16384", "b.png", pngSized(16384, 16384), Image::kUnreadable},
        {"a GIF named .png", "gif.png", ReadHostFile(temp / "gif.png"), Image::kUnreadable},
        {"a PNG chunk longer than the file", "c.png", longChunk, Image::kUnreadable},
        {"a TGA of image type 32", "a.tga", tgaType(32), Image::kUnreadable},
        {"a TGA of image type 0 (no image)", "b.tga", tgaType(0), Image::kUnreadable},
        {"a TGA of image type 33", "c.tga", tgaType(33), Image::kUnreadable},
        // What the data can fill still loads.
        {"the JPEG as made", "ok.jpg", jpeg, Image::kLoaded},
        {"the JPEG claiming one more row", "ok2.jpg", jpegSized(37, 24), Image::kLoaded},
        {"the PNG as made", "ok.png", png, Image::kLoaded},
        {"the TGA as made", "ok.tga", tga, Image::kLoaded},
    };
    for (const Case& c : cases) {
        WriteHostFile(temp / c.name, c.bytes);
        Image image;
        EXPECT_EQ(image.LoadFromFile(("/raw/" + (temp / c.name)).c_str()), c.result) << c.what;
        Image fromMemory;
        EXPECT_EQ(fromMemory.LoadFromMemory(reinterpret_cast<const u8*>(c.bytes.data()), c.bytes.size(), c.name.c_str()),
                  c.result)
            << c.what;
    }
}

// A TGA twin is inflated only as far as its pixels: a twin whose header is
// damaged is refused after its first bytes, and one whose picture is followed
// by a flood of zeros loads the picture without expanding the flood. A PNG
// twin is inflated whole, up to the most its reader takes: one inflating past
// it is named with that most, not taken for damaged.
TEST_F(ImageFilesTest, GzipTwinsAreInflatedOnlyAsFarAsTheHeaderNeeds) {
    const std::string tga = ReadHostFile(Path("t32.tga"));
    const std::string flood(16u << 20, '\0');
    WriteHostFile(temp / "flood", flood);
    WriteHostFile(temp / "picture", tga);
    ASSERT_EQ(Shell("cd " + Quote(temp.path()) + " && cat picture flood | gzip -1 > tail.tga.gz && gzip -1 -c flood > "
                    "zeros.tga.gz && cp zeros.tga.gz zeros.png.gz && cp zeros.tga.gz zeros.bmp.gz"),
              0);
    SetFileLoadFunctor(ReadGzipFileHook);
    Image image;
    EXPECT_EQ(image.LoadFromFile(("/raw/" + (temp / "tail.tga")).c_str()), Image::kLoaded);
    for (const char* name : {"zeros.tga", "zeros.png", "zeros.bmp"})
        EXPECT_EQ(image.LoadFromFile(("/raw/" + (temp / name)).c_str()), Image::kUnreadable) << name;
    SetFileLoadFunctor(nullptr);

    // What the inflation delivers: the picture, no more.
    const std::string tail = ReadHostFile(temp / "tail.tga.gz");
    FileBytes out;
    ASSERT_TRUE(InflateGzip(reinterpret_cast<const u8*>(tail.data()), tail.size(), out, kMaxInflatedSize,
                            &TgaReader::SizeLimit));
    EXPECT_EQ(out.Size(), 18 + 37 * 23 * 4u);
    ASSERT_LE(out.Size(), tga.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), tga.substr(0, out.Size()));
    const std::string zeros = ReadHostFile(temp / "zeros.tga.gz");
    out.Clear();
    FileLoadFailure why = FileLoadFailure::kNone;
    EXPECT_FALSE(InflateGzip(reinterpret_cast<const u8*>(zeros.data()), zeros.size(), out, kMaxInflatedSize,
                             &TgaReader::SizeLimit, &why));
    EXPECT_LE(out.Size(), 65536u);
    EXPECT_EQ(why, FileLoadFailure::kRefused);

    // A PNG followed by the flood, under a most of 8 MiB: past it, and said so.
    const std::string png = ReadHostFile(Path("p8.png"));
    WriteHostFile(temp / "picture.png", png);
    ASSERT_EQ(Shell("cd " + Quote(temp.path()) + " && cat picture.png flood | gzip -1 > long.png.gz"), 0);
    FileBuffer file;
    file.SetSizeLimit(&StbImageReader::SizeLimit);
    file.SetMaxSize(8u << 20);
    SetFileLoadFunctor(ReadGzipFileHook);
    EXPECT_EQ(file.Load(("/raw/" + (temp / "long.png")).c_str()), -1);
    SetFileLoadFunctor(nullptr);
    EXPECT_EQ(file.GetFailure(), FileLoadFailure::kTooLarge);
    EXPECT_EQ(DescribeSizeRefusal(file.GetSizeRefusal(), "a picture file"),
              "its gzip twin `/raw/" + (temp / "long.png.gz") + "` is not read: it inflates past the 8 MiB a picture "
                                                                "file may be");
}

TEST_F(ImageFilesTest, SaveTgaRoundTripsThroughImageMagick) {
    Rgba picture;
    ASSERT_TRUE(Decode(source, temp / "src", &picture));
    // Our pixels are bottom row first.
    std::vector<u8> rgba(picture.p.size());
    std::vector<u8> packed(size_t(picture.w) * picture.h * 2);
    for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x) {
            const u8* s = picture.At(x, y);
            const size_t i = size_t(picture.h - 1 - y) * picture.w + x;
            std::memcpy(&rgba[i * 4], s, 4);
            const u32 v = (s[0] >> 3) << 10 | (s[1] >> 3) << 5 | (s[2] >> 3) | (s[3] >= 128 ? 0x8000 : 0);
            packed[i * 2] = static_cast<u8>(v);
            packed[i * 2 + 1] = static_cast<u8>(v >> 8);
        }
    struct Case {
        const char* name;
        u32 bits;
        bool grey;
    };
    for (const Case& c : {Case{"s32.tga", 32, false}, Case{"s24.tga", 24, false}, Case{"sgrey.tga", 32, true},
                          Case{"s16.tga", 16, false}}) {
        SCOPED_TRACE(c.name);
        const u8* pixels = c.bits == 16 ? packed.data() : rgba.data();
        ASSERT_TRUE(SaveTga(("/raw/" + (temp / c.name)).c_str(), picture.w, picture.h, pixels, c.bits, false, c.grey));
        Rgba back;
        ASSERT_TRUE(Decode(temp / c.name, temp / c.name, &back));
        ASSERT_EQ(back.w, picture.w);
        ASSERT_EQ(back.h, picture.h);
        int worst = 0;
        for (int y = 0; y < picture.h; ++y)
            for (int x = 0; x < picture.w; ++x) {
                const u8* s = picture.At(x, y);
                const u8* b = back.At(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    int want = c.grey ? s[3] : ch == 3 && c.bits == 24 ? 255 : s[ch];
                    // The 16-bit file declares no alpha bits: its top bit is not alpha.
                    if (c.bits == 16) want = ch == 3 ? 255 : Expand5(s[ch] >> 3);
                    worst = std::max(worst, std::abs(want - int(b[ch])));
                }
            }
        EXPECT_LE(worst, c.bits == 16 ? 1 : 0);
    }
    // Compressed output is a sound gzip file of the same picture.
    ASSERT_TRUE(SaveTga(("/raw/" + (temp / "z32.tga")).c_str(), picture.w, picture.h, rgba.data(), 32, true, false));
    EXPECT_EQ(Shell("gzip -t " + Quote(temp / "z32.tga.gz")), 0);
    EXPECT_EQ(Shell("gzip -dc " + Quote(temp / "z32.tga.gz") + " | cmp -s - " + Quote(temp / "s32.tga")), 0);
    // Other depths write nothing.
    EXPECT_FALSE(SaveTga(("/raw/" + (temp / "s8.tga")).c_str(), picture.w, picture.h, rgba.data(), 8, false, false));
    EXPECT_FALSE(std::filesystem::exists(temp / "s8.tga"));
}

TEST(ImageBasics, TestPatternAndSizes) {
    const Image one(1, 1, Image::kRgba);
    ASSERT_EQ(one.GetKind(), Image::kRgba);
    EXPECT_EQ(std::vector<u8>(one.GetPixels(), one.GetPixels() + 4), (std::vector<u8>{0, 0, 255, 255}));
    const Image column(1, 3, Image::kRgb);  // one pixel wide: no red in the gradient
    EXPECT_EQ(column.GetKind(), Image::kRgba);
    EXPECT_EQ(column.GetPixels()[8 + 0], 0);
    EXPECT_EQ(column.GetPixels()[8 + 1], 255);
    const Image row(3, 1, Image::kRgba);  // one pixel high: no green
    EXPECT_EQ(row.GetPixels()[8 + 0], 255);
    EXPECT_EQ(row.GetPixels()[8 + 1], 0);
    EXPECT_EQ(row.GetPixels()[4 + 0], 255);  // odd i + j: white
    // Any size whose pixels can be held, none whose pixels cannot.
    Image image;
    EXPECT_TRUE(image.Create(16385, 1, Image::kRgba));
    EXPECT_FALSE(image.Create(65536, 65536, Image::kRgba));
    EXPECT_EQ(image.GetKind(), Image::kEmpty);
    EXPECT_FALSE(image.Create(-1, 1, Image::kRgba));
    ASSERT_TRUE(image.Create(5, 3, Image::kIndexed4));
    EXPECT_EQ(image.GetPixelBytes(), 8u);
    EXPECT_EQ(image.GetPaletteBytes(), 64u);
}

TEST_F(ImageFilesTest, DamagedFilesAreRefusedOrLoaded) {
    const std::string files[] = {Path("t32.tga"), Path("tpal.tga"), Path("b4w3.bmp"), Path("b24.bmp"), Path("b8.bmp")};
    std::mt19937 random(99);
    int loaded = 0, refused = 0;
    for (const std::string& path : files) {
        const std::string original = ReadHostFile(path);
        // Mutants live in the in-memory file system: thousands of rewrites of
        // one disk file would wait on the disk.
        const std::string target = "memory:mutant" + path.substr(path.size() - 4);
        auto attempt = [&](const std::string& bytes) {
            std::unique_ptr<orm::Stream_c> out(orm::GetMountManager()->OpenWrite(target.c_str(), false, 0));
            ASSERT_TRUE(out);
            ASSERT_EQ(out->Write(bytes.data(), static_cast<u32>(bytes.size())), bytes.size());
            out.reset();
            Image image;
            if (image.LoadFromFile(("/raw/" + target).c_str()) == Image::kLoaded) {
                ++loaded;
                ASSERT_GE(u64(image.GetPixelBytes()), u64(image.GetWidth()) * image.GetHeight() / 2);
            } else {
                ++refused;
                ASSERT_EQ(image.GetKind(), Image::kEmpty);
            }
        };
        for (size_t cut = 0; cut < original.size(); cut += original.size() / 200 + 1) attempt(original.substr(0, cut));
        for (int i = 0; i < 300; ++i) {
            std::string bytes = original;
            const size_t at = random() % std::min<size_t>(bytes.size(), 64);  // the headers
            bytes[at] = static_cast<char>(random());
            if (i % 3 == 0) bytes[random() % bytes.size()] = static_cast<char>(random());
            attempt(bytes);
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 100);
}

// What the caller can use is asked from a picture's header: a picture it
// refuses, stored plain or as a gzip twin, is not read further or decoded,
// and the load says why. A file cut right after its header shows that the
// header decided (the whole file would be refused as too short).
bool NarrowerThan30(i32 width, i32) { return width < 30; }

TEST_F(ImageFilesTest, PicturesAreJudgedByTheirHeaderBeforeTheRest) {
    SetFileLoadFunctor(ReadGzipFileHook);
    auto cut = [&](const std::string& from, const std::string& to, size_t bytes) {
        WriteHostFile(temp / to, ReadHostFile(Path(from)).substr(0, bytes));
    };
    cut("t32.tga", "cut.tga", 18);
    cut("p8.png", "cut.png", 33);
    cut("b24.bmp", "cut.bmp", 54);
    cut("grey.tga", "greycut.tga", 18);
    cut("mono.bmp", "monocut.bmp", 62);
    for (const char* name : {"t32.tga", "p8.png", "b24.bmp"})
        ASSERT_EQ(Shell("gzip -c " + Quote(Path(name)) + " > " + Quote(temp / (std::string("twin_") + name + ".gz"))), 0);
    const std::string tga = ReadHostFile(Path("t32.tga"));
    WriteHostFile(temp / "short.tga", tga.substr(0, tga.size() / 2));
    const std::string twin = ReadHostFile(temp / "twin_t32.tga.gz");
    WriteHostFile(temp / "damaged.tga.gz", twin.substr(0, twin.size() / 2));
    struct Case {
        const char* what;
        std::string path;
        ImageSizeCheck_t check;
        u8 result;
        Image::Failure_e failure;
    };
    const Case cases[] = {
        {"a plain TGA the check refuses", Raw("t32.tga"), &NarrowerThan30, Image::kUnreadable, Image::kFailSizeRefused},
        {"a plain PNG the check refuses", Raw("p8.png"), &NarrowerThan30, Image::kUnreadable, Image::kFailSizeRefused},
        {"a plain bitmap the check refuses", Raw("b24.bmp"), &NarrowerThan30, Image::kUnreadable,
         Image::kFailSizeRefused},
        {"a TGA cut after its header", "/raw/" + (temp / "cut.tga"), &NarrowerThan30, Image::kUnreadable,
         Image::kFailSizeRefused},
        {"a PNG cut after its header", "/raw/" + (temp / "cut.png"), &NarrowerThan30, Image::kUnreadable,
         Image::kFailSizeRefused},
        {"a bitmap cut after its header", "/raw/" + (temp / "cut.bmp"), &NarrowerThan30, Image::kUnreadable,
         Image::kFailSizeRefused},
        {"TGA, PNG and bitmap twins the check refuses", "/raw/" + (temp / "twin_t32.tga"), &NarrowerThan30,
         Image::kUnreadable, Image::kFailSizeRefused},
        {"", "/raw/" + (temp / "twin_p8.png"), &NarrowerThan30, Image::kUnreadable, Image::kFailSizeRefused},
        {"", "/raw/" + (temp / "twin_b24.bmp"), &NarrowerThan30, Image::kUnreadable, Image::kFailSizeRefused},
        {"a grey TGA cut after its header", "/raw/" + (temp / "greycut.tga"), nullptr, Image::kTgaLayout,
         Image::kFailLayout},
        {"a 1-bit bitmap cut after its palette", "/raw/" + (temp / "monocut.bmp"), nullptr, Image::kBmpDepth,
         Image::kFailLayout},
        {"a TGA shorter than its pixels", "/raw/" + (temp / "short.tga"), nullptr, Image::kUnreadable,
         Image::kFailNotAPicture},
        {"a twin cut short, no plain file", "/raw/" + (temp / "damaged.tga"), nullptr, Image::kUnreadable,
         Image::kFailDamagedTwin},
        {"no file at all", "/raw/" + (temp / "missing.tga"), nullptr, Image::kUnreadable, Image::kFailNoFile},
        {"the same pictures without a check", Raw("t32.tga"), nullptr, Image::kLoaded, Image::kNoFailure},
        {"", "/raw/" + (temp / "twin_p8.png"), nullptr, Image::kLoaded, Image::kNoFailure},
        {"", "/raw/" + (temp / "twin_b24.bmp"), nullptr, Image::kLoaded, Image::kNoFailure},
    };
    for (const Case& c : cases) {
        Image image;
        image.SetSizeCheck(c.check);
        EXPECT_EQ(image.LoadFromFile(c.path.c_str()), c.result) << c.what << " " << c.path;
        EXPECT_EQ(image.GetFailure(), c.failure) << c.what << " " << c.path << ": " << image.DescribeFailure();
        if (c.failure == Image::kFailSizeRefused) {
            EXPECT_EQ(image.GetRefusedWidth(), 37) << c.path;
            EXPECT_EQ(image.GetRefusedHeight(), 23) << c.path;
            EXPECT_EQ(image.DescribeFailure(), "its 37 x 23 pixels are more than it can be used at");
        }
        if (c.result != Image::kLoaded) {
            EXPECT_EQ(image.GetKind(), Image::kEmpty) << c.path;
        }
    }
    SetFileLoadFunctor(nullptr);
}

}  // namespace
