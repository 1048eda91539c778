// The serializer's reader and the pack's unpacking against damaged input:
// every prefix, every byte flipped, random words overwritten, wrong-kind
// back references and deep nesting. Nothing may crash, hang or reserve
// beyond the caps (run under AddressSanitizer too); results are null or a
// failure code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "app/main/script_setup.h"
#include "lib/varrow_misc/auto_fixed_save.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/data_pack.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmUserArray.h"

namespace {

using varrow_misc::ScriptValueSerializer;

struct Scripting {
    gmMachine machine;
    Scripting() { SetUpGameScripting(&machine); }
    ~Scripting() { ShutdownGameScripting(&machine); }

    // The global a script statement set.
    gmVariable Run(const char* source, const char* name)
    {
        EXPECT_EQ(machine.RunSource(source, nullptr, true, "serializer_test"), 0) << source;
        return machine.GetGlobals()->GetByName(&machine, name);
    }
};

// A value reaching every kind of payload, and the manager it was mapped with.
constexpr char kSample[] = R"(
global manager = K.NewVramManager();
global verts = K.NewNBufferedVertexArray(1, "POSITION_4F_COLOR_4H", 8, manager);
verts.Begin();
verts.PushBack(vector4(1, 2, 3, 1), vector4(1, 0, 0, 1));
verts.End();
global sample = table(i = 1, f = 2.5, v = vector3(1, 2, 3), q = vector4(1, 2, 3, 4), s = "soup", l = int64(7),
                      c = colortype(0.5), ai = array_int(1, 2), af = array_float(0.5), al = array_int64_values(3),
                      w = K.NewWString("wide"), r = K.NewRawBuffer(4), a = array(1, "soup", null), verts = verts);
sample.me = sample;
)";

std::vector<u8> Serialize(Scripting& s, const gmVariable& value, bool mapManager)
{
    ScriptValueSerializer writer;
    if (mapManager) writer.Map(&s.machine, s.machine.GetGlobals()->GetByName(&s.machine, "manager"));
    std::vector<u8> bytes;
    std::string error;
    writer.SerializeTo(&s.machine, value, bytes, &error);
    EXPECT_EQ(error, "");
    return bytes;
}

// Reads bytes with a serializer that mapped the manager; the machine collects
// what the read made afterwards.
gmVariable Read(Scripting& s, const std::vector<u8>& bytes, std::string* error = nullptr)
{
    ScriptValueSerializer reader;
    reader.Map(&s.machine, s.machine.GetGlobals()->GetByName(&s.machine, "manager"));
    return reader.DeserializeFrom(&s.machine, bytes.data(), bytes.size(), nullptr, error);
}

TEST(Serializer, DamagedStreamsReadAsNullOrAValue)
{
    Scripting s;
    const gmVariable sample = s.Run(kSample, "sample");
    const std::vector<u8> good = Serialize(s, sample, true);
    ASSERT_GT(good.size(), 100u);
    EXPECT_TRUE(Read(s, good).IsTable());
    // Every prefix short of the whole fails.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(Read(s, std::vector<u8>(good.begin(), good.begin() + cut)).IsNull()) << cut;
    // Every byte flipped; random words overwritten with huge, small and id values.
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<u8> b = good;
        b[at] ^= 0xFF;
        Read(s, b);
    }
    std::mt19937 random(7);
    const u32 words[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x00010000u, 0x00000001u, 0x00000002u, 0x00FA0000u, 0x03E80000u};
    for (int round = 0; round < 3000; ++round) {
        std::vector<u8> b = good;
        for (int k = 0, n = 1 + int(random() % 3); k < n; ++k) {
            const size_t at = 4 + random() % (b.size() - 8);
            const u32 w = random() % 2 ? words[random() % std::size(words)] : u32(random());
            for (int i = 0; i < 4; ++i) b[at + size_t(i)] = u8(w >> (24 - 8 * i));
        }
        Read(s, b);
        if (round % 500 == 0) s.machine.RunGarbageCollector(true);
    }
    s.machine.RunGarbageCollector(true);
}

