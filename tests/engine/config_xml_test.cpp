#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "engine/config/config_system.h"
#include "engine/config/config_xml.h"
#include "engine/core/engine.h"
#include "tests/common/captured_output.h"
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

// An element the walk cannot take ends it: what came before stays, nothing
// after it is read, and the loader says so in one line naming the file, the
// element's line and its start tag with the value.
TEST(ConfigXml, WalkErrorsStopTheWalkAndKeepWhatCameBefore) {
    struct Case {
        const char* ns;
        const char* text;
        const char* error;  // the reader's
        const char* said;   // after the path
    };
    const Case cases[] = {
        {"E1",
         "<namespace Name='E1'>\n<int Before='1'/>\n<namespace Title='x'><int Inner='1'/></namespace>\n"
         "<int After='1'/></namespace>",
         "expected string attribute - Name\n", " line 3: <namespace Title=\"x\">: expected string attribute - Name"},
        {"E2", "<namespace Name='E2'><int Before='1'/>\n\n<int WindowWidth='wide'/><int After='1'/></namespace>",
         "expected int attribute\n", " line 3: <int WindowWidth=\"wide\">: expected int attribute"},
        {"E3", "<namespace Name='E3'><int Before='1'/><float After='x' min='0'/><int Later='1'/></namespace>",
         "expected float attribute\n", " line 1: <float After=\"x\" ...>: expected float attribute"},
        {"E4", "<namespace Name='E4'><int Before='1'/><bool After='maybe\tnot'/><int Later='1'/></namespace>",
         "expected int attribute\n", " line 1: <bool After=\"maybe\\x09not\">: expected int attribute"},
        {"E5", "<namespace Name='E5'><int Before='1'/>\n<int/><int After='1'/></namespace>",
         "element contains no attributes\n", " line 2: <int>: element contains no attributes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        std::string error;
        EXPECT_TRUE(LoadConfigXmlText(c.text, "walk", &error));  // the file itself was fine
        EXPECT_EQ(error, c.error);
        EXPECT_NE(Config().FindVar("Before", c.ns), nullptr);
        EXPECT_EQ(Config().FindVar("After", c.ns), nullptr);
        EXPECT_EQ(Config().FindVar("Later", c.ns), nullptr);

        const std::string path = WriteTemp(std::string(c.ns) + ".xml", c.text);
        orm::ConfigXmlLoader_c loader(path.c_str());
        capturedoutput::CaptureStdout();
        EXPECT_TRUE(loader.Load());
        EXPECT_EQ(capturedoutput::GetCapturedStdout(),
                  path + c.said + "; the settings after it are not read\n");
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
    EXPECT_EQ(error, "it is 1048577 bytes, more than the 1 MiB a Config.xml may be");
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
// TinyXML sees them: nesting hidden from a reading by quotes behind markup
// TinyXML does not know or a character reference (which crashed the parse),
// one element with 40,000 attributes (which took seconds), 200,000 namespace
// elements (which exhausted the heap); so is a file that TinyXML would read
// past the end of, or stop reading without a word.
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
    const char* swallowed = "character reference not closed by its own ';' runs on to a later one, so the text there "
                            "swallows markup";
    // Said with the file's size, before anything of it is read.
    const std::string tooLarge =
        "it is " + std::to_string(namespaces.size()) + " bytes, more than the 1 MiB a Config.xml may be; not read";
    struct Case {
        const char* name;
        std::string text;
        int line;  // 0: none given
        const char* reason;
    };
    const Case cases[] = {
        {"unclosed_attribute.xml", "<namespace Name=\"Broken\">\n  <int Width=\"1920/>\n</namespace>\n", 2,
         "Error parsing Element."},
        {"unclosed_element.xml", "<namespace Name=\"Broken\">\n  <int Width=\"1920\">\n</namespace>\n", 3,
         "Error reading end tag."},
        {"doctype_entities.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE config [\n  <!ENTITY w \"1920\">\n]>\n"
         "<namespace Name=\"Broken\"><int Width=\"&w;\"/></namespace>\n",
         3, "entity declarations are not read"},
        {"doctype_subset.xml", "<!DOCTYPE config [<!ELEMENT namespace ANY>]>\n" + good, 1, "internal subset"},
        {"deep.xml", "<namespace Name=\"Deep\">\n" + repeat("<a>", 100000) + repeat("</a>", 100000) + "</namespace>\n",
         2, "xml document is too deep for XML helper"},
        // Markup TinyXML does not know ends at its first '>', wherever the
        // document's structure goes on.
        {"deep_behind_bang.xml", good + "<!x [" + repeat("<a>", 200000) + "]>\n", 2,
         "xml document is too deep for XML helper"},
        {"deep_behind_question.xml", good + "<?x [" + repeat("<a>", 200000) + "]>\n", 2,
         "xml document is too deep for XML helper"},
        // A character reference runs to the next ';' wherever it is: left
        // open, it takes the markup up to a later reference into one
        // character, in text and in attribute values, decimal or hex. Here
        // v's value would end after "#1;", inside what a reading by quotes
        // takes for w's value.
        {"deep_behind_reference.xml",
         "<namespace Name=\"Broken\"><x v=\"&#\" w='#1;\">\n" + repeat("<a>", 200000) + "'></x></namespace>\n", 1,
         swallowed},
        {"reference_open_in_text.xml",
         "<namespace Name=\"OrmNetService\">\n  Speed &#65\n  <string Player1=\"127.0.0.9:50001\" "
         "Note=\"caf&#233;\"/>\n</namespace>\n",
         2, swallowed},
        {"reference_open_in_value.xml",
         "<namespace Name=\"Broken\">\n  <string Note=\"caf&#233\"/>\n  <int Width=\"1&#59;\"/>\n</namespace>\n", 2,
         swallowed},
        {"hex_reference_open_in_text.xml",
         "<namespace Name=\"Broken\"><int Width=\"1\"/>\n\n  &#x41 <int Height=\"2\"/> &#xE9;\n</namespace>\n", 3,
         swallowed},
        {"hex_reference_open_in_value.xml",
         "<namespace Name=\"Broken\">\n  <string Note='&#x41'/>\n  <int Width='2' Alt='&#x3B;'/>\n</namespace>\n", 2,
         swallowed},
        // TinyXML would read past the end of the text.
        {"cut_short.xml", "<?xml version=\"1.0\"?>\n" + good + "<int Width=\"\xE3", 3,
         "a character cut short by the end of the file"},
        // TinyXML would stop there without a word, dropping what follows.
        {"comment_open.xml", good + "<!-- \n" + good, 2, "comment not closed"},
        {"declaration_open.xml", "<?xml version ?>\n" + good, 1, "XML declaration not read to its '>'"},
        {"markup_open.xml", good + "<!x\nWidth=2\n", 2, "markup '<' not closed by a '>'"},
        {"attributes.xml", attributes, 2, "an element with more than 256 attributes"},
        {"namespaces.xml", namespaces, 0, tooLarge.c_str()},
        {"angles.xml", "<<<<", 1, "markup '<' not closed by a '>'"},
        {"text_outside.xml", good + "\nWidth=2\n" + good, 3, "text outside any element"},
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
        capturedoutput::CaptureStdout();
        const bool loaded = loader.Load();
        const std::string out = capturedoutput::GetCapturedStdout();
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
        capturedoutput::CaptureStdout();
        EXPECT_TRUE(loader.Load()) << path;
        EXPECT_EQ(capturedoutput::GetCapturedStdout(), said);
    }
    EXPECT_EQ(Config().FindVar("Width", "Wrapped"), nullptr);
    EXPECT_EQ(Config().FindVar("Lost", ""), nullptr);
    EXPECT_EQ(Config().FindVar("Skipped", "Other"), nullptr);
    ASSERT_NE(Config().FindVar("Used", "Kept"), nullptr);
    EXPECT_EQ(Config().FindVar("Used", "Kept")->value.i, 5);
    EXPECT_NE(Config().FindVar("TopUsed", ""), nullptr);
}

// Files that TinyXML reads whole load with the values it reads, however far
// they are from well-formed XML.
TEST(ConfigXml, WhatTinyXmlReadsLoadsWithItsValues) {
    // A Latin-1 file naming its encoding, as iconv writes it.
    const std::string source = WriteTemp(
        "latin1_source.xml",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<namespace Name=\"Read\"><string Title=\"Caf\xC3\xA9\"/>"
        "</namespace>\n");
    const std::string latin1 = WriteTemp("latin1.xml", "");
    ASSERT_EQ(filetest::Shell("iconv -f UTF-8 -t ISO-8859-1 " + filetest::Quote(source) + " > " + filetest::Quote(latin1)),
              0);
    ASSERT_NE(filetest::ReadHostFile(latin1).find("Caf\xE9\""), std::string::npos);
    const std::string read = "<namespace Name=\"Read\">";
    struct Case {
        const char* name;
        std::string text;  // empty: the file is there already
        const char* var;
        const char* value;  // as shown
    };
    const Case cases[] = {
        {"unquoted.xml", "<namespace Name=Read>\n<int demoTimeout=96 />\n</namespace>\n", "demoTimeout", "96"},
        {"latin1.xml", "", "Title", "Caf\xE9"},
        // Without a declaration TinyXML takes the bytes as they are.
        {"bytes.xml", read + "<string Bytes=\"\xE9t\xE9\"/></namespace>", "Bytes", "\xE9t\xE9"},
        {"packed.xml", read + "<int Packed=\"5\"min=\"0\"max=\"9\"/></namespace>", "Packed", "5"},
        {"form_feed.xml", read + "<int\fFeed=\"4\"/></namespace>", "Feed", "4"},
        {"stray_end_tag.xml", read + "</namespace>\n</namespace>\n" + read + "<int After=\"2\"/></namespace>", "After",
         "2"},
        {"unknown_markup.xml", read + "<?pi a > b ?><!ELEMENT x ANY><1 y><int Marked=\"3\"/></namespace>", "Marked",
         "3"},
        {"top_character_data.xml", "<![CDATA[x]]>\n" + read + "<int Data=\"6\"/></namespace>", "Data", "6"},
        {"empty_subset.xml", "<!DOCTYPE c [ ]>\n" + read + "<int Typed=\"7\"/></namespace>", "Typed", "7"},
        {"byte_order_marks.xml", "\xEF\xBB\xBF" + read + "<int Marks=\"8\"/></namespace>\xEF\xBB\xBF\n", "Marks", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text.empty() ? latin1 : WriteTemp(c.name, c.text);
        orm::ConfigXmlLoader_c loader(path.c_str());
        capturedoutput::CaptureStdout();
        EXPECT_TRUE(loader.Load());
        EXPECT_EQ(capturedoutput::GetCapturedStdout(), "");
        const orm::ConfigVar_c* var = Var(c.var, "Read");
        EXPECT_NE(var, nullptr);
        if (var) {
            EXPECT_EQ(var->ToString(), c.value);
        }
    }
}

namespace {

// TinyXML's own reading of a text: whether it reports an error, whether it
// reads to the end (an element added after the text comes out last), and
// how deep its elements nest and how many attributes one carries.
struct TinyXmlReading {
    bool error = false;
    bool whole = false;
    int depth = 0;
    int attributes = 0;
};

void Measure(const TiXmlNode& node, int depth, TinyXmlReading& reading) {
    for (const TiXmlElement* e = node.FirstChildElement(); e; e = e->NextSiblingElement()) {
        reading.depth = std::max(reading.depth, depth + 1);
        int attributes = 0;
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++attributes;
        reading.attributes = std::max(reading.attributes, attributes);
        Measure(*e, depth + 1, reading);
    }
}

TinyXmlReading ReadWithTinyXml(const std::string& text) {
    TinyXmlReading reading;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    reading.error = document.Error();
    Measure(document, 0, reading);
    TiXmlDocument withEnd;
    withEnd.Parse((text + "<zz_end/>").c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlNode* last = withEnd.LastChild();
    reading.whole = !withEnd.Error() && last && last->ToElement() && std::string(last->Value()) == "zz_end";
    return reading;
}

// TinyXML's own reading of a reference, to see what it runs over.
struct TinyXmlEntity : TiXmlBase {
    static const char* End(const char* at) {
        char value[4];
        int length = 0;
        return GetEntity(at, value, &length, TIXML_ENCODING_UTF8);
    }
};

// Whether TinyXML reads some "&#" in the text as one character running over
// a '<' or a quote: the markup it swallows.
bool RunsOverMarkup(const std::string& text) {
    for (size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 1)) {
        const char* end = TinyXmlEntity::End(text.c_str() + at);
        if (end && text.find_first_of("<\"'", at) < static_cast<size_t>(end - text.c_str())) return true;
    }
    return false;
}

}  // namespace

// The check follows TinyXML's reading: over texts pieced together from the
// markup TinyXML reads in its own ways, a text passes unless TinyXML would
// stop at it without a word or go past the limits, and one TinyXML reads whole
// within the limits passes (an internal subset aside).
TEST(ConfigXml, TheCheckFollowsTinyXml) {
    const std::vector<std::string> pieces = {
        "<a>", "</a>", "<b>", "</b >", "<a/>", "<a x='1'>", "<b y=\"2\" z=3>", "<a v=\"&#\" w='#1;'>", " x=\"", "\"", "'",
        ">", "/>", "<", "</", "&#", "#1;", "&#x", "x1;", "&amp;", "&", "<!--", "-->", "<![CDATA[", "]]>",
        "<?xml version='1.0'?>", "<?xml version=\"1.0\" encoding=\"latin1\"?>", "<?XML encoding='utf8' ?>", "<?pi",
        "?>", "<!DOCTYPE d [", "]", "<!x", "\xEF\xBB\xBF", "\xC3", "\xE9", "\xEF", " ", "\n", "\f", "text", "=",
        "<_u>", "</_u>", "<a\f>", "<c a=1 a=2>"};
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const std::string deep = repeat("<d>", kMaxXmlParseDepth + 1);
    std::string crowded = "<e";
    for (int i = 0; i <= kMaxXmlAttributes; ++i) crowded += " a" + std::to_string(i) + "=''";
    crowded += ">";
    std::mt19937 random(12345);
    auto any = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // A document TinyXML reads whole, in the forms it takes.
    const std::vector<std::string> names = {"a", "_u", "x:y", "n-1.2", "\xC3\xA9"};
    const std::vector<std::string> values = {"'1'", "\"2\"", "3", "\"&#38;&#x41;\"", "'&amp;&lt;'", "\"a>b\"", "'<'", "''"};
    const std::vector<std::string> contents = {"text", "&lt;&#65;", "<!-- c -->", "<![CDATA[<x>]]>", "<?pi x?>",
                                               "<!X y>", "\n\f", "\xE9"};
    std::string text;
    std::function<void(int)> element = [&](int level) {
        const std::string name = any(names);
        text += "<" + name;
        for (unsigned i = random() % 4; i > 0; --i) text += any({" ", "\n", "\f", ""}) + "k" + std::to_string(i) + "=" + any(values);
        if (level > 3 || random() % 3 == 0) {
            text += "/>";
            return;
        }
        text += ">";
        for (unsigned i = random() % 4; i > 0; --i) {
            if (random() % 2)
                element(level + 1);
            else
                text += any(contents);
        }
        text += "</" + name + any({">", " >", "\n>"});
    };
    int passed = 0, whole = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
        text.clear();
        if (round % 2) {
            text = any({"", "<?xml version='1.0'?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xEF\xBB\xBF"});
            for (unsigned i = 1 + random() % 3; i > 0; --i) {
                if (random() % 2)
                    element(0);
                else
                    text += any({"<!-- top -->", "<?pi top?>", "<![CDATA[t]]>", "\n"});
            }
            // And now and then a piece put in anywhere.
            for (unsigned i = random() % 3; i > 0; --i) text.insert(random() % (text.size() + 1), any(pieces));
        } else {
            for (unsigned i = 1 + random() % 24; i > 0; --i) {
                const unsigned pick = random() % 400;
                text += pick == 0 ? deep : pick == 1 ? crowded : any(pieces);
            }
        }
        XmlTextProblem problem;
        const bool passes = CheckXmlText(text.c_str(), &problem);
        // TinyXML is not given what it would read past the end of.
        if (!passes && problem.reason == "a character cut short by the end of the file") continue;
        const TinyXmlReading reading = ReadWithTinyXml(text);
        const bool overLimits = reading.depth > kMaxXmlParseDepth || reading.attributes > kMaxXmlAttributes;
        const bool silentStop = !reading.error && !reading.whole;
        if (passes) {
            ++passed;
            whole += reading.whole;
            EXPECT_FALSE(overLimits) << text;
            EXPECT_FALSE(silentStop) << text;
        } else {
            ++refused;
            const bool subset = problem.reason.find("document type") != std::string::npos;
            const bool swallowing = problem.reason.find("swallows markup") != std::string::npos;
            EXPECT_TRUE(overLimits || silentStop || subset || (swallowing && RunsOverMarkup(text)))
                << problem.reason << "\n" << text;
        }
        if (HasFailure()) break;
    }
    // The pieces make texts of every kind.
    EXPECT_GT(whole, 3000);
    EXPECT_GT(passed - whole, 1000);
    EXPECT_GT(refused, 1000);
}

