// The game itself, headless, from a scratch folder whose scripts/modules.gm is
// the case: the command line and start-up globals, the boot and its failures,
// the development hook, and scripts compiled into modules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/scratch.h"
#include "tests/common/test_tools.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScratchGame {
public:
    ScratchGame() : dir(testscratch::MakeFolder("app_game_")) { fs::create_directories(dir / "scripts"); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // Runs the game with the arguments until it ends (at most 60 s); returns
    // the exit status. `out` gets what it wrote (print goes to the debug
    // output, standard error).
    // `errors` redirects standard error elsewhere than `out`.
    int Run(const std::vector<std::string>& args = {}, const std::string& errors = "2>&1") {
        const int status = Launch("marrowbright", 60, args, errors);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs render_probe's game scene on this game (at most 240 s); returns the
    // raw wait status, `out` what it wrote.
    int RunRenderProbe() { return Launch("render_probe", 240, {"game", "frame.png", "64", "64"}, "2>&1"); }

    fs::path dir;
    std::string out;
    // XDG_DATA_HOME as the game gets it; empty: the game's folder.
    std::string dataHome;

private:
    // One of the built programs in the game's folder, headless, with the XDG
    // folders inside it.
    int Launch(const std::string& program, int seconds, const std::vector<std::string>& args,
               const std::string& errors) {
        std::string cmd = "cd " + Quote(dir.string()) + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy" +
                          " XDG_CONFIG_HOME=" + Quote(dir.string()) +
                          " XDG_DATA_HOME=" + Quote(dataHome.empty() ? dir.string() : dataHome) +
                          " XDG_RUNTIME_DIR=" + Quote(dir.string()) + " timeout " + std::to_string(seconds) + " " +
                          Quote(std::string(TEST_BIN_DIR) + "/" + program);
        for (const std::string& a : args) cmd += " " + Quote(a);
        cmd += " >out.txt " + errors;
        const int status = std::system(cmd.c_str());
        out = ReadAll(dir / "out.txt");
        return status;
    }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* kPrintGlobals = R"(
print("g_DEMO " + g_DEMO + " g_PSX_DEMO " + g_PSX_DEMO + " g_DEMO_TIMEOUT " + g_DEMO_TIMEOUT);
print("g_REGION_SCEE " + g_REGION_SCEE + " g_NPContentRatingAge " + g_NPContentRatingAge + " g_GM_EXTENSION " + g_GM_EXTENSION);
if (g_INVITED_LOBBY_ID == null) { print("no lobby"); } else { print("lobby " + typeName(g_INVITED_LOBBY_ID) + " " + g_INVITED_LOBBY_ID); }
K.Exit();
)";

TEST(GameApplication, StartupGlobalsFromTheCommandLine) {
    ScratchGame game;
    game.Write("scripts/modules.gm", kPrintGlobals);
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"demo=1", "demoName=PSX", "demoTimeout=30.7"},
         "g_DEMO 1 g_PSX_DEMO 1 g_DEMO_TIMEOUT 30\n"
         "g_REGION_SCEE 1 g_NPContentRatingAge 7 g_GM_EXTENSION .gmm\nno lobby\n"},
        {{"demoName=PSX"}, "g_DEMO 0 g_PSX_DEMO 0 g_DEMO_TIMEOUT 120\n"},
        // The first occurrence counts; as the last argument it has no value.
        {{"+connect_lobby", "77", "+connect_lobby", "5"}, "lobby int64 77\n"},
        {{"-w", "640", "+connect_lobby"}, "no lobby\n"},
        // Tool switches without their arguments start the game.
        {{"-convert_dae_to_bin"}, "g_DEMO 0"},
        {{"-convert_gm_to_bin", "a", "b"}, "g_DEMO 0"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(game.Run(c.args), 0) << line << game.out;
        EXPECT_TRUE(Has(game.out, c.expected)) << line << "\n" << game.out;
    }
    // With their arguments, the tools run instead of the game.
    EXPECT_NE(game.Run({"-convert_dae_to_bin", "model.dae"}), 0);
    EXPECT_TRUE(Has(game.out, "model.dae could not be read")) << game.out;
    EXPECT_FALSE(Has(game.out, "g_DEMO")) << game.out;
}

