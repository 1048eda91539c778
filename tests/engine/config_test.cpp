/*
 * Exercises the configuration variables through the one system that orm::GetConfigSystem returns:
 * lookup and creation by namespace path, deletion, the flag-only update of SetStringVar, the range
 * setters, how a format is classified, and ToString output. Tests that add variables to that
 * shared system use namespaces of their own (cfgA, cfgSet), and the first test checks ShowAllVars,
 * which no test here creates. Stand-alone ConfigVar_c objects test formatting apart from the
 * system.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/config/config_system.h"

namespace {

// Every test reaches the same shared system, so a variable stays there for later tests unless it
// is deleted.
orm::ConfigSystem_c& Config() { return *orm::GetConfigSystem(); }

}  // namespace

TEST(Config, ShowAllVarsAtStartUp) {
    orm::ConfigVar_c* show = Config().FindVar("ShowAllVars", "Config");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->type, orm::kConfigBool);
    EXPECT_EQ(show->value.i, 0);
    EXPECT_EQ(show->ToString(), "No");
}

TEST(Config, NamespacePathsSplitAtSlashes) {
    EXPECT_EQ(Config().FindVar("x", "cfgA/b"), nullptr);
    // Empty segments from doubled, leading and trailing slashes are dropped, so "cfgA//b/",
    // "cfgA/b" and "/cfgA/b" all name one namespace. A new variable starts as an int of 0 with
    // step 1 and scale 1.
    orm::ConfigVar_c* x = Config().CreateVar("x", "cfgA//b/");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type, orm::kConfigInt);
    EXPECT_EQ(x->value.i, 0);
    EXPECT_EQ(x->step.i, 1);
    EXPECT_EQ(x->scale, 1.0f);
    EXPECT_EQ(Config().FindVar("x", "cfgA/b"), x);
    EXPECT_EQ(Config().FindVar("x", "/cfgA/b"), x);
    EXPECT_EQ(Config().CreateVar("x", "cfgA/b"), x);  // an existing one is returned as it is
    // Lookup is exact per namespace: the parent cfgA does not see variables held by its child b.
    EXPECT_EQ(Config().FindVar("x", "cfgA"), nullptr);
    EXPECT_NE(Config().FindVar("ShowAllVars", "/Config//"), nullptr);

    // Deleting x lets a later run in the same process begin again without it.
    Config().DeleteVar(x);
    EXPECT_EQ(Config().FindVar("x", "cfgA/b"), nullptr);
}

TEST(Config, SetStringVarOnExistingVariableChangesOnlyFlags) {
    orm::ConfigVar_c* v = Config().CreateVar("n", "cfgSet");
    v->SetInt(12);
    // On an existing variable, the type and value stay as they were (int 12), and only visible and
    // editable are taken from the last two arguments. A missing variable is created as a string
    // with the given text.
    EXPECT_EQ(Config().SetStringVar("n", "cfgSet", "text", true, true), v);
    EXPECT_EQ(v->type, orm::kConfigInt);
    EXPECT_EQ(v->value.i, 12);
    EXPECT_TRUE(v->visible);
    EXPECT_TRUE(v->editable);

    orm::ConfigVar_c* s = Config().SetStringVar("fresh", "cfgSet", "hello", false, true);
    EXPECT_EQ(s->type, orm::kConfigString);
    EXPECT_EQ(s->text, "hello");
    EXPECT_FALSE(s->visible);
    EXPECT_TRUE(s->editable);
}

TEST(Config, RangesSetTypeAndFlag) {
    orm::ConfigVar_c v;
    // Each range setter also sets the type and hasRange, so the union member to read back is the
    // one matching the last call.
    v.SetIntRange(-5, 5);
    EXPECT_EQ(v.type, orm::kConfigInt);
    EXPECT_TRUE(v.hasRange);
    EXPECT_EQ(v.rangeMin.i, -5);
    v.SetUIntRange(1, 0xFFFFFFFFu);
    EXPECT_EQ(v.type, orm::kConfigUInt);
    EXPECT_EQ(v.rangeMax.u, 0xFFFFFFFFu);
    v.SetFloatRange(0.25f, 4.0f);
    EXPECT_EQ(v.type, orm::kConfigFloat);
    EXPECT_EQ(v.rangeMin.f, 0.25f);
    EXPECT_EQ(v.rangeMax.f, 4.0f);
}

TEST(Config, SetFormatFollowsTheConversion) {
    orm::ConfigVar_c v;
    // floatFormat follows the conversion letter of the latest format, and a text with no
    // conversion clears it.
    v.SetFormat("%.1f");
    EXPECT_TRUE(v.floatFormat);
    v.SetFormat("%d");  // a later integer format must not keep the float flag
    EXPECT_FALSE(v.floatFormat);
    v.SetFormat("%8.2e s");
    EXPECT_TRUE(v.floatFormat);
    v.SetFormat("plain");
    EXPECT_FALSE(v.floatFormat);
    EXPECT_EQ(v.format, "plain");
}

struct ShowCase {
    const char* what;
    orm::ConfigVarType_e type;
    double value;
    float scale;
    const char* format;
    const char* expected;
};

TEST(Config, ToStringTable) {
    const ShowCase cases[] = {
        {"float, no format", orm::kConfigFloat, 0.5, 100.0f, "", "50.000"},
        {"float with format", orm::kConfigFloat, 0.25, 1.0f, "%.2f x", "0.25 x"},
        {"float, %lf", orm::kConfigFloat, 1.5, 1.0f, "%lf", "1.500000"},
        {"float, int format falls back", orm::kConfigFloat, 1.5, 2.0f, "%d", "3.000"},
        {"int, float format scales", orm::kConfigInt, 3, 0.5f, "%.1f", "1.5"},
        {"int, int format", orm::kConfigInt, 3, 0.5f, "%d", "3"},
        {"int, no format", orm::kConfigInt, -7, 2.0f, "", "-7"},
        {"int, padded hex", orm::kConfigInt, 255, 1.0f, "0x%04X", "0x00FF"},
        {"uint shows signed", orm::kConfigUInt, -1, 1.0f, "", "-1"},
        {"bool no", orm::kConfigBool, 0, 1.0f, "", "No"},
        {"bool yes", orm::kConfigBool, 1, 1.0f, "", "Yes"},
        {"bool with format", orm::kConfigBool, 1, 1.0f, "<%d>", "<1>"},
        {"literal format", orm::kConfigInt, 9, 1.0f, "100%%", "100%"},
        // Formats that would read arguments nobody passes, or write through one:
        {"%s%n on int", orm::kConfigInt, 5, 1.0f, "%s%n", "5"},
        {"%s on int", orm::kConfigInt, 5, 1.0f, "%s", "5"},
        {"two conversions", orm::kConfigInt, 5, 1.0f, "%d %d", "5"},
        {"%n alone", orm::kConfigInt, 5, 1.0f, "%n", "5"},
        {"star width", orm::kConfigInt, 5, 1.0f, "%*d", "5"},
        {"positional", orm::kConfigInt, 5, 1.0f, "%1$d", "5"},
        {"64-bit length", orm::kConfigInt, 5, 1.0f, "%lld", "5"},
        {"huge width", orm::kConfigInt, 5, 1.0f, "%999999999d", "5"},
        {"pointer", orm::kConfigFloat, 2, 1.0f, "%p", "2.000"},
        {"%s%n on float", orm::kConfigFloat, 2, 1.0f, "%s%n", "2.000"},
        {"%s%n on bool", orm::kConfigBool, 1, 1.0f, "%s%n", "Yes"},
        {"trailing %", orm::kConfigInt, 5, 1.0f, "%d%", "5"},
    };
    // Worked cases: for a float with no format, 0.5 times scale 100 gives "50.000". For an int
    // with %.1f, 3 times 0.5 gives "1.5", but with %d the scale is ignored and it shows "3". A
    // float with %d falls back to three decimals of 1.5 times 2, "3.000".
    for (const ShowCase& c : cases) {
        orm::ConfigVar_c v;
        v.type = c.type;
        if (c.type == orm::kConfigFloat)
            v.value.f = static_cast<float>(c.value);
        else
            v.value.i = static_cast<i32>(c.value);
        v.scale = c.scale;
        v.SetFormat(c.format);
        // c.what labels any failure with its case.
        EXPECT_EQ(v.ToString(), c.expected) << c.what;
    }
}

TEST(Config, ToStringOfStrings) {
    orm::ConfigVar_c v;
    v.SetString("abc");
    EXPECT_EQ(v.ToString(), "abc");
    v.SetFormat("[%s]");
    EXPECT_EQ(v.ToString(), "[abc]");
    // A format that would read missing arguments or write through one shows the bare text, and so
    // does an integer format on a string.
    v.SetFormat("%s%n");
    EXPECT_EQ(v.ToString(), "abc");
    v.SetFormat("%d");
    EXPECT_EQ(v.ToString(), "abc");
    // displayText, once set, is shown instead of the formatted value.
    v.displayText = "shown";
    EXPECT_EQ(v.ToString(), "shown");
}

TEST(Config, LongFormattedTextIsWhole) {
    orm::ConfigVar_c v;
    v.SetString(std::string(1000, 'q').c_str());
    v.SetFormat("<%s>");
    // The expected 1002 characters check that the formatted text is not cut short at any length
    // below that.
    EXPECT_EQ(std::string(v.ToString().CStr()), "<" + std::string(1000, 'q') + ">");
}