TEST(Serializer, BackReferencesMustNameTheirKindAndNestingIsCapped)
{
    Scripting s;
    // A table whose value refers back to id 2 (its string key) as a table.
    const std::vector<u8> wrongKind = {0x14, 0x76, 0x53, 0x47, 0, 4, 0, 1, 0, 0, 0, 1, 0, 0,  // table 1, one entry
                                       0, 5, 0, 2, 0, 0, 0, 1, 'k', 0,                      // key: string 2
                                       0, 4, 0, 2};                                         // value: table 2?
    EXPECT_TRUE(Read(s, wrongKind).IsNull());

    // 1,000,000 tables, each the only value of the one before.
    std::vector<u8> deep = {0x14, 0x76, 0x53, 0x47, 0, 4};
    const u8 level[] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4};  // id 0, one entry, int key, tagged value
    for (int i = 0; i < 1000000; ++i) deep.insert(deep.end(), level, level + sizeof level);
    EXPECT_TRUE(Read(s, deep).IsNull());

    // Counts past the bytes left fail before anything is reserved.
    std::string why;
    const std::vector<u8> huge = {0x14, 0x76, 0x53, 0x47, 0, 12, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
    EXPECT_TRUE(Read(s, huge, &why).IsNull());
    EXPECT_EQ(why, "a count of 2147483647 is more than the 4 bytes left can hold");
    const std::vector<u8> nulls = {0x14, 0x76, 0x53, 0x47, 0, 6, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 1, 0, 10};
    EXPECT_TRUE(Read(s, nulls, &why).IsNull());
    EXPECT_NE(why.find("without bytes"), std::string::npos) << why;
    // Elements of no bytes are bounded in all of a serializer's reads, not in
    // each array: one array of the whole allowance (262,144 nulls) reads, two
    // arrays of 196,608 in one stream do not.
    static_assert(ScriptValueSerializer::kMaxEmptyElements == 0x40000);
    const std::vector<u8> someNulls = {0x14, 0x76, 0x53, 0x47, 0, 6, 0, 1, 0, 0x04, 0, 0, 0, 1, 0, 10};
    // Elements of a tag that has no type (none has 24999) read as null too.
    const std::vector<u8> unknown = {0x14, 0x76, 0x53, 0x47, 0, 6, 0, 1, 0, 0, 0, 3, 0, 1, 0x61, 0xA7};
    for (const auto& [bytes, count] : {std::pair{someNulls, 0x40000}, std::pair{unknown, 3}}) {
        gmUserArrayBase* array = gmGetUserArray(Read(s, bytes), GM_ARRAY);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->GetSize(), count);
        for (i32 i : {0, count / 2, count - 1}) EXPECT_TRUE(array->GetAt(i).IsNull()) << i;
    }
    std::vector<u8> twice = {0x14, 0x76, 0x53, 0x47, 0, 6, 0, 1, 0, 0, 0, 2, 0, 0};
    for (u8 id : {2, 3}) twice.insert(twice.end(), {0, 6, 0, id, 0, 0x03, 0, 0, 0, 1, 0, 10});
    EXPECT_TRUE(Read(s, twice).IsNull());
    s.machine.RunGarbageCollector(true);

    // Writing nests no deeper than the cap either: the error names it and
    // the stream is whole.
    gmVariable root = gmVariable::Table(s.machine.NewTable());
    s.machine.GetGlobals()->SetByName(&s.machine, "deep", root);
    gmTableObject* t = root.GetTableObjectSafe();
    for (int i = 0; i < 5000; ++i) {
        gmTableObject* next = s.machine.NewTable();
        t->Set(&s.machine, gmVariable::Int(0), gmVariable::Table(next));
        t = next;
    }
    ScriptValueSerializer writer;
    std::vector<u8> bytes;
    std::string error;
    writer.SerializeTo(&s.machine, root, bytes, &error);
    EXPECT_NE(error.find("nest deeper"), std::string::npos) << error;
    EXPECT_TRUE(Read(s, bytes).IsTable());
}

// One reader of four streams, each declaring an array of 2^20 nulls in 16
// bytes (the fuzz corpus's null_arrays.bin): the allowance of elements without
// bytes is the serializer's, so every stream is refused before its array is
// made, and the refusals hold until Clear gives the allowance back.
TEST(Serializer, ElementsWithoutBytesShareOneAllowancePerSerializer)
{
    Scripting s;
    std::ifstream file(std::string(TEST_SOURCE_DIR) + "/tests/fuzz/corpus/serializer/null_arrays.bin",
                       std::ios::binary);
    const std::vector<u8> input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(input.size(), 65u);
    ScriptValueSerializer reader(input[0] & 1);
    const i64 before = s.machine.GetSystemMemUsed();
    size_t at = 1;
    int streams = 0;
    for (; at < input.size(); ++streams) {
        size_t consumed = 0;
        std::string error;
        const gmVariable v =
            reader.DeserializeFrom(&s.machine, input.data() + at, input.size() - at, &consumed, &error);
        EXPECT_TRUE(v.IsNull());
        EXPECT_EQ(error, "an array of 1048576 elements without bytes is more than the 262144 left of this "
                         "serializer's 262144");
        ASSERT_EQ(consumed, 16u);
        at += consumed;
    }
    EXPECT_EQ(streams, 4);
    EXPECT_LT(s.machine.GetSystemMemUsed() - before, i64(1) << 20);

    // Three arrays of 2^17 nulls written by one writer: the first two take
    // the whole allowance, the third is refused until Clear.
    ScriptValueSerializer writer;
    std::vector<std::vector<u8>> written(3);
    for (std::vector<u8>& bytes : written) {
        gmUserArrayBase* array = NewVariableArray(&s.machine, 1 << 17);
        ASSERT_NE(array, nullptr);
        s.machine.GetGlobals()->Set(&s.machine, gmVariable::Int(i32(&bytes - written.data())), array->AsVariable());
        writer.SerializeTo(&s.machine, array->AsVariable(), bytes);
        ASSERT_EQ(bytes.size(), 16u);
    }
    std::string error;
    auto read = [&](const std::vector<u8>& bytes) {
        gmUserArrayBase* array =
            gmGetUserArray(reader.DeserializeFrom(&s.machine, bytes.data(), bytes.size(), nullptr, &error), GM_ARRAY);
        return array ? array->GetSize() : -1;
    };
    EXPECT_EQ(read(written[0]), 1 << 17);
    EXPECT_EQ(read(written[1]), 1 << 17);
    EXPECT_EQ(read(written[2]), -1);
    EXPECT_NE(error.find("more than the 0 left"), std::string::npos) << error;
    reader.Clear();
    EXPECT_EQ(read(written[2]), 1 << 17) << error;
    EXPECT_EQ(error, "");
    s.machine.RunGarbageCollector(true);
}

