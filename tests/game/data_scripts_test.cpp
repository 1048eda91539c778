// Script cases of the binary data libraries that meet files made or checked
// outside: tests/game/data/NAME.gm runs through `gmrun --game` in a scratch
// folder that NAME.py fills first ("make") and checks afterwards ("check"),
// and its standard output is compared with NAME.expected. Refused calls are
// checked by their logged texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/gm_cases.h"
#include "tests/engine/file_test_util.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDataDir = fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "data";

// Runs NAME.py (with python3) or NAME.sh with a verb and the folder.
int RunHelper(const std::string& name, const std::string& verb, const fs::path& dir)
{
    const bool python = fs::exists(kDataDir / (name + ".py"));
    const std::string command = std::string(python ? "python3 " : "sh ") +
                                filetest::Quote((kDataDir / (name + (python ? ".py" : ".sh"))).string()) + " " + verb +
                                " " + filetest::Quote(dir.string());
    return std::system(command.c_str());
}

// Makes the inputs, runs the script, checks its output and the files it
// wrote; standard error holds nothing but lines with the given texts. The run
// is handed back for further checks.
gmcases::RunResult RunWithFiles(const std::string& name, const std::vector<std::string>& logged = {})
{
    filetest::TempDir scratch;
    EXPECT_FALSE(scratch.path().empty());
    if (scratch.path().empty()) return {};
    const fs::path work = fs::path(scratch.path()) / "work";
    fs::create_directories(work);
    const int made = RunHelper(name, "make", work);
    EXPECT_EQ(made, 0);
    if (made != 0) return {};
    // Saves go to the scratch folder's xdg/Marrowbright.
    const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const bool hadPrevious = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", (work / "xdg").c_str(), 1);
    const gmcases::RunResult run = gmcases::RunGmrunIn(work, scratch.path(), kDataDir / (name + ".gm"), {"--game"});
    if (hadPrevious) setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(run.status, 0) << run.err;
    // Every line that holds one of the given texts is taken out.
    std::string err = run.err;
    for (const std::string& text : logged)
        for (size_t at; (at = err.find(text)) != std::string::npos;) {
            const size_t start = err.rfind('\n', at);
            const size_t end = err.find('\n', at);
            err.erase(start == std::string::npos ? 0 : start + 1,
                      (end == std::string::npos ? err.size() : end + 1) - (start == std::string::npos ? 0 : start + 1));
        }
    EXPECT_EQ(err, "") << run.err;
    std::string expected;
    EXPECT_TRUE(gmcases::ReadText(kDataDir / (name + ".expected"), expected));
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(RunHelper(name, "check", work), 0);
    return run;
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++count;
    return count;
}

template <size_t N>
void ExpectLogged(const std::string& err, const char* const (&texts)[N])
{
    for (const char* text : texts) EXPECT_NE(err.find(text), std::string::npos) << text << "\nin:\n" << err;
}

// The missing file the script asks for is named on standard error.
TEST(DataScripts, StreamerBytesMeetPythonStruct)
{
    RunWithFiles("streamer_bytes", {"file `/apphome/missing.bin` did not load: no such file\n"});
}

