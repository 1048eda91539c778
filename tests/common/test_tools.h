// Outside tools from the test packages (build.sh's TEST_PACKAGES, which
// `./build.sh test` installs). A test that needs one checks it before it
// starts anything and fails at once with a line naming what is missing and
// its Debian package: a skip would hide a broken install, and going on would
// fail later, for a wrong cause, after the harness's whole wait.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>

namespace testtools {

struct Tool {
    std::string name;     // as the line names it
    std::string package;  // the Debian package that brings it
    std::string check;    // a shell command that succeeds when it is there
};

inline std::string ShellWord(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A program on PATH.
inline Tool Program(const std::string& name, const std::string& package) {
    return {name, package, "command -v " + ShellWord(name) + " >/dev/null 2>&1"};
}
// A module the system's python3 imports (the interpreter Debian's python3-*
// packages install for, which the tests that need one run).
inline Tool PythonModule(const std::string& module, const std::string& package) {
    return {"the Python module " + module, package,
            "/usr/bin/python3 -c " + ShellWord("import " + module) + " >/dev/null 2>&1"};
}
// A file a package installs.
inline Tool File(const std::string& path, const std::string& package) {
    return {path, package, "test -f " + ShellWord(path)};
}

inline Tool Xdotool() { return Program("xdotool", "xdotool"); }
inline Tool Xclip() { return Program("xclip", "xclip"); }
// The X server the tests start (through XvfbRun below) and the tool that
// writes its cookie.
inline Tool Xvfb() { return Program("Xvfb", "xvfb"); }
inline Tool Xauth() { return Program("xauth", "xauth"); }
inline Tool Convert() { return Program("convert", "imagemagick"); }
inline Tool Import() { return Program("import", "imagemagick"); }
// The fixed font the debug GUI draws with, which screenshots are read in.
inline Tool XFonts() {
    Tool fonts = File("/usr/share/fonts/X11/misc/7x13-ISO8859-1.pcf.gz", "xfonts-base");
    fonts.name = "the X fixed fonts (" + fonts.name + ")";
    return fonts;
}
inline Tool Numpy() { return PythonModule("numpy", "python3-numpy"); }
inline Tool Shapely() { return PythonModule("shapely", "python3-shapely"); }
inline Tool PyCollada() { return PythonModule("collada", "python3-collada"); }
// The public COLLADA models the importer's tests load.
inline Tool ColladaModels() {
    Tool models = File("/usr/share/assimp/models/Collada/sphere_triangulate.dae", "assimp-testmodels");
    models.name = "the COLLADA test models (" + models.name + ")";
    return models;
}

// The shell words that run a command on a fresh X server of the test's own
// (tests/common/xvfb_run.sh; its options as xvfb-run's "-s 'OPTIONS'" before
// the command): the server takes a free display number itself, so tests
// started at once never race for one.
inline std::string XvfbRunScript() { return std::string(TEST_SOURCE_DIR) + "/tests/common/xvfb_run.sh"; }
inline std::string XvfbRun() { return "bash " + ShellWord(XvfbRunScript()) + " "; }

// One line for each tool that is not there, or "" when all are.
inline std::string Missing(std::initializer_list<Tool> tools) {
    std::string lines;
    for (const Tool& tool : tools)
        if (std::system(tool.check.c_str()) != 0)
            lines += "missing " + tool.name + ": install the Debian package " + tool.package +
                     " (./build.sh test installs the test packages)\n";
    return lines;
}

}  // namespace testtools

// Fails the test at once, naming every missing tool, unless all are there.
#define REQUIRE_TEST_TOOLS(...)                                                \
    do {                                                                       \
        const std::string missingTools_ = ::testtools::Missing({__VA_ARGS__}); \
        if (!missingTools_.empty()) GTEST_FAIL() << missingTools_;             \
    } while (0)

// The game-under-X harness (tests/game/run_game_under_x.sh): the X server,
// and xdotool, which finds the game's window, focuses it and drives it;
// then whatever else the test runs.
#define REQUIRE_GAME_UNDER_X(...) \
    REQUIRE_TEST_TOOLS(::testtools::Xvfb(), ::testtools::Xauth(), ::testtools::Xdotool() __VA_OPT__(, ) __VA_ARGS__)
