// Running scripts from C++: operators that scripts cannot reach without the
// libraries (int64, vector, colour), code generation details, native call
// status codes, cleanup threads, call-stack dumps and a[] = v on arrays.
#include "script/compiler/gmByteCode.h"
#include "script/compiler/gmScanner.h"
#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Applies the operator the interpreter would pick for (a, b).
gmVariable Apply(gmMachine& m, gmOperator op, gmVariable a, gmVariable b = gmVariable())
{
    gmThread thread(&m);
    gmVariable operands[3] = {a, b, gmVariable()};
    const bool unary = op == O_BIT_INV || op == O_NEG || op == O_POS || op == O_NOT;
    // Unary operators and getind dispatch on the left operand's type; binary ones on the higher of
    // the two type ids. Int times int64 therefore uses the int64 operator.
    const i32 type = unary || op == O_GETIND ? a.m_type : std::max(a.m_type, b.m_type);
    gmNativeOperator f = m.GetTypeNativeOperator(type, op);
    EXPECT_NE(f, nullptr) << gmOperatorName(op) << " of type " << type;
    // The operator writes its result into operands[0], which is returned; when no operator is
    // found the left operand comes back unchanged.
    if (f) f(&thread, operands);
    return operands[0];
}

TEST(gmOperators, Int64)
{
    gmMachine m;
    const gmVariable three = gmVariable::Int64(3);
    gmVariable r = Apply(m, O_MUL, gmVariable::Int(2), three);
    EXPECT_EQ(r.m_type, GM_INT64);
    EXPECT_EQ(r.m_int64, 6);
    // A float plus int64 1 gives int64 2, so the fraction of 1.9 does not survive.
    r = Apply(m, O_ADD, gmVariable::Float(1.9f), gmVariable::Int64(1));
    EXPECT_EQ(r.m_type, GM_INT64);
    EXPECT_EQ(r.m_int64, 2);
    // Shifts of 64 or more give 0 when shifting left and the sign fill when shifting right: -8 >>
    // 200 is -1.
    EXPECT_EQ(Apply(m, O_BIT_SHIFTLEFT, gmVariable::Int64(1), gmVariable::Int(64)).m_int64, 0);
    EXPECT_EQ(Apply(m, O_BIT_SHIFTLEFT, gmVariable::Int64(1), gmVariable::Int(40)).m_int64, i64(1) << 40);
    EXPECT_EQ(Apply(m, O_BIT_SHIFTRIGHT, gmVariable::Int64(-8), gmVariable::Int(200)).m_int64, -1);
    EXPECT_EQ(Apply(m, O_BIT_SHIFTRIGHT, gmVariable::Int64(-8), gmVariable::Int(1)).m_int64, -4);
    EXPECT_EQ(Apply(m, O_DIV, gmVariable::Int64(INT64_MIN), gmVariable::Int64(-1)).m_type, GM_INT64);  // no trap
    EXPECT_EQ(Apply(m, O_REM, gmVariable::Int64(7), gmVariable::Int64(0)).m_type, GM_INT64);
    // Not on int64 keeps the int64 type, while comparisons such as lt yield a plain int.
    r = Apply(m, O_NOT, gmVariable::Int64(0));
    EXPECT_EQ(r.m_type, GM_INT64);
    EXPECT_EQ(r.m_int64, 1);
    r = Apply(m, O_LT, gmVariable::Int64(-5), gmVariable::Int(3));
    EXPECT_EQ(r.m_type, GM_INT);
    EXPECT_EQ(r.m_int, 1);
    // Equality uses all 64 bits: 2^32 is not equal to 0.
    EXPECT_EQ(Apply(m, O_EQ, gmVariable::Int64(i64(1) << 32), gmVariable::Int(0)).m_int, 0);
    EXPECT_EQ(Apply(m, O_NEG, gmVariable::Int64(5)).m_int64, -5);
}

