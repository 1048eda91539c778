// Pack files built from real files by the pack tool and by an independent
// Python writer, read back through the mount manager; damaged packs fail
// cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/fnv.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/memory_file_system.h"
#include "engine/file/mount_manager.h"
#include "engine/file/pack_file.h"
#include "file_test_util.h"
#include "tests/common/captured_output.h"
#include "tests/common/program_copy.h"

using namespace orm;
using filetest::Quote;
using filetest::TempDir;

namespace {

using StreamPtr = std::unique_ptr<Stream_c>;

struct Asset {
    std::string name;   // as stored in the pack
    std::string query;  // how the game asks for it
};

// Assets in the order the pack tool stores them (sorted by name).
const std::vector<Asset> kAssets = {
    {"Music/Theme.ogg", "music\\THEME.OGG"},
    {"Scripts/Big.txt", "/scripts/big.txt"},
    {"Scripts/modules.gm", "Scripts\\Modules.GM"},
    {"Sounds/Beep.wav", "./sounds/beep.wav"},
    {"Textures/Stone.png", "textures/stone.png"},
};

std::string Tool() { return std::string(TEST_BIN_DIR) + "/packtool"; }

std::string ReadStream(Stream_c* s) {
    std::string out(static_cast<size_t>(s->Size()), '\0');
    size_t pos = 0;
    while (pos < out.size()) {
        const u32 n = s->Read(out.data() + pos, static_cast<u32>(std::min<size_t>(out.size() - pos, 100000)));
        if (n == 0) break;
        pos += n;
    }
    out.resize(pos);
    return out;
}

class Packs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        for (const char* tool : {"convert", "sox", "oggenc", "python3"})
            if (!filetest::HaveTool(tool)) missing_ = tool;
        if (!missing_.empty()) return;
        const std::string a = dir_->path() + "/assets";
        const std::string cmd = "cd " + Quote(dir_->path()) +
                                " && mkdir -p assets/Music assets/Scripts assets/Sounds assets/Textures packs"
                                " && convert -size 64x48 gradient:red-blue assets/Textures/Stone.png"
                                " && sox -n -r 22050 -c 1 -b 16 assets/Sounds/Beep.wav synth 0.5 sine 440"
                                " && oggenc -Q -o assets/Music/Theme.ogg assets/Sounds/Beep.wav";
        ASSERT_EQ(filetest::Shell(cmd), 0);
        filetest::WriteHostFile(a + "/Scripts/modules.gm", "global Main = function() { print(\"hello\"); };\n");
        std::string big;
        for (int i = 0; big.size() < 700000; ++i) big += "line " + std::to_string(i * 7919 % 100003) + " of the big text\n";
        filetest::WriteHostFile(a + "/Scripts/Big.txt", big);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << missing_ << " is not installed; cannot make the test files";
    }

    static std::string Build(const std::string& name, const std::string& options) {
        const std::string base = dir_->path() + "/packs/" + name;
        const std::string cmd =
            Quote(Tool()) + " " + options + " " + Quote(base) + " " + Quote(dir_->path() + "/assets") + " >/dev/null";
        EXPECT_EQ(filetest::Shell(cmd), 0) << cmd;
        return base;
    }
    static std::string Host(const std::string& name) { return filetest::ReadHostFile(dir_->path() + "/assets/" + name); }

    static TempDir* dir_;
    static std::string missing_;
};
TempDir* Packs::dir_ = nullptr;
std::string Packs::missing_;

TEST(PackNames, NormalisationAndHash) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"textures/a.dds", "./textures/a.dds"},
                 {"/textures/a.dds", "./textures/a.dds"},
                 {"Textures\\A.DDS", "./textures/a.dds"},
                 {"./a/b/../../c", "./a/../c"},
                 {"a/../b", "./b"},
                 {"../x", "../x"},
                 {".hidden", ".hidden"},
                 {"a/..x/y", ".x/y"},
                 {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(PackFile_c::NormalisePath(c.in), c.out) << c.in;
        EXPECT_EQ(PackFile_c::HashPath(c.in), Fnv1HashString(c.out)) << c.in;
    }
    EXPECT_EQ(PackFile_c::HashPath("Textures/A.DDS"), PackFile_c::HashPath("textures\\a.dds"));
}