// A boot script that does not compile, or is missing, stops the game with
// status 1 and says why.
TEST(GameApplication, ABrokenOrMissingBootScriptStopsTheGame) {
    ScratchGame game;
    game.Write("scripts/modules.gm", "print(\"one\");\n\nlocal = ;\n");
    EXPECT_EQ(game.Run(), 1);
    EXPECT_TRUE(Has(game.out, "/apphome/scripts/modules.gm: error (3)")) << game.out;
    EXPECT_FALSE(Has(game.out, "one\n")) << game.out;

    fs::remove(game.dir / "scripts/modules.gm");
    EXPECT_EQ(game.Run(), 1);
    EXPECT_TRUE(Has(game.out, "cannot open the script `/apphome/scripts/modules.gm`")) << game.out;
}

// render_probe's game scene on a boot script that ignores g_DEMO and never
// ends: the probe stops the game at its frame limit and fails, rather than
// waiting for ever.
TEST(GameApplication, RenderProbeFailsOnABootScriptThatNeverEnds) {
    ScratchGame game;
    fs::create_directories(game.dir / "data-win32");
    game.Write("scripts/modules.gm", "print(\"started\");\nthread(function() { while (true) { yield(); } });\n");
    const int status = game.RunRenderProbe();
    const std::string out = game.out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;  // 124 would be the outer time limit
    EXPECT_TRUE(Has(out, "started")) << out;
    EXPECT_TRUE(Has(out, "the game did not end within")) << out;
    EXPECT_FALSE(fs::exists(game.dir / "frame.png"));
}

// A demo run whose only script thread died on an error can never end by
// itself: the game stops after that frame with status 1 and says why, under
// the error it already printed; nothing waits for keys that no one presses.
// render_probe's game scene says the same instead of blaming the g_DEMO rule.
TEST(GameApplication, ADemoRunWithNoScriptThreadLeftEnds) {
    ScratchGame game;
    fs::create_directories(game.dir / "data-win32");
    game.Write("scripts/modules.gm", "thread(function() { local t = null; print(t.x); });\n");
    EXPECT_EQ(game.Run({"demo=1", "demoTimeout=30"}), 1) << game.out;
    const size_t error = game.out.find("[error] <NoExceptionText>");
    const size_t stop = game.out.find(
        "Demo run: no script thread is left (a script error ended it: see the error above); the game stops.");
    EXPECT_NE(error, std::string::npos) << game.out;
    EXPECT_NE(stop, std::string::npos) << game.out;
    EXPECT_LT(error, stop) << game.out;
    EXPECT_TRUE(Has(game.out, "scripts/modules.gm(1)")) << game.out;
    EXPECT_FALSE(Has(game.out, "Use KILL")) << game.out;
    EXPECT_FALSE(Has(game.out, "F5: Continue")) << game.out;

    // Threads that all end without an error, without K.Exit: also stopped.
    game.Write("scripts/modules.gm", "print(\"done\");\n");
    EXPECT_EQ(game.Run({"demo=1"}), 1) << game.out;
    EXPECT_TRUE(Has(game.out, "Demo run: no script thread is left and none called K.Exit(); the game stops."))
        << game.out;

    game.Write("scripts/modules.gm", "thread(function() { local t = null; print(t.x); });\n");
    const int status = game.RunRenderProbe();
    const std::string out = game.out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_TRUE(Has(out, "render_probe: the game stopped: no script thread is left (a script error ended it: see "
                         "the error above)"))
        << out;
    EXPECT_FALSE(Has(out, "the game did not end within")) << out;
}

// DevGuiUpdate runs once a frame after the script pass; an error in it, or a
// hook that kills its own thread, leaves the game running. Without a display
// nobody could continue a halt: the error is reported and nothing halts.
TEST(GameApplication, AHookErrorIsReportedAndTheGameGoesOn) {
    ScratchGame game;
    game.Write("scripts/modules.gm", R"(
global calls = { n = 0 };
global DevGuiUpdate = function() {
  calls.n += 1;
  if (calls.n == 2) { K.SetClearColor(1); }
  if (calls.n == 3) { KDebug.ConsoleExecuteInput("continue", 0); }
  if (calls.n == 4) { threadKill(); }
};
thread(function() {
  local frame = 0;
  while (frame < 6) { frame += 1; yield(); }
  print("hook calls " + calls.n + " in frame " + K.FrameCount());
  K.Exit();
});
)");
    EXPECT_EQ(game.Run(), 0) << game.out;
    // The counting thread never stood still; "continue" finds no halt.
    EXPECT_TRUE(Has(game.out, "hook calls 6 in frame 6")) << game.out;
    EXPECT_TRUE(Has(game.out, "expecting param 0 (color) as vector3 or vector4")) << game.out;
    EXPECT_TRUE(Has(game.out, "scripts/modules.gm(5):")) << game.out;
    EXPECT_TRUE(Has(game.out, "[error] <NoExceptionText>")) << game.out;
    EXPECT_TRUE(Has(game.out, "[error] Machine is not halted!")) << game.out;
}