// A key unit beyond one byte is logged, and the row kept under the key cut
// to bytes; every line names its table. A table that does not open, and one
// that does not start with the byte-order mark (none, UTF-8's, big-endian's,
// an empty file, a RawBuffer of UTF-8), each get a line naming it, and load as
// they always did. A second mark (a UTF-8 file's own, kept by iconv), or a
// mark that begins a later key (two tables joined), is said as a mark.
TEST(DataScripts, LocalisationTablesMadeByIconv)
{
    const std::vector<std::string> lines = {
        ": Loc_DB::load: [LOCDB] [error] LocDB:;load(): Found non-ASCII character in key value: 65E5 in "
        "\"/datacom/keyed.txt\"\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): Line with key \"K\\xE5\" in \"/datacom/keyed.txt\" has 1 "
        "non-ASCII characters, aborting.\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB:;load(): Found non-ASCII character in key value: 65E5 in the RawBuffer "
        "given to NewLocDB\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): Line with key \"K\\xE5\" in the RawBuffer given to NewLocDB "
        "has 1 non-ASCII characters, aborting.\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): \"/datacom/editor.txt\" has a second byte-order mark FF FE "
        "right after the first (a UTF-8 file that starts with its own mark EF BB BF keeps it through iconv): its "
        "first key is stored as \"",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): a byte-order mark FF FE begins the key stored as \"",
        ": Loc_DB::LoadFile: [LOCDB] [error] LocDB::LoadFile(): \"/datacom/none.txt\" does not open (No such file or "
        "directory)\n",
        ": Loc_DB::LoadFile: [LOCDB] [error] LocDB::LoadFile(): \"/datacom/folder.txt\" does not open (Is a "
        "directory)\n",
        "data-common/folder.txt is a folder, not a regular file: it is not opened\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): \"/datacom/nomark.txt\" starts with 74 00, not the byte-order "
        "mark FF FE of UTF-16LE\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): \"/datacom/utf8.txt\" starts with EF BB BF, not the "
        "byte-order mark FF FE of UTF-16LE\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): \"/datacom/be.txt\" starts with FE FF, not the byte-order mark "
        "FF FE of UTF-16LE\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): \"/datacom/empty.txt\" is empty, without the byte-order mark "
        "FF FE of UTF-16LE\n",
        ": Loc_DB::load: [LOCDB] [error] LocDB::load(): the RawBuffer given to NewLocDB starts with EF BB BF, not the "
        "byte-order mark FF FE of UTF-16LE\n",
    };
    const gmcases::RunResult run = RunWithFiles("loc_tables", lines);
    for (const std::string& line : lines) EXPECT_NE(run.err.find(line), std::string::npos) << line << "in:\n" << run.err;
    // The table made by iconv -t UTF-16 starts with the mark: nothing is said of it.
    EXPECT_EQ(run.err.find("marked.txt"), std::string::npos);
    // A mark is said as one, once, and named by its table.
    EXPECT_EQ(run.err.find("FEFF"), std::string::npos) << run.err;
    EXPECT_EQ(CountOf(run.err, "editor.txt"), 1u) << run.err;
    EXPECT_NE(run.err.find("second\" in \"/datacom/joined.txt\"\n"), std::string::npos) << run.err;
}

// Streams written by Python's struct are read, and ours decode there: shared
// objects, typed arrays, wide strings, raw buffers, a vertex array against a
// mapped manager, 70,000 strings (wide ids), the version gate.
TEST(DataScripts, SerializedValuesMeetPythonStruct) { RunWithFiles("serializer_streams"); }

// Packs made and opened by Python (zlib and a port of the scrambler).
TEST(DataScripts, DataPacksMeetPythonZlib) { RunWithFiles("data_packs"); }

// The auto-fixed save, company file names that stay in the save folder, the
// listing, deleting a tree that holds a link to a folder outside, the same
// functions on a mounted name (memory:, host:), and "." and ".." refused as
// names of new folders and saves.
TEST(DataScripts, SaveGamesInTheSaveFolder)
{
    RunWithFiles("save_games", {"` not made: a file is in its place\n",
                                "CreateDirectoryUTF8: `memory:none/x` not made: its parent folder does not exist\n",
                                "save `memory:none/a.bin` not written: its folder `memory:none` does not exist\n",
                                "save `memory:slots/a.bin` not written: its folder `memory:slots` does not exist\n",
                                "CreateDirectoryUTF8: `memory:.` not made: `.` and `..` name no new folder\n",
                                "CreateDirectoryUTF8: `memory:..` not made: `.` and `..` name no new folder\n",
                                "save `memory:.` not written: `.` and `..` name no file\n",
                                "save `memory:..` not written: `.` and `..` name no file\n",
                                "/Marrowbright/.` not written: `.` and `..` name no file\n",
                                "/Marrowbright/..` not written: `.` and `..` name no file\n"});
}