// A pack's codes, and damaged packs.
TEST(DataPack, CodesAndDamagedPacks)
{
    Scripting s;
    const gmVariable sample = s.Run(kSample, "sample");
    auto pack = [&](const gmVariable& v) {
        common::StrongHandle<varrow_misc::BinaryStreamerMemory> p(varrow_misc::PackScriptValue(&s.machine, v));
        return p->Bytes();
    };
    auto unpack = [&](const std::vector<u8>& bytes, gmVariable* out = nullptr) {
        varrow_misc::BinaryStreamerMemory streamer;
        std::vector<u8> copy = bytes;
        streamer.OpenMemory(varrow_misc::BinaryStreamer::kReadWrite, &copy);
        gmVariable v;
        const i32 code = varrow_misc::UnpackScriptValue(&s.machine, streamer, v);
        if (out) *out = v;
        return code;
    };
    // The manager is not mapped by a pack's own serializer: leave the array out.
    s.Run("sample.verts = null; global five = 5;", "five");
    const std::vector<u8> good = pack(sample);
    gmVariable out;
    ASSERT_EQ(unpack(good, &out), 0);
    EXPECT_TRUE(out.GetTableObjectSafe()->GetByName(&s.machine, "data").IsTable());
    EXPECT_EQ(unpack(pack(gmVariable::Int(5)), &out), 0);
    EXPECT_EQ(out.GetTableObjectSafe()->GetByName(&s.machine, "data").m_int, 5);

    std::vector<u8> one = good;
    one[good.size() / 2] ^= 0x10;
    EXPECT_EQ(unpack(one), 255);
    EXPECT_EQ(unpack(std::vector<u8>(good.begin(), good.begin() + 4)), 254);
    // A checksum that matches bytes that do not inflate.
    std::vector<u8> junk = {0, 0, 0, 0, 1, 2, 3, 4, 5};
    const u32 crc = varrow_misc::Crc32(junk.data() + 4, junk.size() - 4);
    for (int i = 0; i < 4; ++i) junk[size_t(i)] = u8(crc >> (24 - 8 * i));
    varrow_misc::ScrambleBuffer(junk.data(), u32(junk.size()));
    EXPECT_EQ(unpack(junk), 254);

    for (size_t cut = 0; cut < good.size(); ++cut) unpack(std::vector<u8>(good.begin(), good.begin() + cut));
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<u8> b = good;
        b[at] ^= 0xFF;
        EXPECT_NE(unpack(b), 0) << at;
    }
    EXPECT_EQ(varrow_misc::Crc32("abc", 3), 0x352441C2u);

    // DecryptData reads a pack's layout; every prefix stays inside its bytes.
    std::vector<u8> copy = good;
    EXPECT_TRUE(varrow_misc::DecryptInPlace(copy.data(), copy.size()));
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<u8> prefix(good.begin(), good.begin() + cut);
        EXPECT_FALSE(varrow_misc::DecryptInPlace(prefix.data(), prefix.size())) << cut;
    }
}

// The cloud copy's date: each "%s" in turn, day, month, year, hour, minute,
// second; the format never reaches printf.
TEST(SaveGames, CloudDateFormatting)
{
    const u64 packed = u64(2026) << 36 | u64(3) << 32 | u64(5) << 27 | u64(7) << 22 | u64(8) << 16 | u64(9) << 10 | 999;
    EXPECT_EQ(varrow_misc::FormatCloudSaveDateTime("%s/%s/%s %s:%s:%s %d%% %s %n", packed),
              "05/03/2026 07:08:09 %d%  %n");
    EXPECT_EQ(varrow_misc::FormatCloudSaveDateTime("%s.%s", 0), "00.00");
}

}  // namespace
