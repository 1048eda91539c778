// The shipped game in a scratch folder: its data linked in from game/ and a
// starter script, for tests that run the game as a player starts it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/scratch.h"
#include "tests/gfx/gfx_test_util.h"

namespace gamefolder {

using gfxtest::HaveTool;

// A folder with the game's data linked in (data-win32 a folder of its own, for
// screenshots) and a starter script run.sh that runs the game with `args`.
inline std::string MakeGameFolder(const std::string& args) {
    namespace fs = std::filesystem;
    const fs::path dir = testscratch::MakeFolder("game_folder_");
    gfxtest::LinkGameData(dir.string());
    std::ofstream(dir / "run.sh") << "#!/bin/sh\nexec '" << TEST_BIN_DIR << "/marrowbright' " << args << "\n";
    fs::permissions(dir / "run.sh", fs::perms::owner_all);
    return dir.string();
}

}  // namespace gamefolder