// The PNG signature test on files made by ImageMagick.
TEST(DataScripts, PngSignatureOfImageMagickFiles) { RunWithFiles("file_queries"); }

// Files of 3 and 64 GiB for a table, raw data, pictures, textures and a font
// (sparse: big_files.py), and a table's gzip twin inflating to 70 MiB: each is
// named in a line with its size or the limit it inflates past and is not read
// (the run's peak stays far below any of them); each call answers as for a
// file that does not load (LocDB's Load 0, as for a missing table), and the
// script goes on. The PNG signature of a
// 3 GiB PNG is read from its first bytes alone, and of a 512 MiB TGA whose
// 4 x 4 pixels are followed by nothing only the pixels are read.
TEST(DataScripts, FilesTooLargeForTheirReadersAreNamedAndNotRead)
{
    filetest::TempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path work = fs::path(scratch.path()) / "work";
    fs::create_directories(work);
    ASSERT_EQ(RunHelper("big_files", "make", work), 0);
    const gmcases::RunResult run = gmcases::RunGmrunIn(work, scratch.path(), kDataDir / "big_files.gm", {"--game"});
    EXPECT_EQ(run.status, 1) << run.err;  // the texture and font calls fail their threads
    EXPECT_EQ(run.out, "64 GiB table: 0 keys, languages 0\n"
                       "3 GiB table: 0 keys\n"
                       "3 GiB gzip twin of a table: 0 keys\n"
                       "gzip twin of a table inflating to 70 MiB: 0 keys\n"
                       "Load kept: 3 GiB table 0, gzip twin inflating to 70 MiB 0, missing table 0; keys 1\n"
                       "Load cleared: 3 GiB table 0, keys 0\n"
                       "3 GiB PNG as raw data: null, its signature 1\n"
                       "3 GiB TGA: a texture of size <0.000000,0.000000,0.000000>\n"
                       "512 MiB TGA of 4 x 4 pixels: <4.000000,4.000000,0.000000>\n"
                       "still here\n");
    const char* const lines[] = {
        "[LOCDB] [error] LocDB::load(): \"/datacom/huge.txt\" is not read: it is 68719476736 bytes, more than the "
        "64 MiB a table may be\n",
        "[LOCDB] [error] LocDB::load(): \"/datacom/big.txt\" is not read: it is 3221225472 bytes, more than the 64 MiB "
        "a table may be\n",
        "file `/datacom/packed.txt.gz` is not read: it is 3221225472 bytes, more than the 64 MiB a table may be\n",
        "[LOCDB] [error] LocDB::LoadFile(): \"/datacom/packed.txt\" does not open (File too large)\n",
        "file `/datacom/seventy.txt.gz` is not read: it inflates past the 64 MiB a table may be\n",
        "[LOCDB] [error] LocDB::LoadFile(): \"/datacom/seventy.txt\" does not open (File too large)\n",
        "file `/apphome/maps/big.png` did not load: it is 3221225472 bytes, more than the 1 GiB a RawBuffer may be\n",
        "texture `Textures/big.tga` did not load: it is 3221225472 bytes, more than the 1 GiB a picture file may be\n",
        "Textures/huge.dds: it is 3221225472 bytes, more than the 1 GiB a DDS file may be; not read\n",
        "Texture: Failed loading \"Textures/huge.dds\" !",
        "Textures/crunched.crn: it is 3221225472 bytes, more than the 64 MiB a crunch file may be; not read\n",
        "Texture: Failed loading \"Textures/crunched.dds\" !",
        "Fonts/huge.fnt` did not load: it is 3221225472 bytes, more than the 64 MiB a font file may be\n",
    };
    ExpectLogged(run.err, lines);
    EXPECT_LT(run.peakKiB, 256 * 1024) << run.err;
}

