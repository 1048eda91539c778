// Word wrapping of a font info with the font of the text tests (written by
// tests/game/text/text_font.py, with a kerning pair): the wrap that sums each
// line's width glyph by glyph gives the lines that measuring every candidate
// line from its start gives, on random texts, widths and flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/render2d/font.h"
#include "lib/varrow_display/va_font.h"
#include "tests/common/scratch.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using plexa2d::FontInfo;

constexpr char16_t kNewline = 10, kSpace = 32;

bool Contains(const std::u16string& set, char16_t c) { return set.find(c) != std::u16string::npos; }

// The wrap as it measured before: every step measures the line from its
// first character.
std::vector<std::u16string> ReferenceWrap(const FontInfo& font, f32 width, const std::u16string& text,
                                          const std::u16string& keepSet, const std::u16string& breakSet, i32 flags) {
    std::vector<std::u16string> lines;
    if (!(width >= 1e-6f)) return lines;
    const i64 n = i64(text.size());
    const char16_t* data = text.data();
    i64 s = 0, b = -1;
    bool inLine = false, spaceBreak = false;
    for (i64 i = 0;; ++i) {
        const bool atEnd = i >= n;
        if (!inLine) {
            if (atEnd) break;
            if (data[i] == kNewline) {
                lines.emplace_back();
                continue;
            }
        } else if (atEnd || data[i] == kNewline) {
            lines.emplace_back(data + s, data + i);
            inLine = false;
            continue;
        }
        f32 measured = 0;
        if (inLine) {
            measured = font.MeasureText(data + s, data + i + 1, 0, true).width;
            if (measured > width) {
                if (b == -1) b = i - 1;
                lines.emplace_back(data + s, data + b + 1);
                inLine = false;
                i = b;
                continue;
            }
        }
        const char16_t c = data[i];
        if (c == kSpace && !(flags & plexa2d::kWordWrapNoSpaceBreak)) {
            if (inLine && spaceBreak) {
                b = i - 1;
                spaceBreak = false;
            }
            continue;
        }
        if (!inLine) {
            inLine = true;
            s = i;
            b = -1;
        }
        if ((flags & plexa2d::kWordWrapNoHalfPos) || measured > width * 0.5f) {
            const bool alone = (i == 0 || data[i - 1] != c) && (i + 1 >= n || data[i + 1] != c);
            if (alone && Contains(breakSet, c)) b = i;
            spaceBreak = !Contains(keepSet, c);
        }
    }
    return lines;
}

class WordWrapTest : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
        const std::string dir = testscratch::MakeFolder("word_wrap_");
        ASSERT_EQ(std::system(("python3 '" TEST_SOURCE_DIR "/tests/game/text/text_font.py' make '" + dir + "'").c_str()),
                  0);
        std::ifstream in(dir + "/data-win32/Fonts/Test.fnt", std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        font = new orm::Font_c();
        font->Parse(bytes.data(), u32(bytes.size()), 64, 64);
        ASSERT_FALSE(font->GetKerningPairs().empty()) << "the test wants a font with kerning";
        info = new FontInfo(font, 12);  // scale 12 x 8 / 32
    }
    void TearDown() override {
        info = nullptr;
        if (font) font->Release();
        NullDeviceFixture::TearDown();
    }
    orm::Font_c* font = nullptr;
    common::StrongHandle<FontInfo> info;
};

TEST_F(WordWrapTest, SummedLinesBreakWhereMeasuredLinesBreak) {
    // The letters of the kerning pair (W then A), spaces, newlines, break and
    // keep characters, a repeated break character and codes the font lacks.
    const std::u16string alphabet = u"WAWABi#-- \n.Z\u4E00";
    const std::u16string keep = u"i.", breaks = u"-#";
    std::mt19937 random(91);
    size_t wrappedLines = 0;
    for (int round = 0; round < 1000; ++round) {
        std::u16string text(random() % 300, u' ');
        for (char16_t& c : text) c = alphabet[random() % alphabet.size()];
        const f32 width = std::uniform_real_distribution<f32>(-5.0f, 150.0f)(random);
        info->globalScale = round % 7 == 0 ? 0.75f : 1.0f;
        const i32 flags = i32(random() % 4);
        const std::vector<std::u16string> expected = ReferenceWrap(*info, width, text, keep, breaks, flags);
        ASSERT_EQ(info->WordWrap(width, text, keep, breaks, flags), expected)
            << "round " << round << ", width " << width << ", flags " << flags;
        wrappedLines += expected.size();
    }
    EXPECT_GT(wrappedLines, 10000u);
}

}  // namespace
