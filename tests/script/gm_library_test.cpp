// Compiled libraries: the writer's layout, the loader's linking, and damaged
// libraries (truncated, byte-flipped) that must fail with the one message.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "script/gmLibrary.h"
#include "script/gmMachine.h"

namespace {

// Drains the machine's log into one entry per line, with trailing newlines and carriage returns
// stripped, then clears the log so the next check sees only the messages of the next load.
std::vector<std::string> LogLines(gmMachine& m)
{
    std::vector<std::string> lines;
    bool restart = true;
    while (const char* text = m.GetLog().NextLine(restart)) {
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    m.GetLog().Clear();
    return lines;
}

// The library bytes for the source; with swap set the stream writes swapped words, which
// SwappedLibraryIsRefused sees as the magic "0lmg".
std::vector<u8> Compile(gmMachine& m, const char* source, bool swap = false)
{
    gmStreamBufferDynamic out;
    out.SetSwapEndian(swap);
    EXPECT_EQ(m.CompileLibrary(source, out), 0);
    return std::vector<u8>(out.GetData(), out.GetData() + out.GetLength());
}

// Reads a little-endian word at the given offset, e.g. bytes 20,0,0,0 give 20; the caller must
// keep at + 4 within the buffer, since nothing here checks it.
u32 Word(const std::vector<u8>& b, size_t at)
{
    return u32(b[at]) | (u32(b[at + 1]) << 8) | (u32(b[at + 2]) << 16) | (u32(b[at + 3]) << 24);
}

// Loads from a static stream over the bytes under the file name "test.gm", the name the debug test
// expects back from GetFunctionSource.
gmFunctionObject* Load(gmMachine& m, const std::vector<u8>& bytes)
{
    gmStreamBufferStatic in(bytes.data(), u32(bytes.size()));
    return gmLoadCompiledLibrary(&m, in, "test.gm");
}

// Runs a loaded main function; returns its result.
gmVariable RunMain(gmMachine& m, gmFunctionObject* f)
{
    gmVariable result;
    // The thread calls the function with a default this; if no thread is made, the result stays
    // default-constructed and the caller's IsInt check fails.
    gmThread* t = m.CreateCallThread(gmVariable(), gmVariable::Function(f));
    if (t) t->Execute(&result);
    return result;
}

// Its result is 51: add sums 0..9 to 45, the foreach adds n = 3, the second loop breaks with r at
// 2, and the name comparison adds 1.
const char* kProgram = R"(
global add = function(a, b) { local s = a + b; return s; };
global t = { name = "abc", n = 3 };
local sum = 0;
local i;
for (i = 0; i < 10; i = i + 1) { sum = add(sum, i); }
foreach (k and v in t) { if (k == "n") { sum = sum + v; } }
local r = 0;
for (r = 5; r > 0; r = r - 1) { if (r == 2) { break; } }
global result = sum + r + (t.name == "abc");
return result;
)";

TEST(gmLibrary, Crc32OfTextMatchesZlib)
{
    EXPECT_EQ(gmCrc32String("abc"), 0x352441C2u);
    // The second check ties the expected value to zlib's crc32, and the empty text and the
    // 100000-byte text check both ends of the input range.
    EXPECT_EQ(gmCrc32String("abc"), u32(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3)));
    EXPECT_EQ(gmCrc32String(""), 0u);
    const std::string long_text(100000, 'q');
    EXPECT_EQ(gmCrc32String(long_text.c_str()),
              u32(crc32(0, reinterpret_cast<const Bytef*>(long_text.data()), uInt(long_text.size()))));
}

TEST(gmLibrary, HeaderOfTheSmallestProgram)
{
    gmMachine m;
    const std::vector<u8> lib = Compile(m, "global x = 1;");
    // The header is five words, 20 bytes: magic, debug flag, string table offset, source offset
    // and function section offset.
    ASSERT_GE(lib.size(), 20u);
    EXPECT_EQ(std::string(lib.begin(), lib.begin() + 4), "gml0");
    EXPECT_EQ(Word(lib, 4), 0u);   // no debug information
    EXPECT_EQ(Word(lib, 8), 20u);  // string table right after the header
    EXPECT_EQ(Word(lib, 12), 0u);  // no source
    const u32 functions = Word(lib, 16);
    // The string table holds "x" and the debug-less empty name nowhere else.
    EXPECT_EQ(Word(lib, 20), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&lib[24])), "x");
    // The string table starts at 20 with its size word (2) and then "x" with its terminator at 24
    // and 25, so the function section starts at 20 + 4 + 2 = 26.
    EXPECT_EQ(functions, 26u);
    EXPECT_EQ(Word(lib, functions), 1u);  // one record
    EXPECT_EQ(std::string(lib.begin() + functions + 4, lib.begin() + functions + 8), "func");
    EXPECT_EQ(Word(lib, functions + 8), 0u);   // index
    EXPECT_EQ(Word(lib, functions + 12), 1u);  // root
    EXPECT_EQ(Word(lib, functions + 16), 0u);  // parameters
    // Within a record, the word at +28 holds the code size and the code starts at +32; the library
    // ends right after it, so this record is the last thing written.
    const u32 codeSize = Word(lib, functions + 28);
    EXPECT_EQ(lib.size(), functions + 32 + codeSize);
}

