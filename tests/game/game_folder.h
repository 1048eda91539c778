// The shipped game in a scratch folder: its data linked in from game/ and a
// starter script, for tests that run the game as a player starts it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/scratch.h"

namespace gamefolder {

inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder with the game's data linked in (data-win32 a folder of its own, for
// screenshots) and a starter script run.sh that runs the game with `args`.
inline std::string MakeGameFolder(const std::string& args) {
    namespace fs = std::filesystem;
    const fs::path dir = testscratch::MakeFolder("game_folder_");
    const fs::path game = fs::path(TEST_SOURCE_DIR) / "game";
    for (const char* data : {"scripts", "Shaders", "Fonts", "Textures", "data-common"})
        fs::create_directory_symlink(game / data, dir / data);
    fs::create_directories(dir / "data-win32");
    for (const auto& entry : fs::directory_iterator(game / "data-win32")) {
        if (entry.path().filename().string().rfind("pc_", 0) == 0) continue;
        std::error_code error;
        fs::create_symlink(entry.path(), dir / "data-win32" / entry.path().filename(), error);
    }
    std::ofstream(dir / "run.sh") << "#!/bin/sh\nexec '" << TEST_BIN_DIR << "/marrowbright' " << args << "\n";
    fs::permissions(dir / "run.sh", fs::perms::owner_all);
    return dir.string();
}

}  // namespace gamefolder
