// Which g_UNMAPPED_KEYBOARD_ constants the unmapped functions read, as
// docs/input.md and the reference of KInput.UnmappedKeyboardDown and
// UnmappedKeyboardPressed list them, is what the engine's key-code map
// reads: the test registers the constants on a machine as the game does,
// asks the map for each, and compares the result with every list the pages
// give ("Keys read: `A`, `B`, `0`..`9`." and "Never read: ..."). When the map
// changes, the failure prints the lists to put in the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Kiln/cpp/input/unmapped_keyboard_bind.h"
#include "engine/input/key_code_map.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace {

constexpr char kPrefix[] = "g_UNMAPPED_KEYBOARD_";

struct Constants {
    std::vector<std::string> all;  // in registration order
    std::set<std::string> read, never;
};

// The constants the game registers and, for each, whether the key-code map
// built from the machine's globals gives it a scan code.
Constants EngineConstants() {
    Constants c;
    gmMachine machine;
    gmRegisterUnmappedKeyboardLib(&machine);
    i32 it = -2;
    gmVariable key, value;
    while (machine.GetGlobals()->NextEntry(it, key, value)) {
        const gmStringObject* name = key.GetStringObjectSafe();
        if (!name || std::string(name->GetString()).rfind(kPrefix, 0) != 0 || value.m_type != GM_INT) continue;
        const std::string shortName = name->GetString() + std::string(kPrefix).size();
        c.all.push_back(shortName);
        (framework::KeyCodeMap::UnmappedToScanCode(value.m_int) != 0 ? c.read : c.never).insert(shortName);
    }
    ReleaseUnmappedKeyboardLib(&machine);
    return c;
}

// The page with its lines joined: a line break counts as a blank.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The names listed after `marker`: `NAME` items and `FIRST`..`LAST` ranges
// (names that differ in their last character only), separated by commas and
// blanks, up to the full stop that ends the sentence. Null when the marker is
// not in the text.
std::unique_ptr<std::vector<std::string>> ListAfter(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) return nullptr;
    auto names = std::make_unique<std::vector<std::string>>();
    size_t i = at + marker.size();
    auto quoted = [&](std::string* out) {
        const size_t close = text.find('`', i + 1);
        if (close == std::string::npos) return false;
        *out = text.substr(i + 1, close - i - 1);
        i = close + 1;
        return true;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == ',' || c == ' ') {
            ++i;
            continue;
        }
        if (c != '`') break;
        std::string first, last;
        if (!quoted(&first)) break;
        if (text.compare(i, 3, "..`") != 0) {
            names->push_back(first);
            continue;
        }
        i += 2;
        if (!quoted(&last)) break;
        const bool range = !first.empty() && first.size() == last.size() &&
                           first.compare(0, first.size() - 1, last, 0, last.size() - 1) == 0 && first.back() < last.back();
        EXPECT_TRUE(range) << "`" << first << "`..`" << last << "` after \"" << marker << "\" is no range";
        if (!range) continue;
        for (char k = first.back(); k <= last.back(); ++k) names->push_back(first.substr(0, first.size() - 1) + k);
    }
    EXPECT_TRUE(i < text.size() && text[i] == '.') << "the list after \"" << marker << "\" does not end in a full stop";
    return names;
}

std::string Listed(const std::vector<std::string>& order, const std::set<std::string>& which) {
    std::string out;
    for (const std::string& name : order)
        if (which.count(name)) out += (out.empty() ? "`" : ", `") + name + "`";
    return out + ".";
}

// Both lists of one place (a page, or one function's section of the
// reference) against the engine's.
void CheckLists(const std::string& where, const std::string& text, const Constants& engine) {
    SCOPED_TRACE(where);
    const std::string should = "the lists should be:\nKeys read: " + Listed(engine.all, engine.read) +
                               "\nNever read: " + Listed(engine.all, engine.never);
    const auto read = ListAfter(text, "Keys read: ");
    const auto never = ListAfter(text, "Never read: ");
    ASSERT_TRUE(read && never) << where << " does not list the keys; " << should;
    std::set<std::string> seen;
    for (const std::string& name : *read) EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    for (const std::string& name : *never) EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    EXPECT_EQ(std::set<std::string>(read->begin(), read->end()), engine.read) << should;
    EXPECT_EQ(std::set<std::string>(never->begin(), never->end()), engine.never) << should;
    // The counts the text gives go with the lists.
    const std::string counts = std::to_string(engine.read.size()) + " of the " + std::to_string(engine.all.size());
    EXPECT_NE(text.find(counts), std::string::npos) << "no \"" << counts << "\"";
}

// The part of a reference page that describes one function.
std::string Section(const std::string& page, const std::string& function) {
    const size_t at = page.find("### `" + function + "`");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("<a id=", at) - at);
}

TEST(UnmappedKeysPage, PagesListTheKeysTheKeyCodeMapReads) {
    const Constants engine = EngineConstants();
    ASSERT_EQ(engine.all.size(), 89u);
    ASSERT_EQ(engine.read.size(), 60u) << "the unmapped map holds all the virtual-key map's keys but Scroll Lock";

    const std::string input = ReadFile(std::string(TEST_SOURCE_DIR) + "/docs/input.md");
    CheckLists("docs/input.md", input, engine);
    EXPECT_NE(input.find("The other " + std::to_string(engine.never.size()) + " constants"), std::string::npos);

    const std::string reference = ReadFile(std::string(TEST_SOURCE_DIR) + "/docs/reference/libraries/KInput.md");
    for (const char* function : {"KInput.UnmappedKeyboardDown", "KInput.UnmappedKeyboardPressed"})
        CheckLists(std::string("docs/reference/libraries/KInput.md, ") + function, Section(reference, function), engine);
    // The constants' own rows give the count and send the reader to the list.
    const std::string globals = ReadFile(std::string(TEST_SOURCE_DIR) + "/docs/reference/libraries/globals.md");
    const std::string row = "which read only " + std::to_string(engine.read.size()) + " of them (listed at " +
                            "KInput.UnmappedKeyboardDown)";
    size_t rows = 0;
    for (size_t at = globals.find(row); at != std::string::npos; at = globals.find(row, at + 1)) ++rows;
    EXPECT_EQ(rows, engine.all.size()) << "each g_UNMAPPED_KEYBOARD_ row of globals.md should say \"" << row << "\"";
}

}  // namespace