TEST(gmLibrary, TextsAreStoredOnceInFirstUseOrder)
{
    gmMachine m;
    const std::vector<u8> lib = Compile(m, "global f = function(a) { return a.speed; }; global g = function(b) { return b.speed + f(b); };");
    const u32 size = Word(lib, 20);
    std::vector<std::string> texts;
    // The size word counts bytes, and each step skips one text and its terminator.
    for (u32 at = 24; at < 24 + size;) {
        texts.emplace_back(reinterpret_cast<const char*>(&lib[at]));
        at += u32(texts.back().size()) + 1;
    }
    // Reference 0 is the first text the compile asked for.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "speed");
    int speeds = 0;
    // Both functions read speed, yet the table holds it once.
    for (const std::string& t : texts) speeds += t == "speed";
    EXPECT_EQ(speeds, 1);
}

TEST(gmLibrary, LoadedProgramRunsLikeTheSource)
{
    gmMachine compiled, loaded;
    int errors = 0;
    // The same source is run straight from the compiler for the expected value, then loaded on a
    // second machine, so only the library's contents can link it there.
    gmFunctionObject* direct = compiled.CompileFunction(kProgram, &errors);
    ASSERT_NE(direct, nullptr);
    const gmVariable expected = RunMain(compiled, direct);
    ASSERT_TRUE(expected.IsInt());

    const std::vector<u8> lib = Compile(compiled, kProgram);
    gmFunctionObject* root = Load(loaded, lib);
    ASSERT_NE(root, nullptr);
    // A load that works logs nothing.
    EXPECT_TRUE(LogLines(loaded).empty());
    const gmVariable got = RunMain(loaded, root);
    ASSERT_TRUE(got.IsInt());
    EXPECT_EQ(got.m_int, expected.m_int);
    EXPECT_EQ(got.m_int, 45 + 3 + 2 + 1);
}

TEST(gmLibrary, DebugLibraryCarriesSourceNamesAndLines)
{
    gmMachine m;
    m.SetDebugMode(true);
    const char* source = "global f = function(alpha, beta) {\n  local gamma = alpha;\n  return gamma;\n};\n";
    const std::vector<u8> lib = Compile(m, source);
    // Debug mode sets the header's flag word to 1 and makes the source offset nonzero.
    EXPECT_EQ(Word(lib, 4), 1u);
    const u32 sourceOffset = Word(lib, 12);
    ASSERT_NE(sourceOffset, 0u);
    // The source block starts with a length word that counts the terminator, and the text itself
    // starts 8 bytes in.
    EXPECT_EQ(Word(lib, sourceOffset), u32(std::strlen(source) + 1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&lib[sourceOffset + 8])), source);

    gmMachine other;
    other.SetDebugMode(true);
    gmFunctionObject* root = Load(other, lib);
    ASSERT_NE(root, nullptr);
    RunMain(other, root);
    gmVariable f = other.GetGlobals()->GetByName(&other, "f");
    ASSERT_TRUE(f.IsFunction());
    char signature[128];
    EXPECT_STREQ(f.m_function->FormatSignature(signature, sizeof(signature)), "f( alpha, beta )");
    // Index 2 comes after the parameters alpha and beta, which take 0 and 1.
    EXPECT_STREQ(f.m_function->VariableName(2), "gamma");
    // The source id is the CRC-32 of the source text, the same function the first test checks
    // against zlib.
    EXPECT_EQ(f.m_function->SourceId(), gmCrc32String(source));
    const char* text = nullptr;
    const char* file = nullptr;
    EXPECT_TRUE(other.GetFunctionSource(f.m_function, text, file));
    EXPECT_STREQ(file, "test.gm");
    EXPECT_GE(f.m_function->LineAtOffset(f.m_function->GetByteCodeLength() - 4), 2);

    // A machine without debug information loads the same library without it.
    gmMachine plain;
    root = Load(plain, lib);
    ASSERT_NE(root, nullptr);
    // The plain machine has no debug mode, so the function it loads carries no debug information.
    EXPECT_EQ(root->GetDebugInfo(), nullptr);
}

