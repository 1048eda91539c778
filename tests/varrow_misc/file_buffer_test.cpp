// Whole-file loading and saving with the gzip hook, and the path helpers.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/mallocator.h"
#include "lib/varrow_misc/file_buffer.h"
#include "tests/engine/file_test_util.h"

namespace {

using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

class FileBufferTest : public ::testing::Test {
protected:
    void SetUp() override { SetFileLoadFunctor(ReadGzipFileHook); }
    void TearDown() override { SetFileLoadFunctor(nullptr); }
    // The virtual path of a file in the scratch folder.
    std::string Raw(const std::string& name) const { return "/raw/" + (temp / name); }
    std::string Loaded(const std::string& name, bool binary, int* result = nullptr) {
        FileBuffer file;
        if (binary)
            file.SetBinary();
        else
            file.SetText();
        const int r = file.Load(Raw(name).c_str());
        if (result) *result = r;
        return r == 0 ? std::string(reinterpret_cast<const char*>(file.Data()), file.Size()) : "<failed>";
    }
    void Gzip(const std::string& name) { ASSERT_EQ(Shell("gzip -k -f " + Quote(temp / name)), 0); }
    filetest::TempDir temp;
};

TEST_F(FileBufferTest, TheGzipTwinWinsOverThePlainFile) {
    WriteHostFile(temp / "x.tga", "compressed twin");
    Gzip("x.tga");
    WriteHostFile(temp / "x.tga", "plain file");
    EXPECT_EQ(Loaded("x.tga", true), "compressed twin");
    std::filesystem::remove(temp / "x.tga.gz");
    EXPECT_EQ(Loaded("x.tga", true), "plain file");
    // Without the hook only the plain file is read.
    Gzip("x.tga");
    WriteHostFile(temp / "x.tga", "plain again");
    SetFileLoadFunctor(nullptr);
    EXPECT_EQ(Loaded("x.tga", true), "plain again");
}

TEST_F(FileBufferTest, SizesAndText) {
    // Exactly one inflate step of output needs a second, empty step.
    WriteHostFile(temp / "step.bin", std::string(65536, 'q'));
    Gzip("step.bin");
    std::filesystem::remove(temp / "step.bin");
    EXPECT_EQ(Loaded("step.bin", true), std::string(65536, 'q'));

    // Text ends in one NUL, counted, from a plain file and from a twin.
    WriteHostFile(temp / "t.txt", "abc");
    EXPECT_EQ(Loaded("t.txt", false), std::string("abc\0", 4));
    Gzip("t.txt");
    EXPECT_EQ(Loaded("t.txt", false), std::string("abc\0", 4));

    int result = 0;
    WriteHostFile(temp / "empty", "");
    EXPECT_EQ(Loaded("empty", true, &result), "<failed>");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Loaded("missing", true), "<failed>");
    FileBuffer unnamed;
    EXPECT_EQ(unnamed.Load(""), -1);
}

TEST_F(FileBufferTest, GzipErrorsAreNotData) {
    // A damaged twin is passed over for the plain file; cut short with no plain
    // file, the load fails.
    WriteHostFile(temp / "d.bin", std::string("\x1f\x8b\x08\x00garbage-not-deflate", 24));
    std::filesystem::rename(temp / "d.bin", temp / "d.bin.gz");
    WriteHostFile(temp / "d.bin", "plain");
    EXPECT_EQ(Loaded("d.bin", true), "plain");
    WriteHostFile(temp / "c.bin", std::string(200000, 'z') + std::string(5000, 'y'));
    Gzip("c.bin");
    const std::string whole = ReadHostFile(temp / "c.bin.gz");
    std::filesystem::remove(temp / "c.bin");
    WriteHostFile(temp / "c.bin.gz", whole.substr(0, whole.size() - 9));
    EXPECT_EQ(Loaded("c.bin", true), "<failed>");

    // Two members inflate as one file; what follows the last is ignored; the
    // limit refuses a file inflating past it.
    const std::string both = whole + whole + "trailing";
    const std::string& a = whole;
    FileBytes out;
    ASSERT_TRUE(InflateGzip(reinterpret_cast<const u8*>(both.data()), both.size(), out));
    EXPECT_EQ(out.Size(), 2 * 205000u);
    out.Clear();
    EXPECT_FALSE(InflateGzip(reinterpret_cast<const u8*>(a.data()), a.size(), out, 204999));
    out.Clear();
    EXPECT_TRUE(InflateGzip(reinterpret_cast<const u8*>(a.data()), a.size(), out, 205000));
}

