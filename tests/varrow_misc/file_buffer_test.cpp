// Whole-file loading and saving with the gzip hook, and the path helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
    std::vector<u8> out;
    ASSERT_TRUE(InflateGzip(reinterpret_cast<const u8*>(both.data()), both.size(), out));
    EXPECT_EQ(out.size(), 2 * 205000u);
    out.clear();
    EXPECT_FALSE(InflateGzip(reinterpret_cast<const u8*>(a.data()), a.size(), out, 204999));
    out.clear();
    EXPECT_TRUE(InflateGzip(reinterpret_cast<const u8*>(a.data()), a.size(), out, 205000));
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