TEST(gmLibrary, TextsLongerThanAnArenaChunk)
{
    gmMachine m;
    const std::string text(10000, 'w');
    const std::string source = "return \"" + text + "\";";
    const std::vector<u8> lib = Compile(m, source.c_str());
    // The string table's size word is the 10000 characters plus one terminator.
    EXPECT_EQ(Word(lib, 20), u32(text.size() + 1));
    gmMachine other;
    gmFunctionObject* root = Load(other, lib);
    ASSERT_NE(root, nullptr);
    const gmVariable r = RunMain(other, root);
    ASSERT_TRUE(r.IsString());
    EXPECT_EQ(std::string(r.m_string->GetString()), text);
}

TEST(gmLibrary, SwappedLibraryIsRefused)
{
    gmMachine m;
    const std::vector<u8> lib = Compile(m, "global x = 1;", true);
    EXPECT_EQ(std::string(lib.begin(), lib.begin() + 4), "0lmg");
    EXPECT_EQ(Load(m, lib), nullptr);
    // The loader refuses the swapped magic with the single message that every failed load writes.
    EXPECT_EQ(LogLines(m), std::vector<std::string>{"Error loading library"});
}

int NativeOne(gmThread* t)
{
    t->PushInt(1);
    return GM_OK;
}
int NativeTwo(gmThread* t)
{
    t->PushInt(2);
    return GM_OK;
}

TEST(gmLibrary, CompileTimeGlobalsLinkAtLoadTime)
{
    // Two natives that return 1 and 2 show which function pick was bound to on the machine that
    // runs the code.
    static const gmFunctionEntry kOne[] = {{"pick", &NativeOne, nullptr}};
    static const gmFunctionEntry kTwo[] = {{"pick", &NativeTwo, nullptr}};
    gmMachine writer;
    // The table K also holds pick, but only the plain global is taken as a compile-time reference.
    writer.AddFunctionTable(kOne, 1, "K");  // a table global, not compile-time
    writer.AddFunctionTable(kOne, 1);
    const std::vector<u8> lib = Compile(writer, "return pick();");

    gmMachine reader;
    reader.AddFunctionTable(kTwo, 1);
    gmFunctionObject* root = Load(reader, lib);
    ASSERT_NE(root, nullptr);
    const gmVariable r = RunMain(reader, root);
    // Getting 2 shows that pick is bound by name on the reader, not to the writer's function.
    EXPECT_EQ(r.m_int, 2);

    // The global is not a function on the loading machine: the load fails.
    gmMachine wrong;
    wrong.GetGlobals()->SetByName(&wrong, "pick", gmVariable::Int(3));
    EXPECT_EQ(Load(wrong, lib), nullptr);
    EXPECT_EQ(LogLines(wrong), std::vector<std::string>{"Error loading library"});
}

TEST(gmLibrary, EmptyFunctionSectionLoadsAsNothing)
{
    // A hand-made header whose string table at 20 holds 0 bytes and whose function section at 24
    // holds 0 records.
    std::vector<u8> lib = {'g', 'm', 'l', '0', 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0};
    gmMachine m;
    EXPECT_EQ(Load(m, lib), nullptr);
    // No functions is no error: the load returns nothing and logs nothing.
    EXPECT_TRUE(LogLines(m).empty());
}

// Every damaged form either loads or fails with exactly the one message; the
// sanitizer builds run the same loops.
void ExpectLoadsOrFailsCleanly(gmMachine& m, const std::vector<u8>& bytes, const std::string& what)
{
    gmFunctionObject* f = Load(m, bytes);
    const std::vector<std::string> lines = LogLines(m);
    // Under 20 bytes the header has no function offset, so 0 is taken; the u64 sum keeps a flipped
    // offset near the top of the range from wrapping.
    const u32 functions = bytes.size() >= 20 ? Word(bytes, 16) : 0;
    const bool noFunctions = u64(functions) + 4 <= bytes.size() && Word(bytes, functions) == 0;
    // A null result with an empty log is allowed only when the function count word reads zero, as
    // in EmptyFunctionSectionLoadsAsNothing; any other null result must have exactly the one
    // message.
    if (!f && !(noFunctions && lines.empty())) {
        EXPECT_EQ(lines, std::vector<std::string>{"Error loading library"}) << what;
    } else {
        EXPECT_TRUE(lines.empty()) << what;
    }
}