TEST_F(Packs, RealFilesReadBackIdenticalInEveryLayout) {
    const struct {
        const char* name;
        const char* options;
    } layouts[] = {{"plain12", "-r 12"},
                   {"plain16", "-r 16"},
                   {"entries16", "-r 16 -e"},
                   {"image12", "-r 12 -z"},
                   {"image_entries16", "-r 16 -e -z"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string base = Build(layout.name, layout.options);
        const u64 indexSize = std::filesystem::file_size(base + ".pkiwin");
        EXPECT_EQ(indexSize, std::string(layout.options).find("12") != std::string::npos ? 12 + 12 * kAssets.size()
                                                                                          : 16 + 16 * kAssets.size());
        MountManager_c mm;
        auto* pack = new PackFile_c(base.c_str());
        ASSERT_TRUE(pack->IsLoaded());
        EXPECT_EQ(pack->GetEntryCount(), static_cast<i32>(kAssets.size()));
        mm.Mount("/", pack->AddRef(), false);
        for (const Asset& asset : kAssets) {
            EXPECT_TRUE(mm.Exists(asset.query.c_str())) << asset.name;
            StreamPtr s(mm.OpenRead(asset.query.c_str(), kShareRead, 0));
            ASSERT_TRUE(s) << asset.name;
            const std::string bytes = ReadStream(s.get());
            EXPECT_TRUE(bytes == Host(asset.name)) << asset.name << ": " << bytes.size() << " bytes";
        }
        EXPECT_FALSE(mm.Exists("textures/missing.png"));
        EXPECT_EQ(mm.OpenRead("textures/missing.png", kShareRead, 0), nullptr);
        EXPECT_FALSE(mm.OpenWrite("textures/new.png", false, 0));
    }
}

TEST_F(Packs, PackWrittenByAnIndependentScriptMounts) {
    const std::string script = dir_->path() + "/writepack.py";
    filetest::WriteHostFile(script, R"PY(
import struct, sys, zlib

def fnv1(data):
    h = 0x811C9DC5
    for b in data:
        h = (h * 16777619) & 0xFFFFFFFF
        h ^= b
    return h

def norm(name):
    n = name.replace('\\', '/').lower()
    if n and not n.startswith('.'):
        n = ('.' if n.startswith('/') else './') + n
    return n

base, files = sys.argv[1], sys.argv[2:]
data = bytearray(struct.pack('<II', 3, 0))
records = []
for i, spec in enumerate(files):
    name, path = spec.split('=', 1)
    content = open(path, 'rb').read()
    offset = len(data)
    if i % 2 == 0:
        packed = zlib.compress(content, 9)
        data += packed
        records.append((len(content), len(packed), offset, fnv1(norm(name).encode())))
    else:
        data += content
        records.append((len(content), 0, offset, fnv1(norm(name).encode())))
index = struct.pack('<III', 0x1234, 0x5678, len(records))
for r in records:
    index += struct.pack('<IIII', *r)
index += struct.pack('<I', 0)
open(base + '.pkdwin', 'wb').write(data)
open(base + '.pkiwin', 'wb').write(index)
)PY");
    const std::string base = dir_->path() + "/packs/python";
    std::string cmd = "python3 " + Quote(script) + " " + Quote(base);
    for (const Asset& a : kAssets) cmd += " " + Quote(a.name + "=" + dir_->path() + "/assets/" + a.name);
    ASSERT_EQ(filetest::Shell(cmd), 0);
    MountManager_c mm;
    mm.Mount("/", (new PackFile_c(base.c_str()))->AddRef(), false);
    for (const Asset& asset : kAssets) {
        StreamPtr s(mm.OpenRead(asset.query.c_str(), kShareRead, 0));
        ASSERT_TRUE(s) << asset.name;
        EXPECT_TRUE(ReadStream(s.get()) == Host(asset.name)) << asset.name;
    }
}

TEST_F(Packs, EntryStreamsClampAndReportTheDataFileTimes) {
    const std::string base = Build("entry", "-r 16");
    PackFile_c* pack = new PackFile_c(base.c_str());
    pack->AddRef();
    StreamPtr s(pack->OpenRead("scripts/modules.gm", kShareRead, 0));
    ASSERT_TRUE(s);
    const std::string host = Host("Scripts/modules.gm");
    const i64 size = static_cast<i64>(host.size());
    EXPECT_TRUE(s->IsReadable() && s->IsSeekable() && !s->IsWritable());
    char buf[16];
    EXPECT_EQ(s->ReadAt(buf, 10, size - 4), 4u);
    EXPECT_EQ(std::string(buf, 4), host.substr(host.size() - 4));
    EXPECT_EQ(s->Seek(10, Stream_c::kSeekEnd), size);
    EXPECT_EQ(s->Seek(-5, Stream_c::kSeekStart), 0);
    EXPECT_EQ(s->ReadAt(buf, 4, -1), 0u);
    EXPECT_FALSE(s->Close());
    u64 c = 0, a = 0, w = 0, hc = 0, ha = 0, hw = 0;
    EXPECT_TRUE(pack->FileTimes("Scripts/modules.gm", &c, &a, &w));
    WinFileSystem_c disk;
    ASSERT_TRUE(disk.FileTimes((base + ".pkdwin").c_str(), &hc, &ha, &hw));
    EXPECT_EQ(w, hw);
    EXPECT_FALSE(pack->FileTimes("missing", &c, &a, &w));

    // Unmounted with an entry open, the pack stays until the entry is closed.
    MountManager_c mm;
    mm.Mount("/", pack->AddRef(), false);
    mm.Unmount("/");
    pack->Release();
    EXPECT_EQ(s->ReadAt(buf, 4, 0), 4u);
    EXPECT_EQ(std::string(buf, 4), host.substr(0, 4));
    s.reset();
}

TEST_F(Packs, CompressedImageOpensEntriesForwardOnly) {
    const std::string base = Build("forward", "-r 16 -z");
    PackFile_c pack(base.c_str());
    ASSERT_TRUE(pack.IsLoaded());
    StreamPtr late(pack.OpenRead("textures/stone.png", kShareRead, 0));
    ASSERT_TRUE(late);
    EXPECT_EQ(ReadStream(late.get()), Host("Textures/Stone.png"));
    late.reset();
    // Music/Theme.ogg lies at offset 0, long behind the inflated position now.
    EXPECT_TRUE(pack.Exists("music/theme.ogg"));
    EXPECT_EQ(pack.OpenRead("music/theme.ogg", kShareRead, 0), nullptr);
    u64 c = 1, a = 1, w = 1;
    EXPECT_FALSE(pack.FileTimes("music/theme.ogg", &c, &a, &w));  // a compressed pack reports none
}

// What a pack holds can be checked without mounting it: packtool lists its
// entries (named where a name is given) and extracts them byte for byte.
TEST_F(Packs, ThePackToolListsAndExtractsAPack) {
    const std::string base = Build("listed", "-r 16 -e");
    const std::string listing = dir_->path() + "/listing.txt";
    std::string names;
    for (const auto& asset : kAssets) names += " " + Quote(asset.name);
    ASSERT_EQ(filetest::Shell(Quote(Tool()) + " -l " + Quote(base) + names + " > " + Quote(listing)), 0);
    const std::string listed = filetest::ReadHostFile(listing);
    for (const auto& asset : kAssets) {
        char hash[16];
        std::snprintf(hash, sizeof(hash), "%08x", PackFile_c::HashPath(asset.name.c_str()));
        const size_t at = listed.find(hash);
        ASSERT_NE(at, std::string::npos) << asset.name;
        const std::string line = listed.substr(at, listed.find('\n', at) - at);
        EXPECT_NE(line.find(std::to_string(Host(asset.name).size())), std::string::npos) << line;
        EXPECT_NE(line.find(asset.name), std::string::npos) << line;
    }
    // Extracted with two of the names: those under their names, the rest by hash.
    const std::string out = dir_->path() + "/extracted";
    ASSERT_EQ(filetest::Shell(Quote(Tool()) + " -x " + Quote(base) + " " + Quote(out) + " " + Quote(kAssets[0].name) +
                              " " + Quote(kAssets[1].name) + " >/dev/null"),
              0);
    for (size_t i = 0; i < kAssets.size(); ++i) {
        char hash[16];
        std::snprintf(hash, sizeof(hash), "%08x", PackFile_c::HashPath(kAssets[i].name.c_str()));
        const std::string file = out + "/" + (i < 2 ? kAssets[i].name : std::string(hash) + ".bin");
        EXPECT_EQ(filetest::ReadHostFile(file), Host(kAssets[i].name)) << file;
    }
    EXPECT_NE(filetest::Shell(Quote(Tool()) + " -l " + Quote(dir_->path() + "/packs/none") + " >/dev/null 2>&1"), 0);
}

TEST_F(Packs, ZeroSizeEntryFallsThroughToTheNextMount) {
    const std::string src = dir_->path() + "/zero";
    std::filesystem::create_directories(src);
    filetest::WriteHostFile(src + "/empty.txt", "");
    filetest::WriteHostFile(src + "/full.txt", "full");
    const std::string base = dir_->path() + "/packs/zero";
    ASSERT_EQ(filetest::Shell(Quote(Tool()) + " " + Quote(base) + " " + Quote(src) + " >/dev/null"), 0);
    MountManager_c mm;
    auto* disk = new RamFileSystem_c();
    disk->AddRef();
    {
        StreamPtr w(disk->OpenWrite("empty.txt", false, 0));
        w->Write("from below", 10);
    }
    mm.Mount("/", disk, false);
    mm.Mount("/", (new PackFile_c(base.c_str()))->AddRef(), false);
    EXPECT_TRUE(mm.Exists("empty.txt"));
    StreamPtr s(mm.OpenRead("empty.txt", kShareRead, 0));
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadStream(s.get()), "from below");
    EXPECT_EQ(mm.FileSize("empty.txt"), 10u);
}

