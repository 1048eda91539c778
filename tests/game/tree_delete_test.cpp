// Recursive deletes from script (system.DeleteFolder with recursive set,
// SaveHelper.DeleteDirectoryUTF8) refuse what names no folder of its own and
// the folders the game stands in, with one line each, answer 0 and delete
// nothing; a legitimate folder, however deep, still goes. Folders are known
// by what they are: a second name (a bind mount, a link, another spelling)
// reaches no kept folder, and a folder swapped for a link while a delete runs
// is not followed. Every case runs in a temporary folder holding a game
// folder three levels down and the home, data and settings folders (HOME and
// XDG_* point there), so that no path a case gives reaches outside it even
// where the guard fails. "/" and absolute folders outside a temporary folder
// are tried only inside a throwaway root (chroot, as root); bind mounts are
// made only inside a mount namespace of the delete's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/debug_stream.h"
#include "engine/file/mount_manager.h"
#include "engine/file/tree_delete_guard.h"
#include "lib/varrow_misc/save_helper.h"
#include "script/gmMachine.h"
#include "script/lib/gmSystemLib.h"
#include "tests/common/program_copy.h"
#include "tests/engine/file_test_util.h"
#include "tests/engine/held_process.h"

namespace {

namespace fs = std::filesystem;
using filetest::HeldProcess;
using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

// The folders of a case, under one root: the game folder three levels below
// root/top, the home folder with its data folder, the save folder in it and
// another program's folder beside it.
struct Layout {
    std::string root, top, game, home, data, config, saves, other;
    explicit Layout(const std::string& at)
        : root(at), top(at + "/top"), game(at + "/top/a/b/game"), home(at + "/home"), data(at + "/home/.local/share"),
          config(at + "/home/.config"), saves(at + "/home/.local/share/Marrowbright"),
          other(at + "/home/.local/share/OtherApp")
    {
    }
    void Make() const
    {
        for (const std::string& folder : {game + "/data-win32/maps", game + "/data-common", game + "/scripts",
                                          top + "/a/b/sib", top + "/a/other", top + "/w", saves + "/slot1", other,
                                          config})
            fs::create_directories(folder);
        WriteHostFile(game + "/data-win32/maps/m.txt", "map");
        WriteHostFile(game + "/data-common/c.txt", "common");
        WriteHostFile(game + "/scripts/modules.gm", "// the game\n");
        WriteHostFile(game + "/user.txt", "the player's own file");
        WriteHostFile(top + "/a/b/sib/f", "beside the game");
        WriteHostFile(top + "/a/other/f", "further up");
        WriteHostFile(top + "/w/f", "in another folder");
        WriteHostFile(saves + "/save1", "a save");
        WriteHostFile(saves + "/slot1/quick.bin", "a split save");
        WriteHostFile(other + "/o", "another program's data");
        // Relative, so that they name the same folders in a throwaway root
        // too: the game folder, the home folder, and from the save folder a
        // folder outside it.
        fs::create_directory_symlink("a/b/game", top + "/gamelink");
        fs::create_directory_symlink("home", root + "/homelink");
        fs::create_directory_symlink("../../../../top/a/other", saves + "/away");
    }
    // Deep folders for the deletes that must still work.
    void MakeDeep(const std::string& folder) const
    {
        std::string at = folder;
        for (int level = 0; level < 12; ++level) {
            at += "/level" + std::to_string(level);
            fs::create_directories(at);
            WriteHostFile(at + "/f.bin", "x");
        }
        WriteHostFile(folder + "/top.bin", "y");
        // A link to a folder outside: removed, never followed.
        fs::create_directory_symlink(top + "/a/other", folder + "/level0/outside");
    }
};

// Every name under the root but the run's own files, with its kind, links
// not followed.
std::map<std::string, char> Snapshot(const std::string& root)
{
    std::map<std::string, char> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().string().substr(root.size());
        if (name == "/case.gm" || name == "/out.txt" || name == "/err.txt") continue;
        const fs::file_status status = it->symlink_status();
        names[name] = fs::is_symlink(status) ? 'l' : fs::is_directory(status) ? 'd' : 'f';
    }
    return names;
}

