// Writes (and loads) met in ordinary use that fail say so: one line on
// standard error naming the file and the system's reason, through the real
// entries (gmrun running the game's libraries, packtool). The call's answer
// stays what it was: 0 or null.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/program_copy.h"
#include "tests/engine/file_test_util.h"

namespace {

namespace fs = std::filesystem;
using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Run_s {
    int status;
    std::string out, err;
};

// gmrun with the options on the script, in dir, with MARROW_FILE_FAULT set to
// fault (empty: unset).
Run_s Gmrun(const std::string& dir, const std::string& script, const std::string& options,
            const std::string& fault = "") {
    WriteHostFile(dir + "/case.gm", script);
    const std::string env = fault.empty() ? "" : "MARROW_FILE_FAULT=" + fault + " ";
    const int status = Shell("cd " + Quote(dir) + " && " + env + "timeout 120 " +
                             Quote(std::string(TEST_BIN_DIR) + "/gmrun") + " " + options +
                             " case.gm >out.txt 2>err.txt");
    Run_s r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadHostFile(dir + "/out.txt"),
            ReadHostFile(dir + "/err.txt")};
    fs::remove(dir + "/out.txt");
    fs::remove(dir + "/err.txt");
    return r;
}

// Screenshots taken in a frame whose target the script bound (written when
// the frame is shown; the call answers 1 at once) and in the next frame,
// before anything is bound (written by the call).
const char kScreenshots[] = R"(
K.BindBackBuffer();
K.ClearColor(0.2, 0.2, 0.2, 1);
K.Clear(1);
print(K.DebugScreenshot("bound"));
yield();
print(K.DebugScreenshot("unbound"));
yield();
)";