// Files within the 1 GiB their readers take load however little of the
// engine's 512 MiB pool is left (large_files.sh): a 600 MiB map picture (a
// 16 x 16 PNG and zeros) makes a world and reads as raw data, and a gzip twin
// inflating to exactly 1 GiB fills a memory streamer. Twins inflating one
// byte past it are refused with the limit named, and inflating stops there:
// the refusing run holds about the limit (the peak stays well under twice
// it), whatever size the twin declares.
TEST(DataScripts, FilesWithinTheirLimitsLoadAndTwinsStopAtTheirLimit)
{
    if (!filetest::HaveTool("convert") || !filetest::HaveTool("gzip")) GTEST_SKIP() << "ImageMagick or gzip missing";
    filetest::TempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path work = fs::path(scratch.path()) / "work";
    fs::create_directories(work);
    ASSERT_EQ(RunHelper("large_files", "make", work), 0);

    const gmcases::RunResult loads =
        gmcases::RunGmrunIn(work, scratch.path(), kDataDir / "large_files.gm", {"--game"});
    EXPECT_EQ(loads.status, 0) << loads.err;
    EXPECT_EQ(loads.out, "600 MiB map picture: world 1, soil 96\n"
                         "as raw data: 629145600 bytes\n"
                         "gzip twin inflating to 1 GiB: 1, 1073741824 bytes\n");
    EXPECT_EQ(loads.err, "");

    const gmcases::RunResult refused =
        gmcases::RunGmrunIn(work, scratch.path(), kDataDir / "large_twins.gm", {"--game"});
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(refused.out, "past 1 GiB: 0\npast 1 GiB in two members: 0\n");
    const char* const lines[] = {
        "file `/datacom/past.bin.gz` is not read: it inflates past the 1 GiB a memory streamer may be\n",
        "file `/datacom/joined.bin.gz` is not read: it inflates past the 1 GiB a memory streamer may be\n",
    };
    ExpectLogged(refused.err, lines);
    EXPECT_EQ(refused.err.find("damaged"), std::string::npos) << refused.err;
    EXPECT_LT(refused.peakKiB, 1280 * 1024) << refused.err;
}

