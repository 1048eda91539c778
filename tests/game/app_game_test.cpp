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
    int Run(const std::vector<std::string>& args = {}) {
        std::string cmd = "cd " + Quote(dir.string()) + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy" +
                          " XDG_CONFIG_HOME=" + Quote(dir.string()) + " XDG_DATA_HOME=" + Quote(dir.string()) +
                          " XDG_RUNTIME_DIR=" + Quote(dir.string()) + " timeout 60 " +
                          Quote(std::string(TEST_BIN_DIR) + "/marrowbright");
        for (const std::string& a : args) cmd += " " + Quote(a);
        cmd += " >out.txt 2>&1";
        const int status = std::system(cmd.c_str());
        out = ReadAll(dir / "out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    std::string out;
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
    // With their arguments, the tools are not part of this build.
    EXPECT_NE(game.Run({"-convert_dae_to_bin", "model.dae"}), 0);
    EXPECT_TRUE(Has(game.out, "not part of this build")) << game.out;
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

// DevGuiUpdate runs once a frame after the script pass; an error in it, or a
// hook that kills its own thread, leaves the game running.
TEST(GameApplication, DevelopmentHookErrorsLeaveTheGameRunning) {
    ScratchGame game;
    game.Write("scripts/modules.gm", R"(
global calls = { n = 0 };
global DevGuiUpdate = function() {
  calls.n += 1;
  if (calls.n == 2) { K.SetClearColor(1); }
  if (calls.n == 3) { threadKill(); }
};
thread(function() {
  local frame = 0;
  while (frame < 6) { frame += 1; yield(); }
  print("hook calls " + calls.n + " in frame " + K.FrameCount());
  K.Exit();
});
)");
    EXPECT_EQ(game.Run(), 0) << game.out;
    EXPECT_TRUE(Has(game.out, "hook calls 6 in frame 6")) << game.out << game.out;
    EXPECT_TRUE(Has(game.out, "expecting param 0 (color) as vector3 or vector4")) << game.out;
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
thread(function() { yield(); K.Exit(); });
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

}  // namespace