// A folder input is packed by the paths below it: a link to a file under the
// link's own path with its target's bytes, a link to a folder or to nothing
// left out. Names answer in any case of their ASCII letters, and of those only.
TEST_F(Packs, FolderInputNamesLinksByTheirOwnPaths) {
    const std::string root = dir_->path() + "/links";
    std::filesystem::create_directories(root + "/staging/data-win32/textures");
    std::filesystem::create_directories(root + "/outside/folder");
    filetest::WriteHostFile(root + "/staging/data-win32/textures/\xC3\xA9t\xC3\xA9.tga", "summer");
    filetest::WriteHostFile(root + "/outside/real.tga", "real bytes");
    filetest::WriteHostFile(root + "/outside/folder/inside.tga", "inside");
    std::filesystem::create_symlink("../../../outside/real.tga", root + "/staging/data-win32/textures/linked.tga");
    std::filesystem::create_symlink("../../outside/folder", root + "/staging/data-win32/Folder");
    std::filesystem::create_symlink("../../outside/none.tga", root + "/staging/data-win32/dangling.tga");
    ASSERT_EQ(::mkfifo((root + "/staging/data-win32/pipe").c_str(), 0600), 0);
    const std::string base = root + "/data";
    ASSERT_EQ(filetest::Shell(Quote(Tool()) + " " + Quote(base) + " " + Quote(root + "/staging") + " > " +
                              Quote(root + "/said.txt") + " 2> " + Quote(root + "/errors.txt")),
              0);
    EXPECT_NE(filetest::ReadHostFile(root + "/said.txt").find(": 2 entries,"), std::string::npos);
    // What is left out is said, each in a line of its own.
    const std::string errors = filetest::ReadHostFile(root + "/errors.txt");
    const std::string staging = root + "/staging/data-win32/";
    for (const std::string& line :
         {"packtool: " + staging + "Folder left out: a link to a folder is not followed\n",
          "packtool: " + staging + "dangling.tga left out: the link points nowhere (No such file or directory)\n",
          "packtool: " + staging + "pipe left out: not a regular file\n"})
        EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
    MountManager_c mm;
    mm.Mount("/", (new PackFile_c(base.c_str()))->AddRef(), false);
    StreamPtr linked(mm.OpenRead("data-win32/Textures/Linked.tga", kShareRead, 0));
    ASSERT_TRUE(linked);
    EXPECT_EQ(ReadStream(linked.get()), "real bytes");
    EXPECT_FALSE(mm.Exists("data-win32/Folder/inside.tga"));
    EXPECT_TRUE(mm.Exists("DATA-WIN32/TEXTURES/\xC3\xA9t\xC3\xA9.tga"));
    EXPECT_FALSE(mm.Exists("data-win32/textures/\xC3\x89T\xC3\x89.tga"));  // ÉTÉ
}