// The line of a screenshot that was not written: the whole path (the name's
// time stamp left out) and the reason.
bool SaysShotNotWritten(const std::string& err, const std::string& folder, const std::string& name,
                        const std::string& reason) {
    const std::string head = "screenshot `" + folder + "/pc_" + name + "_";
    const size_t at = err.find(head);
    if (at == std::string::npos) return false;
    const size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    const std::string tail = ".tga` not written: " + reason;
    return line.size() >= head.size() + tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// A screenshot whose folder cannot take it says so, bound or not, with the
// file's whole path and the system's reason; one outside the frame answers 0.
// data-win32/ is not made.
TEST(FailedWrites, ScreenshotSaysWhichFileAndWhy) {
    const struct {
        const char* name;
        const char* folder;  // what stands at data-win32: "" nothing, "file", or "folder"
        const char* fault;
        const char* reason;
    } cases[] = {
        {"no data-win32 folder", "", "", "No such file or directory"},
        {"a file in its place", "file", "", "Not a directory"},
        {"a full disk", "folder", "write:1:ENOSPC:all", "No space left on device"},
        {"a failing device", "folder", "rename:1:EIO:all", "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filetest::TempDir dir;
        const std::string data = dir / "data-win32";
        std::error_code error;
        if (std::string(c.folder) == "file") WriteHostFile(data, "not a folder");
        if (std::string(c.folder) == "folder") {
            fs::create_directories(data);
            fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", data + "/lib", error);
        }
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
        const Run_s r = Gmrun(dir.path(), kScreenshots, "--gl", c.fault);
        if (r.status == 2 && Has(r.err, "no OpenGL device")) GTEST_SKIP() << "no OpenGL 4.5 context here";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "1\n0\n") << r.err;
        for (const char* shot : {"bound", "unbound"})
            EXPECT_TRUE(SaysShotNotWritten(r.err, data, shot, c.reason)) << shot << "\n" << r.err;
        EXPECT_EQ(fs::is_directory(data), std::string(c.folder) == "folder");
    }
}

// The game run from its pack and Config.xml alone, with no data-win32/ beside
// them: both screenshots say where they could not go.
TEST(FailedWrites, ScreenshotOfAGameRunFromItsPack) {
    filetest::TempDir dir;
    const std::string staging = dir / "staging", game = dir / "game";
    fs::create_directories(staging + "/data-win32");
    fs::create_directories(game + "/scripts");
    fs::copy(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", staging + "/data-win32/lib",
             fs::copy_options::recursive);
    for (const char* name : {"Fonts", "Shaders", "Textures"})
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game" / name, game + "/" + name);
    WriteHostFile(game + "/Config.xml", "<namespace Name=\"Graphics\">\n  <int WindowWidth=\"320\"/>\n"
                                        "  <int WindowHeight=\"180\"/>\n</namespace>\n");
    WriteHostFile(game + "/scripts/modules.gm", std::string("thread(function() {\n") + kScreenshots + "K.Exit();\n});\n");
    ASSERT_EQ(Shell(Quote(std::string(TEST_BIN_DIR) + "/packtool") + " " + Quote(game + "/data") + " " +
                    Quote(staging) + " >/dev/null"),
              0);
    const int status = Shell("cd " + Quote(game) + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" +
                             Quote(dir.path()) + " XDG_DATA_HOME=" + Quote(dir.path()) + " timeout 120 " +
                             Quote(std::string(TEST_BIN_DIR) + "/marrowbright") + " >" + Quote(dir / "game.log") +
                             " 2>&1");
    const std::string log = ReadHostFile(dir / "game.log");
    ASSERT_EQ(status, 0) << log;
    for (const char* shot : {"bound", "unbound"})
        EXPECT_TRUE(SaysShotNotWritten(log, game + "/data-win32", shot, "No such file or directory")) << shot << "\n"
                                                                                                       << log;
    EXPECT_FALSE(fs::exists(game + "/data-win32"));
}

// A save of 100,000 bytes to path; prints what SaveBinaryStreamerUTF8 answers.
std::string SaveScript(const std::string& path) {
    return "local s = K.NewBinaryStreamerMemory();\n"
           "s.OpenMemory(\"WRITE\");\n"
           "local i;\n"
           "for (i = 0; i < 25000; i += 1) { s.PushInt(i); }\n"
           "print(SaveHelper.SaveBinaryStreamerUTF8(\"" + path + "\", s));\n";
}

// A save that cannot be written answers 0 and says which file and why; an old
// save stays as it was.
TEST(FailedWrites, SaveSaysWhichFileAndWhy) {
    const struct {
        const char* name;
        const char* path;  // relative to the case's folder
        const char* fault;
        const char* reason;
    } cases[] = {
        {"missing folder", "none/best.sav", "", "its folder `none` does not exist"},
        {"full disk", "saves/best.sav", "write:1:ENOSPC:all", "No space left on device"},
        {"failing device at the sync", "saves/best.sav", "sync:1:EIO", "Input/output error"},
        {"failing device at the rename", "saves/best.sav", "rename:1:EIO", "Input/output error"},
        {"a file in the folder's place", "plain/best.sav", "", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filetest::TempDir dir;
        fs::create_directories(dir / "saves");
        WriteHostFile(dir / "saves/best.sav", "old save");
        WriteHostFile(dir / "plain", "a file");
        const Run_s r = Gmrun(dir.path(), SaveScript(c.path), "--game", c.fault);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0\n") << r.err;
        EXPECT_TRUE(Has(r.err, std::string("save `") + c.path + "` not written: " + c.reason + "\n")) << r.err;
        EXPECT_EQ(ReadHostFile(dir / "saves/best.sav"), "old save");
    }
}

// The disk really full: a folder of 64 KiB of memory (where the test may
// mount one).
TEST(FailedWrites, SaveOnAFullDisk) {
    filetest::TempDir dir;
    fs::create_directories(dir / "small");
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    const Run_s r = Gmrun(dir.path(), SaveScript("small/best.sav"), "--game");
    ::umount((dir / "small").c_str());
    EXPECT_EQ(r.out, "0\n") << r.err;
    EXPECT_TRUE(Has(r.err, "save `small/best.sav` not written: No space left on device\n")) << r.err;
}

// A save that is there but is not loaded is said; one that is not there is
// nothing to load and says nothing.
TEST(FailedWrites, SaveThatIsNotLoadedSaysWhy) {
    filetest::TempDir dir;
    // One byte past the most a save may hold (a sparse file).
    fs::resize_file((WriteHostFile(dir / "big.sav", ""), dir / "big.sav"), (std::uintmax_t(256) << 20) + 1);
    const Run_s r = Gmrun(dir.path(),
                          "print(SaveHelper.LoadBinaryStreamerUTF8(\"big.sav\"));\n"
                          "print(SaveHelper.LoadBinaryStreamerUTF8(\"none.sav\"));\n",
                          "--game");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "null\nnull\n") << r.err;
    EXPECT_EQ(r.err, "save `big.sav` not loaded: it holds 268435457 bytes, more than the 268435456 a save may\n");
}

// A save the player may not read, and a folder the player may not write in:
// the system's reason. (Run as an ordinary user, root running a copy of gmrun
// as nobody: root may do both.)
TEST(FailedWrites, SaveRefusedByPermissionsSaysWhy) {
    const programcopy::AsOrdinaryUser as({"gmrun", "gmrun_game"});
    if (!as.SkipReason().empty()) GTEST_SKIP() << as.SkipReason();
    const std::string asUser = as.Prefix(), gmrun = as.Path("gmrun");
    filetest::TempDir dir;
    fs::create_directories(dir / "saves");
    fs::create_directories(dir / "locked");
    WriteHostFile(dir / "saves/best.sav", "old save");
    WriteHostFile(dir / "case.gm", "print(SaveHelper.LoadBinaryStreamerUTF8(\"saves/best.sav\"));\n" +
                                       SaveScript("locked/best.sav"));
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "case.gm", fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(dir / "saves/best.sav", fs::perms::none);
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const int status =
        Shell("cd " + Quote(dir.path()) + " && " + asUser + "timeout 120 " + Quote(gmrun) + " --game case.gm >out.txt 2>err.txt");
    const std::string out = ReadHostFile(dir / "out.txt"), err = ReadHostFile(dir / "err.txt");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "null\n0\n") << err;
    EXPECT_EQ(err, "save `saves/best.sav` not loaded: Permission denied\n"
                   "save `locked/best.sav` not written: Permission denied\n");
}

