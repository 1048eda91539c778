// Text in lines: names shown escaped where their bytes are control bytes or
// no UTF-8, lines too long for their buffer shortened in their middle so that
// they keep their reason and line break; through the game and gmrun.
#include <gtest/gtest.h>
#include <printf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/debug_printf.h"
#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "tests/engine/file_test_util.h"

namespace {

using filetest::Quote;
using filetest::ReadHostFile;
using filetest::WriteHostFile;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The one line that contains what, or "" (with a failure) when none or several do.
std::string LineWith(const std::string& text, const std::string& what) {
    std::string found;
    int count = 0;
    for (const std::string& line : Lines(text))
        if (line.find(what) != std::string::npos) {
            found = line;
            ++count;
        }
    EXPECT_EQ(count, 1) << what << "\n" << text.substr(0, 20000);
    return found;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether iconv, which knows nothing of ours, takes the file as UTF-8.
bool IsUtf8File(const std::string& path) {
    return filetest::Shell("iconv -f UTF-8 -t UTF-8 " + Quote(path) + " >/dev/null 2>&1") == 0;
}

TEST(LineText, BytesThatAreNoUtf8AreEscapedAndLettersKept) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain name.gm", "plain name.gm"},
        {"bad\xFFGr\xC3\xB6\xC3\x9F" "e.gm", "bad\\xFFGr\xC3\xB6\xC3\x9F" "e.gm"},
        {"line\nbreak\x1B\x7F", "line\\x0Abreak\\x1B\\x7F"},
        // Letters of two, three and four bytes stay.
        {"\xCE\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xCE\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // A continuation byte alone, and bytes that never begin a character.
        {"a\x80" "b\xC0\xC1\xF5\xFE", "a\\x80b\\xC0\\xC1\\xF5\\xFE"},
        // Overlong forms of "/" and of U+0800.
        {"\xC0\xAF|\xE0\x80\xAF|\xF0\x80\x80\xAF", "\\xC0\\xAF|\\xE0\\x80\\xAF|\\xF0\\x80\\x80\\xAF"},
        // A surrogate, and the first code point above U+10FFFF.
        {"\xED\xA0\x80|\xF4\x90\x80\x80", "\\xED\\xA0\\x80|\\xF4\\x90\\x80\\x80"},
        // The highest code point and the last before the surrogates stay.
        {"\xF4\x8F\xBF\xBF\xED\x9F\xBF", "\xF4\x8F\xBF\xBF\xED\x9F\xBF"},
        // Sequences cut short, before another character and at the end.
        {"\xE2\x82x\xF0\x9F\x98", "\\xE2\\x82x\\xF0\\x9F\\x98"},
        // C1 controls (U+009B introduces a terminal's control sequence).
        {"\xC2\x9B" "2J\xC2\x85", "\\xC2\\x9B2J\\xC2\\x85"},
    };
    for (const auto& c : cases) EXPECT_EQ(orm::ShownInLine(c.text), c.shown) << c.text;
}

TEST(LineText, LongTextIsShortenedInItsMiddle) {
    EXPECT_EQ(orm::ShortenedInMiddle("short enough", 12), "short enough");
    const std::string text = "head:" + std::string(5000, 'a') + ": the reason\n";
    const std::string shown = orm::ShortenedInMiddle(text, 100);
    EXPECT_LE(shown.size(), 100u);
    EXPECT_EQ(shown.rfind("head:aaa", 0), 0u) << shown;
    EXPECT_TRUE(EndsWith(shown, "aaa: the reason\n")) << shown;
    // The joint says how many bytes it stands for: the kept ones and those make the whole.
    const size_t open = shown.find("...["), close = shown.find(" bytes left out]...");
    ASSERT_NE(open, std::string::npos) << shown;
    ASSERT_NE(close, std::string::npos) << shown;
    const size_t leftOut = std::stoul(shown.substr(open + 4, close - open - 4));
    EXPECT_EQ(shown.size() - (close + 19 - open) + leftOut, text.size()) << shown;

    // No cut splits a character or an escape, wherever the middle falls.
    std::string letters;
    for (int i = 0; i < 100; ++i) letters += "\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::string escapes = orm::ShownInLine(std::string(100, '\x1B'));
    for (size_t limit = 60; limit < 80; ++limit) {
        const std::string cut = orm::ShortenedInMiddle(letters, limit);
        EXPECT_LE(cut.size(), limit);
        EXPECT_EQ(orm::ShownInLine(cut), cut) << limit;  // whole characters only: nothing to escape
        const std::string shortened = orm::ShortenedInMiddle(escapes, limit);
        EXPECT_LE(shortened.size(), limit);
        const size_t joint = shortened.find("...["), after = shortened.find("]...") + 4;
        ASSERT_NE(joint, std::string::npos) << shortened;
        EXPECT_EQ(joint % 4, 0u) << shortened;
        EXPECT_EQ((shortened.size() - after) % 4, 0u) << shortened;
    }
    // A limit too small for the joint keeps the beginning.
    EXPECT_EQ(orm::ShortenedInMiddle(std::string(50, 'b'), 10), std::string(10, 'b'));
}

TEST(LineText, FormattedTextKeepsItsEnd) {
    char buffer[64];
    EXPECT_EQ(orm::FormatShortened(buffer, sizeof buffer, "%s=%d\n", "short", 7), 8u);
    EXPECT_STREQ(buffer, "short=7\n");
    const std::string name(1000, 'n');
    const size_t n = orm::FormatShortened(buffer, sizeof buffer, "file \"%s\": %s\n", name.c_str(), "its reason");
    EXPECT_EQ(n, std::strlen(buffer));
    EXPECT_LE(n, sizeof buffer - 1);
    EXPECT_TRUE(EndsWith(buffer, "nnn\": its reason\n")) << buffer;
    EXPECT_EQ(orm::FormatWhole("%s|%d", name.c_str(), 5), name + "|5");
}

// Texts of lengths around each buffer's limit (the debug output's 4,096 bytes,
// the machine log's 2,048, the console's 4,096, a label's 300 and small ones),
// with letters of every width and escapes where the cuts fall: formatted into
// a buffer they are what the whole text shortened in its middle is, byte for
// byte.
std::vector<std::string> TextsAroundLimits() {
    const std::string fills[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\\x1B",
                                 "x\xE2\x82\xAC\\xFFy\xC3"};
    std::vector<std::string> texts;
    for (const std::string& fill : fills)
        for (const size_t length : {0u, 1u, 63u, 64u, 65u, 299u, 300u, 2046u, 2047u, 2048u, 2049u, 4094u, 4095u, 4096u,
                                    4097u, 4098u, 5000u, 70000u}) {
            std::string text;
            while (text.size() < length) text += fill;
            text.resize(length);
            texts.push_back(text);
        }
    return texts;
}

TEST(LineText, FormattedTextIsTheWholeTextShortened) {
    for (const std::string& body : TextsAroundLimits()) {
        const std::string whole = orm::FormatWhole("<%s|%d>\n", body.c_str(), 7);
        ASSERT_EQ(whole, "<" + body + "|7>\n");
        for (const size_t size : {1u, 2u, 40u, 64u, 300u, 2048u, 4096u}) {
            SCOPED_TRACE(std::to_string(body.size()) + " bytes into " + std::to_string(size));
            std::vector<char> buffer(size + 1, '#');
            const size_t n = orm::FormatShortened(buffer.data(), size, "<%s|%d>\n", body.c_str(), 7);
            const std::string expected = orm::ShortenedInMiddle(whole, size - 1);
            EXPECT_EQ(std::string(buffer.data(), n), expected);
            EXPECT_EQ(buffer[n], '\0');
            EXPECT_EQ(buffer[size], '#');  // nothing past the buffer
        }
    }
}

std::vector<std::string>* g_sunk = nullptr;
void SinkLine(const char* text, size_t length) { g_sunk->push_back(std::string(text, length)); }

TEST(LineText, DebugPrintfLineIsTheWholeLineShortened) {
    std::vector<std::string> sunk;
    g_sunk = &sunk;
    SetDebugPrintfStandardOutput(false);
    orm::SetDebugOutputSink(SinkLine);
    const std::vector<std::string> texts = TextsAroundLimits();
    for (const std::string& body : texts) DebugPrintf("file \"%s\": the reason\n", body.c_str());
    orm::SetDebugOutputSink(nullptr);
    SetDebugPrintfStandardOutput(true);
    ASSERT_EQ(sunk.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(sunk[i], orm::ShortenedInMiddle("file \"" + texts[i] + "\": the reason\n", 4095)) << texts[i].size();
}

// A conversion of the C library's own extension, %Q: writes the number of
// bytes its int argument asks for and counts how often a text is formatted.
int g_formatted = 0;
int PrintCounted(FILE* stream, const printf_info*, const void* const* args) {
    ++g_formatted;
    const int length = *static_cast<const int*>(args[0]);
    for (int i = 0; i < length; ++i) std::fputc('q', stream);
    return length;
}
int CountedArguments(const printf_info*, size_t n, int* types, int* sizes) {
    if (n > 0) {
        types[0] = PA_INT;
        sizes[0] = sizeof(int);
    }
    return 1;
}

// A line longer than its buffer is formatted once more, at the length its
// first pass gave, and no more often; a line that fits once. (Its format
// is no literal, so that the compiler does not check %Q.)
TEST(LineText, LongLineIsFormattedOnceMore) {
    static const bool registered = register_printf_specifier('Q', PrintCounted, CountedArguments) == 0;
    ASSERT_TRUE(registered);
    const char* format = "line %Q: the reason\n";
    std::vector<std::string> sunk;
    g_sunk = &sunk;
    const struct {
        int length, passes;
    } cases[] = {{10, 1}, {4070, 1}, {4090, 2}, {5000, 2}, {70000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string whole = "line " + std::string(size_t(c.length), 'q') + ": the reason\n";
        g_formatted = 0;
        char buffer[4096];
        const size_t n = orm::FormatShortened(buffer, sizeof buffer, format, c.length);
        EXPECT_EQ(g_formatted, c.passes);
        EXPECT_EQ(std::string(buffer, n), orm::ShortenedInMiddle(whole, 4095));

        sunk.clear();
        SetDebugPrintfStandardOutput(false);
        orm::SetDebugOutputSink(SinkLine);
        g_formatted = 0;
        DebugPrintf(format, c.length);
        orm::SetDebugOutputSink(nullptr);
        SetDebugPrintfStandardOutput(true);
        EXPECT_EQ(g_formatted, c.passes);
        ASSERT_EQ(sunk.size(), 1u);
        EXPECT_EQ(sunk[0], orm::ShortenedInMiddle(whole, 4095));
    }
}

// Runs the game headless as a demo in folder (whose scripts/modules.gm is the
// case) with the arguments, already quoted, or gmrun there; what it wrote on
// both outputs.
std::string RunGame(const std::string& folder, const std::string& arguments) {
    filetest::Shell("cd " + Quote(folder) + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" +
                    Quote(folder) + " XDG_DATA_HOME=" + Quote(folder) + " XDG_RUNTIME_DIR=" + Quote(folder) +
                    " timeout 120 " + Quote(std::string(TEST_BIN_DIR) + "/marrowbright") + " demo=1 " + arguments +
                    " >said 2>&1");
    return ReadHostFile(folder + "/said");
}
std::string RunGmrun(const std::string& folder, const std::string& arguments) {
    filetest::Shell("cd " + Quote(folder) + " && timeout 120 " + Quote(std::string(TEST_BIN_DIR) + "/gmrun") + " " +
                    arguments + " >said 2>&1");
    return ReadHostFile(folder + "/said");
}

// Lines longer than the buffer they are formatted into: the debug output's
// (4,096 bytes: the command line's lines), the machine log's (2,048: a
// texture that does not load, a binding's error such as a font name's) and
// the localisation table's. Each keeps its beginning, its reason and its line
// break, says how much it leaves out, and the next line begins a line.
TEST(LineText, LongLinesKeepTheirReasonAndLineBreak) {
    filetest::TempDir dir;
    const std::string table(700, 'l'), longTable(5000, 'm'), texture(3000, 't'), font(3000, 'f');
    const std::string script = "K.NewLocDB(\"" + table + ".txt\");\n"
                               "K.NewLocDB(\"" + longTable + ".txt\");\n"
                               "thread(function() { K.NewTexture(null, \"Textures/" + texture + ".TGA\"); });\n"
                               "thread(function() { K.NewFontInfo(\"Fonts/" + font + "\"); });\n"
                               "yield();\nyield();\nK.Exit();\n";
    std::filesystem::create_directories(dir / "scripts");
    WriteHostFile(dir / "scripts/modules.gm", script);
    WriteHostFile(dir / "case.gm", script);
    const std::string dropped = "=" + std::string(6000, 'a'), escaped = std::string(1500, '\x1B') + "=";
    const std::string runs[] = {RunGame(dir.path(), Quote(dropped) + " " + Quote(escaped) + " b=c=d"),
                                RunGmrun(dir.path(), "--game case.gm")};
    for (const std::string& said : runs) {
        const std::string locdb = LineWith(said, "llllllllll");
        // The whole name, then the reason.
        const size_t named = locdb.find(table + ".txt");
        EXPECT_NE(named, std::string::npos) << locdb;
        EXPECT_NE(locdb.find("does not open (", named == std::string::npos ? 0 : named), std::string::npos) << locdb;
        EXPECT_TRUE(EndsWith(locdb, ")")) << locdb;
        // A name longer than the console's 4,096 bytes: shortened there.
        const std::string longer = LineWith(said, "mmmmmmmmmm");
        EXPECT_NE(longer.find("mmm...["), std::string::npos) << longer;
        EXPECT_NE(longer.find("does not open ("), std::string::npos) << longer;
        EXPECT_TRUE(EndsWith(longer, ")")) << longer;

        const std::string failed = LineWith(said, "Texture: Failed loading");
        EXPECT_EQ(failed.rfind("Texture: Failed loading \"Textures/ttt", 0), 0u) << failed;
        EXPECT_NE(failed.find(" bytes left out]..."), std::string::npos) << failed;
        EXPECT_TRUE(EndsWith(failed, "ttt.TGA\" ! (extensions are compared as written with .tga, .dds and .gtf, so "
                                     "\".TGA\" is none of them: the path was taken as a base name, and none of the "
                                     "files it names with \"_alpha.jpg\", \"_noalpha.jpg\", \".tga\" or \".dds\" "
                                     "added loads)"))
            << failed;
        EXPECT_LT(failed.size(), 2048u);

        const std::string fontName = LineWith(said, "font name \"Fonts/fff");
        EXPECT_NE(fontName.find(" bytes left out]..."), std::string::npos) << fontName;
        EXPECT_TRUE(EndsWith(fontName, "fff\" is not a file name, an underscore and a size\"")) << fontName;
    }

    const std::string& game = runs[0];
    // At most 4,095 bytes of text; a console line has its source, function and tag before them.
    for (const std::string& line : Lines(game)) EXPECT_LT(line.size(), 4096u + 100) << line.substr(0, 200);
    const std::string bare = LineWith(game, "command line: \"=aaa");
    EXPECT_NE(bare.find("aaa...["), std::string::npos) << bare;
    EXPECT_TRUE(EndsWith(bare, "aaa\" sets no variable: nothing comes before its \"=\" (it is kept as a bare word)"))
        << bare;
    const std::string escapes = LineWith(game, "command line: \"\\x1B\\x1B");
    EXPECT_NE(escapes.find(" bytes left out]..."), std::string::npos) << escapes;
    EXPECT_TRUE(EndsWith(escapes, "\\x1B: nothing follows its \"=\" (it is kept as a bare word)")) << escapes;
    EXPECT_EQ(LineWith(game, "b=c=d").rfind("command line: \"b=c=d\" sets no variable", 0), 0u);
}

// A script whose name holds a byte that is no UTF-8 (0xFF) beside letters
// (Größe), and whose failing line holds Latin-1 letters and, where the
// call-stack line cuts it, two-byte letters: what the game and gmrun write is
// text that grep reads as such, the name and the line shown escaped.
TEST(LineText, BytesOfNamesThatAreNoUtf8ReachLinesAsText) {
    filetest::TempDir dir;
    const std::string name = "bad\xFFGr\xC3\xB6\xC3\x9F" "e.gm", shownName = "bad\\xFFGr\xC3\xB6\xC3\x9F" "e.gm";
    std::string failing = "global f = function() { local u = null; u.x = 1; }; // Gr\xF6\xDF" "e";
    if ((127 - failing.size()) % 2 == 0) failing += ' ';  // the cut at 127 bytes falls inside a letter
    for (int i = 0; i < 80; ++i) failing += "\xC3\xA9";
    failing += "\nf();\n";
    std::filesystem::create_directories(dir / "scripts");
    WriteHostFile(dir / name, failing);
    WriteHostFile(dir / ("scripts/" + name), failing);
    WriteHostFile(dir / "scripts/modules.gm",
                  "system.Compile(\"/apphome/scripts/bad\\255Gr\xC3\xB6\xC3\x9F" "e.gm\", 0);\nyield();\nyield();\nK.Exit();\n");
    const struct {
        std::string said, file;
    } runs[] = {{RunGame(dir.path(), ""), "scripts/" + shownName}, {RunGmrun(dir.path(), Quote(name)), shownName}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.file);
        const std::string inner = LineWith(run.said, "** CALLSTACK [0] " + run.file + "(1):");
        EXPECT_NE(inner.find("u.x = 1; }; // Gr\\xF6\\xDF" "e"), std::string::npos) << inner;
        EXPECT_TRUE(EndsWith(inner, "\xC3\xA9")) << inner;  // the letter the cut fell in is left out whole
        EXPECT_NE(LineWith(run.said, "** CALLSTACK [1] " + run.file + "(2):").find("f();"), std::string::npos);
        WriteHostFile(dir / "said.txt", run.said);
        EXPECT_TRUE(IsUtf8File(dir / "said.txt")) << run.said;
        // grep, in a UTF-8 locale, finds the lines as text rather than
        // calling the output binary.
        filetest::Shell("cd " + Quote(dir.path()) + " && LC_ALL=C.UTF-8 grep CALLSTACK said.txt >grepped 2>&1");
        const std::string grepped = ReadHostFile(dir / "grepped");
        EXPECT_EQ(grepped.find("binary file"), std::string::npos) << grepped;
        EXPECT_EQ(Lines(grepped).size(), 2u) << grepped;
    }
}

}  // namespace