// system.Compile with the module flag writes the compiled module beside the
// source and runs nothing; the module then runs in place of a missing source.
TEST(GameApplication, ScriptsCompileIntoModules) {
    ScratchGame game;
    game.Write("p.gm", "print(\"module ran\");\nglobal Twice = function(x) { return 2 * x; };\n");
    game.Write("bad.gm", "print(\"bad\"\n");
    game.Write("f.gm", "return 21;\n");
    game.Write("scripts/modules.gm", R"(
print("compiled " + system.Compile("/apphome/p.gm", 0, 1));
print("broken " + system.Compile("/apphome/bad.gm", 0, 1));
local f = system.CompileAsFunction("/apphome/f.gm", 0);
print("function gives " + f());
print("missing gives " + system.CompileAsFunction("/apphome/none.gm", 0));
thread(function() {
  system.Compile("/apphome/bad.gm", 0, 0, 1);
  print("strict failure went on");
});
// The failure halts the scripts; the development hook runs halt-exempt.
global exitIn = 2;
global DevGuiUpdate = function() { global exitIn; exitIn -= 1; if (exitIn == 0) { K.Exit(); } };
)");
    EXPECT_EQ(game.Run(), 0) << game.out;
    for (const char* line : {"compiled 1\n", "broken 0\n", "function gives 21\n", "missing gives null\n"})
        EXPECT_TRUE(Has(game.out, line)) << line << game.out;
    EXPECT_FALSE(Has(game.out, "strict failure went on")) << game.out;
    EXPECT_TRUE(fs::exists(game.dir / "p.gmm"));
    EXPECT_FALSE(fs::exists(game.dir / "bad.gmm"));
    EXPECT_TRUE(Has(game.out, "/apphome/bad.gm: error (2)")) << game.out;

    fs::remove(game.dir / "p.gm");
    game.Write("scripts/modules.gm", R"(
print("loaded " + system.Compile("/apphome/p.gm", 0));
print("twice " + Twice(4));
K.Exit();
)");
    EXPECT_EQ(game.Run(), 0) << game.out;
    EXPECT_TRUE(Has(game.out, "module ran\nloaded 1\ntwice 8\n")) << game.out;
}

// The game started beside files far larger than their readers take (sparse):
// its Config.xml, the index of its pack "data", a localisation table and a
// script to compile. Each is named in a line with its size and not read, the
// defaults and the loose files serve, and the game goes on to its end.
TEST(GameApplication, FilesTooLargeForTheirReadersAreNamedAndTheGameGoesOn) {
    ScratchGame game;
    constexpr std::uintmax_t kGiB = std::uintmax_t(1) << 30;
    auto sparse = [&](const std::string& name, std::uintmax_t size) {
        fs::create_directories((game.dir / name).parent_path());
        std::ofstream(game.dir / name).close();
        fs::resize_file(game.dir / name, size);
    };
    sparse("Config.xml", 3 * kGiB);
    // A pack's data file (version 3, not compressed) with an index of 64 GiB.
    std::ofstream(game.dir / "data.pkdwin", std::ios::binary).write("\3\0\0\0\0\0\0\0", 8);
    sparse("data.pkiwin", 64 * kGiB);
    sparse("data-common/huge.txt", 64 * kGiB);
    sparse("huge.gm", 3 * kGiB);
    game.Write("scripts/modules.gm", R"(
print("table: " + K.NewLocDB("huge.txt").Count(0) + " keys");
print("compiled " + system.Compile("/apphome/huge.gm", 0, 1));
print("the game goes on");
K.Exit();
)");
    EXPECT_EQ(game.Run(), 0) << game.out;
    for (const char* line : {
             "Config.xml: it is 3221225472 bytes, more than the 1 MiB a Config.xml may be; not read: the file is not "
             "used, the defaults hold\n",
             "Error pack index data.pkiwin: it is 68719476736 bytes, more than the 1 GiB a pack index may be; not "
             "read\n",
             "\"/datacom/huge.txt\" is not read: it is 68719476736 bytes, more than the 64 MiB a table may be\n",
             "cannot open the script `/apphome/huge.gm`: it is 3221225472 bytes, more than the 64 MiB a script may be; "
             "not read\n",
             "table: 0 keys\n", "compiled 0\n", "the game goes on\n"})
        EXPECT_TRUE(Has(game.out, line)) << line << game.out;
}