// A folder below an input that cannot be read, or only listed and not entered
// (mode 0644, as `chmod -R 644` leaves one), and a link whose target's status
// cannot be read, fail the build with the reason, and no pack is written: a
// pack without their files would look whole. An empty folder that cannot be
// entered loses nothing. (Run as an ordinary user, root running a copy of packtool
// as nobody: root reads every folder.)
TEST_F(Packs, AnInputFolderThatCannotBeReadWritesNoPack) {
    const programcopy::AsOrdinaryUser as({"packtool"});
    if (!as.SkipReason().empty()) GTEST_SKIP() << as.SkipReason();
    const std::string asUser = as.Prefix(), tool = as.Path("packtool");
    using std::filesystem::perms;
    const struct {
        const char* name;
        const char* locked;  // the folder made unreadable, below the case's root
        perms mode;          // its mode
        bool empty;          // it holds nothing
        const char* said;    // the path the failure names, below the root (none: the pack is written)
    } cases[] = {
        {"unlisted", "staging/locked", perms::none, false, "staging/locked"},
        {"unentered", "staging/locked", perms(0644), false, "staging/locked"},
        {"empty", "staging/locked", perms(0644), true, nullptr},
        {"link", "outside/locked", perms(0644), false, "staging/open/b.txt"},
    };
    std::filesystem::permissions(dir_->path(), perms::all);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = dir_->path() + "/unreadable-" + c.name;
        const std::string locked = root + "/" + c.locked;
        std::filesystem::create_directories(root + "/staging/open");
        std::filesystem::create_directories(locked);
        filetest::WriteHostFile(root + "/staging/open/a.txt", "a");
        if (!c.empty) filetest::WriteHostFile(locked + "/b.txt", "b");
        if (std::string(c.locked) == "outside/locked")
            std::filesystem::create_symlink("../../outside/locked/b.txt", root + "/staging/open/b.txt");
        std::filesystem::permissions(root, perms::all);
        std::filesystem::permissions(locked, c.mode);
        const int status = filetest::Shell(asUser + Quote(tool) + " " + Quote(root + "/data") + " " +
                                           Quote(root + "/staging") + " > /dev/null 2> " + Quote(root + "/errors.txt"));
        std::filesystem::permissions(locked, perms::owner_all);
        const std::string errors = filetest::ReadHostFile(root + "/errors.txt");
        if (!c.said) {
            EXPECT_EQ(status, 0) << errors;
            EXPECT_EQ(errors, "");
            EXPECT_TRUE(std::filesystem::exists(root + "/data.pkdwin"));
            continue;
        }
        EXPECT_EQ(status, 1 << 8);
        EXPECT_EQ(errors, "packtool: cannot read " + root + "/" + c.said + ": Permission denied\n");
        EXPECT_FALSE(std::filesystem::exists(root + "/data.pkdwin"));
        EXPECT_FALSE(std::filesystem::exists(root + "/data.pkiwin"));
    }
}