// A key recording whose file cannot be made says so once, not at every frame;
// one that fails when it is finished says why, and the old file stays.
TEST(FailedWrites, KeyRecordingSaysWhichFileAndWhy) {
    filetest::TempDir dir;
    auto script = [](const std::string& file) {
        return "local c = K.NewController(0);\n"
               "K.SetRecPlayFile(\"/raw/" + file + "\");\n"
               "local i; local ok = 0;\n"
               "for (i = 0; i < 5; i += 1) { if (K.RecPlaybackBin({c})) { ok += 1; } }\n"
               "K.SetRecPlayFile(\"\");\n"
               "print(\"recorded \" + ok);\n";
    };
    Run_s r = Gmrun(dir.path(), script(dir / "none/keys.bin"), "--game");
    EXPECT_EQ(r.out, "recorded 0\n") << r.err;
    const std::string refused =
        "key recording `" + (dir / "none/keys.bin") + "` could not be written: No such file or directory\n";
    EXPECT_TRUE(Has(r.err, refused)) << r.err;
    EXPECT_EQ(r.err.find(refused), r.err.rfind(refused)) << r.err;

    WriteHostFile(dir / "keys.bin", "old keys");
    r = Gmrun(dir.path(), script(dir / "keys.bin"), "--game", "rename:1:EIO");
    EXPECT_EQ(r.out, "recorded 5\n") << r.err;
    EXPECT_TRUE(Has(r.err, "key recording `" + (dir / "keys.bin") +
                               "` could not be written: Input/output error; the old file stays\n"))
        << r.err;
    EXPECT_EQ(ReadHostFile(dir / "keys.bin"), "old keys");
}

// packtool names an input it cannot read and why.
TEST(FailedWrites, PacktoolSaysWhyAnInputCannotBeRead) {
    filetest::TempDir dir;
    const std::string command = Quote(std::string(TEST_BIN_DIR) + "/packtool") + " " + Quote(dir / "pack") +
                                " a.txt=" + Quote(dir / "none.txt") + " 2>" + Quote(dir / "err.txt");
    EXPECT_EQ(Shell(command), 1 << 8);
    EXPECT_EQ(ReadHostFile(dir / "err.txt"),
              "packtool: cannot read " + (dir / "none.txt") + ": No such file or directory\n");
}

}  // namespace