// The game's developer lines go to standard error and standard output; where
// both are one file (a terminal, or 2>&1 as here) each line is there once, so
// a line that says "(said once)" shows once over many frames. With them apart,
// each gets the line.
TEST(GameApplication, ALineSaidOnceShowsOnceWhereBothOutputsMeet) {
    ScratchGame game;
    game.Write("scripts/modules.gm", R"(
local world = K.NewTileWorldPhysical(4, 4, 1);
world.SetWaterFull(vector3(4, 2, 0));
local view = K.NewOrthoView();
view.SetViewXY(vector3(0, 0, 0), vector3(192, 192, 0));
local drawer = K.NewTileDrawerPhysical();
drawer.SetTileWorld(world);
local frame;
for (frame = 0; frame < 4; frame += 1) {
  view.Push();
  drawer.GenerateVerticesInCamera(view);
  drawer.DrawWaters();
  view.Pop();
  yield();
}
K.Exit();
)");
    const std::string line = "TileDrawerPhysical.DrawWaters draws nothing: the drawer has no programs for it";
    auto count = [&line](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(game.Run(), 0) << game.out;
    EXPECT_EQ(count(game.out), 1u) << game.out;
    // Apart: standard output and standard error each hold it once.
    EXPECT_EQ(game.Run({}, "2>err.txt"), 0) << game.out;
    EXPECT_EQ(count(game.out), 1u) << game.out;
    EXPECT_EQ(count(ReadAll(game.dir / "err.txt")), 1u);
}

// A console command that does not compile runs nothing; the console says only
// how many errors there were, and what the compiler found is on standard
// error with the rest of the debug output.
TEST(GameApplication, AConsoleCommandsCompileErrorIsOnStandardError) {
    ScratchGame game;
    game.Write("scripts/modules.gm", R"gm(
KDebug.ConsoleExecuteInput("gm print(1 + 2)", 1);
KDebug.ConsoleExecuteInput("gm print(3 + 4);", 1);
K.Exit();
)gm");
    EXPECT_EQ(game.Run({}, "2>err.txt"), 0) << game.out;
    const std::string errors = ReadAll(game.dir / "err.txt");
    EXPECT_TRUE(Has(errors, "error (1) parse error: found end of input, statement began on line 1")) << errors;
    EXPECT_TRUE(Has(errors, "\n7\n")) << errors;
    EXPECT_FALSE(Has(errors, "\n3\n")) << errors;
    EXPECT_FALSE(Has(game.out, "parse error")) << game.out;
}

// The start-up packs hold names relative to the working folder, and the game
// mounts them over the disk. An entry whose name reads like a save folder path
// (the folder's path without its leading '/') answers the loaders under that
// relative name, SaveHelper's included, and no SaveHelper call for a path in
// the save folder: the save just written reads back as written, and a deleted
// save is gone. So also when the data folder is given with "//", "." or "..",
// which the save folder's path keeps as given.
TEST(GameApplication, APackEntryNamedLikeASavePathAnswersNoSave) {
    ScratchGame game;
    const std::string d = game.dir.string();
    fs::create_directories(game.dir / "zz");
    // XDG_DATA_HOME and the folder it names.
    const struct {
        std::string dataHome;
        fs::path folder;
    } cases[] = {
        {d, game.dir},
        {d + "/zz/../xdg", game.dir / "xdg"},
        {d + "//xdg", game.dir / "xdg"},
        {d + "/./xdg", game.dir / "xdg"},
        {d + "/xdg/", game.dir / "xdg"},
    };
    // One pack holds an entry named like each save path.
    for (const auto& c : cases) {
        const fs::path staged = game.dir / "stage" / (c.folder / "Marrowbright" / "slot.bin").relative_path();
        fs::create_directories(staged.parent_path());
        std::ofstream(staged, std::ios::binary) << "PACK";
    }
    const std::string packtool = Quote(std::string(TEST_BIN_DIR) + "/packtool");
    ASSERT_EQ(std::system(("cd " + Quote(d) + " && " + packtool + " data stage >/dev/null").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME=" + c.dataHome);
        const fs::path save = c.folder / "Marrowbright" / "slot.bin";
        ASSERT_EQ(std::system(("cd " + Quote(d) + " && " + packtool + " -l data " + Quote(save.string()) +
                               " | grep -qF -- " + Quote(save.string()))
                                  .c_str()),
                  0)
            << "the pack entry does not answer to the save path";
        game.dataHome = c.dataHome;
        game.Write("scripts/modules.gm", R"(
local path = SaveHelper.GetSaveGameDirectoryUTF8() + "/slot.bin";
print("the pack answers " + K.FileExists("/apphome/)" + save.relative_path().string() + R"("));
print("outside the save folder: exists " + SaveHelper.DoesFileExistUTF8(")" + save.relative_path().string() + R"("));
print("before: exists " + SaveHelper.DoesFileExistUTF8(path) + ", loads " + (SaveHelper.LoadBinaryStreamerUTF8(path) != null));
local s = K.NewBinaryStreamerMemory();
s.OpenMemory("WRITE");
s.PushInt(42);
print("saved " + SaveHelper.SaveBinaryStreamerUTF8(path, s) + ", read back " + SaveHelper.LoadBinaryStreamerUTF8(path).PopInt());
print("deleted " + SaveHelper.DeleteFileUTF8(path) + ", exists " + SaveHelper.DoesFileExistUTF8(path) + ", loads "
      + (SaveHelper.LoadBinaryStreamerUTF8(path) != null));
K.Exit();
)");
        EXPECT_EQ(game.Run(), 0) << game.out;
        EXPECT_TRUE(Has(game.out, "the pack answers 1\n"
                                  "outside the save folder: exists 1\n"
                                  "before: exists 0, loads 0\n"
                                  "saved 1, read back 42\n"
                                  "deleted 1, exists 0, loads 0\n"))
            << game.out;
        EXPECT_FALSE(fs::exists(save));
    }
}

}  // namespace

namespace {

// Compiled modules stand in for their sources wherever the game names them.
TEST(GameApplication, CompiledModulesStandInForSources) {
    ScratchGame game;
    // The boot module, compiled by an earlier run, with its source gone.
    game.Write("scripts/boot.gm", "print(\"boot module\");\nK.Exit();\n");
    game.Write("scripts/modules.gm", "system.Compile(\"/apphome/scripts/boot.gm\", 0, 1);\n"
                                     "print(\"compiled\");\nK.Exit();\n");
    ASSERT_EQ(game.Run(), 0) << game.out;
    fs::rename(game.dir / "scripts/boot.gmm", game.dir / "scripts/modules.gmm");
    fs::remove(game.dir / "scripts/modules.gm");
    EXPECT_EQ(game.Run(), 0) << game.out;
    EXPECT_TRUE(Has(game.out, "boot module\n")) << game.out;

    // ".gmm" anywhere in the opened path: a module in a folder of that name.
    fs::create_directories(game.dir / "x.gmm");
    fs::copy_file(game.dir / "scripts/modules.gmm", game.dir / "x.gmm/m.gm");
    // A 300-character path: the module is that name plus "m", never cut.
    const std::string longName = std::string(140, 'd') + "/" + std::string(147, 'n') + ".gm";
    fs::create_directories(game.dir / std::string(140, 'd'));
    game.Write(longName, "print(\"long\");\n");
    ASSERT_EQ(("/apphome/" + longName).size(), 300u);
    game.Write("scripts/modules.gm", "print(\"in folder \" + system.Compile(\"/apphome/x.gmm/m.gm\", 0));\n"
                                     "print(\"long \" + system.Compile(\"/apphome/" + longName + "\", 0, 1));\n"
                                     "K.Exit();\n");
    EXPECT_EQ(game.Run(), 0) << game.out;
    EXPECT_TRUE(Has(game.out, "boot module\nin folder 1\nlong 1\n")) << game.out;
    EXPECT_TRUE(fs::exists(game.dir / (longName + "m")));
}

// The conversion tools on a scratch folder; what they write is checked with an
// independent reader of serialized values (tests/game/tools/tool_outputs.py).
class ConversionTool : public ::testing::Test {
protected:
    static constexpr const char* kSphere = "/usr/share/assimp/models/Collada/sphere_triangulate.dae";

    std::string Check(const std::vector<std::string>& args) {
        std::string cmd = "/usr/bin/python3 " + Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/tools/tool_outputs.py");
        for (const std::string& a : args) cmd += " " + Quote(a);
        cmd += " 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof(buffer), p)) out += buffer;
            pclose(p);
        }
        return out;
    }
    std::string At(const std::string& name) const { return (m_game.dir / name).string(); }

    ScratchGame m_game;
};

TEST_F(ConversionTool, ModelsBecomeBinaryModelFiles) {
    REQUIRE_TEST_TOOLS(testtools::ColladaModels(), testtools::PyCollada());
    fs::copy_file(kSphere, m_game.dir / "sphere.dae");
    ASSERT_EQ(m_game.Run({"-convert_dae_to_bin", "sphere.dae"}), 0) << m_game.out;
    EXPECT_EQ(Check({"sphere", At("sphere.dae.bin"), kSphere}), "ok\n");
    fs::rename(m_game.dir / "sphere.dae.bin", m_game.dir / "one.bin");

    // -scale as the last argument keeps 1; followed by 2 it doubles x and y.
    ASSERT_EQ(m_game.Run({"-convert_dae_to_bin", "sphere.dae", "-scale"}), 0) << m_game.out;
    EXPECT_EQ(ReadAll(m_game.dir / "sphere.dae.bin"), ReadAll(m_game.dir / "one.bin"));
    ASSERT_EQ(m_game.Run({"-convert_dae_to_bin", "sphere.dae", "-scale", "2"}), 0) << m_game.out;
    EXPECT_EQ(Check({"scaled", At("one.bin"), At("sphere.dae.bin")}), "ok\n");

    // Flags 11 with palette indices: untextured, r = 0.5 gives 12.
    ASSERT_EQ(m_game.Run({"-convert_dae_to_bin", "sphere.dae", "-paletize", "-b_to_f", "-store_center"}), 0)
        << m_game.out;
    EXPECT_EQ(Check({"palettized", At("sphere.dae.bin")}), "ok\n");

    // An unreadable model is still written, as the null value, and fails.
    EXPECT_EQ(m_game.Run({"-convert_dae_to_bin", "missing.dae"}), 1);
    EXPECT_TRUE(Has(m_game.out, "holds only the null value")) << m_game.out;
    EXPECT_EQ(ReadAll(m_game.dir / "missing.dae.bin"), std::string("\x14\x76\x53\x47\x00\x0A", 6));
}

TEST_F(ConversionTool, ScriptGlobalsBecomePacks) {
    // The file arguments are the game's paths: plain names are in data-win32/.
    fs::create_directories(m_game.dir / "data-win32");
    m_game.Write("data-win32/src.gm", "global answer = table(soup = \"tomato\", bowls = 12);\n");
    m_game.Write("data-win32/raw.bin", std::string("\x00\x01\xFFraw bytes", 12));
    ASSERT_EQ(m_game.Run({"-convert_gm_to_bin", "src.gm", "out.bin", "answer", "raw.bin"}), 0) << m_game.out;
    EXPECT_EQ(Check({"pack", At("data-win32/out.bin"), At("data-win32/raw.bin")}), "ok\n");

    // The tool's scripts have the system library whole, its debug timers too.
    // "/raw/" names a path of the host, "/apphome/" the working folder.
    m_game.Write("timers.gm", "global answer = typeName(K.TimerStart);\n");
    ASSERT_EQ(m_game.Run({"-convert_gm_to_bin", "/raw/timers.gm", "/apphome/timers.bin", "answer"}), 0)
        << m_game.out;
    EXPECT_EQ(Check({"text", At("timers.bin"), "function"}), "ok\n");

    // Every failure writes nothing and ends with status 1.
    m_game.Write("data-win32/error.gm", "global answer = 1;\nanswer.missing();\n");
    m_game.Write("data-win32/syntax.gm", "global answer = ;\n");
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {{"none.gm", "fail.bin", "answer"}, "did not compile or run"},
        {{"syntax.gm", "fail.bin", "answer"}, "did not compile or run"},
        {{"src.gm", "fail.bin", "question"}, "sets no global question"},
        {{"src.gm", "fail.bin", "answer", "none.bin"}, "cannot open the raw file"},
        {{"error.gm", "fail.bin", "answer"}, "a script error stopped"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-convert_gm_to_bin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(m_game.Run(args), 1) << c.why << m_game.out;
        EXPECT_TRUE(Has(m_game.out, c.why)) << m_game.out;
        EXPECT_FALSE(fs::exists(m_game.dir / "data-win32/fail.bin")) << c.why;
    }
}

}  // namespace
