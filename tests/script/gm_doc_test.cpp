// The reference rows beside the bindings: the argument names the readers
// take from them for their messages.
#include <gtest/gtest.h>

#include <string>

#include "script/gmDoc.h"

namespace {

const gmDocRow kDocTestTypeRows[] = {
    {"DocTestMove", "tile: vector -- a tile; amount: int = 3 -- levels; ...: any", "nothing", "Moves."},
    {"DocTestNone", "", "int", "Answers."},
    {"DocTestOdd", "no colon here", "nothing", "Badly written."},
};
GM_DOC_TYPE("DocTestA DocTestB", kDocTestTypeRows);

const gmDocRow kDocTestTableRows[] = {
    {"DocTestLoad", "path: string -- a file", "int", "Loads."},
    {"DocTestShared", "first: int", "nothing", "One table's form."},
};
GM_DOC_TABLE("DocTestTable", kDocTestTableRows);

const gmDocRow kDocTestOtherTableRows[] = {
    {"DocTestShared", "second: string", "nothing", "Another table's form."},
    {"DocTestSame", "same: int", "nothing", "Given alike twice."},
};
GM_DOC_TABLE("DocTestOther", kDocTestOtherTableRows);
const gmDocRow kDocTestThirdTableRows[] = {
    {"DocTestSame", "same: int", "nothing", "Given alike twice."},
};
GM_DOC_TABLE("DocTestThird", kDocTestThirdTableRows);

TEST(GmDoc, ArgumentNamesComeFromTheRows)
{
    struct Case {
        const char* type;
        const char* function;
        int index;
        const char* expected;
    } const kCases[] = {
        {"DocTestA", "DocTestMove", 0, "tile"},
        {"DocTestA", "DocTestMove", 1, "amount"},
        {"DocTestB", "DocTestMove", 1, "amount"},      // a row set of several owners
        {"DocTestA", "DocTestMove", 2, "..."},
        {"DocTestA", "DocTestMove", 3, "fallback"},    // past the last argument
        {"DocTestA", "DocTestMove", -1, "fallback"},
        {"DocTestA", "DocTestNone", 0, "fallback"},    // no arguments
        {"DocTestA", "DocTestOdd", 0, "fallback"},     // not "name: kinds"
        {"DocTestC", "DocTestMove", 0, "fallback"},    // another type
        {"DocTestA", "DocTestLoad", 0, "fallback"},    // a table's function is no method
        {nullptr, "DocTestLoad", 0, "path"},           // the one table that has it
        {nullptr, "DocTestMove", 0, "fallback"},       // a method is no table function
        {nullptr, "DocTestShared", 0, "fallback"},     // two tables say differently
        {nullptr, "DocTestSame", 0, "same"},           // two tables say alike
        {nullptr, nullptr, 0, "fallback"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "(table)") + " " + (c.function ? c.function : "(null)") + " " +
                     std::to_string(c.index));
        EXPECT_STREQ(gmDocArgumentName(c.type, c.function, c.index, "fallback"), c.expected);
    }
}

TEST(GmDoc, RowSetsListThemselvesWithTheirOwnersAndFile)
{
    int sets = 0;
    for (const gmDocSet* set = gmDocSet::First(); set; set = set->Next()) {
        if (std::string(set->Owners()) != "DocTestA DocTestB") continue;
        ++sets;
        EXPECT_EQ(set->Kind(), gmDocKind::Type);
        EXPECT_EQ(set->Count(), 3);
        EXPECT_EQ(set->Page(), nullptr);
        EXPECT_NE(std::string(set->File()).find("gm_doc_test.cpp"), std::string::npos);
    }
    EXPECT_EQ(sets, 1);
}

}  // namespace
