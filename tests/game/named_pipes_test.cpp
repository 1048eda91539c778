// A named pipe where a reader of the engine or the game expects a file: each
// reader refuses it at once (a pipe without a writer would block its open for
// ever, and the game at start-up with it) and a line names the pipe. A reader
// that blocks is released after a generous wait, and its row fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/Kiln/cpp/tiles/tile_world_generator_texture.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/audio/mixer_sound.h"
#include "engine/config/config_xml.h"
#include "engine/core/resource.h"
#include "engine/file/file_system.h"
#include "engine/file/pack_file.h"
#include "engine/render2d/font.h"
#include "engine/window/gfx_window.h"
#include "lib/store/store_folder.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/gm_RawBuffer.h"
#include "lib/varrow_misc/image.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "tests/common/captured_output.h"
#include "tests/common/named_pipe.h"
#include "tests/engine/file_test_util.h"

namespace {

using filetest::Quote;
using filetest::Shell;

struct Reader {
    const char* name;
    const char* pipe;     // the pipe's name in the case folder
    const char* picture;  // a picture ImageMagick paints beside it first (or null)
    // Reads what it reads from the folder; true when it behaved as a refused
    // pipe lets it (no settings, no pack entry, no picture, no sound...).
    std::function<bool(const std::string& dir)> read;
};

TEST(NamedPipes, EveryReaderRefusesOneAtOnce) {
    filetest::TempDir root;
    const Reader readers[] = {
        {"Config.xml", "Config.xml", nullptr,
         [](const std::string& dir) { return !orm::ConfigXmlLoader_c((dir + "/Config.xml").c_str()).Load(); }},
        {"pack index", "p.pkiwin", nullptr,
         [](const std::string& dir) { return !orm::PackFile_c((dir + "/p").c_str()).Exists("a"); }},
        {"pack data beside its index", "p.pkdwin", nullptr,
         [](const std::string& dir) {
             // One 16-byte record: 4 bytes at offset 8 of the entry "a".
             std::string index(32, '\0');
             index[8] = 1, index[12] = 4, index[20] = 8;
             const u32 hash = orm::PackFile_c::HashPath("a");
             std::memcpy(&index[24], &hash, 4);
             filetest::WriteHostFile(dir + "/p.pkiwin", index);
             return !orm::PackFile_c((dir + "/p").c_str()).Exists("a");
         }},
        {"map picture (TGA)", "map.tga", nullptr,
         [](const std::string& dir) {
             return !kiln::TileWorldPhysicalGeneratorTexture().Generate(("/raw/" + dir + "/map.tga").c_str(), 1);
         }},
        {"map picture (PNG)", "map.png", nullptr,
         [](const std::string& dir) {
             return !kiln::TileWorldPhysicalGeneratorTexture().Generate(("/raw/" + dir + "/map.png").c_str(), 1);
         }},
        {"area picture beside its map", "map_area.png", "map.png",
         [](const std::string& dir) {
             kiln::TileWorldPhysicalGeneratorTexture generator;
             return generator.Generate(("/raw/" + dir + "/map.png").c_str(), 1) && generator.GetAreaIdCount() == 1;
         }},
        {"gzip twin of a texture", "t.tga.gz", "t.tga",
         [](const std::string& dir) {
             const FileLoadFunction_t before = GetFileLoadFunctor();
             SetFileLoadFunctor(ReadGzipFileHook);
             Image image;
             const u8 result = image.LoadFromFile(("/raw/" + dir + "/t.tga").c_str());  // the plain file, then
             SetFileLoadFunctor(before);
             return result == Image::kLoaded;
         }},
        {"sound (WAV)", "s.wav", nullptr,
         [](const std::string& dir) {
             auto sound = orm::ResourceRef<orm::MixerSound_c>::Adopt(new orm::MixerSound_c());
             return !sound->LoadFile((dir + "/s.wav").c_str(), false);
         }},
        {"sound (Ogg)", "s.ogg", nullptr,
         [](const std::string& dir) {
             auto sound = orm::ResourceRef<orm::MixerSound_c>::Adopt(new orm::MixerSound_c());
             return !sound->LoadFile((dir + "/s.ogg").c_str(), true);
         }},
        {"font", "f.fnt", nullptr,
         [](const std::string& dir) {
             auto font = orm::ResourceRef<orm::Font_c>::Adopt(new orm::Font_c());
             return !font->LoadFromFile((dir + "/f.fnt").c_str());
         }},
        {"raw buffer from the host", "raw.bin", nullptr,
         [](const std::string& dir) {
             using varrow_misc::RawBuffer;
             return !common::StrongHandle<RawBuffer>(varrow_misc::ReadHostFile((dir + "/raw.bin").c_str()));
         }},
        {"file query on the host", "host.bin", nullptr,
         [](const std::string& dir) { return !varrow_io::File::Exists(("/hdd//raw/" + dir + "/host.bin").c_str()); }},
        {"store record", "user.rec", nullptr,
         [](const std::string& dir) {
             store::Record record;
             return !store::ReadRecord(dir + "/user.rec", &record);
         }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        const std::string dir = root / r.name;
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        if (r.picture) {
            ASSERT_EQ(Shell("convert -size 2x2 xc:black -type TrueColor " + Quote(dir + "/" + r.picture)), 0);
        }
        const std::string pipe = dir + "/" + r.pipe;
        ASSERT_TRUE(namedpipe::Make(pipe));
        bool behaved = false;
        capturedoutput::CaptureStdout();
        capturedoutput::CaptureStderr();
        const bool returned = namedpipe::CallsWithoutBlocking(pipe, [&] { behaved = r.read(dir); });
        const std::string said = capturedoutput::GetCapturedStdout() + capturedoutput::GetCapturedStderr();
        EXPECT_TRUE(returned) << "blocked on the pipe";
        EXPECT_TRUE(behaved);
        EXPECT_NE(said.find(pipe + " is a named pipe, not a regular file"), std::string::npos) << said;
    }
}

// The window's placement file sits under the user's configuration folder.
TEST(NamedPipes, WindowPlacementFileIsRefusedAtOnce) {
    filetest::TempDir home;
    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = was ? was : "";
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    const std::string pipe = orm::GetWindowDataPath();
    std::filesystem::create_directories(orm::GetWindowDataFolder());
    ASSERT_TRUE(namedpipe::Make(pipe)) << pipe;
    bool read = true;
    capturedoutput::CaptureStdout();
    EXPECT_TRUE(namedpipe::CallsWithoutBlocking(pipe, [&] { read = orm::ReadWindowPlacementFile(nullptr, nullptr); }));
    const std::string said = capturedoutput::GetCapturedStdout();
    if (was)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(read);
    EXPECT_NE(said.find(pipe + " is a named pipe, not a regular file"), std::string::npos) << said;
}

}  // namespace