struct Run_s {
    int status;
    std::string out, err;
};

// gmrun --game on the script from the game folder, HOME and XDG_* in the
// layout; asUser (setpriv words) and gmrun as an ordinary user's run takes them.
Run_s Gmrun(const Layout& l, const std::string& script, const std::string& asUser = "",
            const std::string& gmrun = std::string(TEST_BIN_DIR) + "/gmrun")
{
    WriteHostFile(l.root + "/case.gm", script);
    ::chmod((l.root + "/case.gm").c_str(), 0644);
    const int status = Shell("cd " + Quote(l.game) + " && HOME=" + Quote(l.home) + " XDG_DATA_HOME=" + Quote(l.data) +
                             " XDG_CONFIG_HOME=" + Quote(l.config) + " SDL_AUDIODRIVER=dummy " + asUser +
                             "timeout 300 " + Quote(gmrun) + " --game " + Quote(l.root + "/case.gm") + " >" +
                             Quote(l.root + "/out.txt") + " 2>" + Quote(l.root + "/err.txt"));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadHostFile(l.root + "/out.txt"),
            ReadHostFile(l.root + "/err.txt")};
}

// A script text literal.
std::string Literal(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

struct Refusal {
    bool system;       // system.DeleteFolder(path, 1), else SaveHelper.DeleteDirectoryUTF8(path)
    std::string path;  // as the script gives it
    std::string why;   // the reason the line gives
};

std::string CallOf(const Refusal& c)
{
    return c.system ? "system.DeleteFolder(" + Literal(c.path) + ", 1)"
                    : "SaveHelper.DeleteDirectoryUTF8(" + Literal(c.path) + ")";
}

std::string LineOf(const Refusal& c, const std::string& shown)
{
    return std::string(c.system ? "system.DeleteFolder" : "SaveHelper.DeleteDirectoryUTF8") + ": `" + shown +
           "` not deleted: " + c.why + "\n";
}

const char kEmpty[] = "an empty path names no folder";
const char kDots[] = "a path ending in `.` or `..` names no folder of its own";
const char kVirtual[] = "it names a whole virtual folder, not a folder in it";
const char kMount[] = "it names a whole mounted file system, not a folder in it";
const char kClimbs[] = "its `..` climbs out of the save folder";
const char kRoot[] = "`/` is the root folder";

// Every refused path (relative ones climb at most to the root of the
// layout) answers 0 with its line, and nothing in the layout changes.
TEST(TreeDelete, RefusedPathsDeleteNothing)
{
    filetest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const Layout l(fs::canonical(dir.path()).string());
    l.Make();
    const std::vector<Refusal> cases = {
        {false, "", kEmpty},
        {false, ".", kDots},
        {false, "./", kDots},
        {false, "..", kDots},
        {false, "..\\", kDots},
        {false, "../..", kDots},
        {false, "scripts/..", kDots},
        {false, "host:", kMount},
        {false, "memory:", kMount},
        {false, l.game, "it is the working folder"},
        {false, l.game + "/", "it is the working folder"},
        {false, l.top + "/gamelink", "it is the working folder"},
        {false, l.top + "/a/b/sib/../game", "it is the working folder"},
        {false, "host:" + l.top + "/a", "it holds the working folder"},
        {false, l.top, "it holds the working folder"},
        {false, l.saves, "it is the save folder"},
        {false, l.saves + "/", "it is the save folder"},
        {false, l.saves + "/./", kDots},
        {false, l.saves + "/../OtherApp", kClimbs},
        {false, l.saves + "/slot1/../../OtherApp", kClimbs},
        // The save folder spelled another way, or left by a link's "..".
        {false, l.data + "//Marrowbright/../OtherApp", kClimbs},
        {false, l.data + "/./Marrowbright/../OtherApp", kClimbs},
        {false, l.home + "/.local/../.local/share/Marrowbright/../OtherApp", kClimbs},
        {false, "../../../../home/.local/share//Marrowbright/../OtherApp", kClimbs},
        {false, "host:" + l.data + "//Marrowbright/../OtherApp", kClimbs},
        {false, l.root + "/homelink/.local/share/Marrowbright/../OtherApp", kClimbs},
        {false, l.saves + "/away/../b/sib", kClimbs},
        {false, l.data, "it holds the save folder"},
        {false, l.home, "it holds the save folder"},
        {true, "", kEmpty},
        {true, "/hdd/", kEmpty},
        {true, "/pkg/", kEmpty},
        {true, ".", kDots},
        {true, "..", kDots},
        {true, "../..", kDots},
        {true, "maps/..", kDots},
        {true, "/hdd/..", kDots},
        {true, "/dataplat/", kVirtual},
        {true, "/datacom/", kVirtual},
        {true, "/apphome/", kVirtual},
        {true, "/raw/", kVirtual},
        {true, "/raw/" + l.game, "it is the working folder"},
        {true, "/raw/" + l.top + "/gamelink", "it is the working folder"},
        {true, "/raw/" + l.top + "/a", "it holds the working folder"},
        {true, "/raw/" + l.saves, "it is the save folder"},
        {true, "/raw/" + l.saves + "/..", kDots},
        {true, "/raw/" + l.home, "it holds the save folder"},
    };
    std::string script;
    for (size_t i = 0; i < cases.size(); ++i)
        script += "print(\"" + std::to_string(i) + " \" + " + CallOf(cases[i]) + ");\n";
    // A path is shown in its line as the engine shows outside text.
    script += "print(\"escaped \" + SaveHelper.DeleteDirectoryUTF8(\"a\\n\\t/..\"));\n";
    const auto before = Snapshot(l.root);
    const Run_s r = Gmrun(l, script);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expectedOut, expectedErr;
    for (size_t i = 0; i < cases.size(); ++i) {
        expectedOut += std::to_string(i) + " 0\n";
        expectedErr += LineOf(cases[i], cases[i].path);
    }
    expectedOut += "escaped 0\n";
    expectedErr += "SaveHelper.DeleteDirectoryUTF8: `a\\x0A\\x09/..` not deleted: " + std::string(kDots) + "\n";
    EXPECT_EQ(r.out, expectedOut) << r.err;
    EXPECT_EQ(r.err, expectedErr);
    EXPECT_EQ(Snapshot(l.root), before);
}

// Deep folders in the save folder, the game's data folder, the game folder
// and an absolute folder go, answering 1, and a link inside takes nothing
// with it; a save folder that is not there answers 1 as before.
TEST(TreeDelete, LegitimateDeepFoldersAreStillDeleted)
{
    filetest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const Layout l(fs::canonical(dir.path()).string());
    l.Make();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SaveHelper.DeleteDirectoryUTF8(SaveHelper.GetSaveGameDirectoryUTF8() + \"/slot2\")", l.saves + "/slot2"},
        {"SaveHelper.DeleteDirectoryUTF8(\"junk\")", l.game + "/junk"},
        {"SaveHelper.DeleteDirectoryUTF8(" + Literal(l.top + "/a/b/sib/deep") + ")", l.top + "/a/b/sib/deep"},
        {"system.DeleteFolder(\"maps/old\", 1)", l.game + "/data-win32/maps/old"},
        {"system.DeleteFolder(\"/apphome/junk2\", 1)", l.game + "/junk2"},
        {"system.DeleteFolder(" + Literal("/raw/" + l.top + "/w/deep") + ", 1)", l.top + "/w/deep"},
    };
    for (const auto& c : cases) l.MakeDeep(c.second);
    const auto before = Snapshot(l.root);
    std::string script;
    for (const auto& c : cases) script += "print(" + c.first + ");\n";
    script += "print(SaveHelper.DeleteDirectoryUTF8(SaveHelper.GetSaveGameDirectoryUTF8() + \"/none\"));\n";
    const Run_s r = Gmrun(l, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n1\n1\n1\n1\n1\n1\n") << r.err;
    EXPECT_EQ(r.err, "");
    auto expected = before;
    for (const auto& c : cases) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.second))) << c.second;
        const std::string gone = c.second.substr(l.root.size());
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first == gone || it->first.compare(0, gone.size() + 1, gone + "/") == 0 ? expected.erase(it)
                                                                                            : std::next(it);
    }
    EXPECT_EQ(Snapshot(l.root), expected);
}