// Damaged packs: each answers no file or refuses the damaged entry, quickly.
TEST_F(Packs, DamagedPacksFailCleanly) {
    const std::string good = Build("damage_src", "-r 16 -e");
    const std::string goodData = filetest::ReadHostFile(good + ".pkdwin");
    const std::string goodIndex = filetest::ReadHostFile(good + ".pkiwin");
    auto le32 = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto write = [&](const std::string& name, const std::string& data, const std::string& index) {
        const std::string base = dir_->path() + "/packs/" + name;
        filetest::WriteHostFile(base + ".pkdwin", data);
        filetest::WriteHostFile(base + ".pkiwin", index);
        return base;
    };

    // A count that does not fit the index: no file at all, and the message.
    {
        std::string index = goodIndex;
        index.replace(8, 4, le32(0xFFFFFFFFu));
        capturedoutput::CaptureStdout();
        PackFile_c pack(write("count", goodData, index).c_str());
        const std::string out = capturedoutput::GetCapturedStdout();
        EXPECT_FALSE(pack.IsLoaded());
        EXPECT_NE(out.find("Error index file not loaded\n"), std::string::npos);
        EXPECT_FALSE(pack.Exists("scripts/modules.gm"));
        EXPECT_EQ(pack.OpenRead("scripts/modules.gm", kShareRead, 0), nullptr);
    }
    // Other versions, empty or missing files: no file.
    for (const auto& [name, data, index] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"version", le32(4) + goodData.substr(4), goodIndex},
             {"emptyindex", goodData, ""},
             {"shortdata", goodData.substr(0, 5), goodIndex},
             {"noindex", goodData, le32(0) + le32(0) + le32(0) + le32(0)}}) {
        capturedoutput::CaptureStdout();
        PackFile_c pack(write(name, data, index).c_str());
        capturedoutput::GetCapturedStdout();
        EXPECT_FALSE(pack.IsLoaded()) << name;
        EXPECT_EQ(pack.OpenRead("scripts/modules.gm", kShareRead, 0), nullptr) << name;
    }
    // A record pointing past the data is dropped; the others still serve.
    {
        std::string index = goodIndex;
        index.replace(12 + 16 * 4 + 8, 4, le32(static_cast<u32>(goodData.size()) - 2));  // Textures/Stone.png
        capturedoutput::CaptureStdout();
        PackFile_c pack(write("offset", goodData, index).c_str());
        capturedoutput::GetCapturedStdout();
        ASSERT_TRUE(pack.IsLoaded());
        EXPECT_FALSE(pack.Exists("textures/stone.png"));
        EXPECT_EQ(pack.OpenRead("textures/stone.png", kShareRead, 0), nullptr);
        StreamPtr s(pack.OpenRead("scripts/modules.gm", kShareRead, 0));
        ASSERT_TRUE(s);
        EXPECT_EQ(ReadStream(s.get()), Host("Scripts/modules.gm"));
    }
    // A byte flipped inside a compressed entry: that entry is refused.
    {
        std::string data = goodData;
        const u32 offset = static_cast<u8>(goodIndex[12 + 16 + 8]) | static_cast<u8>(goodIndex[12 + 16 + 9]) << 8 |
                           static_cast<u8>(goodIndex[12 + 16 + 10]) << 16;  // Scripts/Big.txt
        data[offset + 100] ^= 0x5A;
        capturedoutput::CaptureStdout();
        PackFile_c pack(write("flipped", data, goodIndex).c_str());
        EXPECT_EQ(pack.OpenRead("scripts/big.txt", kShareRead, 0), nullptr);
        capturedoutput::GetCapturedStdout();
        StreamPtr s(pack.OpenRead("sounds/beep.wav", kShareRead, 0));
        ASSERT_TRUE(s);
        EXPECT_TRUE(ReadStream(s.get()) == Host("Sounds/Beep.wav"));
    }
}

