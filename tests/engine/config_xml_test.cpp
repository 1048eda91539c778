#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/config/config_system.h"
#include "engine/config/config_xml.h"
#include "engine/core/engine.h"
#include "tests/engine/file_test_util.h"

extern char** environ;

namespace {

const std::string kDataDir = std::string(TEST_SOURCE_DIR) + "/tests/engine/data/config/";

orm::ConfigSystem_c& Config() { return *orm::GetConfigSystem(); }

// Runs "xmllint --noout file"; its exit status (0: well-formed).
int Xmllint(const std::string& path) {
    const char* argv[] = {"xmllint", "--noout", "--nowarning", path.c_str(), nullptr};
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1 /*O_WRONLY*/, 0);
    int rc = posix_spawnp(&pid, "xmllint", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WriteTemp(const std::string& name, const std::string& text) {
    static const filetest::TempDir dir;  // this process's own: suites of several builds may run at once
    const std::string path = dir / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// Every namespace and variable of the configuration as text, to see that a
// failed load changed nothing.
void Dump(const orm::ConfigNamespace_c& ns, const std::string& path, std::string& out) {
    for (const auto& entry : ns.variables) {
        const orm::ConfigVar_c* var = entry.Value();
        out += path + "/" + var->name.CStr() + "=" + std::to_string(var->type) + ":" + var->ToString().CStr() + "\n";
    }
    for (const auto& entry : ns.children) Dump(*entry.Value(), path + "/" + entry.Value()->name.CStr(), out);
}
std::string DumpConfig() {
    std::string out;
    Dump(*Config().GetRoot(), "", out);
    return out;
}

orm::ConfigVar_c* Var(const char* name, const char* ns = "Fixture") { return Config().FindVar(name, ns); }

}  // namespace

TEST(ConfigXml, FixtureWithCommandLine) {
    const std::string path = kDataDir + "Config.xml";
    ASSERT_EQ(Xmllint(path), 0);
    std::string error;
    ASSERT_TRUE(LoadConfigXml(path.c_str(), &error));
    EXPECT_EQ(error, "");

    orm::ConfigVar_c* w = Var("Width");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type, orm::kConfigInt);
    EXPECT_EQ(w->value.i, 1280);
    EXPECT_TRUE(w->hasRange);
    EXPECT_EQ(w->rangeMin.i, 640);
    EXPECT_EQ(w->rangeMax.i, 3840);
    EXPECT_EQ(w->step.i, 16);
    EXPECT_TRUE(w->editable);
    EXPECT_TRUE(w->visible);  // editable implies shown
    EXPECT_EQ(w->description, "Window width");

    orm::ConfigVar_c* count = Var("Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, orm::kConfigUInt);
    EXPECT_EQ(count->value.u, 7u);
    EXPECT_EQ(count->rangeMin.u, 0u);  // below 1 becomes 0
    EXPECT_EQ(count->rangeMax.u, 10u);
    EXPECT_TRUE(count->visible);
    EXPECT_FALSE(count->editable);

    orm::ConfigVar_c* volume = Var("Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->type, orm::kConfigFloat);
    EXPECT_FLOAT_EQ(volume->value.f, 0.5f);
    EXPECT_FLOAT_EQ(volume->step.f, 0.05f);
    EXPECT_EQ(volume->rangeMin.f, 0.0f);
    EXPECT_EQ(volume->rangeMax.f, 1.0f);
    EXPECT_TRUE(volume->floatFormat);
    EXPECT_EQ(volume->ToString(), "50%");

    EXPECT_EQ(Var("Gamma"), nullptr);     // min without max
    EXPECT_EQ(Var("Reversed"), nullptr);  // max below min

    EXPECT_EQ(Var("Flag0")->value.i, 0);
    EXPECT_EQ(Var("Flag7")->value.i, 1);
    EXPECT_EQ(Var("FlagFalse")->value.i, 0);
    EXPECT_EQ(Var("FlagTrue")->value.i, 1);
    EXPECT_EQ(Var("FlagTrue")->type, orm::kConfigBool);
    EXPECT_EQ(Var("Flag7")->ToString(), "Yes");

    orm::ConfigVar_c* title = Var("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->type, orm::kConfigString);
    EXPECT_EQ(title->ToString(), "[Marrowbright]");

    ASSERT_NE(Var("Upper"), nullptr);
    EXPECT_EQ(Var("Upper")->value.i, 42);
    EXPECT_EQ(Var("Hidden", "Fixture/Skipped"), nullptr);
    EXPECT_EQ(Var("Hidden", "Fixture/AlsoSkipped"), nullptr);
    EXPECT_EQ(Var("Hidden"), nullptr);
    ASSERT_NE(Var("Level", "Fixture/Platform/Deep"), nullptr);
    EXPECT_EQ(Var("Level", "Fixture/Platform/Deep")->value.i, 3);

    orm::ConfigVar_c* twice = Var("Twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->value.i, 2);       // the later declaration wins
    EXPECT_FALSE(twice->editable);      // and its attributes too

    // A format from the file with a %n in it shows the plain text.
    ASSERT_NE(Var("Attack"), nullptr);
    EXPECT_EQ(Var("Attack")->ToString(), "x");

    // Command-line arguments come after the file and override it.
    ASSERT_TRUE(LoadConfigXmlText("<namespace Name='CommandLineArgs'><int a='5'/></namespace>", "args"));
    ASSERT_EQ(Var("a", "CommandLineArgs")->type, orm::kConfigInt);
    const char* argv[] = {"prog", "a=b", "w", "a=x"};
    orm::ApplyCommandLineArgs(4, argv);
    orm::ConfigVar_c* a = Var("a", "CommandLineArgs");
    EXPECT_EQ(a->type, orm::kConfigString);
    EXPECT_EQ(a->text, "x");
    EXPECT_FALSE(a->visible);
    orm::ConfigVar_c* bare = Var("w", "CommandLineArgs");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->type, orm::kConfigString);
    EXPECT_EQ(bare->text, "w");
}

TEST(ConfigXml, MalformedLeavesConfigurationUnchanged) {
    struct Case {
        const char* text;
        const char* error;  // TinyXML's description
    };
    const Case cases[] = {
        {"<namespace Name=\"Bad\"><int V=\"1\"></namespace>", "Error reading end tag."},
        {"<namespace Name=\"Bad\"><int V=\"1\"/>", "Error reading Element value."},
        {"<namespace Name=\"Bad\"><int V=\"1\" V=\"2\"/></namespace>", "Error parsing Element."},
        {"<namespace Name=\"Bad\"><int V=\"1\"/></nam>", "Error reading end tag."},
        {"   \n", "Error document empty."},
    };
    for (const Case& c : cases) {
        const std::string before = DumpConfig();
        const std::string path = WriteTemp("bad_config.xml", c.text);
        EXPECT_NE(Xmllint(path), 0) << c.text;  // malformed by a standard tool's measure too
        std::string error;
        EXPECT_FALSE(LoadConfigXml(path.c_str(), &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(DumpConfig(), before) << c.text;
    }
    EXPECT_EQ(Config().FindVar("V", "Bad"), nullptr);
    EXPECT_FALSE(LoadConfigXml((filetest::TempDir() / "no_such_config.xml").c_str()));
    EXPECT_FALSE(LoadConfigXmlText("", "empty"));
}

TEST(ConfigXml, WalkErrorsStopTheWalkAndKeepWhatCameBefore) {
    struct Case {
        const char* ns;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"E1", "<namespace Name='E1'><int Before='1'/><namespace><int Inner='1'/></namespace><int After='1'/></namespace>",
         "expected string attribute - Name\n"},
        {"E2", "<namespace Name='E2'><int Before='1'/><int After='abc'/><int Later='1'/></namespace>",
         "expected int attribute\n"},
        {"E3", "<namespace Name='E3'><int Before='1'/><float After='x'/><int Later='1'/></namespace>",
         "expected float attribute\n"},
        {"E4", "<namespace Name='E4'><int Before='1'/><bool After='maybe'/><int Later='1'/></namespace>",
         "expected int attribute\n"},
        {"E5", "<namespace Name='E5'><int Before='1'/><string/><int Later='1'/></namespace>",
         "element contains no attributes\n"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(LoadConfigXmlText(c.text, "walk", &error)) << c.ns;  // the file itself was fine
        EXPECT_EQ(error, c.error) << c.ns;
        EXPECT_NE(Config().FindVar("Before", c.ns), nullptr) << c.ns;
        EXPECT_EQ(Config().FindVar("After", c.ns), nullptr) << c.ns;
        EXPECT_EQ(Config().FindVar("Later", c.ns), nullptr) << c.ns;
    }
}

TEST(ConfigXml, DepthLimit) {
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<namespace Name='D'>";
        text += "<int Leaf='1'/>";
        for (int i = 0; i < levels; ++i) text += "</namespace>";
        return text;
    };
    auto path = [](int levels) {
        std::string p = "Depth";
        for (int i = 1; i < levels; ++i) p += "/D";
        return p;
    };
    // 127 levels of elements (the leaf included) fit; 128 do not.
    std::string error;
    std::string ok = nested(126);
    ok.replace(ok.find("'D'"), 3, "'Depth'");
    ASSERT_TRUE(LoadConfigXmlText(ok.c_str(), "deep", &error));
    EXPECT_EQ(error, "");
    EXPECT_NE(Config().FindVar("Leaf", path(126).c_str()), nullptr);

    std::string tooDeep = nested(127);
    tooDeep.replace(tooDeep.find("'D'"), 3, "'Depth2'");
    ASSERT_TRUE(LoadConfigXmlText(tooDeep.c_str(), "deep", &error));
    EXPECT_EQ(error, "xml document is too deep for XML helper");
    EXPECT_EQ(Config().FindVar("Leaf", ("Depth2" + path(127).substr(5)).c_str()), nullptr);
}

TEST(ConfigXml, HostileNestingIsRefusedBeforeParsing) {
    // Deep enough to exhaust the stack of a recursive parser.
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "<a x='>'>";
    for (int i = 0; i < 60000; ++i) text += "</a>";
    const std::string before = DumpConfig();
    std::string error;
    EXPECT_FALSE(LoadConfigXmlText(text.c_str(), "hostile", &error));
    EXPECT_EQ(error, "xml document is too deep for XML helper");
    EXPECT_EQ(DumpConfig(), before);

    // Comments, character data, declarations and empty elements do not count.
    std::string flat = "<?xml version='1.0'?><!DOCTYPE c><namespace Name='Flat'>";
    for (int i = 0; i < 3000; ++i) flat += "<!-- <a> --><![CDATA[<a>]]><int V='1' /><x/>";
    flat += "</namespace>";
    EXPECT_TRUE(LoadConfigXmlText(flat.c_str(), "flat", &error));
    EXPECT_EQ(error, "");
    EXPECT_NE(Config().FindVar("V", "Flat"), nullptr);
}

// A file up to the size limit is read whole, however many namespaces and
// variables it declares (and removes again); one byte more and it is refused.
TEST(ConfigXml, FilesUpToTheSizeLimitAreRead) {
    std::string text;
    int count = 0;
    for (;; ++count) {
        const std::string one = "<namespace Name=\"Big/n" + std::to_string(count) +
                                "\"><int a=\"1\"/><int b=\"2\" min=\"0\"/></namespace>\n";
        if (text.size() + one.size() > kMaxConfigXmlBytes) break;
        text += one;
    }
    text.append(kMaxConfigXmlBytes - text.size(), ' ');
    std::string error;
    ASSERT_TRUE(LoadConfigXmlText(text.c_str(), "big", &error));
    EXPECT_EQ(error, "");
    for (const std::string& ns : {std::string("Big/n0"), "Big/n" + std::to_string(count - 1)}) {
        EXPECT_NE(Config().FindVar("a", ns.c_str()), nullptr) << ns;
        EXPECT_EQ(Config().FindVar("b", ns.c_str()), nullptr) << ns;  // min without max
    }
    text += ' ';
    const std::string before = DumpConfig();
    EXPECT_FALSE(LoadConfigXmlText(text.c_str(), "big", &error));
    EXPECT_EQ(error, "the file is larger than 1 MiB");
    EXPECT_EQ(DumpConfig(), before);
}

TEST(ConfigXml, TopLevelVariablesGoToTheRoot) {
    ASSERT_TRUE(LoadConfigXmlText("<int CfgTopLevel='9'/><string CfgTopText='t'/>", "top"));
    ASSERT_NE(Config().FindVar("CfgTopLevel", ""), nullptr);
    EXPECT_EQ(Config().FindVar("CfgTopLevel", "")->value.i, 9);
    EXPECT_EQ(Config().FindVar("CfgTopText", "")->text, "t");
}

TEST(ConfigXml, RangesByType) {
    ASSERT_TRUE(LoadConfigXmlText(
        "<namespace Name='R'>"
        "<int Plain='5'/><uint UPlain='5'/><float FPlain='1.5'/>"
        "<uint UNeg='1' min='-9' max='0'/>"
        "<float FRange='0.5' min='0.25' max='0.75'/>"
        "<float FRev='0.5' min='1' max='0'/>"
        "<string SMin='s' min='1'/><string SBoth='s' min='9' max='1'/>"
        "<bool BMax='1' max='1'/>"
        "<int NoRange='5' step='2'/>"
        "</namespace>",
        "ranges"));
    auto v = [](const char* n) { return Config().FindVar(n, "R"); };
    ASSERT_NE(v("Plain"), nullptr);
    EXPECT_EQ(v("Plain")->rangeMin.i, -2147483647);
    EXPECT_EQ(v("Plain")->rangeMax.i, 2147483647);
    EXPECT_EQ(v("UPlain")->type, orm::kConfigUInt);
    EXPECT_EQ(v("UPlain")->rangeMin.u, 0u);
    EXPECT_EQ(v("UPlain")->rangeMax.u, 2147483647u);
    EXPECT_EQ(v("FPlain")->rangeMax.f, 3.4028234663852886e38f);
    EXPECT_EQ(v("FPlain")->rangeMin.f, -3.4028234663852886e38f);
    EXPECT_EQ(v("FPlain")->step.f, 1.0f);
    ASSERT_NE(v("UNeg"), nullptr);
    EXPECT_EQ(v("UNeg")->rangeMin.u, 0u);
    EXPECT_EQ(v("UNeg")->rangeMax.u, 0u);
    ASSERT_NE(v("FRange"), nullptr);
    EXPECT_EQ(v("FRange")->rangeMin.f, 0.25f);
    EXPECT_EQ(v("FRange")->rangeMax.f, 0.75f);
    EXPECT_EQ(v("FRev"), nullptr);
    EXPECT_EQ(v("SMin"), nullptr);  // one of min and max removes any kind
    ASSERT_NE(v("SBoth"), nullptr);  // both: strings keep what they had
    EXPECT_FALSE(v("SBoth")->hasRange);
    EXPECT_EQ(v("BMax"), nullptr);
    EXPECT_EQ(v("NoRange")->step.i, 2);
}

TEST(ConfigXml, LoaderObjectReadsItsPath) {
    const std::string path = WriteTemp("Config.xml", "<namespace Name='Loader'><int V='3'/></namespace>");
    orm::ConfigXmlLoader_c loader(path.c_str());
    EXPECT_TRUE(loader.Exists());
    EXPECT_TRUE(loader.Load());
    ASSERT_NE(Config().FindVar("V", "Loader"), nullptr);
    orm::ConfigXmlLoader_c missing((path + ".missing").c_str());
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.Load());
}

// The engine's loader of Config.xml: a file that cannot be read is named in one
// line with its line (none for a file too large to read) and the reason, and
// the configuration keeps its defaults. Hostile files are refused before
// TinyXML sees them: nesting hidden from the depth count behind bracketed
// markup (which crashed the parse), one element with 40,000 attributes (which
// took seconds), 200,000 namespace elements (which exhausted the heap).
TEST(ConfigXml, BrokenFilesAreReportedAndTheDefaultsHold) {
    const std::string good = "<namespace Name=\"Broken\"><int Width=\"1\"/></namespace>\n";
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    std::string attributes = "<namespace Name=\"Broken\">\n<int Width=\"1\"";
    for (int i = 0; i < 40000; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    attributes += "/></namespace>\n";
    std::string namespaces;
    for (int i = 0; i < 200000; ++i) namespaces += "<namespace Name=\"n" + std::to_string(i) + "\"><int v=\"1\"/></namespace>\n";
    struct Case {
        const char* name;
        std::string text;
        int line;  // 0: none given
        const char* reason;
    };
    const Case cases[] = {
        {"unclosed_attribute.xml", "<namespace Name=\"Broken\">\n  <int Width=\"1920/>\n</namespace>\n", 2,
         "attribute value not closed"},
        {"unclosed_element.xml", "<namespace Name=\"Broken\">\n  <int Width=\"1920\">\n</namespace>\n", 3,
         "Error reading end tag."},
        {"doctype_entities.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE config [\n  <!ENTITY w \"1920\">\n]>\n"
         "<namespace Name=\"Broken\"><int Width=\"&w;\"/></namespace>\n",
         3, "entity declarations are not read"},
        {"doctype_subset.xml", "<!DOCTYPE config [<!ELEMENT namespace ANY>]>\n" + good, 1, "internal subset"},
        {"deep.xml", "<namespace Name=\"Deep\">\n" + repeat("<a>", 100000) + repeat("</a>", 100000) + "</namespace>\n",
         2, "xml document is too deep for XML helper"},
        {"deep_behind_bang.xml", good + "<!x [" + repeat("<a>", 200000) + "]>\n", 2, "markup '<!'"},
        {"deep_behind_question.xml", good + "<?x [" + repeat("<a>", 200000) + "]>\n", 2,
         "processing instruction not closed by its first '>'"},
        {"attributes.xml", attributes, 2, "an element with more than 256 attributes"},
        {"namespaces.xml", namespaces, 0, "the file is larger than 1 MiB"},
        {"not_utf8.xml", "<namespace Name=\"Broken\">\n<int Width=\"19\xFF\"/></namespace>\n", 2,
         "not UTF-8 (byte 0xFF)"},
        {"angles.xml", "<<<<", 1, "'<' that starts no tag"},
        {"text_outside.xml", good + "\nWidth=2\n" + good, 3, "text outside any element"},
        {"stray_end_tag.xml", good + "</namespace>\n", 2, "end tag without a start tag"},
        {"unquoted.xml", "<namespace Name=Broken><int Width=\"1\"/></namespace>\n", 1, "malformed start tag"},
        {"utf16.xml", "", 1, "UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteTemp(c.name, c.text);
        if (std::string(c.name) == "utf16.xml") {
            // A real UTF-16 file (with its byte order mark), by iconv.
            const std::string utf8 =
                WriteTemp("utf8.xml", "<namespace Name=\"Broken\"><int Width=\"1\"/></namespace>\n");
            ASSERT_EQ(
                filetest::Shell("iconv -f UTF-8 -t UTF-16 " + filetest::Quote(utf8) + " > " + filetest::Quote(path)), 0);
            ASSERT_EQ(filetest::ReadHostFile(path).substr(0, 2), "\xFF\xFE");
        }
        const std::string before = DumpConfig();
        orm::ConfigXmlLoader_c loader(path.c_str());
        testing::internal::CaptureStdout();
        const bool loaded = loader.Load();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(out.rfind(path + (c.line ? " line " + std::to_string(c.line) : "") + ": ", 0), 0u) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_NE(out.find("the defaults hold"), std::string::npos) << out;
        EXPECT_EQ(DumpConfig(), before);
    }
    EXPECT_EQ(Config().FindVar("Width", "Broken"), nullptr);
}

// A well-formed file whose settings sit inside another element sets nothing
// from there, and says which element of which file was not used.
TEST(ConfigXml, TopLevelElementsThatSetNothingAreNamed) {
    const std::string wrapped =
        WriteTemp("wrapped.xml", "<root>\n  <namespace Name=\"Wrapped\"><int Width=\"1920\"/></namespace>\n</root>\n");
    ASSERT_EQ(Xmllint(wrapped), 0);
    // Several top-level elements (which the loader takes): only the one that
    // is neither a namespace nor a variable is named; a namespace of another
    // platform is skipped without a word.
    const std::string mixed = WriteTemp("mixed.xml",
                                        "<namespace Name=\"Kept\"><int Used=\"3\"/></namespace>\n<int TopUsed=\"4\"/>\n"
                                        "<linuxnamespace Name=\"Other\"><int Skipped=\"1\"/></linuxnamespace>\n"
                                        "<Settings><int Lost=\"1\"/></Settings>\n");
    const std::string good = WriteTemp("good.xml", "<namespace Name=\"Kept\"><int Used=\"5\"/></namespace>\n");
    const std::string note = " was not used (settings belong in namespace elements)\n";
    // Ten are named, the rest counted.
    std::string manyText, manySaid;
    const std::string many = WriteTemp("many.xml", "");
    for (int i = 1; i <= 12; ++i) {
        manyText += "<e" + std::to_string(i) + "/>\n";
        if (i <= 10) manySaid += many + " line " + std::to_string(i) + ": element <e" + std::to_string(i) + ">" + note;
    }
    WriteTemp("many.xml", manyText);
    manySaid += many + ": 2 more top-level elements were not used\n";
    for (const auto& [path, said] : std::vector<std::pair<std::string, std::string>>{
             {wrapped, wrapped + " line 1: element <root>" + note},
             {mixed, mixed + " line 4: element <Settings>" + note},
             {many, manySaid},
             {good, ""}}) {
        orm::ConfigXmlLoader_c loader(path.c_str());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(loader.Load()) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), said);
    }
    EXPECT_EQ(Config().FindVar("Width", "Wrapped"), nullptr);
    EXPECT_EQ(Config().FindVar("Lost", ""), nullptr);
    EXPECT_EQ(Config().FindVar("Skipped", "Other"), nullptr);
    ASSERT_NE(Config().FindVar("Used", "Kept"), nullptr);
    EXPECT_EQ(Config().FindVar("Used", "Kept")->value.i, 5);
    EXPECT_NE(Config().FindVar("TopUsed", ""), nullptr);
}