TEST(gmOperators, Vector)
{
    gmMachine m;
    const gmVariable v = gmVariable::Vector(1, 2, 3);
    f32 x, y, z;
    Apply(m, O_MUL, v, gmVariable::Int(2)).GetVector(x, y, z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(z, 6);
    Apply(m, O_MUL, gmVariable::Float(2), v).GetVector(x, y, z);
    EXPECT_EQ(y, 4);
    // Dividing by float zero gives infinity in each component.
    Apply(m, O_DIV, v, gmVariable::Float(0)).GetVector(x, y, z);
    EXPECT_TRUE(std::isinf(x) && std::isinf(y) && std::isinf(z));
    // Vector by vector divides component by component: 2 / 4 = 0.5.
    Apply(m, O_DIV, v, gmVariable::Vector(1, 4, 6)).GetVector(x, y, z);
    EXPECT_EQ(y, 0.5f);
    Apply(m, O_NEG, v).GetVector(x, y, z);
    EXPECT_EQ(x, -1);
    // Index 1 reads y. The out-of-range index 7 reads x, and the float index 2.9 reads z.
    EXPECT_EQ(Apply(m, O_GETIND, v, gmVariable::Int(1)).m_float, 2.0f);
    EXPECT_EQ(Apply(m, O_GETIND, v, gmVariable::Int(7)).m_float, 1.0f);
    EXPECT_EQ(Apply(m, O_GETIND, v, gmVariable::Float(2.9f)).m_float, 3.0f);
    // Less-than holds only when every component is less: (1,2,3) < (2,1,4) fails on y.
    EXPECT_EQ(Apply(m, O_LT, v, gmVariable::Vector(2, 3, 4)).m_int, 1);
    EXPECT_EQ(Apply(m, O_LT, v, gmVariable::Vector(2, 1, 4)).m_int, 0);
    EXPECT_EQ(Apply(m, O_EQ, v, gmVariable::Vector(1, 2, 3)).m_int, 1);
    EXPECT_EQ(Apply(m, O_NEQ, v, gmVariable::Vector(1, 2, 4)).m_int, 1);
    EXPECT_EQ(Apply(m, O_NOT, v).m_int, 0);
}

TEST(gmOperators, ColourAndStrings)
{
    gmMachine m;
    gmVariable white;
    white.SetColor(65535, 65535, 65535, 65535);
    gmVariable c;
    c.SetColor(40000, 100, 0, 65535);
    // Channels multiply as fractions of 65535, so full times full gives 65534, one below full.
    gmVariable r = Apply(m, O_MUL, white, white);
    EXPECT_EQ(r.ColorChannel(0), 65534);
    // Add saturates per channel: 40000 + 40000 clamps at 65535, while 100 + 100 is 200.
    r = Apply(m, O_ADD, c, c);
    EXPECT_EQ(r.ColorChannel(0), 65535);
    EXPECT_EQ(r.ColorChannel(1), 200);
    // Subtract clamps at 0 instead of wrapping.
    r = Apply(m, O_SUB, c, white);
    EXPECT_EQ(r.ColorChannel(0), 0);
    // Scaling by a float: 40000 × 0.5 = 20000.
    r = Apply(m, O_MUL, c, gmVariable::Float(0.5f));
    EXPECT_EQ(r.ColorChannel(0), 20000);
    // Channel 3 at 65535 reads as the float 1.0.
    EXPECT_EQ(Apply(m, O_GETIND, c, gmVariable::Int(3)).m_float, 1.0f);
    EXPECT_EQ(Apply(m, O_EQ, c, c).m_int, 1);

    // String operators read int64 and vectors as text.
    const gmVariable a = gmVariable::String(m.NewString("a"));
    r = Apply(m, O_ADD, a, gmVariable::Int64(-1));
    ASSERT_EQ(r.m_type, GM_STRING);
    EXPECT_STREQ(r.m_string->GetString(), "a-1");
    r = Apply(m, O_ADD, gmVariable::Vector(1, 2, 3), a);
    // In concatenation a vector prints each component with six decimals, unlike FormatText.
    EXPECT_STREQ(r.m_string->GetString(), "<1.000000,2.000000,3.000000>a");
    // String equality reads the int as text, so "1" equals 1.
    EXPECT_EQ(Apply(m, O_EQ, gmVariable::String(m.NewString("1")), gmVariable::Int(1)).m_int, 1);
}

// --- running scripts --------------------------------------------------------

std::vector<std::string> g_recorded;

// Records the text of the first argument, or of null when the call has none.
int Record(gmThread* t)
{
    char buffer[256];
    const gmVariable v = t->GetNumParams() > 0 ? *t->Param(0) : gmVariable();
    g_recorded.push_back(v.GetTextOrFormat(t->GetMachine(), buffer, sizeof(buffer)));
    return GM_OK;
}
// Pushes two values; the script sees the last one pushed, 2, as the call's result.
int PushTwo(gmThread* t)
{
    t->PushInt(1);
    t->PushInt(2);
    return GM_OK;
}
int YieldOnce(gmThread*) { return GM_SYS_YIELD; }
int KillMe(gmThread*) { return GM_SYS_KILL; }
int Dump(gmThread* t)
{
    t->DumpCallStack(true);
    return GM_OK;
}

// Every Runner clears the shared g_recorded, so only one may be recording at a time.
struct Runner {
    gmMachine m;
    Runner()
    {
        g_recorded.clear();
        static const gmFunctionEntry kEntries[] = {
            {"record", Record, nullptr}, {"pushTwo", PushTwo, nullptr}, {"yieldOnce", YieldOnce, nullptr},
            {"killMe", KillMe, nullptr}, {"dump", Dump, nullptr},
        };
        m.AddFunctionTable(kEntries, 5);
    }
    int Run(const char* source)
    {
        const int errors = m.RunSource(source, nullptr, true, "test.gm");
        // Up to 100 passes while any thread remains. A yielding script gets further passes, and an
        // endless one stops.
        for (int frame = 0; frame < 100 && m.ThreadCount() > 0; ++frame) m.RunThreads(17, 0, 255);
        return errors;
    }
    std::string Log()
    {
        std::string text;
        // Starting with restart set walks the log from its first line.
        bool restart = true;
        while (const char* line = m.GetLog().NextLine(restart)) text += line;
        return text;
    }
};

std::string Repeat(const std::string& part, int count)
{
    std::string text;
    text.reserve(part.size() * size_t(count));
    for (int i = 0; i < count; ++i) text += part;
    return text;
}

// Sources made by tools hold chains far longer than any nesting: they compile
// (in time that grows with their length) and compute what they say.
TEST(gmRun, LongChainsCompileAndRun)
{
    const int n = 50000;
    const struct {
        std::string source;
        const char* result;
    } cases[] = {
        {"global a = 1; record(a" + Repeat(" + a", 200000) + ");", "200001"},
        {"record(0" + Repeat(" + 1", 200000) + ");", "200000"},  // folded as it parses
        {"global a = 3; record(a" + Repeat(" and a", n) + Repeat(" or a", n) + ");", "3"},
        {"global t = { n = 0, f = function() { .n = .n + 1; return this; } }; t" + Repeat(".f()", n) +
             "; record(t.n);",
         "50000"},
        {"global t = {}; t[0] = t; t.v = 7; record(t" + Repeat("[0]", n) + ".v);", "7"},
        // Each call of f()()() leaves its this below the next: 15000 fit a thread's stack.
        {"global f = function() { return f; }; record(typeName(f" + Repeat("()", 15000) + "));", "function"},
        {"global v = " + std::to_string(n - 1) + "; global r = -1; if (v == 0) { r = 0; }" +
             [] {
                 std::string text;
                 for (int i = 1; i < 50000; ++i)
                     text += " else if (v == " + std::to_string(i) + ") { r = " + std::to_string(i) + "; }";
                 return text;
             }() +
             " else { r = -2; } record(r);",
         "49999"},
        {"record(tableCount({" + Repeat("1, ", n) + "1 }));", "50001"},
    };
    // A fresh Runner per case keeps each case's globals apart.
    for (const auto& c : cases) {
        Runner r;
        EXPECT_EQ(r.Run(c.source.c_str()), 0) << c.source.substr(0, 60) << "\n" << r.Log();
        EXPECT_EQ(g_recorded, std::vector<std::string>{c.result}) << c.source.substr(0, 60);
    }
    // A long concatenation compiles (running it would join ever longer texts).
    gmMachine m;
    EXPECT_NE(m.CompileFunction(("global s = \"\"" + Repeat(" + \"ab\"", 200000) + ";").c_str(), nullptr, "c.gm"), nullptr);
}

TEST(gmRun, StackDepthOfAnExpression)
{
    Runner r;
    // ~a + b needs two stack slots: ~1 + 2 = -2 + 2 = 0.
    ASSERT_EQ(r.Run("global f = function(a, b) { return ~a + b; }; record(f(1, 2));"), 0);
    const gmVariable f = r.m.GetGlobals()->GetByName(&r.m, "f");
    ASSERT_TRUE(f.IsFunction());
    EXPECT_EQ(f.m_function->GetMaxStackSize(), 2);
    EXPECT_EQ(f.m_function->GetNumParams(), 2);
    ASSERT_EQ(g_recorded.size(), 1u);
    EXPECT_EQ(g_recorded[0], "0");
}

TEST(gmRun, CompileTimeGlobalsAreConstants)
{
    Runner r;
    r.m.GetGlobals()->SetByName(&r.m, "K", gmVariable::Int(5));
    // K is marked compile-time, so its value 5 is fixed when compiling. V is read at run time and
    // sees the later 6.
    r.m.AddCompileTimeGlobal("K");
    r.m.GetGlobals()->SetByName(&r.m, "V", gmVariable::Int(5));
    gmFunctionObject* f = r.m.CompileFunction("record(K); record(V);", nullptr, "test.gm");
    ASSERT_NE(f, nullptr);
    r.m.GetGlobals()->SetByName(&r.m, "K", gmVariable::Int(6));
    r.m.GetGlobals()->SetByName(&r.m, "V", gmVariable::Int(6));
    ASSERT_NE(r.m.CreateCallThread(gmVariable(), gmVariable::Function(f)), nullptr);
    r.m.RunThreads(0, 0, 255);
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"5", "6"}));
}