TEST_F(Packs, DamagedCompressedImagesEndReadsWithoutHanging) {
    const std::string good = Build("image_src", "-r 16 -z");
    const std::string data = filetest::ReadHostFile(good + ".pkdwin");
    const std::string index = filetest::ReadHostFile(good + ".pkiwin");
    std::string flipped = data;
    flipped[data.size() / 2] ^= 0x33;
    std::string bigger = data;
    bigger.replace(8, 4, std::string{char(0), char(0), char(0x40), char(0)});  // claims 4 MiB
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", data.substr(0, data.size() / 2)}, {"flipped_image", flipped}, {"bigger", bigger}};
    for (const auto& [name, bytes] : cases) {
        const std::string base = dir_->path() + "/packs/" + name;
        filetest::WriteHostFile(base + ".pkdwin", bytes);
        filetest::WriteHostFile(base + ".pkiwin", index);
        PackFile_c pack(base.c_str());
        // Read every entry in order: nothing hangs, and at least one entry comes
        // back short or refused. Damage inside the image is found only where
        // zlib meets it, so bytes before that point may already have gone out;
        // a cut-off image never delivers a wrong byte.
        bool allGood = true;
        for (const Asset& asset : kAssets) {
            StreamPtr s(pack.OpenRead(asset.query.c_str(), kShareRead, 0));
            if (!s) {
                allGood = false;
                continue;
            }
            const std::string got = ReadStream(s.get());
            if (got != Host(asset.name)) {
                allGood = false;
                EXPECT_LT(got.size(), Host(asset.name).size()) << name << " " << asset.name;
                if (name == "truncated") {
                    EXPECT_TRUE(got == Host(asset.name).substr(0, got.size())) << name << " " << asset.name;
                }
            }
        }
        if (name != "bigger") {
            EXPECT_FALSE(allGood) << name;
        }
    }
}

// Entry streams share the pack's data stream through positioned reads: threads
// reading their own entries at once never disturb each other.
TEST_F(Packs, EntriesReadFromSeveralThreadsAtOnce) {
    for (const char* options : {"-r 16", "-r 16 -e"}) {
        const std::string base = Build(std::string("threads") + (options[5] ? "e" : ""), options);
        MountManager_c mm;
        mm.Mount("/", (new PackFile_c(base.c_str()))->AddRef(), false);
        std::vector<std::string> expected;
        for (const Asset& a : kAssets) expected.push_back(Host(a.name));
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round) {
                    const size_t i = (t + round) % kAssets.size();
                    StreamPtr s(mm.OpenRead(kAssets[i].query.c_str(), kShareRead, 0));
                    if (!s || ReadStream(s.get()) != expected[i]) ++failures;
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(failures.load(), 0) << options;
    }
}

