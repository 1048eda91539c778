/*
 * Tests the save-data manager end to end: saves, loads and deletes are queued on the manager, run
 * on its worker, and come back through a Collector that PumpUntil fills in request order. Each
 * test runs in its own DataHome folder. A save file is a 32-byte header followed by the stored
 * bytes, which may be compressed and scrambled. The helpers run an independent Python checker over
 * written files, build images by hand with a correct crc32 over their stored bytes, patch single
 * header words, and compress with zlib. These let the tests reach header and size cases that the
 * manager itself never writes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/core/scrambler.h"
#include "engine/file/file_faults.h"
#include "engine/file/replace_file.h"
#include "engine/savedata/save_storage.h"
#include "tests/savedata/save_test_util.h"

using savetest::Collector;
using savetest::DataHome;
using savetest::PumpUntil;

namespace {

// Writes the expected payload beside the data root and runs the checker with the image, that file
// and the three scramble constants, joining stdout and stderr. A non-zero status, a raw wait
// status from pclose and not a bare exit code, is put in front of the output as "exit N: ". Tests
// that look for the checker's line at the start of the output then fail and show why.
std::string RunChecker(const std::string& image, const std::string& expectedPayload, const DataHome& home) {
    const std::string expectedPath = home.root() + "/expected.bin";
    savetest::WriteFile(expectedPath, expectedPayload);
    // Three ints, each at most 11 characters with its sign, plus three spaces fit easily in 64
    // bytes.
    char constants[64];
    std::snprintf(constants, sizeof(constants), " %d %d %d", orm::kSaveScrambleSeed, orm::kSaveScrambleMultiplier,
                  orm::kSaveScrambleAddend);
    const std::string command = std::string("python3 ") + TEST_SOURCE_DIR + "/tests/savedata/check_save_image.py '" +
                                image + "' '" + expectedPath + "'" + constants + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) out += line;
    const int status = pclose(pipe);
    if (status != 0) out = "exit " + std::to_string(status) + ": " + out;
    return out;
}

// Writes an image with a correct checksum over whatever stored bytes it is given.
std::string CraftImage(unsigned payloadSize, const std::string& stored, unsigned scrambled = 1, int extra = 0) {
    // The checksum covers only the stored bytes. extra is added to storedSize alone, so a header
    // can claim more bytes than the file holds. For example, CraftImage(64, plain, 1, 10) writes a
    // 96-byte file whose header says 74 stored bytes.
    orm::SaveImageHeader_s h;
    h.payloadSize = payloadSize;
    h.storedSize = static_cast<unsigned>(stored.size()) + static_cast<unsigned>(extra);
    h.scrambled = scrambled;
    h.checksum = static_cast<unsigned>(crc32(0L, reinterpret_cast<const Bytef*>(stored.data()), stored.size()));
    unsigned char header[32];
    // The header is always 32 bytes. The stored bytes follow it directly, with nothing in between.
    orm::WriteSaveImageHeader(h, header);
    return std::string(reinterpret_cast<char*>(header), 32) + stored;
}

// The image with one header word changed and its check left as it was.
std::string WithWord(std::string image, int offset, unsigned value) {
    // Writes value little-endian over four bytes at offset. The tests use offsets 8, 16 and 20.
    // Because the checksum is not recomputed, the change shows up either as a header the check no
    // longer covers or as an older-style image.
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(value >> (8 * i));
    return image;
}

// The image as the engine wrote it before headers carried their check: 0 there.
std::string Unsealed(const std::string& image) { return WithWord(image, 20, 0); }

// compressBound gives the worst-case size. compress2 lowers size to the bytes it actually wrote,
// and the resize trims the string to that. Level 6 is used.
std::string Compress(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6);
    out.resize(size);
    return out;
}

}  // namespace

// A 100-byte payload at level 0 is a 132-byte file whose header an independent
// reader accepts; a compressed save inflates there too; both load back.
TEST(SaveData, ImagesReadByAnIndependentCheckerAndLoadBack) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;

    // Random bytes do not compress, so this save is stored plain. The 50000-byte pattern below
    // does shrink.
    const std::string small = savetest::Random(100, 1);
    manager.RequestSave(c.Params("slot1"), savetest::BufferOf(small));
    const std::string big = savetest::Pattern(50000, 3);
    manager.RequestSave(c.Params("slot2", 6), savetest::BufferOf(big));
    // Waits until the collector holds both results. They arrive in the order the requests were
    // made.
    ASSERT_TRUE(PumpUntil(manager, c, 2));
    EXPECT_EQ(c.done[0].info.kind, orm::kSaveDataRequestSave);
    EXPECT_EQ(c.done[0].info.resultCode, 0);
    EXPECT_EQ(c.done[1].info.resultCode, 0);
    EXPECT_EQ(c.done[0].info.platformValue, 0);

    const std::string image = savetest::ReadFile(home.folder() + "/slot1");
    // 132 = 32 header bytes + 100 stored bytes, with no compression at level 0.
    ASSERT_EQ(image.size(), 132u);
    orm::SaveImageHeader_s h;
    orm::ReadSaveImageHeader(reinterpret_cast<const unsigned char*>(image.data()), &h);
    EXPECT_EQ(h.payloadSize, 100u);
    EXPECT_EQ(h.storedSize, 100u);
    // rfind with position 0 only matches at index 0, so the checker's output must begin with this
    // summary line.
    EXPECT_EQ(RunChecker(home.folder() + "/slot1", small, home).rfind("version=1 payload=100 stored=100 scrambled=1 compressed=0", 0),
              0u);
    const std::string checked = RunChecker(home.folder() + "/slot2", big, home);
    EXPECT_NE(checked.find("payload=50000"), std::string::npos) << checked;
    EXPECT_NE(checked.find("compressed=1"), std::string::npos) << checked;
    EXPECT_LT(savetest::ReadFile(home.folder() + "/slot2").size(), 50000u);

    // Loads: level 0 into no buffer, level 6 into a buffer too small for the payload.
    manager.RequestLoad(c.Params("slot1"), nullptr);
    // The 10-byte buffer is far smaller than the 50000-byte payload. Even so, the whole payload is
    // delivered, as the check on c.done[3] shows.
    manager.RequestLoad(c.Params("slot2", 6), new orm::SaveDataBuffer_c(nullptr, 10));
    // A load that asks for compression but finds a plain image still delivers it.
    manager.RequestLoad(c.Params("slot1", 6), nullptr);
    // And one that asks for none but finds a compressed image.
    manager.RequestLoad(c.Params("slot2", 0), nullptr);
    ASSERT_TRUE(PumpUntil(manager, c, 6));
    // Results 0 and 1 are the saves, so the four loads are results 2 to 5.
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(c.done[i].info.kind, orm::kSaveDataRequestLoad);
        EXPECT_EQ(c.done[i].info.resultCode, 0) << i;
    }
    EXPECT_TRUE(savetest::PayloadOf(c.done[2].data.Get(), 100) == small);
    // The loaded buffer has the same layout as a save buffer: 32 bytes of header room followed by
    // the payload, so 100 + 32.
    EXPECT_EQ(c.done[2].data->GetSize(), 132);
    EXPECT_TRUE(savetest::PayloadOf(c.done[3].data.Get(), big.size()) == big);
    EXPECT_TRUE(savetest::PayloadOf(c.done[4].data.Get(), 100) == small);
    EXPECT_TRUE(savetest::PayloadOf(c.done[5].data.Get(), big.size()) == big);
}

// Each failing request gives its code and changes nothing on disk, in the save
// folder or outside it.
TEST(SaveData, FailuresGiveTheirCodeAndTouchNothing) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    const std::string payload = savetest::Pattern(20000, 9);
    // "good" is later the target of the failing "no buffer" and "empty payload" saves. The load at
    // the end proves those failed saves left it intact.
    manager.RequestSave(c.Params("good", 1), savetest::BufferOf(payload));
    manager.RequestSave(c.Params("flipped"), savetest::BufferOf(payload));
    ASSERT_TRUE(PumpUntil(manager, c, 2));
    ASSERT_EQ(c.done[0].info.resultCode, 0);
    ASSERT_EQ(c.done[1].info.resultCode, 0);
    std::string flipped = savetest::ReadFile(home.folder() + "/flipped");
    // Flips one bit at byte 1000, which lies inside the stored bytes of a 20000-byte save. The
    // crc32 no longer matches, so loading it gives code 2.
    flipped[1000] ^= 0x10;
    savetest::WriteFile(home.folder() + "/flipped", flipped);
    // A file outside the save folder that a "../x" name would reach.
    savetest::WriteFile(home.data() + "/x", "outside");

    // expected holds the result code. The table shows 1 for a missing file, 2 for a failed check,
    // 5 when there is no payload to save, and 6 for each refused name or folder.
    struct Case {
        const char* what;
        int kind;
        orm::SaveDataRequest_s params;
        std::string payload;
        int expected;
    };
    // 300 characters, used for a name longer than the request's fileName field.
    const std::string longName(300, 'n');
    orm::SaveDataRequest_s unterminated = c.Params("u");
    // Fills the whole fileName field with 'u' and no terminating zero, so the request carries a
    // name with no end inside the field.
    std::memset(unterminated.fileName, 'u', sizeof(unterminated.fileName));
    const Case cases[] = {
        {"flipped byte", orm::kSaveDataRequestLoad, c.Params("flipped"), "", 2},
        {"missing file", orm::kSaveDataRequestLoad, c.Params("missing"), "", 1},
        {"missing file, compressed", orm::kSaveDataRequestLoad, c.Params("missing", 6), "", 1},
        {"delete missing", orm::kSaveDataRequestDelete, c.Params("missing"), "", 0},
        {"../x save", orm::kSaveDataRequestSave, c.Params("../x"), "new", 6},
        {"../x load", orm::kSaveDataRequestLoad, c.Params("../x"), "", 6},
        {"../x delete", orm::kSaveDataRequestDelete, c.Params("../x"), "", 6},
        {"folder ../x", orm::kSaveDataRequestSave, c.Params("x", 0, ".."), "new", 6},
        {"folder a/b", orm::kSaveDataRequestSave, c.Params("x", 0, "a/b"), "new", 6},
        {"empty folder", orm::kSaveDataRequestDelete, c.Params("x", 0, ""), "", 6},
        {"empty name", orm::kSaveDataRequestSave, c.Params(""), "new", 6},
        {"dot", orm::kSaveDataRequestDelete, c.Params("."), "", 6},
        {"dot dot", orm::kSaveDataRequestDelete, c.Params(".."), "", 6},
        {"temporary's prefix", orm::kSaveDataRequestSave, c.Params(".SAVEGAME-good"), "new", 6},
        {"backslash", orm::kSaveDataRequestSave, c.Params("..\\x"), "new", 6},
        {"absolute", orm::kSaveDataRequestLoad, c.Params("/etc/passwd"), "", 6},
        {"control byte", orm::kSaveDataRequestSave, c.Params("a\nb"), "new", 6},
        {"too long", orm::kSaveDataRequestSave, c.Params(longName.c_str()), "new", 6},
        {"unterminated", orm::kSaveDataRequestSave, unterminated, "new", 6},
        {"no buffer", orm::kSaveDataRequestSave, c.Params("good"), "<null>", 5},
        {"empty payload", orm::kSaveDataRequestSave, c.Params("good"), "", 5},
    };
    // Each case runs alone: the whole data root is snapshotted, the request is queued, and the
    // test waits for its one result. The file "x" outside the save folder is part of that
    // snapshot, so a request that escaped the folder would change it.
    for (const Case& t : cases) {
        const auto before = savetest::Snapshot(home.root());
        const size_t n = c.done.size();
        // The payload "<null>" stands for passing no buffer at all. An empty string instead passes
        // an empty buffer, and both answer 5.
        if (t.kind == orm::kSaveDataRequestSave)
            manager.RequestSave(t.params, t.payload == "<null>" ? nullptr : savetest::BufferOf(t.payload));
        else if (t.kind == orm::kSaveDataRequestLoad)
            manager.RequestLoad(t.params, nullptr);
        else
            manager.RequestDelete(t.params);
        ASSERT_TRUE(PumpUntil(manager, c, n + 1)) << t.what;
        EXPECT_EQ(c.done[n].info.kind, t.kind) << t.what;
        EXPECT_EQ(c.done[n].info.resultCode, t.expected) << t.what;
        EXPECT_EQ(savetest::Snapshot(home.root()), before) << t.what;
    }
    // The good save survived the failed save over it.
    manager.RequestLoad(c.Params("good", 1), nullptr);
    ASSERT_TRUE(PumpUntil(manager, c, c.done.size() + 1));
    EXPECT_EQ(c.done.back().info.resultCode, 0);
    EXPECT_TRUE(savetest::PayloadOf(c.done.back().data.Get(), payload.size()) == payload);
}

// A payload that compression would not shrink (random bytes, a 10-byte save)
// is stored as it is at any level and loads back.
TEST(SaveData, PayloadsThatDoNotShrinkAreStoredPlain) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    // Neither payload can shrink: 20000 random bytes, and a 10-byte string where the zlib overhead
    // alone would make it larger.
    const std::string payloads[] = {savetest::Random(20000, 5), "0123456789"};
    for (const std::string& p : payloads) {
        const size_t n = c.done.size();
        manager.RequestSave(c.Params("plain", 9), savetest::BufferOf(p));
        ASSERT_TRUE(PumpUntil(manager, c, n + 1));
        EXPECT_EQ(c.done[n].info.resultCode, 0);
        // A file exactly 32 bytes larger than the payload shows the bytes were stored plain even
        // at level 9.
        EXPECT_EQ(savetest::ReadFile(home.folder() + "/plain").size(), p.size() + 32);
        const std::string checked = RunChecker(home.folder() + "/plain", p, home);
        EXPECT_NE(checked.find("compressed=0"), std::string::npos) << checked;
        // Loading at level 4 after saving at level 9 shows the load does not need to match the
        // level used to save.
        manager.RequestLoad(c.Params("plain", 4), nullptr);
        ASSERT_TRUE(PumpUntil(manager, c, n + 2));
        EXPECT_EQ(c.done[n + 1].info.resultCode, 0);
        EXPECT_TRUE(savetest::PayloadOf(c.done[n + 1].data.Get(), p.size()) == p);
    }
}

// Files whose checksum is right but whose sizes are not are refused before the
// sizes are used.
TEST(SaveData, LoadChecksTheHeaderSizesAgainstTheFile) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    // No save has been made yet, so the folder has to be created before the crafted files can be
    // written into it.
    std::filesystem::create_directories(home.folder());
    const std::string plain = savetest::Pattern(64, 1);
    // A real zlib stream of 5000 bytes, so header sizes can be tested against something that truly
    // inflates.
    const std::string packed = Compress(savetest::Pattern(5000, 2));
    struct Case {
        const char* name;
        std::string image;
        int level;
        int expected;
    };
    // Code 2 is for headers whose sizes, check or flags do not fit the file. Code 4 is for stored
    // bytes that fail to inflate to the stated payload: a real stream that yields only 5000 of
    // 6000 bytes, or random bytes that are not zlib data at all.
    const Case cases[] = {
        {"ok", CraftImage(64, plain), 0, 0},
        {"ok_packed", CraftImage(5000, packed), 1, 0},
        {"trailing_byte", CraftImage(64, plain) + "x", 0, 2},
        {"stored_beyond_file", CraftImage(64, plain, 1, 10), 0, 2},
        {"huge_payload", CraftImage(0x7FFFFFF0u, packed), 1, 2},
        {"payload_over_cap", CraftImage(orm::kMaxSavePayloadSize + 1u, packed), 1, 2},
        {"stored_over_payload", CraftImage(10, plain), 0, 2},
        {"zero_payload", CraftImage(0, plain), 0, 2},
        {"short_header", std::string(20, '\0'), 0, 2},
        {"empty", std::string(), 0, 2},
        {"inflates_short", CraftImage(6000, packed), 1, 4},
        {"not_zlib", CraftImage(5000, savetest::Random(300, 3)), 1, 4},
        // A payload no deflate stream of the stored size could make is refused
        // before 64 MiB are made for it.
        {"inflates_past_deflate", CraftImage(64u << 20, packed), 1, 2},
        {"older_inflates_past_deflate", Unsealed(CraftImage(64u << 20, packed)), 0, 2},
        // Header words that say how to read the bytes are covered by the check.
        {"scrambled_cleared", WithWord(CraftImage(64, plain), 16, 0), 0, 2},
        {"packed_read_as_plain", WithWord(CraftImage(5000, packed), 8, static_cast<unsigned>(packed.size())), 1, 2},
        {"check_wrong", WithWord(CraftImage(64, plain), 20, 0x12345678u), 0, 2},
        {"scrambled_two", CraftImage(64, plain, 2), 0, 2},
        {"unscrambled", CraftImage(64, plain, 0), 0, 0},
        // Images written before the check: they load when scrambled, as all were.
        {"older_ok", Unsealed(CraftImage(64, plain)), 0, 0},
        {"older_packed_ok", Unsealed(CraftImage(5000, packed)), 1, 0},
        {"older_scrambled_cleared", Unsealed(CraftImage(64, plain, 0)), 0, 2},
    };
    // All files are written first, and then all loads are queued. Because results come back in
    // request order, c.done[i] belongs to cases[i].
    for (const Case& t : cases) savetest::WriteFile(home.folder() + "/" + t.name, t.image);
    for (const Case& t : cases) manager.RequestLoad(c.Params(t.name, t.level), nullptr);
    ASSERT_TRUE(PumpUntil(manager, c, std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(c.done[i].info.resultCode, cases[i].expected) << cases[i].name;
    // The scrambled flag is set in the crafted images: the load undoes it.
    std::string unscrambled = plain;
    // ScrambleSaveBytes is its own inverse. Loading "ok" unscrambles bytes that were never
    // scrambled, so what it yields is plain run through the scrambler once, which is exactly this
    // value.
    orm::ScrambleSaveBytes(reinterpret_cast<unsigned char*>(unscrambled.data()), unscrambled.size());
    // Finds a case by name and returns the first 64 bytes of its loaded payload. It returns an
    // empty string if the name is not in the table.
    auto payloadOf = [&](const char* name) {
        for (size_t i = 0; i < std::size(cases); ++i)
            if (std::string(cases[i].name) == name) return savetest::PayloadOf(c.done[i].data.Get(), 64);
        return std::string();
    };
    EXPECT_TRUE(payloadOf("ok") == unscrambled);
    EXPECT_TRUE(payloadOf("older_ok") == unscrambled);
    EXPECT_TRUE(payloadOf("unscrambled") == plain);
    // A folder in place of the save is not a file.
    std::filesystem::create_directories(home.folder() + "/dir");
    // The load answers 1, as for a missing file. The delete answers 5 and leaves the folder in
    // place.
    manager.RequestLoad(c.Params("dir"), nullptr);
    manager.RequestDelete(c.Params("dir"));
    ASSERT_TRUE(PumpUntil(manager, c, std::size(cases) + 2));
    EXPECT_EQ(c.done[std::size(cases)].info.resultCode, 1);
    EXPECT_EQ(c.done[std::size(cases) + 1].info.resultCode, 5);
    EXPECT_TRUE(std::filesystem::is_directory(home.folder() + "/dir"));
}

TEST(SaveData, UncreatableFolderAnswersFiveAndLeavesNoFile) {
    DataHome home;
    savetest::WriteFile(home.root() + "/plainfile", "x");
    // Points the data home below a regular file, so the save folder can never be created.
    setenv("XDG_DATA_HOME", (home.root() + "/plainfile/data").c_str(), 1);
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    const auto before = savetest::Snapshot(home.root());
    manager.RequestSave(c.Params("slot"), savetest::BufferOf("payload"));
    ASSERT_TRUE(PumpUntil(manager, c, 1));
    EXPECT_EQ(c.done[0].info.resultCode, 5);
    EXPECT_EQ(savetest::Snapshot(home.root()), before);
    orm::Array<orm::String_c> names;
    // With no save folder, listing fails as well.
    EXPECT_FALSE(manager.ListSaveFiles("Marrowbright", &names));
}

// Cancelled requests never reach the worker, leave no count behind and the
// worker never repeats a request it has finished.
TEST(SaveData, CancelDropsQueuedRequestsOnly) {
    DataHome home;
    // Before StartWorker nothing is taken from the queue, so all three requests are still pending
    // when the cancel comes.
    orm::Win7SaveDataManager_c manager;  // worker not started yet: nothing is taken
    Collector c;
    manager.RequestSave(c.Params("a"), savetest::BufferOf("first"));
    manager.RequestSave(c.Params("b"), savetest::BufferOf("second"));
    manager.RequestDelete(c.Params("c"));
    EXPECT_TRUE(manager.IsInProgress());
    EXPECT_EQ(manager.GetPendingRequestCount(), 3);
    manager.CancelPendingRequests();
    EXPECT_EQ(manager.GetPendingRequestCount(), 0);
    EXPECT_FALSE(manager.IsInProgress());
    EXPECT_FALSE(manager.IsCancelling());

    // After the cancel, only "d" is written. The missing "a" and "b" files show that the cancelled
    // saves never ran.
    ASSERT_TRUE(manager.StartWorker());
    manager.RequestSave(c.Params("d"), savetest::BufferOf("third"));
    ASSERT_TRUE(PumpUntil(manager, c, 1));
    EXPECT_EQ(c.done[0].info.resultCode, 0);
    EXPECT_FALSE(std::filesystem::exists(home.folder() + "/a"));
    EXPECT_FALSE(std::filesystem::exists(home.folder() + "/b"));

    // Cancelling with nothing queued, again and again, runs nothing.
    std::filesystem::remove(home.folder() + "/d");
    // Fifty rounds of cancel-then-Update with an empty queue. If any round re-ran the finished
    // save of "d", the file would reappear and a second result would be collected.
    for (int i = 0; i < 50; ++i) {
        manager.CancelPendingRequests();
        manager.Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(c.done.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(home.folder() + "/d"));
    EXPECT_FALSE(manager.IsInProgress());

    // Results come back in request order.
    for (int i = 0; i < 30; ++i) {
        if (i % 3 == 0) manager.RequestSave(c.Params(("s" + std::to_string(i)).c_str()), savetest::BufferOf("s"));
        if (i % 3 == 1) manager.RequestLoad(c.Params("missing"), nullptr);
        if (i % 3 == 2) manager.RequestDelete(c.Params("../x"));
    }
    ASSERT_TRUE(PumpUntil(manager, c, 31));
    const int codes[3] = {0, 1, 6};
    for (int i = 0; i < 30; ++i) EXPECT_EQ(c.done[1 + i].info.resultCode, codes[i % 3]) << i;
    // StopWorker is called a second time on a worker that is already stopped.
    manager.StopWorker();
    manager.StopWorker();
}

TEST(SaveData, ListShowsSavesOnly) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    orm::Array<orm::String_c> names;
    // Before any save the folder does not exist, and listing fails.
    EXPECT_FALSE(manager.ListSaveFiles("Marrowbright", &names));
    manager.RequestSave(c.Params("one"), savetest::BufferOf("1"));
    manager.RequestSave(c.Params("two"), savetest::BufferOf("2"));
    manager.RequestSave(c.Params(".hidden"), savetest::BufferOf("3"));
    ASSERT_TRUE(PumpUntil(manager, c, 3));
    EXPECT_EQ(c.done[2].info.resultCode, 0);
    std::filesystem::create_directories(home.folder() + "/subfolder");
    savetest::WriteFile(home.folder() + "/.SAVEGAME-0123456789abcdef", "partial");
    // A folder name that climbs out of the data home is refused by the listing, just as
    // GetSaveFolderPath("..") gives an empty path.
    EXPECT_FALSE(manager.ListSaveFiles("../data", &names));
    ASSERT_TRUE(manager.ListSaveFiles("Marrowbright", &names));
    std::set<std::string> got;
    for (const orm::String_c& n : names) got.insert(n.CStr());
    // Regular files are listed, including ".hidden". The subfolder and the file with the temporary
    // prefix are left out.
    EXPECT_EQ(got, (std::set<std::string>{"one", "two", ".hidden"}));
    EXPECT_EQ(orm::GetSaveFolderPath("Marrowbright"), home.folder());
    EXPECT_EQ(orm::GetSaveFolderPath(".."), "");
}

// A save slot that is a symbolic link to a file elsewhere (a synced folder)
// is saved through: the linked file gets the save, the link stays, and the
// save loads back through it.
TEST(SaveData, ASlotThatIsALinkIsSavedThrough) {
    DataHome home;
    const std::string synced = home.root() + "/synced";
    std::filesystem::create_directories(home.folder());
    std::filesystem::create_directories(synced);
    savetest::WriteFile(synced + "/real.bin", "an old save");
    std::filesystem::create_symlink(synced + "/real.bin", home.folder() + "/slot");
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    manager.RequestSave(c.Params("slot"), savetest::BufferOf("saved through the link"));
    manager.RequestLoad(c.Params("slot"), nullptr);
    ASSERT_TRUE(PumpUntil(manager, c, 2));
    EXPECT_EQ(c.done[0].info.resultCode, 0);
    EXPECT_EQ(c.done[1].info.resultCode, 0);
    EXPECT_TRUE(savetest::PayloadOf(c.done[1].data.Get(), 22) == "saved through the link");
    EXPECT_TRUE(std::filesystem::is_symlink(home.folder() + "/slot"));
    // The target now holds the new image, 32 header bytes + 22 payload bytes, in place of "an old
    // save".
    EXPECT_EQ(savetest::ReadFile(synced + "/real.bin").size(), 32u + 22u);
    EXPECT_EQ(std::filesystem::read_symlink(home.folder() + "/slot"), synced + "/real.bin");
}

// The temporary file of a save whose process died (killed while writing) goes
// with the next save into the folder; one that a writer is still at work on
// stays, whatever its age, and so do files that only look like one.
TEST(SaveData, TemporariesOfDeadWritersAreRemovedBySaves) {
    DataHome home;
    std::filesystem::create_directories(home.folder());
    // Full paths of every file in the save folder whose name begins with ".SAVEGAME-", the prefix
    // the tests give temporaries.
    auto temporaries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(home.folder()))
            if (e.path().filename().string().rfind(".SAVEGAME-", 0) == 0) names.insert(e.path());
        return names;
    };
    // A save of another process under way (that process's first write into
    // the folder, so this one's comes with the save below), made long ago.
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        orm::ReplacingFile_c atWork;
        const bool open = atWork.Open(home.folder() + "/other", orm::kSaveTemporaryPrefix);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        // The read is retried only when a signal interrupts it. Data or end-of-file both end the
        // wait.
        while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(open ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const std::set<std::string> atWork = temporaries();
    ASSERT_EQ(atWork.size(), 1u);
    const std::string live = *atWork.begin();
    // Backdating the live writer's temporary by three hours shows that age alone does not get it
    // removed.
    std::filesystem::last_write_time(live, std::filesystem::last_write_time(live) - std::chrono::hours(3));
    // A process that saves and is killed at the rename: its temporary stays.
    const pid_t child = ::fork();
    if (child == 0) {
        // The kill fault fires at the first rename, so the process dies with its temporary written
        // and never renamed into place.
        orm::SetFileFault(orm::kFaultRename, 1, orm::kFaultKill);
        orm::ReplaceFileContents(home.folder() + "/slot", "partial", 7, nullptr, orm::kSaveTemporaryPrefix);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have died from SIGKILL. An exit through _exit would mean the rename was never
    // reached.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::set<std::string> dead = temporaries();
    dead.erase(live);
    ASSERT_EQ(dead.size(), 1u);
    // Both files carry the prefix, and one even holds the dead child's pid, but neither is a
    // temporary that a writer made. The save must leave both alone.
    const std::string lookAlike = home.folder() + "/.SAVEGAME-" + std::to_string(child) + "-77.tmp";
    const std::string other = home.folder() + "/.SAVEGAME-00000000000000aa";
    savetest::WriteFile(lookAlike, "not ours");
    savetest::WriteFile(other, "not ours");

    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    // The save into the same folder is what triggers removal of the dead writer's temporary.
    manager.RequestSave(c.Params("slot"), savetest::BufferOf("data"));
    ASSERT_TRUE(PumpUntil(manager, c, 1));
    EXPECT_FALSE(std::filesystem::exists(*dead.begin()));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(lookAlike));
    EXPECT_TRUE(std::filesystem::exists(other));
    manager.StopWorker();
    ::close(hold[1]);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_EQ(status, 0);
}

TEST(SaveData, HeaderTimeAndBuffers) {
    orm::DateTime_c t{2026, 12, 14, 10, 59, 33, 123456};
    unsigned low = 0, high = 0;
    orm::PackSaveTime(t, &low, &high);
    // With the date 2026-12-14 10:59:33, low holds day<<27 | hour<<22 | minute<<16 | second<<10,
    // and the last field 123456 appears as 123 in the low bits.
    EXPECT_EQ(low, (14u << 27) | (10u << 22) | (59u << 16) | (33u << 10) | 123u);
    EXPECT_EQ(high, (2026u << 4) | 12u);

    orm::SaveDataBuffer_c b("abc", 3);
    // 3 payload bytes plus 32 bytes of header room make 35, and that header room starts zeroed.
    EXPECT_EQ(b.GetSize(), 35);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetData()) + 32, 3), "abc");
    EXPECT_EQ(b.GetData()[0], 0);
    // Resizing to 10 makes the size 42, and the new payload bytes are zero.
    EXPECT_TRUE(b.Resize(nullptr, 10));
    EXPECT_EQ(b.GetSize(), 42);
    EXPECT_EQ(b.GetData()[32], 0);
    // A negative size and one near 2^31 are both refused, and the size stays 42.
    EXPECT_FALSE(b.Resize(nullptr, -1));
    EXPECT_FALSE(b.Resize(nullptr, 0x7FFFFFF0));
    EXPECT_EQ(b.GetSize(), 42);
    // A buffer made from a whole file image is all image: 7 bytes in total and a payload size of
    // 0.
    orm::SaveDataBuffer_c image(orm::SaveDataBuffer_c::FileImage_t{}, 7, "1234567");
    EXPECT_EQ(image.GetSize(), 7);
    EXPECT_EQ(image.GetPayloadSize(), 0);

    orm::AtomicRefHolder<orm::SaveDataBuffer_c> h1 = new orm::SaveDataBuffer_c(nullptr, 1);
    orm::AtomicRefHolder<orm::SaveDataBuffer_c> h2 = h1;
    EXPECT_EQ(h1->GetRefCount(), 2);
    // Assigning the holder its own pointer must neither drop nor add a reference.
    h2 = h2.Get();  // self-assignment keeps the object
    EXPECT_EQ(h1->GetRefCount(), 2);
    h2.Reset();
    EXPECT_EQ(h1->GetRefCount(), 1);
}

TEST(SaveData, ScramblersAreTheirOwnInverse) {
    std::string bytes = savetest::Pattern(1000, 4);
    const std::string original = bytes;
    orm::ScrambleSaveBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    EXPECT_NE(bytes, original);
    orm::ScrambleSaveBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    EXPECT_EQ(bytes, original);
    // The save keystream visits every byte value before it repeats.
    std::string zeros(256, '\0');
    // XOR with zeros leaves only the keystream, so 256 distinct bytes show that its first 256
    // values are all different.
    orm::ScrambleSaveBytes(reinterpret_cast<unsigned char*>(zeros.data()), zeros.size());
    EXPECT_EQ(std::set<char>(zeros.begin(), zeros.end()).size(), 256u);

    orm::ScrambleBufferBytes(reinterpret_cast<unsigned char*>(bytes.data()), 1000);
    EXPECT_NE(bytes, original);
    orm::ScrambleBufferBytes(reinterpret_cast<unsigned char*>(bytes.data()), 1000);
    EXPECT_EQ(bytes, original);
}