// The line instructions of a debug compile do not depend on what was
// compiled before.
TEST(gmRun, LineInstructionsStartAfreshEveryCompile)
{
    gmMachine m;
    m.SetDebugMode(true);
    for (int round = 0; round < 2; ++round) {
        gmFunctionObject* f = m.CompileFunction("local a = 1;\nlocal b = 2;\n", nullptr, "lines.gm");
        ASSERT_NE(f, nullptr);
        u32 first;
        std::memcpy(&first, f->GetByteCode(), 4);
        EXPECT_EQ(first, u32(BC_LINE)) << "round " << round;
        EXPECT_EQ(f->LineAtOffset(0), 1);
        EXPECT_EQ(f->LineAtOffset(f->GetByteCodeLength() - 4), 2);
    }
}

TEST(gmRun, NativeResultsAndStatusCodes)
{
    Runner r;
    // pushTwo's result is its last push, and yieldOnce suspends the thread until a later pass,
    // which Run supplies.
    ASSERT_EQ(r.Run("record(pushTwo()); yieldOnce(); record(\"resumed\");"), 0);
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"2", "resumed"}));
    EXPECT_EQ(r.m.ThreadCount(), 0);
}

TEST(gmRun, YieldResumesInTheNextPass)
{
    Runner r;
    i32 id = 0;
    // RunSource runs the thread until its first yield, so only 1 is recorded and the thread is
    // still running.
    ASSERT_EQ(r.m.RunSource("record(1); yieldOnce(); record(2);", &id, true, "test.gm"), 0);
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"1"}));
    ASSERT_NE(r.m.FindThread(id), nullptr);
    EXPECT_EQ(r.m.FindThread(id)->GetState(), GM_THREAD_RUNNING);
    // The next pass finishes the thread.
    EXPECT_EQ(r.m.RunThreads(0, 0, 255), 0);
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"1", "2"}));
}