// A delete that stops after removing something says so and answers 0: the
// folder's own folder is closed to the player, so what it holds goes and it
// stays. (Run as an ordinary user, root running a copy of gmrun as nobody:
// root may remove it.)
TEST(TreeDelete, APartialDeleteSaysWhatWentAndWhatStayed)
{
    const programcopy::AsOrdinaryUser as({"gmrun", "gmrun_game"});
    if (!as.SkipReason().empty()) GTEST_SKIP() << as.SkipReason();
    filetest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const Layout l(fs::canonical(dir.path()).string());
    l.Make();
    const std::string systemTree = l.top + "/closed/tree", saveTree = l.saves + "/closed/tree";
    for (const std::string& tree : {systemTree, saveTree}) {
        fs::create_directories(tree + "/sub");
        WriteHostFile(tree + "/a.bin", "a");
        WriteHostFile(tree + "/sub/b.bin", "b");
    }
    if (!as.Prefix().empty()) {
        uid_t user;
        gid_t group;
        ASSERT_TRUE(programcopy::IdsOf("nobody", "nogroup", &user, &group));
        ASSERT_EQ(Shell("chown -R " + std::to_string(user) + ":" + std::to_string(group) + " " + Quote(l.root)), 0);
    }
    for (const std::string& tree : {systemTree, saveTree}) ::chmod(fs::path(tree).parent_path().c_str(), 0555);
    const Run_s r = Gmrun(l,
                          "print(system.DeleteFolder(" + Literal("/raw/" + systemTree) + ", 1));\n" +
                              "print(SaveHelper.DeleteDirectoryUTF8(SaveHelper.GetSaveGameDirectoryUTF8() + "
                              "\"/closed/tree\"));\n",
                          as.Prefix(), as.Path("gmrun"));
    for (const std::string& tree : {systemTree, saveTree}) ::chmod(fs::path(tree).parent_path().c_str(), 0755);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n") << r.err;
    EXPECT_EQ(r.err, "system.DeleteFolder: `/raw/" + systemTree +
                         "` only partly deleted: 3 entries removed, the folder itself was left (Permission denied)\n"
                         "SaveHelper.DeleteDirectoryUTF8: `" + saveTree +
                         "` only partly deleted: 3 entries removed, stopped at `" + saveTree +
                         "` (Permission denied)\n");
    for (const std::string& tree : {systemTree, saveTree}) {
        EXPECT_TRUE(fs::is_directory(tree)) << tree;
        EXPECT_TRUE(fs::is_empty(tree)) << tree;
    }
}

