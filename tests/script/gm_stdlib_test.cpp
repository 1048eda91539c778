// The system, math and string libraries called from native code: the random
// generator against the standard MT19937, recursive folder deletion around
// symbolic links, and line reading of a CRLF file made by printf.
#include "script/gmMachine.h"
#include "script/gmRandom.h"
#include "script/gmUserArray.h"
#include "script/lib/gmMathLib.h"
#include "script/lib/gmStringLib.h"
#include "script/lib/gmSystemLib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A machine with the libraries, running sources at once and reading globals.
struct Scripted {
    gmMachine machine;
    Scripted()
    {
        RegisterSystemFileLibrary(&machine);
        RegisterMathLibrary(&machine);
        RegisterStringLibrary(&machine);
        RegisterArrayTypes(&machine);
    }
    void Run(const std::string& source)
    {
        ASSERT_EQ(machine.RunSource(source.c_str()), 0) << source;
        machine.GetLog().PrintAllAndClear(stderr);
    }
    gmVariable Global(const char* name) { return machine.GetGlobals()->GetByName(&machine, name); }
    i32 Int(const char* name)
    {
        const gmVariable v = Global(name);
        EXPECT_EQ(v.m_type, GM_INT) << name;
        return v.m_int;
    }
    std::string Text(const char* name)
    {
        const gmVariable v = Global(name);
        if (v.m_type != GM_STRING) return "<not a string>";
        return std::string(v.m_string->GetString(), size_t(v.m_string->GetLength()));
    }
};

// A scratch folder of its own per test.
struct Scratch {
    fs::path root;
    Scratch()
    {
        root = fs::temp_directory_path() /
               ("gm_stdlib_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Scratch()
    {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
};

void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

}  // namespace

TEST(gmRandom, MatchesStandardMersenneTwister)
{
    for (u32 seed : {5489u, 1u, 54894172u, 0xFFFFFFFFu}) {
        std::mt19937 reference(seed);
        gmRandomSeed(seed);
        // Past one regeneration of the 624 words.
        for (int i = 0; i < 1500; ++i) ASSERT_EQ(gmRandomInt(), i32(reference() >> 1)) << seed << " " << i;
    }
    EXPECT_EQ(gmRandomRange(5, 5), 5);
    EXPECT_EQ(gmRandomBelow(0), 0);
    gmRandomSeed(7);
    const i32 first = gmRandomInt();
    gmRandomSeed(7);
    EXPECT_EQ(gmRandomRange(9, 9), 9);  // draws nothing
    EXPECT_EQ(gmRandomInt(), first);
    // The whole int range as a span: the draw itself, counted from the
    // smallest int (every draw is below the span), without overflow.
    std::mt19937 reference(7);
    reference();  // the draw compared with first above
    for (int i = 0; i < 1000; ++i) {
        const i32 r = gmRandomRange(-2147483647 - 1, 2147483647);
        ASSERT_EQ(i64(r), i64(-2147483647 - 1) + i64(reference() >> 1)) << i;
        reference();  // the next call's draw
        const i32 below = gmRandomRange(10, 3);
        ASSERT_TRUE(below >= 10 && below < 17) << below;
    }
}

TEST(SystemLibrary, RecursiveDeleteStaysInsideTheTree)
{
    Scratch scratch;
    const fs::path outside = scratch.root / "outside";
    const fs::path tree = scratch.root / "tree";
    fs::create_directories(outside / "deep");
    Touch(outside / "keep.txt");
    Touch(outside / "deep" / "keep2.txt");
    fs::create_directories(tree / "a" / "b");
    Touch(tree / "a" / "b" / "file.txt");
    Touch(tree / "top.txt");
    fs::create_directory_symlink(outside, tree / "link_to_outside");
    fs::create_directory_symlink(outside, tree / "a" / "nested_link");
    fs::create_symlink(outside / "keep.txt", tree / "file_link");
    fs::create_symlink(scratch.root / "missing", tree / "dangling");
    // A read-only folder and a read-only file inside the tree.
    fs::create_directories(tree / "ro");
    Touch(tree / "ro" / "locked.txt");
    fs::permissions(tree / "ro" / "locked.txt", fs::perms::owner_read);
    fs::permissions(tree / "ro", fs::perms::owner_read | fs::perms::owner_exec);

    char before[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);

    Scripted s;
    // The top folder given as a symbolic link is not a folder to delete.
    s.Run("global linkResult = system.DeleteFolder(\"/raw/" + (tree / "link_to_outside").string() + "\", 1);");
    EXPECT_EQ(s.Int("linkResult"), 0);
    s.Run("global result = system.DeleteFolder(\"/raw/" + tree.string() + "/\", 1);");
    EXPECT_EQ(s.Int("result"), 1);

    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "deep" / "keep2.txt"));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    EXPECT_STREQ(before, after);