TEST(gmRun, CleanupRunsWhenTheThreadIsKilled)
{
    Runner r;
    // killMe returns GM_SYS_KILL. The cleanup block still runs, but nothing after the kill does,
    // in f or its caller.
    ASSERT_EQ(r.Run("local f = function() { cleanup { record(\"cleanup\"); } killMe(); record(\"not reached\"); };\n"
                    "f();\nrecord(\"not reached either\");"),
              0);
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"cleanup"}));
    EXPECT_EQ(r.m.ThreadCount(), 0);
}

TEST(gmRun, CallStackDump)
{
    Runner r;
    r.m.SetDebugMode(true);
    // Debug mode keeps the source and line information that the dump's file(line) text and locals
    // need.
    ASSERT_EQ(r.Run("global inner = function(x) {\n  local y = x + 1;\n  dump();\n};\ninner(41);\n"), 0);
    const std::string log = r.Log();
    EXPECT_NE(log.find("Dumping call stack & locals:"), std::string::npos) << log;
    EXPECT_NE(log.find("** CALLSTACK [0] test.gm(3): dump();"), std::string::npos) << log;
    EXPECT_NE(log.find("** CALLSTACK [1] test.gm(5): inner(41);"), std::string::npos) << log;
    EXPECT_NE(log.find("function inner():"), std::string::npos) << log;
    EXPECT_NE(log.find("    local y = int: 42"), std::string::npos) << log;
    EXPECT_NE(log.find("    param x = int: 41"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nDumping call stack:"), std::string::npos) << log;
    // The short form pads the function to column 60.
    const size_t at = log.find("** CALLSTACK [0] test.gm(3):", log.find("\r\nDumping call stack:"));
    ASSERT_NE(at, std::string::npos);
    // In the short form, the function text starts 60 characters after the start of the CALLSTACK
    // line.
    EXPECT_EQ(log.compare(at + 60, 24, "function inner():       "), 0) << log.substr(at, 120);
}

TEST(gmRun, SourceLines)
{
    char line[16];
    gmGetSourceLine("one\r\n  two\rthree\n\r\rfour", 2, line, sizeof(line));
    EXPECT_STREQ(line, "two");
    gmGetSourceLine("one\r\n  two\rthree\n\r\rfour", 3, line, sizeof(line));
    EXPECT_STREQ(line, "three");
    gmGetSourceLine("one\r\n  two\rthree\n\r\rfour", 4, line, sizeof(line));
    EXPECT_STREQ(line, "four");
    // A line number past the end yields empty text.
    gmGetSourceLine("one", 5, line, sizeof(line));
    EXPECT_STREQ(line, "");
    // Output is cut to the buffer size minus the terminator: 4 characters for size 5.
    gmGetSourceLine("a very long line indeed", 1, line, 5);
    EXPECT_STREQ(line, "a ve");
}

// a[] = v appends at the element count for every script array type.
std::vector<std::pair<i32, i32>> g_stores;

// Records the object's type and the index of each store.
void ArraySetInd(gmThread*, gmVariable* o) { g_stores.push_back({o[0].m_type, o[1].m_int}); }
// Every array reports three elements.
bool ArrayCount(gmMachine*, const gmVariable&, i32* count)
{
    *count = 3;
    return true;
}
// Builds a user object of the type id passed as an int.
int MakeArray(gmThread* t)
{
    const i32 type = t->Param(0)->m_int;
    t->Push(gmVariable::Object(type, t->GetMachine()->NewUserObject(nullptr, type)));
    return GM_OK;
}

TEST(gmRun, AppendAcceptsEveryArrayType)
{
    Runner r;
    // Five array type ids from GM_ARRAY_FIRST each get a name and a native setind.
    for (i32 type = GM_ARRAY_FIRST; type < GM_ARRAY_FIRST + 5; ++type) {
        r.m.DefineType("array", type);
        r.m.SetTypeOperator(type, O_SETIND, nullptr, ArraySetInd);
    }
    // The machine asks this hook for the element count that a[] = v stores at.
    r.m.m_arrayElementCount = ArrayCount;
    static const gmFunctionEntry kMake[] = {{"makeArray", MakeArray, nullptr}};
    r.m.AddFunctionTable(kMake, 1);
    g_stores.clear();
    // The script's 9 to 14 range must cover exactly the five ids defined above for makeArray to
    // build them.
    ASSERT_EQ(r.Run("local t; foreach (type within 9, 14) { t = makeArray(type); t[] = 7; }"), 0);
    ASSERT_EQ(g_stores.size(), 5u);
    for (size_t i = 0; i < g_stores.size(); ++i) {
        EXPECT_EQ(g_stores[i].first, GM_ARRAY_FIRST + i32(i));
        // Each append stored at index 3, the count the hook reported.
        EXPECT_EQ(g_stores[i].second, 3);
    }
}

}  // namespace

// Short instruction sequences run as one step; an operand they do not handle
// fails in the single instruction it belongs to, reported on its own line,
// with the caller's line from its return address.
bool DumpOnException(gmMachine*, gmMachineEvent event, const void* context)
{
    // On a thread exception, dump the short call stack of the failing thread passed as context.
    if (event == MC_THREAD_EXCEPTION) const_cast<gmThread*>(static_cast<const gmThread*>(context))->DumpCallStack(false);
    return false;
}

TEST(gmRun, FailureInsideAShortSequenceKeepsItsLine)
{
    Runner r;
    r.m.SetDebugMode(true);
    // The callback is process-wide, so it is cleared right after the run.
    gmMachineCallback = &DumpOnException;
    r.Run("global f = function(s, k) {\n  local a = k + 1; local b = a * 2;\n  b = s - 1;\n  record(b);\n};\n"
          "record(3);\nf(\"x\", 1);\n");
    gmMachineCallback = nullptr;
    const std::string log = r.Log();
    EXPECT_NE(log.find("** CALLSTACK [0] test.gm(3):"), std::string::npos) << log;
    EXPECT_NE(log.find("** CALLSTACK [1] test.gm(7):"), std::string::npos) << log;
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"3"}));
}

