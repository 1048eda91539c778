// A script error in the running game, as a new script author meets it: the
// boot script spawns a thread that calls a method of null on its line 3.
// Without a display the debugger reports and does not halt, so the game goes
// on and ends when the main thread says so; under X it halts with its windows
// drawn over the frame, F5 resumes, and SIGTERM during a halt ends the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/game_folder.h"

namespace {

namespace fs = std::filesystem;

// A game folder whose boot script is `script`.
std::string FolderWithBootScript(const std::string& script) {
    const fs::path dir = testscratch::MakeFolder("script_error_");
    fs::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts/modules.gm") << script;
    gfxtest::LinkGameData(dir.string());
    return dir.string();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char kReason[] = "read of member 'y' of null";

TEST(ScriptErrorEndToEnd, WithoutADisplayTheErrorIsReportedAndTheGameGoesOn) {
    const std::string dir = FolderWithBootScript(
        "// The thread's error ends that thread alone.\n"
        "thread(function() {\n"
        "  local x = null; x.y();\n"
        "});\n"
        "sleep(2);\n"
        "print(\"main thread ends the game\");\n"
        "K.Exit();\n");
    // A generous bound for a loaded machine; without the fix the game waits
    // for keys until it is killed (status 124).
    const std::string cmd = "cd " + gamefolder::Quote(dir) + " && XDG_CONFIG_HOME=" + gamefolder::Quote(dir) +
                            " XDG_DATA_HOME=" + gamefolder::Quote(dir) +
                            " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 '" + TEST_BIN_DIR +
                            "/marrowbright' > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    const std::string err = ReadFile(fs::path(dir) / "err.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(err.find("main thread ends the game"), std::string::npos) << err;
    // What failed, then where, then the debugger's lines.
    const size_t reason = err.find(kReason);
    const size_t where = err.find("modules.gm(3)");
    const size_t debugger = err.find("<NoExceptionText>");
    ASSERT_NE(reason, std::string::npos) << err;
    ASSERT_NE(where, std::string::npos) << err;
    ASSERT_NE(debugger, std::string::npos) << err;
    EXPECT_LT(reason, where) << err;
    EXPECT_LT(where, debugger) << err;
    EXPECT_NE(err.find("x.y();", where), std::string::npos) << err;
}

TEST(ScriptErrorEndToEnd, UnderXTheHaltShowsTheDebuggerAndF5AndSigtermWork) {
    using gamefolder::ShowsTexts;
    REQUIRE_GAME_UNDER_X(testtools::Convert(), testtools::Import(), testtools::XFonts());
    const std::string dir = FolderWithBootScript(
        "// Two errors: the first halts until F5, the second until SIGTERM.\n"
        "thread(function() {\n"
        "  local x = null; x.y();\n"
        "});\n"
        "sleep(0.5);\n"
        "print(\"resumed after the halt\");\n"
        "thread(function() { local x = null; x.z(); });\n"
        "while (true) { yield(); }\n");
    gfxtest::WriteWindowSettings(dir, 1280, 720);
    std::ofstream(fs::path(dir) / "run.sh") << "#!/bin/sh\nexec '" << TEST_BIN_DIR << "/marrowbright'\n";
    fs::permissions(fs::path(dir) / "run.sh", fs::perms::owner_all);
    // The console's help line and the inspector's globals row, drawn in
    // white over the frame.
    const std::string shown = ShowsTexts("shot.png", {"F5: Continue / F9: Breakpoint", "(globals)"});
    const std::vector<std::string> steps = {
        "until 120 <NoExceptionText>",
        "shot 120 shot.png " + shown,
        "keydown F5", "until 120 resumed after the halt", "keyup F5",
        "count 120 2 <NoExceptionText>",
        "term 60",
    };
    const std::string cmd = gamefolder::GameUnderXCommand(dir, steps, 600);
    const int status = std::system(cmd.c_str());
    const std::string out = ReadFile(fs::path(dir) / "out.txt");
    EXPECT_EQ(std::system(("cd " + gamefolder::Quote(dir) + " && " + shown).c_str()), 0)
        << "see " << dir << "/shot.png";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("resumed after the halt"), std::string::npos) << out;
    EXPECT_NE(out.find("read of member 'z' of null"), std::string::npos) << out;
    // The frame took the signal (the engine's 5-second grace did not run out).
    EXPECT_EQ(out.find("did not take it in time"), std::string::npos) << out;
}

}  // namespace