TEST(gmLibrary, TruncatedLibrariesFailCleanly)
{
    gmMachine m;
    m.SetDebugMode(true);
    const std::vector<u8> lib = Compile(m, kProgram);
    // Each proper prefix, the empty one included, must fail, and the log is drained after each so
    // one message is expected per cut.
    for (size_t n = 0; n < lib.size(); ++n) {
        std::vector<u8> cut(lib.begin(), lib.begin() + long(n));
        gmFunctionObject* f = Load(m, cut);
        EXPECT_EQ(f, nullptr) << n;
        EXPECT_EQ(LogLines(m), std::vector<std::string>{"Error loading library"}) << n;
    }
}

TEST(gmLibrary, TruncatedByHeadFailsCleanly)
{
    gmMachine m;
    const std::vector<u8> lib = Compile(m, kProgram);
    namespace fs = std::filesystem;
    // The process id keeps the directory apart from other runs, and remove_all at the end deletes
    // it.
    const fs::path dir = fs::temp_directory_path() / ("gm_library_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path full = dir / "full.gml";
    std::ofstream(full, std::ios::binary).write(reinterpret_cast<const char*>(lib.data()), long(lib.size()));
    // The cuts land inside the magic, inside the header, early in the tables, at the middle, and
    // one byte short of the end.
    for (size_t n : {size_t(3), size_t(19), size_t(40), lib.size() / 2, lib.size() - 1}) {
        const fs::path cut = dir / ("cut" + std::to_string(n));
        const std::string cmd = "head -c " + std::to_string(n) + " '" + full.string() + "' > '" + cut.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(cut, std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Confirms that head wrote exactly n bytes before the load is checked.
        ASSERT_EQ(bytes.size(), n);
        EXPECT_EQ(Load(m, bytes), nullptr);
        EXPECT_EQ(LogLines(m), std::vector<std::string>{"Error loading library"}) << n;
    }
    fs::remove_all(dir);
}

TEST(gmLibrary, ByteFlippedLibrariesFailCleanly)
{
    for (bool debug : {false, true}) {
        gmMachine m;
        m.SetDebugMode(debug);
        m.GetGlobals()->SetByName(&m, "t", gmVariable::Table(m.NewTable()));
        const std::vector<u8> lib = Compile(m, kProgram);
        for (size_t at = 0; at < lib.size(); ++at) {
            // At each byte the flip changes the lowest bit, the top bit, every bit, or bit 6.
            for (u8 mask : {u8(0x01), u8(0x80), u8(0xFF), u8(0x40)}) {
                std::vector<u8> bad = lib;
                bad[at] ^= mask;
                ExpectLoadsOrFailsCleanly(m, bad, std::to_string(at) + "^" + std::to_string(mask));
            }
        }
        // Words set to values that point far outside.
        for (size_t at = 0; at + 4 <= lib.size(); at += 4) {
            // Largest positive, all ones, a small offset, and the library's length, which is one
            // past its last byte.
            for (u32 value : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x40u, u32(lib.size())}) {
                std::vector<u8> bad = lib;
                std::memcpy(&bad[at], &value, 4);
                ExpectLoadsOrFailsCleanly(m, bad, "word " + std::to_string(at));
            }
        }
        // A full collection over the objects that the many loads left on this machine, before the
        // next mode starts with a new one.
        m.RunGarbageCollector(true);
    }
}

TEST(gmLibrary, CodeThatUnbalancesTheStackIsRefused)
{
    gmMachine m;
    const std::vector<u8> lib = Compile(m, "global x = 1;");
    const u32 functions = Word(lib, 16);
    // The word for the declared maximum stack depth is 20 bytes into the first record, after the
    // 4-byte record count.
    const u32 maxStackAt = functions + 4 + 20;
    // A declared maximum below what the code pushes.
    std::vector<u8> bad = lib;
    std::memset(&bad[maxStackAt], 0, 4);
    EXPECT_EQ(Load(m, bad), nullptr);
    EXPECT_EQ(LogLines(m), std::vector<std::string>{"Error loading library"});
    // An opcode above the instruction set.
    bad = lib;
    // The first code word of the only function sits right after the record's 32 bytes; 200
    // replaces its opcode.
    const u32 codeAt = functions + 32;
    const u32 op = 200;
    std::memcpy(&bad[codeAt], &op, 4);
    EXPECT_EQ(Load(m, bad), nullptr);
    EXPECT_EQ(LogLines(m), std::vector<std::string>{"Error loading library"});
}

}  // namespace