// Stands for the machine's memory while it is the thread's allocator: it
// serves every block the loads take (in the runtime heap's block format, so
// that a block outliving it is freed as any such block), counts what they
// hold at most, and refuses any block above a size (memory that cannot be
// had).
class MeteredAllocator final : public orm::Allocator_c {
public:
    explicit MeteredAllocator(u64 most) : m_most(most), m_previous(orm::SetThreadAllocator(this)) {}
    ~MeteredAllocator() override { orm::SetThreadAllocator(m_previous); }
    u64 Peak() const { return m_peak; }
    u64 Held() const { return m_held; }

    void* Alloc(u32 size) override { return AllocAligned(size, 16); }
    void* AllocAligned(u32 size, u32 alignment) override {
        if (size > m_most) return nullptr;
        void* block = orm::Mallocator_c::AllocAny(size, alignment < 16 ? 16 : alignment);
        if (!block) return nullptr;
        m_held += Usable(block);
        if (m_held > m_peak) m_peak = m_held;
        return block;
    }
    void Free(void* ptr) override {
        if (!ptr) return;
        if (orm::IsInEngineHeap(ptr)) {
            orm::GetEngineHeapAllocator()->Free(ptr);  // taken before this allocator
            return;
        }
        m_held -= Usable(ptr);
        orm::Mallocator_c::FreeAny(ptr);
    }
    void* Realloc(void* ptr, u32 size, u32 alignment) override {
        void* fresh = AllocAligned(size, alignment);
        if (fresh && ptr) std::memcpy(fresh, ptr, std::min<u64>(size, Usable(ptr)));
        if (fresh) Free(ptr);
        return fresh;
    }
    u32 BlockSize(void* ptr) override { return static_cast<u32>(Usable(ptr)); }
    void* GetPoolBase() override { return nullptr; }
    u64 GetTotalSize() override { return m_most; }
    u64 GetFreeSize() override { return m_most - m_held; }

private:
    // The bytes from the block to the end of the runtime heap's block around
    // it (its header word says how far in the block lies).
    static u64 Usable(void* ptr) {
        const u32 words = static_cast<const u32*>(ptr)[-1] & 0x00FFFFFFu;
        char* raw = static_cast<char*>(ptr) - 4 * u64(words) - 4;
        return malloc_usable_size(raw) - u64(static_cast<char*>(ptr) - raw);
    }

    const u64 m_most;
    orm::Allocator_c* const m_previous;
    u64 m_held = 0, m_peak = 0;
};

// A file within the most its reader takes that no memory can be had for is
// said to be too large to hold, never damaged or unreadable: a plain file,
// and a twin whose inflated data needs more than can be had in one piece
// (the room it declares cannot be had, nor can the steps be joined).
TEST_F(FileBufferTest, FilesNoMemoryCanBeHadForAreTooLargeToHold) {
    const u64 MiB = 1 << 20;
    WriteHostFile(temp / "plain.bin", std::string(6 * MiB, 'p'));
    WriteHostFile(temp / "twin.bin", std::string(6 * MiB, 't'));
    Gzip("twin.bin");
    std::filesystem::remove(temp / "twin.bin");
    struct Case {
        const char* name;
        std::string said;
    };
    const Case cases[] = {
        {"plain.bin", "it is 6291456 bytes, too large to hold in memory"},
        {"twin.bin", "its gzip twin `" + Raw("twin.bin.gz") +
                         "` is not read: it inflates to at least 6291456 bytes, too large to hold in memory"},
    };
    for (const Case& c : cases) {
        int result = 0;
        FileLoadFailure failure = FileLoadFailure::kNone;
        std::string said;
        said.reserve(512);  // filled in place while the allocator below is the thread's
        u64 held = 0;
        {
            MeteredAllocator memory(4 * MiB);
            {
                FileBuffer file;
                file.SetBinary();
                result = file.Load(Raw(c.name).c_str());
                failure = file.GetFailure();
                said.assign(DescribeSizeRefusal(file.GetSizeRefusal(), "a file read whole"));
            }
            held = memory.Held();
        }
        EXPECT_EQ(result, -1) << c.name;
        EXPECT_EQ(failure, FileLoadFailure::kNoRoom) << c.name;
        EXPECT_EQ(said, c.said);
        EXPECT_LT(held, 4096u) << c.name;  // none of its bytes are left behind
    }
    // With the memory there, both load.
    EXPECT_EQ(Loaded("plain.bin", true).size(), 6 * MiB);
    EXPECT_EQ(Loaded("twin.bin", true), std::string(6 * MiB, 't'));
}