// Every refused call logs its text and ends only its own thread.
TEST(DataScripts, RefusedStreamerAndBufferCalls)
{
    const gmcases::RunResult run = gmcases::RunGmrun(kDataDir / "streamer_errors.gm", {"--game"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "still here: size 6 1bcdef\n");
    const char* const texts[] = {
        "OpenMemory( mode ): \"Wrong file mode read\"",
        "OpenFile( mode, path ): \"Wrong file mode RW\"",
        "SetMode( mode ): \"Wrong file mode \"",
        "\"num_byte must be in the ragne 1~4\"",
        "\"Array size is not enougth big\"",
        "\"gmBinaryStreamerPushArray\"",
        "expecting param 0 (val) as float or int",
        "PushChar( value ): \"a write at 1073741824 would pass",
        "PushInt( value ): \"a write at 4294967295 would pass",
        "Resize( size ): \"size 1073741825 outside",
        "PushInt( value ): \"Expecting param 0 (value) as int\"",
        "PushString( text ): \"Expecting param 0 (text) as string\"",
        "CompareFile( streamer ): \"Expecting param 0 (streamer) as BinaryStreamer\"",
        "PushRawBuffer( buffer ): \"Expecting param 0 (buffer) as RawBuffer\"",
        "NewRawBuffer( source, width ): \"Data size is wrong\"",
        "ToArray( width ): \"Data size is wrong\"",
        "NewRawBuffer( source, width ): \"size -1 outside",
        "NewRawBuffer( source, width ): \"size 1073741825 outside",
        "\"Expecting param 0 (source) as RawBuffer, array or int\"",
    };
    ExpectLogged(run.err, texts);
    // Both element sizes outside 1 to 4 were refused.
    EXPECT_EQ(CountOf(run.err, "\"num_byte must be"), 2u);
}

TEST(DataScripts, RefusedWideStringCalls)
{
    const gmcases::RunResult run = gmcases::RunGmrun(kDataDir / "wstring_errors.gm", {"--game"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("plus: 1 1 1\nWString:\\(0x[0-9a-f]+\\) abc\nstill here: abc 0\n")))
        << run.out;
    const char* const texts[] = {
        "GetIndex( index ): \"index 3 is outside the text of 3 units\"",
        "GetIndex( index ): \"index -1 is outside the text of 3 units\"",
        "GetIndexChar( index ): \"index 3 is outside the text of 3 units\"",
        "GetIndexChar( index ): \"index 0 is outside the text of 0 units\"",
        "SubStr( start, count ): \"start 3 is outside the text of 3 units\"",
        "SubStr( start, count ): \"start 0 is outside the text of 0 units\"",
        "RightAt( index ): \"index -1 is outside the text of 3 units\"",
        "RightAt( index ): \"index 0 is outside the text of 0 units\"",
        "Mid( start, count ): \"start -2 is outside the text of 3 units\"",
        "Mid( start, count ): \"start 0 is outside the text of 0 units\"",
        "Mid( start, count ): \"count -1 is negative\"",
        "Left( count ): \"count -1 is negative\"",
        "Find( text, start ): \"start -1 is negative\"",
        "Add( wstring ): \"Expecting param 0 (wstring) as WString\"",
        "Equals( wstring ): \"Expecting param 0 (wstring) as WString\"",
        "Find( text, start ): \"Expecting param 0 (text) as string or WString\"",
        "TrimRight( characters ): \"Expecting param 0 (characters) as string or WString\"",
        "\"the conversion %x is not one of %%, %d, %f and %s\"",
        "\"the format has more than one value conversion\"",
        "\"%d needs an int\"",
        "\"%f needs a float\"",
        "\"%s needs a WString or null\"",
        "\"the format ends inside a conversion\"",
        "swprintf( format, value ): \"Expecting param 0 (format) as WString\"",
        "Add( wstring ): \"67108866 units is more than a WString may hold (67108864)\"",
        "operator +( WString, WString or string ): \"67108866 units is more than a WString may hold (67108864)\"",
    };
    ExpectLogged(run.err, texts);
    EXPECT_EQ(CountOf(run.err, "units or more"), 2u);
    EXPECT_EQ(CountOf(run.err, "operator +( WString"), 3u);
}

TEST(DataScripts, RefusedSerializerPackAndSaveCalls)
{
    const gmcases::RunResult run = gmcases::RunGmrun(kDataDir / "serializer_errors.gm", {"--game"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "still here: 26 bytes read back as null\n");
    const char* const texts[] = {
        "Serialize( streamer, value ): \"a value of type function cannot be written; written as null\"",
        "Serialize( streamer, value ): \"a WString of more than 65535 units cannot be written; written as null\"",
        "Serialize( streamer, value ): \"Expecting param 0 (streamer) as BinaryStreamer\"",
        "SetAllowReadVersion( version ): \"Expecting param 0 (version) as int\"",
        "GmDataBinaryEncryptedPack( value ): \"a value of type function cannot be written; written as null\"",
        "EncryptData( buffer ): \"Expecting param 0 (buffer) as RawBuffer\"",
        "GetEnumerateSaveDataFilename( index ): \"index 5 outside the 0 listed saves\"",
        "GetSaveDataCompanyName( index ): \"index -1 outside the 0 listed save files\"",
        "ConvertCompanyNameToFilename( company, split ): \"the company name gives a file name longer than 255 bytes\"",
    };
    ExpectLogged(run.err, texts);
}

}  // namespace