// A link named with '/' after it, any number of them, is the link, as it is
// without: the system library's delete leaves it (a link is no folder), the
// save helper's removes it as a file, and neither touches what it names. A
// link to a kept folder is that folder, with or without them.
TEST(TreeDelete, ALinkNamedWithSlashesAfterItIsTheLink)
{
    filetest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const Layout l(fs::canonical(dir.path()).string());
    l.Make();
    const std::string target = l.top + "/w", links = l.top + "/links";
    fs::create_directories(links);
    for (const char* name : {"s1", "s2", "s3"}) fs::create_directory_symlink(target, links + "/" + name);
    for (const char* name : {"ln1", "ln2", "ln3"}) fs::create_directory_symlink(target, l.saves + "/" + name);
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"system.DeleteFolder(" + Literal("/raw/" + links + "/s1/") + ", 1)", "0"},
        {"system.DeleteFolder(" + Literal("/raw/" + links + "/s2//") + ", 1)", "0"},
        {"system.DeleteFolder(" + Literal("/raw/" + links + "\\s3\\\\\\") + ", 1)", "0"},
        {"SaveHelper.DeleteDirectoryUTF8(SaveHelper.GetSaveGameDirectoryUTF8() + \"/ln1/\")", "1"},
        {"SaveHelper.DeleteDirectoryUTF8(SaveHelper.GetSaveGameDirectoryUTF8() + \"/ln2//\")", "1"},
        {"SaveHelper.DeleteDirectoryUTF8(SaveHelper.GetSaveGameDirectoryUTF8() + \"\\\\ln3\\\\\\\\\")", "1"},
        {"system.DeleteFolder(" + Literal("/raw/" + l.top + "/gamelink///") + ", 1)", "0"},
        {"SaveHelper.DeleteDirectoryUTF8(" + Literal(l.top + "/gamelink//") + ")", "0"},
    };
    const auto before = Snapshot(l.root);
    std::string script, expectedOut;
    for (const auto& c : calls) {
        script += "print(" + c.first + ");\n";
        expectedOut += c.second + "\n";
    }
    const Run_s r = Gmrun(l, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expectedOut) << r.err;
    EXPECT_EQ(r.err, "system.DeleteFolder: `/raw/" + l.top + "/gamelink///` not deleted: it is the working folder\n" +
                         "SaveHelper.DeleteDirectoryUTF8: `" + l.top +
                         "/gamelink//` not deleted: it is the working folder\n");
    auto expected = before;
    for (const char* name : {"/ln1", "/ln2", "/ln3"})
        expected.erase((l.saves + name).substr(l.root.size()));
    EXPECT_EQ(Snapshot(l.root), expected);
}