// Inflating stops one byte past the most the reader takes: a twin refused
// for inflating past it holds no more than that, whether it declares its
// size (gzip's own) or declares less (a one-byte member after it), and one
// that inflates to exactly the most is held once, in the block its declared
// size reserved.
TEST_F(FileBufferTest, RefusedTwinsHoldNoMoreThanTheMost) {
    const u64 most = 8 << 20;
    ASSERT_EQ(Shell("cd " + Quote(temp.path()) + " && head -c " + std::to_string(most) +
                    " /dev/zero | gzip -1 > exact.bin.gz && head -c " + std::to_string(most + 1) +
                    " /dev/zero | gzip -1 > past.bin.gz && printf x | gzip > x.gz && cat exact.bin.gz x.gz > "
                    "joined.bin.gz"),
              0);
    struct Case {
        const char* name;
        int result;
        FileLoadFailure failure;
    };
    const Case cases[] = {
        {"exact.bin", 0, FileLoadFailure::kNone},
        {"past.bin", -1, FileLoadFailure::kTooLarge},
        {"joined.bin", -1, FileLoadFailure::kTooLarge},
    };
    for (const Case& c : cases) {
        int result = 0;
        u32 size = 0;
        FileLoadFailure failure = FileLoadFailure::kNone;
        u64 peak = 0;
        {
            MeteredAllocator memory(u64(1) << 32);
            {
                FileBuffer file;
                file.SetBinary();
                file.SetMaxSize(most);
                result = file.Load(Raw(c.name).c_str());
                size = file.Size();
                failure = file.GetFailure();
            }
            peak = memory.Peak();
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(size, most) << c.name;
        }
        // The most and one byte, the compressed file (some KiB) and the
        // bookkeeping: far below the twice the most that growing by doubling
        // would reach.
        EXPECT_LE(peak, most + 1 + (256 << 10)) << c.name;
        EXPECT_GE(peak, most) << c.name;
    }
}

TEST_F(FileBufferTest, SavesReplaceTheFileWhole) {
    FileBuffer file;
    const std::string bytes("bin\0ary", 7);
    ASSERT_TRUE(file.Bytes().Resize(7));
    std::memcpy(file.Bytes().Data(), bytes.data(), 7);
    WriteHostFile(temp / "out.bin", "an older, longer file");
    EXPECT_EQ(file.Save(Raw("out.bin").c_str()), 0);
    EXPECT_EQ(ReadHostFile(temp / "out.bin"), bytes);
    // Text is written up to its NUL (it used to write nothing and succeed).
    file.SetText();
    EXPECT_EQ(file.Save(Raw("out.txt").c_str()), 0);
    EXPECT_EQ(ReadHostFile(temp / "out.txt"), "bin");
    // A save that cannot be written fails and leaves nothing behind.
    EXPECT_EQ(file.Save(Raw("no/such/folder/out.bin").c_str()), -1);
    EXPECT_EQ(file.Save(""), -1);
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
}

TEST_F(FileBufferTest, ExistenceAndPng) {
    WriteHostFile(temp / "only.gz.txt", "x");
    WriteHostFile(temp / "twin.txt.gz", "x");
    EXPECT_TRUE(FileExistsWithGzip(Raw("twin.txt").c_str()));
    EXPECT_TRUE(FileExistsWithGzip(Raw("only.gz.txt").c_str()));
    EXPECT_FALSE(FileExistsWithGzip(Raw("none.txt").c_str()));
    WriteHostFile(temp / "sig.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    WriteHostFile(temp / "not.png", "GIF89a..");
    EXPECT_TRUE(FileBuffer::IsPngFile(Raw("sig.png").c_str()));
    EXPECT_FALSE(FileBuffer::IsPngFile(Raw("not.png").c_str()));
}

TEST(PathHelpers, ExtensionsIgnoreSeparators) {
    struct Case {
        const char* path;
        const char* extension;
        const char* stripped;
    };
    const Case cases[] = {
        {"Textures/White.dds", ".dds", "Textures/White"},
        {"name", "name", "name"},
        {"dir.d/file", ".d/file", "dir"},
        {"a.b.tga", ".tga", "a.b"},
        {".hidden", ".hidden", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
    }
}

}  // namespace