// Concatenations are the interned strings of their texts, whatever the kinds
// of the operands, and find equal literals and each other.
TEST(gmRun, ConcatenationsAreInterned)
{
    Runner r;
    ASSERT_EQ(r.Run("global a = \"ab\" + \"cd\"; global b = 12 + \"cd\"; global c = \"ab\" + 12 + \"\";\n"
                    "global d = (\"a\" + \"bcd\") == \"abcd\"; global e = \"\" + 3.5;\n"),
              0);
    gmTableObject* g = r.m.GetGlobals();
    // The null entry marks d, which compares a concatenation with a literal and should hold int 1.
    // 3.5 becomes text with six decimals.
    const char* texts[] = {"abcd", "12cd", "ab12", nullptr, "3.500000"};
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
        const gmVariable v = g->GetByName(&r.m, names[i]);
        if (!texts[i]) {
            EXPECT_EQ(v.m_type, GM_INT);
            EXPECT_EQ(v.m_int, 1);
            continue;
        }
        ASSERT_EQ(v.m_type, GM_STRING) << names[i];
        // Each result is the very object FindString returns for its text, with the hash
        // gmStringHash gives for that text.
        EXPECT_EQ(v.m_string, r.m.FindString(texts[i])) << names[i];
        EXPECT_EQ(v.m_string->m_hash, gmStringHash(texts[i], i32(std::strlen(texts[i])))) << names[i];
    }
}