// Whether a user and mount namespace of its own (unshare -rm) can be made by
// the user the prefix runs as: "" when it can, else why not.
std::string NamespacesRefused(const std::string& asUser)
{
    if (Shell(asUser + "unshare -rm true >/dev/null 2>&1") == 0) return "";
    return "no user and mount namespace can be made here (unshare -rm refused), and bind mounts are made only "
           "inside one";
}

// The game, save and top folders bound to second names (mount --bind, in a
// mount namespace of the run's own, as an ordinary user): each name is the
// folder itself, and both calls refuse it; a tree that holds such a name
// loses what else it holds and keeps the kept folder whole, saying so.
TEST(TreeDelete, KeptFoldersBoundElsewhereAreKnownByWhatTheyAre)
{
    const programcopy::AsOrdinaryUser as({"gmrun", "gmrun_game"});
    if (!as.SkipReason().empty()) GTEST_SKIP() << as.SkipReason();
    if (!filetest::HaveTool("unshare") || !filetest::HaveTool("mount"))
        GTEST_SKIP() << "unshare and mount are needed to bind folders in a namespace";
    const std::string refused = NamespacesRefused(as.Prefix());
    if (!refused.empty()) GTEST_SKIP() << refused;
    filetest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const Layout l(fs::canonical(dir.path()).string());
    l.Make();
    const std::string gbind = l.root + "/gbind", sbind = l.root + "/sbind", tbind = l.root + "/tbind";
    const std::string junk = l.root + "/junk", junk2 = l.root + "/junk2";
    for (const std::string& folder : {gbind, sbind, tbind, junk + "/in/gb", junk2 + "/in/gb"})
        fs::create_directories(folder);
    WriteHostFile(junk + "/j1", "mine");
    WriteHostFile(junk + "/in/j2", "mine too");
    const std::string binds = l.root + "/binds.sh";
    WriteHostFile(binds, "set -e\n"
                         "mount --bind " + Quote(l.game) + " " + Quote(gbind) + "\n" +
                         "mount --bind " + Quote(l.saves) + " " + Quote(sbind) + "\n" +
                         "mount --bind " + Quote(l.top) + " " + Quote(tbind) + "\n" +
                         "mount --bind " + Quote(l.game) + " " + Quote(junk + "/in/gb") + "\n" +
                         "mount --bind " + Quote(l.game) + " " + Quote(junk2 + "/in/gb") + "\n" +
                         "exec \"$@\"\n");
    ::chmod(binds.c_str(), 0644);
    if (!as.Prefix().empty()) {
        uid_t user;
        gid_t group;
        ASSERT_TRUE(programcopy::IdsOf("nobody", "nogroup", &user, &group));
        ASSERT_EQ(Shell("chown -R " + std::to_string(user) + ":" + std::to_string(group) + " " + Quote(l.root)), 0);
    }
    const std::vector<Refusal> cases = {
        {true, "/raw/" + gbind, "it is the working folder"},
        {false, gbind, "it is the working folder"},
        {true, "/raw/" + sbind, "it is the save folder"},
        {false, sbind + "/", "it is the save folder"},
        {true, "/raw/" + tbind, "it holds the working folder"},
        {false, "host:" + tbind, "it holds the working folder"},
        {false, junk2, "`in/gb` in it is the working folder"},
    };
    std::string script, expectedErr;
    for (const Refusal& c : cases) {
        script += "print(" + CallOf(c) + ");\n";
        expectedErr += LineOf(c, c.path);
    }
    script += "print(system.DeleteFolder(" + Literal("/raw/" + junk) + ", 1));\n";
    expectedErr += "system.DeleteFolder: `/raw/" + junk +
                   "` only partly deleted: 2 entries removed, `in/gb` was left (it is the working folder)\n";
    const auto before = Snapshot(l.root);
    // Outside the namespace every name but the kept folders' own is an empty folder.
    const Run_s r = Gmrun(l, script, as.Prefix() + "unshare -rm sh " + Quote(binds) + " ", as.Path("gmrun"));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expectedOut;
    for (size_t i = 0; i <= cases.size(); ++i) expectedOut += "0\n";
    EXPECT_EQ(r.out, expectedOut) << r.err;
    EXPECT_EQ(r.err, expectedErr);
    auto expected = before;
    expected.erase("/junk/j1");
    expected.erase("/junk/in/j2");
    EXPECT_EQ(Snapshot(l.root), expected);
}