    // Paths longer than the host's old limit are refused; missing folders and files give 0.
    const std::string longPath = "/raw/" + scratch.root.string() + "/" + std::string(260, 'x');
    s.Run("global longResult = system.DeleteFolder(\"" + longPath + "\", 1);");
    EXPECT_EQ(s.Int("longResult"), 0);
    s.Run("global missing = system.DeleteFolder(\"/raw/" + (scratch.root / "none").string() + "\", 1);");
    EXPECT_EQ(s.Int("missing"), 0);
    s.Run("global onFile = system.DeleteFolder(\"/raw/" + (outside / "keep.txt").string() + "\", 1);");
    EXPECT_EQ(s.Int("onFile"), 0);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(SystemLibrary, ReadLineKeepsTheCarriageReturnOfACrlfLine)
{
    Scratch scratch;
    const fs::path file = scratch.root / "crlf.txt";
    const fs::path longFile = scratch.root / "long.txt";
    ASSERT_EQ(std::system(("printf 'ab\\r\\n' > '" + file.string() + "'").c_str()), 0);
    Touch(longFile, std::string(1500, 'z') + "\nlast");
    Scripted s;
    s.Run("local f = system.File(); f.Open(\"" + file.string() +
          "\"); global line = f.ReadLine(); global rest = f.ReadLine(); f.Close();"
          "f.Open(\"" + longFile.string() +
          "\"); global p1 = f.ReadLine(); global p2 = f.ReadLine(); global p3 = f.ReadLine();");
    EXPECT_EQ(s.Text("line"), "ab\r");
    EXPECT_EQ(s.Global("rest").m_type, GM_NULL);
    // A long line comes back in pieces of 1023 bytes.
    EXPECT_EQ(s.Text("p1"), std::string(1023, 'z'));
    EXPECT_EQ(s.Text("p2"), std::string(477, 'z'));
    EXPECT_EQ(s.Text("p3"), "last");
}

TEST(SystemLibrary, ExecRunsTheJoinedText)
{
    Scratch scratch;
    const fs::path out = scratch.root / "out.txt";
    Scripted s;
    // Every argument is followed by one space: the command is «printf '[%s]' "a 5 " > out ».
    s.Run("global status = system.Exec(\"printf '[%s]' \\\"a\", 5, \"\\\" >\", \"" + out.string() + "\");");
    EXPECT_EQ(s.Int("status"), 0);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[a 5 ]");
    s.Run("global failed = system.Exec(\"exit 7\");");
    EXPECT_EQ(s.Int("failed"), 7);
}

TEST(StringLibrary, SplitGivesAnArrayOfStrings)
{
    Scripted s;
    s.Run("global r = \"x;y;;z;\".Split(\";\");");
    gmUserArrayBase* array = gmGetUserArray(s.Global("r"), GM_ARRAY);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetSize(), 4);
    const char* expected[] = {"x", "y", "", "z"};
    for (i32 i = 0; i < 4; ++i) {
        const gmVariable v = array->GetAt(i);
        ASSERT_EQ(v.m_type, GM_STRING);
        EXPECT_STREQ(v.m_string->GetString(), expected[i]);
    }
}