TEST_F(Packs, StartUpPacksMountNewestFirst) {
    const std::string work = dir_->path() + "/startup";
    std::filesystem::create_directories(work + "/base");
    std::filesystem::create_directories(work + "/patch");
    filetest::WriteHostFile(work + "/base/a.txt", "base a");
    filetest::WriteHostFile(work + "/base/b.txt", "base b");
    filetest::WriteHostFile(work + "/patch/a.txt", "patched a");
    ASSERT_EQ(filetest::Shell("cd " + Quote(work) + " && " + Quote(Tool()) + " data base >/dev/null && " +
                              Quote(Tool()) + " -z data_patch patch >/dev/null"),
              0);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof(old)));
    ASSERT_EQ(chdir(work.c_str()), 0);
    MountManager_c mm;
    mm.Mount("/", (new WinFileSystem_c())->AddRef(), false);
    framework::MountStartupPacks(&mm);
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(mm.GetMountPrefixes(), (std::vector<std::string>{"", "", ""}));
    StreamPtr a(mm.OpenRead("A.TXT", kShareRead, 0));
    ASSERT_TRUE(a);
    EXPECT_EQ(ReadStream(a.get()), "patched a");
    StreamPtr b(mm.OpenRead("b.txt", kShareRead, 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(ReadStream(b.get()), "base b");
    EXPECT_FALSE(framework::MountStartupPack("music", &mm));
}

// A pack written the way packtool wrote it before it passed entries through
// in pieces: each entry, and for a compressed image the whole image, held in
// memory and compressed with one call of zlib.
struct WholePack {
    std::string data, index;
};

std::string Le32(u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

std::string CompressedWhole(const std::string& in, int level) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                        static_cast<uLong>(in.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

WholePack PackHeldWhole(const std::vector<std::pair<std::string, std::string>>& entries, unsigned recordSize,
                        bool compressEntries, bool compressImage, int level) {
    std::string image(kPackPairStampSize, '\0'), records, index;
    const size_t base = compressImage ? 0 : kPackDataHeaderSize;
    for (const auto& [name, bytes] : entries) {
        const bool compressed = compressEntries && !bytes.empty();
        const std::string stored = compressed ? CompressedWhole(bytes, level) : bytes;
        const std::string record = Le32(u32(bytes.size())) + Le32(compressed ? u32(stored.size()) : 0) +
                                   Le32(u32(base + image.size())) + Le32(PackFile_c::HashPath(name.c_str()));
        records += record;
        index += recordSize == 16 ? record : record.substr(0, 4) + record.substr(8);
        image += stored;
    }
    const u32 stamp = u32(crc32(0, reinterpret_cast<const Bytef*>(records.data()), uInt(records.size())));
    image.replace(0, 8, Le32(kPackPairMark) + Le32(stamp));
    WholePack pack;
    pack.data = Le32(kPackDataVersion) + (compressImage ? Le32(1) + Le32(u32(image.size())) +
                                                              CompressedWhole(image, level)
                                                        : Le32(0) + image);
    pack.index = Le32(kPackPairMark) + Le32(stamp) + Le32(u32(entries.size())) + index +
                 (recordSize == 16 ? Le32(0) : "");
    return pack;
}

// Bytes that zlib finds both worth compressing and not: runs of text, of
// one byte and of noise.
std::string MixedBytes(size_t size, unsigned seed) {
    std::string out;
    out.reserve(size);
    unsigned x = seed * 2654435761u + 1;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    while (out.size() < size) {
        const size_t run = std::min<size_t>(size - out.size(), 1 + next() % 150000);
        switch (next() % 3) {
        case 0:
            for (const size_t end = out.size() + run; out.size() < end;)
                out += "tile " + std::to_string(next() % 1000) + " soup\n";
            break;
        case 1:
            out.append(run, char(next()));
            break;
        default:
            for (size_t i = 0; i < run; ++i) out += char(next() >> 16);
        }
    }
    out.resize(size);
    return out;
}

// packtool passes entries through in pieces, and its packs are byte for
// byte what it made when it held them whole, in every layout and at zlib's
// levels of either kind (0 stores, 1 to 9 compress): for entries and images
// whose sizes end on and around the ends of its pieces (whole MiB, and whole
// stored blocks of 65535 bytes at level 0).
TEST(PackTool, PacksAreWhatAWriterHoldingEverythingWholeMakes) {
    TempDir dir;
    const size_t block = 65535, mib = size_t(1) << 20;
    const std::vector<std::vector<size_t>> packs = {
        {mib - 8}, {16 * block - 8}, {16 * block}, {32 * block + 1}, {3 * mib + 5},
        {0, 1, 100, block, block + 1, mib - 1, mib, 16 * block}};
    const char* const options[] = {"",      "-r 12",       "-e -L 0",       "-e -L 1",      "-e",
                                   "-z -L 0", "-z -L 3 -r 12", "-e -z -L 6", "-e -z -L 0"};
    unsigned seed = 0;
    for (const std::vector<size_t>& sizes : packs) {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string inputs;
        for (const size_t size : sizes) {
            const std::string name = "Data/entry" + std::to_string(entries.size()) + ".bin";
            entries.emplace_back(name, MixedBytes(size, ++seed));
            const std::string file = dir / ("in" + std::to_string(entries.size()));
            filetest::WriteHostFile(file, entries.back().second);
            inputs += " " + Quote(name + "=" + file);
        }
        for (const char* option : options) {
            SCOPED_TRACE(std::string(option) + " with " + std::to_string(sizes.size()) + " entries, the first of " +
                         std::to_string(sizes[0]) + " bytes");
            const std::string opts = option;
            ASSERT_EQ(filetest::Shell(Quote(Tool()) + " " + opts + " " + Quote(dir / "pack") + inputs + " >/dev/null"),
                      0);
            const size_t level = opts.find("-L ");
            const WholePack whole = PackHeldWhole(entries, opts.find("-r 12") != std::string::npos ? 12 : 16,
                                                  opts.find("-e") != std::string::npos,
                                                  opts.find("-z") != std::string::npos,
                                                  level != std::string::npos ? opts[level + 3] - '0' : 9);
            const std::string data = filetest::ReadHostFile(dir / "pack.pkdwin");
            EXPECT_EQ(data.size(), whole.data.size());
            EXPECT_TRUE(data == whole.data);
            EXPECT_EQ(filetest::ReadHostFile(dir / "pack.pkiwin"), whole.index);
        }
    }
}

// An entry passes through packtool's memory a piece at a time: a 256 MiB entry
// stored, compressed on its own or inside a compressed image, is packed with
// a peak well within its size plus 64 MiB (the build that held it whole
// peaked at three times its size). Stored, its first and last bytes are where
// the index says.
TEST(PackTool, ALargeEntryIsHeldAtMostOnce) {
    TempDir dir;
    const std::string big = dir / "big.bin";
    const u64 size = u64(256) << 20;
    filetest::WriteHostFile(big, "head");
    std::filesystem::resize_file(big, size);  // sparse: quick to make
    {
        FILE* f = std::fopen(big.c_str(), "r+b");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fseek(f, long(size - 4), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite("tail", 1, 4, f), 4u);
        ASSERT_EQ(std::fclose(f), 0);
    }
    for (const char* option : {"", "-e -L 1", "-z -L 1"}) {
        SCOPED_TRACE(option);
        const std::string peakFile = dir / "peak";
        ASSERT_EQ(filetest::Shell(Quote(std::string(TEST_BIN_DIR) + "/child_peak") + " " + Quote(peakFile) + " " +
                                  Quote(Tool()) + " " + option + " " + Quote(dir / "pack") + " " +
                                  Quote("big.bin=" + big) + " >/dev/null"),
                  0);
        const long peakKiB = std::atol(filetest::ReadHostFile(peakFile).c_str());
        EXPECT_GT(peakKiB, 0);
        EXPECT_LT(u64(peakKiB) << 10, size + (u64(64) << 20));
        const std::string listing = dir / "listing";
        ASSERT_EQ(filetest::Shell(Quote(Tool()) + " -l " + Quote(dir / "pack") + " big.bin > " + Quote(listing)), 0);
        EXPECT_NE(filetest::ReadHostFile(listing).find(" 268435456 "), std::string::npos)
            << filetest::ReadHostFile(listing);
        if (*option) continue;
        FILE* data = std::fopen((dir / "pack.pkdwin").c_str(), "rb");
        ASSERT_TRUE(data);
        char head[4] = {}, tail[4] = {};
        const long first = kPackDataHeaderSize + kPackPairStampSize;
        EXPECT_EQ(std::fseek(data, first, SEEK_SET), 0);
        EXPECT_EQ(std::fread(head, 1, 4, data), 4u);
        EXPECT_EQ(std::fseek(data, long(first + size - 4), SEEK_SET), 0);
        EXPECT_EQ(std::fread(tail, 1, 4, data), 4u);
        EXPECT_EQ(std::fgetc(data), EOF);
        std::fclose(data);
        EXPECT_EQ(std::string(head, 4), "head");
        EXPECT_EQ(std::string(tail, 4), "tail");
    }
}

// packtool asks the system little for each file of a folder: a folder of
// 10,000 files of 1 KiB in 100 folders takes fewer than 51,000 system calls
// in all, start-up, walk and the pack's writes included (an open, a status,
// one read and a close a file). A build that cleared the open's flag with a
// call of its own and read every file once more to find its end made 61,009.
TEST(PackTool, AFolderOfSmallFilesTakesFewSystemCalls) {
    if (!filetest::HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    if (filetest::Shell("strace -f -c -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    TempDir dir;
    std::string bytes(1024, '\0');
    for (int folder = 0; folder < 100; ++folder) {
        const std::string path = dir / ("in/folder" + std::to_string(folder));
        std::filesystem::create_directories(path);
        for (int file = 0; file < 100; ++file) {
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(folder * 7 + file * 13 + i);
            filetest::WriteHostFile(path + "/file" + std::to_string(file) + ".dat", bytes);
        }
    }
    const std::string counts = dir / "calls";
    ASSERT_EQ(filetest::Shell("strace -f -c -o " + Quote(counts) + " " + Quote(Tool()) + " " + Quote(dir / "pack") +
                              " " + Quote(dir / "in") + " >/dev/null"),
              0);
    // The summary's last line: "% SECONDS USECS/CALL CALLS [ERRORS] total".
    const std::string summary = filetest::ReadHostFile(counts);
    std::istringstream lines(summary);
    long calls = -1;
    for (std::string text; std::getline(lines, text);) {
        std::istringstream line(text);
        std::string percent, seconds, perCall, last;
        long n = -1;
        if (line >> percent >> seconds >> perCall >> n) {
            while (line >> last) {
            }
            if (last == "total") calls = n;
        }
    }
    EXPECT_GT(calls, 40000) << summary;  // (the summary is the tool's: it read every file)
    EXPECT_LT(calls, 51000) << summary;
}

}  // namespace