// A folder swapped for a link while a delete runs, held there by the fault
// hook: a folder on the path named, swapped just before the folder named is
// opened, and a folder inside the tree, swapped just before the walk enters
// it. Neither link is followed: the delete takes the folders it found, and
// the game folder and the folder outside stay whole.
TEST(TreeDelete, FoldersSwappedForLinksWhileADeleteRunsAreNotFollowed)
{
    const programcopy::AsOrdinaryUser as({"gmrun", "gmrun_game"});
    if (!as.SkipReason().empty()) GTEST_SKIP() << as.SkipReason();
    struct Case {
        bool system;
        bool onThePath;  // else inside the tree
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.system ? "system.DeleteFolder" : "SaveHelper.DeleteDirectoryUTF8") +
                     (c.onThePath ? ", a folder on the path" : ", a folder in the tree"));
        filetest::TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        const Layout l(fs::canonical(dir.path()).string());
        l.Make();
        // On the path: x/y/game is a folder of the player's until x/y becomes
        // a link to the folder that holds the game folder. In the tree: t/in
        // becomes a link to a folder outside.
        const std::string named = c.onThePath ? l.root + "/x/y/game" : l.root + "/t";
        fs::create_directories(named + "/in");
        WriteHostFile(named + "/in/f", "mine");
        WriteHostFile(named + "/g", "mine too");
        if (!as.Prefix().empty()) {
            uid_t user;
            gid_t group;
            ASSERT_TRUE(programcopy::IdsOf("nobody", "nogroup", &user, &group));
            ASSERT_EQ(Shell("chown -R " + std::to_string(user) + ":" + std::to_string(group) + " " + Quote(l.root)), 0);
        }
        WriteHostFile(l.root + "/case.gm", "print(" +
                                               (c.system ? "system.DeleteFolder(" + Literal("/raw/" + named) + ", 1)"
                                                         : "SaveHelper.DeleteDirectoryUTF8(" + Literal(named) + ")") +
                                               ");\n");
        ::chmod((l.root + "/case.gm").c_str(), 0644);
        const auto before = Snapshot(l.root);
        HeldProcess run;
        const bool held = run.Start("cd " + Quote(l.game) + " && HOME=" + Quote(l.home) +
                                    " XDG_DATA_HOME=" + Quote(l.data) + " XDG_CONFIG_HOME=" + Quote(l.config) +
                                    " SDL_AUDIODRIVER=dummy MARROW_FILE_FAULT=folder:" + (c.onThePath ? "1" : "2") +
                                    ":STOP " + as.Prefix() + Quote(as.Path("gmrun")) +
                                    " --game " + Quote(l.root + "/case.gm") + " >" + Quote(l.root + "/out.txt"));
        EXPECT_TRUE(held) << "the delete ran to its end without being held: " << run.Said();
        const std::string moved = c.onThePath ? l.root + "/x/y.old" : l.root + "/in.old";
        const std::string swapped = c.onThePath ? l.root + "/x/y" : named + "/in";
        const std::string linkTo = c.onThePath ? l.top + "/a/b" : l.top + "/w";
        if (held) {
            fs::rename(swapped, moved);
            fs::create_directory_symlink(linkTo, swapped);
        }
        const int status = run.Continue();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Said();
        EXPECT_EQ(ReadHostFile(l.root + "/out.txt"), "1\n") << run.Said();
        if (!held) continue;
        // Everything as it was but what the delete found, and the swap.
        auto expected = before;
        for (auto it = expected.begin(); it != expected.end();) {
            const std::string& name = it->first;
            const std::string full = l.root + name;
            const bool gone = full == named || full.compare(0, named.size() + 1, named + "/") == 0;
            it = gone ? expected.erase(it) : std::next(it);
        }
        if (c.onThePath) {
            expected.erase("/x/y");
            expected["/x/y.old"] = 'd';
            expected["/x/y"] = 'l';
        } else {
            expected["/in.old"] = 'd';
            expected["/in.old/f"] = 'f';
        }
        EXPECT_EQ(Snapshot(l.root), expected) << run.Said();
    }
}

