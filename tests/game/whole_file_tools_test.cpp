// Key recordings and the conversion tools write whole files or none: each is
// run with the fault hook failing every step in turn (MARROW_FILE_FAULT). A
// recording made again under the same name replaces the old one, and one
// still open when gmrun ends is finished.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/test_tools.h"
#include "tests/engine/file_test_util.h"
#include "tests/engine/whole_file_check.h"

namespace {

using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A script that records `frames` frames of a controller with nothing pressed
// into `file`; the recording is finished by SetRecPlayFile when `close`, else
// by gmrun's end.
std::string RecordingScript(const std::string& file, int frames, bool close) {
    return "local c = K.NewController(0);\n"
           "K.SetRecPlayFile(\"/raw/" + file + "\");\n"
           "local i; local ok = 1;\n"
           "for (i = 0; i < " + std::to_string(frames) + "; i += 1) { if (!K.RecPlaybackBin({c})) { ok = 0; } }\n" +
           (close ? "K.SetRecPlayFile(\"\");\n" : "") + "print(\"recorded \" + ok);\n";
}

struct Run_s {
    int status;
    std::string out, err;
};

Run_s Gmrun(const std::string& dir, const std::string& script, const std::string& fault = "") {
    WriteHostFile(dir + "/rec.gm", script);
    const std::string env = fault.empty() ? "" : "MARROW_FILE_FAULT=" + fault + " ";
    const int status = Shell("cd " + Quote(dir) + " && " + env + "timeout 60 " +
                             Quote(std::string(TEST_BIN_DIR) + "/gmrun") + " --game rec.gm >out.txt 2>err.txt");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadHostFile(dir + "/out.txt"),
            ReadHostFile(dir + "/err.txt")};
}

std::string Xxd(const std::string& path) {
    std::string out;
    if (FILE* p = popen(("xxd -e -g4 " + Quote(path) + " 2>&1").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    return out;
}

TEST(KeyRecordingFiles, RecordingAgainReplacesAndGmrunsEndFinishes) {
    filetest::TempDir dir;
    const std::string file = dir / "keyrecord.bin";
    Run_s r = Gmrun(dir.path(), RecordingScript(file, 3, true));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "recorded 1\n");
    // Three idle frames, then the closing idle header.
    EXPECT_TRUE(Has(Xxd(file), "00030000 00010000")) << Xxd(file);
    r = Gmrun(dir.path(), RecordingScript(file, 7, true));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(Xxd(file), "00070000 00010000")) << Xxd(file);
    // Still open at the end of the run: gmrun finishes it.
    r = Gmrun(dir.path(), RecordingScript(file, 5, false));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(Xxd(file), "00050000 00010000")) << Xxd(file);
    EXPECT_EQ(wholefile::Entries(dir.path()), (std::set<std::string>{"err.txt", "keyrecord.bin", "out.txt", "rec.gm"}));
}

TEST(KeyRecordingFiles, WholeOrNothing) {
    filetest::TempDir dir;
    const std::string file = dir / "keyrecord.bin";
    for (bool close : {true, false}) {
        wholefile::CheckTool(file, [&](int v, const std::string& fault) {
            const Run_s r = Gmrun(dir.path(), RecordingScript(file, v == 1 ? 3 : 9, close), fault);
            return r.status == 0 && !Has(r.err, "could not be written");
        });
    }
}

// The conversion tools run the game without its window.
class ToolFiles : public ::testing::Test {
protected:
    bool Run(const std::vector<std::string>& args, const std::string& fault) {
        std::string cmd = "cd " + Quote(dir.path()) + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy" +
                          " XDG_CONFIG_HOME=" + Quote(dir.path()) + " XDG_DATA_HOME=" + Quote(dir.path()) +
                          " XDG_RUNTIME_DIR=" + Quote(dir.path()) +
                          (fault.empty() ? std::string() : " MARROW_FILE_FAULT=" + fault) + " timeout 60 " +
                          Quote(std::string(TEST_BIN_DIR) + "/marrowbright");
        for (const std::string& a : args) cmd += " " + Quote(a);
        cmd += " >" + Quote(dir / "log.txt") + " 2>&1";
        const int status = Shell(cmd);
        out = ReadHostFile(dir / "log.txt");
        std::filesystem::remove(dir / "log.txt");
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    filetest::TempDir dir;
    std::string out;
};

TEST_F(ToolFiles, ScriptPacks) {
    std::filesystem::create_directories(dir / "packs");
    wholefile::CheckTool(dir / "packs/out.bin", [&](int v, const std::string& fault) {
        WriteHostFile(dir / "src.gm", "global answer = table(soup = \"tomato\", bowls = " + std::to_string(v * 12) + ");\n");
        const bool ok = Run({"-convert_gm_to_bin", "/raw/src.gm", "/raw/packs/out.bin", "answer"}, fault);
        if (!ok && !fault.empty()) {
            // The file and the system's reason.
            const std::string why = fault.rfind("write", 0) == 0 ? "No space left on device" : "Input/output error";
            EXPECT_TRUE(Has(out, "cannot write " + (dir / "packs/out.bin") + ": " + why + "\n")) << out;
        }
        return ok;
    });
}

TEST_F(ToolFiles, Models) {
    const char* sphere = "/usr/share/assimp/models/Collada/sphere_triangulate.dae";
    REQUIRE_TEST_TOOLS(testtools::ColladaModels());
    std::filesystem::create_directories(dir / "models");
    std::filesystem::copy_file(sphere, dir / "models/sphere.dae");
    wholefile::CheckTool(dir / "models/sphere.dae.bin", [&](int v, const std::string& fault) {
        std::vector<std::string> args = {"-convert_dae_to_bin", "models/sphere.dae"};
        if (v == 2) args.insert(args.end(), {"-scale", "2"});
        const bool ok = Run(args, fault);
        if (!ok && !fault.empty()) {
            EXPECT_TRUE(Has(out, "cannot write")) << out;
        }
        return ok;
    });
}

}  // namespace
