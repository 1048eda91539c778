// A script string carries its length, so it can hold a NUL byte, where every
// file call below the script machine would end a path: "Textures" NUL "/.."
// would name Textures. tests/game/path_nul/path_nul.gm gives every bound call
// that reaches the disk by a path from script such a path, whose part before
// the NUL names a real file or folder here (the canaries: the game's own data,
// a script, saves); every call answers as it does when it cannot do its work,
// writes one line naming itself and the path, and nothing on the disk
// changes. The run's folder holds the game folder and the home, data and
// settings folders (HOME and XDG_* point there).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/scratch.h"
#include "tests/engine/file_test_util.h"

namespace {

namespace fs = std::filesystem;
using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

const fs::path kSource = TEST_SOURCE_DIR;
const fs::path kCase = kSource / "tests/game/path_nul";

// Every name under root with what it is: a file's bytes, "<folder>" or
// "<link>" (links not followed).
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        names[fs::relative(it->path(), root).string()] = fs::is_symlink(status)     ? "<link>"
                                                         : fs::is_directory(status) ? "<folder>"
                                                                                    : ReadHostFile(it->path());
    }
    return names;
}

// The lines of a text that hold what, in order.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos) lines.push_back(line);
    return lines;
}

// The game folder with the canaries the case's paths name before their NUL,
// and the save folder with two saves and a split save.
void MakeCanaries(const fs::path& root)
{
    const fs::path game = root / "game", data = game / "data-win32";
    for (const fs::path& folder : {data / "Textures", data / "Fonts", data / "lib/tyx/cg/default.vp",
                                   data / "lib/tyx/cg/default.fp", game / "data-common", game / "canary_dir",
                                   root / "home/.local/share/Marrowbright/slot", root / "home/.config", root / "bin"})
        fs::create_directories(folder);
    WriteHostFile((game / "canary.txt").string(), "host canary\n");
    WriteHostFile((game / "run_me.gm").string(), "print(\"canary script ran\");\n");
    WriteHostFile((game / "canary_dir/f").string(), "in a folder\n");
    WriteHostFile((data / "canary.txt").string(), "data canary\n");
    WriteHostFile((data / "keyrec.bin").string(), "recorded keys\n");
    const std::pair<const char*, fs::path> copies[] = {
        {"game/data-win32/Textures/particle.tga", data / "Textures/particle.tga"},
        {"game/data-win32/Textures/tile_atlas.tga", data / "shot.tga"},
        {"game/data-common/maps/demo.png", data / "map.png"},
        {"tests/fuzz/corpus/jpeg/baseline.jpg", data / "pic.jpg"},
        {"game/data-win32/Chime.wav", data / "Chime.wav"},
        {"game/data-win32/Music_BGM_01.ogg", data / "Music_BGM_01.ogg"},
        {"game/data-win32/Fonts/DejaVuSans.fnt", data / "Fonts/DejaVuSans.fnt"},
        {"game/data-win32/Fonts/DejaVuSans.dds", data / "Fonts/DejaVuSans.dds"},
        {"game/data-win32/lib/tyx/cg/default.vp/d3d11", data / "lib/tyx/cg/default.vp/d3d11"},
        {"game/data-win32/lib/tyx/cg/default.fp/d3d11", data / "lib/tyx/cg/default.fp/d3d11"},
        {"tests/geometry/data/collada/objects.dae", data / "scene.dae"},
    };
    for (const auto& [from, to] : copies) fs::copy_file(kSource / from, to);
    // A localisation table: UTF-16LE with its mark, one key with a text.
    const std::u16string table = u"\uFEFFK\tx\tx\tx\ttext\r\n";
    std::string bytes;
    for (char16_t unit : table) bytes += {char(unit & 0xFF), char(unit >> 8)};
    WriteHostFile((game / "data-common/loc.txt").string(), bytes);
    const fs::path saves = root / "home/.local/share/Marrowbright";
    WriteHostFile((saves / "save1").string(), "a save\n");
    WriteHostFile((saves / "save2").string(), "another save\n");
    WriteHostFile((saves / "slot/quick.bin").string(), "a split save\n");
}

TEST(PathsHoldingNul, EveryFileCallRefusesThemWithALineAndTouchesNothing)
{
    const fs::path root = testscratch::MakeFolder("path_nul_");
    ASSERT_FALSE(root.empty());
    MakeCanaries(root);
    const auto before = Snapshot(root);

    // No program is found by name (system.OpenExplorer starts one when it
    // takes the path).
    const fs::path out = root.parent_path() / (root.filename().string() + ".out");
    const fs::path err = root.parent_path() / (root.filename().string() + ".err");
    const std::string home = (root / "home").string();
    const int status = Shell("cd " + Quote((root / "game").string()) + " && HOME=" + Quote(home) +
                             " XDG_DATA_HOME=" + Quote(home + "/.local/share") + " XDG_CONFIG_HOME=" +
                             Quote(home + "/.config") + " SDL_AUDIODRIVER=dummy timeout 300 env PATH=" +
                             Quote((root / "bin").string()) + " " + Quote(std::string(TEST_BIN_DIR) + "/gmrun") +
                             " --game " + Quote((kCase / "path_nul.gm").string()) + " >" + Quote(out.string()) +
                             " 2>" + Quote(err.string()));
    const std::string output = ReadHostFile(out.string()), errors = ReadHostFile(err.string());
    fs::remove(out);
    fs::remove(err);

    // The calls that fail end their own threads only.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << errors;
    EXPECT_EQ(output, ReadHostFile((kCase / "path_nul.expected").string()));
    // One line for each call (both programs of a shader named once by one
    // name), whatever order the machine's log and the debug output meet in.
    std::vector<std::string> lines = LinesWith(errors, "refused: the path holds a NUL byte");
    // The expected lines write the save folder as SAVES.
    std::vector<std::string> expected = LinesWith(ReadHostFile((kCase / "path_nul.lines").string()), "refused");
    for (std::string& line : expected)
        if (const size_t at = line.find("SAVES"); at != std::string::npos)
            line.replace(at, 5, home + "/.local/share/Marrowbright");
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << errors;

    const auto after = Snapshot(root);
    for (const auto& [name, what] : before) {
        const auto found = after.find(name);
        if (found == after.end()) ADD_FAILURE() << name << " is gone";
        else EXPECT_TRUE(found->second == what) << name << " changed";
    }
    for (const auto& [name, what] : after)
        EXPECT_TRUE(before.count(name)) << name << " was made";
}

}  // namespace