// --- in a throwaway root -----------------------------------------------------------------

const char kRootVariable[] = "TREE_DELETE_THROWAWAY_ROOT";
const char kTokenVariable[] = "TREE_DELETE_THROWAWAY_TOKEN";
const char kMarker[] = "/THROWAWAY_ROOT_MARKER";

std::string g_debugLines;
void CollectDebugLine(const char* text, size_t length) { g_debugLines.append(text, length); }

// Started by the test below in a process of its own, with the throwaway root
// and its token in the environment: it turns into that root and proves it
// before any delete runs, then gives the calls "/" and absolute folders, the
// working folder apart from the game folder.
TEST(TreeDelete, DISABLED_InAThrowawayRoot)
{
    const char* root = std::getenv(kRootVariable);
    const char* token = std::getenv(kTokenVariable);
    ASSERT_TRUE(root && *root && token && *token) << "run only by TreeDelete.RootAndAbsolutePathsInAThrowawayRoot";
    ASSERT_EQ(::chroot(root), 0) << std::strerror(errno);
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_EQ(ReadHostFile(kMarker), token) << "not the throwaway root: nothing is deleted";

    const Layout l("");
    setenv("HOME", l.home.c_str(), 1);
    setenv("XDG_DATA_HOME", l.data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", l.config.c_str(), 1);
    if (!orm::GetMountManager()) orm::CreateMounts();
    ASSERT_EQ(::chdir(l.game.c_str()), 0);
    orm::NoteGameFolder();
    ASSERT_EQ(::chdir((l.top + "/w").c_str()), 0);

    gmMachine machine;
    RegisterSystemFileLibrary(&machine);
    varrow_misc::RegisterSaveHelperLib(&machine);
    orm::SetDebugOutputSink(CollectDebugLine);
    auto call = [&machine](const std::string& source) {
        g_debugLines.clear();
        EXPECT_EQ(machine.RunSource(("global r = " + source + ";").c_str()), 0) << source;
        machine.GetLog().PrintAllAndClear(stderr);
        const gmVariable v = machine.GetGlobals()->GetByName(&machine, "r");
        return v.m_type == GM_INT ? v.m_int : -1;
    };

    const std::vector<Refusal> cases = {
        {true, "/", kRoot},
        {true, "/hdd//", kRoot},
        {true, "/raw//", kRoot},
        {true, "/raw///", kRoot},
        {true, "/raw//top/a/b/game", "it is the game folder"},
        {true, "/raw//top/gamelink", "it is the game folder"},
        {true, "/raw//top/w/../a/b/game/", "it is the game folder"},
        {true, "/raw//top/w", "it is the working folder"},
        {true, "/raw//top/a", "it holds the game folder"},
        {true, "/raw//top", "it holds the working folder"},
        {true, "/raw//home/.local/share/Marrowbright", "it is the save folder"},
        {true, "/raw//home/.local/share", "it holds the save folder"},
        {true, "/raw//home", "it holds the save folder"},
        {true, "/raw//etc/..", kDots},
        {false, "/", kRoot},
        {false, "//", kRoot},
        {false, "\\", kRoot},
        {false, "host:/", kRoot},
        {false, "/top/a/b/game", "it is the game folder"},
        {false, "/top/gamelink", "it is the game folder"},
        {false, "/top/w", "it is the working folder"},
        {false, "/top/a", "it holds the game folder"},
        {false, "/home", "it holds the save folder"},
        {false, "/home/.local/share/Marrowbright", "it is the save folder"},
        {false, "/home/.local/share/Marrowbright/../OtherApp", kClimbs},
        {false, "/home/.local/share//Marrowbright/../OtherApp", kClimbs},
        {false, "/homelink/.local/share/Marrowbright/../OtherApp", kClimbs},
        {false, "/etc/..", kDots},
        {false, "", kEmpty},
    };
    const auto before = Snapshot("/");
    for (const Refusal& c : cases) {
        EXPECT_EQ(call(CallOf(c)), 0) << c.path;
        EXPECT_EQ(g_debugLines, LineOf(c, c.path));
    }
    EXPECT_EQ(Snapshot("/"), before);

    // Absolute folders that hold none of those still go.
    l.MakeDeep("/etc/one");
    l.MakeDeep("/etc/two");
    EXPECT_EQ(call("system.DeleteFolder(\"/raw//etc/one\", 1)"), 1);
    EXPECT_EQ(call("SaveHelper.DeleteDirectoryUTF8(\"/etc/two\")"), 1);
    EXPECT_EQ(g_debugLines, "");
    EXPECT_EQ(Snapshot("/"), before);
    orm::SetDebugOutputSink(nullptr);
}

// "/" and absolute folders outside a temporary folder, given to both calls
// inside a throwaway root that holds the layout at its top (a child process
// of this test program, chrooted there). Needs root.
TEST(TreeDelete, RootAndAbsolutePathsInAThrowawayRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "chroot needs root; \"/\" and absolute folders outside a temporary folder are given to a "
                        "delete only inside a throwaway root";
    filetest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string root = fs::canonical(dir.path()).string();
    const Layout l(root);
    l.Make();
    fs::create_directories(root + "/etc");
    WriteHostFile(root + "/etc/keep.conf", "stays");
    std::random_device random;
    const std::string token = std::to_string(random()) + "-" + std::to_string(random());
    WriteHostFile(root + kMarker, token);
    const auto before = Snapshot(root);
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string out = root + ".out";
    const int status = Shell(std::string(kRootVariable) + "=" + Quote(root) + " " + kTokenVariable + "=" +
                             Quote(token) + " timeout 300 " + Quote(self) +
                             " --gtest_filter=TreeDelete.DISABLED_InAThrowawayRoot --gtest_also_run_disabled_tests >" +
                             Quote(out) + " 2>&1");
    const std::string report = ReadHostFile(out);
    fs::remove(out);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos) << report;
    EXPECT_EQ(Snapshot(root), before);
}

}  // namespace
