/*
 * Exercises the script machine's core pieces from C++: variable truth and text, the generic
 * comparison operators, operator-name lookup, string interning, the type registry, native function
 * tables, the message log, debug source records, function setup from raw bytecode, and the
 * ClearAll/Reinitialise cycle. Each test builds its own gmMachine, so nothing carries between
 * tests except the file-scope counter g_destructed, which the lifecycle test resets before use.
 * Byte counts, type ids and text shapes are asserted exactly, so a change in object layout,
 * registration order or formatting shows up here first.
 */
#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(gmVariable, LayoutAndTruth)
{
    // The variable must stay 16 bytes; any change in its layout fails the build before a test
    // runs.
    static_assert(sizeof(gmVariable) == 16);
    struct Case {
        gmVariable v;
        bool truth;
    };
    gmVariable int64High = gmVariable::Int64(i64(1) << 32);  // 4294967296: only the high word set
    gmVariable colourBA, colourR;
    // Colour truth does not follow the last channel: a colour with only its last two channels full
    // is false, while one with only its first channel at 1 is true.
    colourBA.SetColor(0, 0, 65535, 65535);
    colourR.SetColor(1, 0, 0, 0);
    gmMachine m;
    // Expected truth: null, int 0, float +0.0, int64 0 and the colour above are false. Float -0.0,
    // the zero vector, the empty string and a table are all true.
    const Case cases[] = {
        {gmVariable(), false},
        {gmVariable::Int(0), false},
        {gmVariable::Int(-1), true},
        {gmVariable::Float(0.0f), false},
        {gmVariable::Float(-0.0f), true},
        {gmVariable::Vector(0, 0, 0), true},
        {gmVariable::Int64(0), false},
        {gmVariable::Int64(1), true},
        {int64High, true},
        {colourBA, false},
        {colourR, true},
        {gmVariable::String(m.NewString("")), true},
        {gmVariable::Table(m.NewTable()), true},
    };
    // The index streamed on failure names the case that broke.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].v.IsTrue(), cases[i].truth) << i;
}

TEST(gmVariable, GenericEqualityAndText)
{
    gmMachine m;
    gmVariable ops[2];
    ops[0] = gmVariable();
    ops[1] = gmVariable();
    // The generic operators are called with a null thread and write their result into ops[0] as an
    // int. Two nulls compare equal, giving 1.
    gmGenericEq(nullptr, ops);
    EXPECT_EQ(ops[0].m_type, GM_INT);
    EXPECT_EQ(ops[0].m_int, 1);
    gmTableObject* a = m.NewTable();
    gmTableObject* b = m.NewTable();
    ops[0] = gmVariable::Table(a);
    ops[1] = gmVariable::Table(b);
    // Two empty tables still compare unequal, so table equality is by object, not content.
    gmGenericEq(nullptr, ops);
    EXPECT_EQ(ops[0].m_int, 0);
    ops[0] = gmVariable::Table(a);
    ops[1] = gmVariable::Table(a);
    // Neq on the same table object gives 0.
    gmGenericNeq(nullptr, ops);
    EXPECT_EQ(ops[0].m_int, 0);
    ops[0] = gmVariable();
    // Not gives 1 for null and 0 for a table, matching IsTrue.
    gmGenericNot(nullptr, ops);
    EXPECT_EQ(ops[0].m_int, 1);
    ops[0] = gmVariable::Table(a);
    gmGenericNot(nullptr, ops);
    EXPECT_EQ(ops[0].m_int, 0);

    char buf[128];
    gmVariable white;
    white.SetColor(65535, 65535, 65535, 65535);
    // Floats drop trailing zeros. Colour channels print as fractions of 65535, so full white
    // prints as 1s. A function with no debug name prints as __unknown().
    EXPECT_STREQ(gmVariable::Float(2.5f).FormatText(&m, buf, sizeof(buf)), "2.5");
    EXPECT_STREQ(white.FormatText(&m, buf, sizeof(buf)), "<1,1,1,1>");
    EXPECT_STREQ(gmVariable::Int64(-1).FormatText(&m, buf, sizeof(buf)), "-1");
    EXPECT_STREQ(gmVariable::Vector(1, 2.5f, -3).FormatText(&m, buf, sizeof(buf)), "<1,2.5,-3>");
    EXPECT_STREQ(gmVariable().FormatText(&m, buf, sizeof(buf)), "null");
    EXPECT_STREQ(gmVariable::Function(m.NewFunction(nullptr)).FormatText(&m, buf, sizeof(buf)), "__unknown()");
    EXPECT_STREQ(gmVariable::Int(-7).FormatTypedText(&m, buf, sizeof(buf)), "int: -7");
    // With a 4-byte buffer the typed text "int: -7" is cut to three characters plus the
    // terminator.
    EXPECT_STREQ(gmVariable::Int(-7).FormatTypedText(&m, buf, 4), "int");
    // Table text holds an object address, so only the "table:" prefix is checked. rfind at
    // position 0 returning 0 means the text starts with it.
    EXPECT_EQ(std::string(gmVariable::Table(a).FormatText(&m, buf, sizeof(buf))).rfind("table:", 0), 0u);
}

TEST(gmOperatorNames, Lookup)
{
    EXPECT_EQ(gmOperatorFromName("ADD"), O_ADD);
    // An unknown name returns the O_MAXOPERATORS sentinel rather than a valid operator.
    EXPECT_EQ(gmOperatorFromName("plus"), O_MAXOPERATORS);
    EXPECT_EQ(gmOperatorFromName("ShiftRight"), O_BIT_SHIFTRIGHT);
    // Indices out of range on either side, 30 and -1, read as "undefined" instead of indexing past
    // the name table.
    EXPECT_STREQ(gmOperatorName(30), "undefined");
    EXPECT_STREQ(gmOperatorName(-1), "undefined");
    EXPECT_STREQ(gmOperatorName(O_NOT), "not");
    // Each operator's name maps back to its own index, so no two operators share a name.
    for (int i = 0; i < O_MAXOPERATORS; ++i) EXPECT_EQ(gmOperatorFromName(gmOperatorName(i)), i);
}

TEST(gmStrings, InternedAndShared)
{
    gmMachine m;
    gmStringObject* a = m.NewString("hello");
    // Interning: the same text returns the same object. With a length of 5, only "hello" is taken
    // from "hello world".
    EXPECT_EQ(m.NewString("hello"), a);
    EXPECT_EQ(m.NewString("hello world", 5), a);
    // Matching is case-sensitive: one changed letter gives a different object.
    EXPECT_NE(m.NewString("hellO"), a);
    EXPECT_EQ(a->GetLength(), 5);
    gmStringObject* empty = m.NewString("");
    // A null pointer interns as the empty string.
    EXPECT_EQ(m.NewString(nullptr), empty);
    // Texts sharing a bucket (8192 apart in hash) stay distinct and findable.
    std::vector<gmStringObject*> all;
    for (int i = 0; i < 20000; ++i) all.push_back(m.NewString(("s" + std::to_string(i)).c_str()));
    // 20000 names force many texts into shared buckets; each must still be found as the object
    // first returned.
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(m.FindString(("s" + std::to_string(i)).c_str()), all[size_t(i)]);
    const i64 before = m.GetObjectBytesInUse();
    gmStringObject* fresh = m.NewString("fresh");
    // A new five-character string adds exactly 28 bytes to the machine's object byte count.
    EXPECT_EQ(m.GetObjectBytesInUse(), before + 28);
    EXPECT_STREQ(fresh->GetString(), "fresh");
    // Embedded NUL: the length decides.
    gmStringObject* withNul = m.NewString("ab\0cd", 5);
    // The NUL-bearing text differs from "ab", and its length stays 5, not the C-string length 2.
    EXPECT_NE(withNul, m.NewString("ab"));
    EXPECT_EQ(withNul->GetLength(), 5);
}

TEST(gmTypes, BuiltInsAndDefineType)
{
    gmMachine m;
    // The built-in types and the machine library's "gmState".
    EXPECT_EQ(m.TypeCount(), 16);
    // Index 15 is registered by the machine itself during construction, after the built-ins.
    EXPECT_STREQ(m.TypeNameOf(15), "gmState");
    const char* names[] = {"null", "int", "float", "vector", "int64", "colortype", "string", "table", "function"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(m.TypeNameOf(i), names[i]);
    // Index 9 exists but has an empty name and no native operators.
    EXPECT_STREQ(m.TypeNameOf(9), "");
    EXPECT_EQ(m.TypeRecord(9).m_nativeOperators[O_EQ], nullptr);
    // Null has a native equality; function has no native add.
    EXPECT_NE(m.GetTypeNativeOperator(GM_NULL, O_EQ), nullptr);
    EXPECT_EQ(m.GetTypeNativeOperator(GM_FUNCTION, O_ADD), nullptr);

    // With no id given, DefineType takes the next free id, 16.
    const i32 id = m.DefineType("Widget");
    EXPECT_EQ(id, 16);
    EXPECT_STREQ(m.TypeNameOf(id), "Widget");
    // A fresh user type gets only getind, eq, neq and not. Every other operator slot is null.
    for (int op = 0; op < O_MAXOPERATORS; ++op) {
        const bool expected = op == O_GETIND || op == O_EQ || op == O_NEQ || op == O_NOT;
        EXPECT_EQ(m.GetTypeNativeOperator(id, op) != nullptr, expected) << op;
    }
    // getind on a user type reads the type's variables.
    m.SetTypeVariable(id, "size", gmVariable::Int(3));
    gmThread thread(&m);
    int native = 0;
    gmVariable ops[2] = {gmVariable::Object(id, reinterpret_cast<gmObject*>(m.NewUserObject(&native, id))),
                         gmVariable::String(m.NewString("size"))};
    // Calling the operator directly: ops[0] holds the object and ops[1] the key. The result
    // overwrites ops[0], here the int 3 stored as "size".
    m.GetTypeNativeOperator(id, O_GETIND)(&thread, ops);
    EXPECT_EQ(ops[0].m_int, 3);
    // A variable the type never set reads as null.
    EXPECT_EQ(m.GetTypeVariable(id, gmVariable::String(m.NewString("nope"))).m_type, GM_NULL);

    // Renaming resets the operators and keeps variables and callbacks.
    auto destruct = [](gmMachine*, gmUserObject*) {};
    m.SetTypeCallbacks(id, nullptr, destruct, nullptr);
    m.SetTypeOperator(id, O_ADD, nullptr, gmGenericEq);
    EXPECT_NE(m.GetTypeNativeOperator(id, O_ADD), nullptr);
    // Passing an existing id renames that type in place and returns the same id.
    EXPECT_EQ(m.DefineType("Gadget", id), id);
    EXPECT_STREQ(m.TypeNameOf(id), "Gadget");
    EXPECT_EQ(m.GetTypeNativeOperator(id, O_ADD), nullptr);
    // The destruct callback set before the rename survives it, as does the "size" variable below.
    EXPECT_NE(m.TypeRecord(id).m_destruct, nullptr);
    EXPECT_EQ(m.GetTypeVariable(id, gmVariable::String(m.NewString("size"))).m_int, 3);
    // Nothing above turned garbage collection off.
    EXPECT_TRUE(m.IsGCEnabled());
}

namespace {
int NativeA(gmThread*) { return 0; }
int NativeB(gmThread*) { return 0; }
}  // namespace

TEST(gmMachineGlobals, FunctionTables)
{
    gmMachine m;
    gmTableObject* g = m.GetGlobals();
    // A non-table value already sits under the library name.
    g->SetByName(&m, "lib", gmVariable::Int(5));
    // The third field is user data. Entry b points at its own array so the test can check it is
    // handed through unchanged.
    const gmFunctionEntry first[] = {{"a", NativeA, nullptr}, {"b", NativeB, &first}};
    m.AddFunctionTable(first, 2, "lib");
    gmVariable lib = g->GetByName(&m, "lib");
    ASSERT_TRUE(lib.IsTable());  // the int is replaced by a new table
    EXPECT_EQ(lib.m_table->Count(), 2);
    gmVariable b = lib.m_table->GetByName(&m, "b");
    ASSERT_TRUE(b.IsFunction());
    EXPECT_EQ(b.m_function->GetNative(), NativeB);
    EXPECT_EQ(b.m_function->GetUserData(), static_cast<const void*>(&first));

    const gmFunctionEntry second[] = {{"c", NativeA, nullptr}, {"a", NativeB, nullptr}};
    // Flag 0 merges into the existing table. c is added and a is overwritten, so the count goes
    // from 2 to 3 and the table object stays the same.
    m.AddFunctionTable(second, 2, "lib", 0);  // merged
    EXPECT_EQ(g->GetByName(&m, "lib").m_table, lib.m_table);
    EXPECT_EQ(lib.m_table->Count(), 3);
    EXPECT_EQ(lib.m_table->GetByName(&m, "a").m_function->GetNative(), NativeB);
    // Flag 1 builds a fresh table holding only the two new entries.
    m.AddFunctionTable(second, 2, "lib", 1);  // replaced
    EXPECT_NE(g->GetByName(&m, "lib").m_table, lib.m_table);
    EXPECT_EQ(g->GetByName(&m, "lib").m_table->Count(), 2);

    // Without a name: globals, and compile-time globals.
    const gmFunctionEntry global[] = {{"print", NativeA, nullptr}, {"print", NativeB, nullptr}};
    // Without a table name, entries go straight into globals. The later "print" overwrites the
    // earlier one.
    m.AddFunctionTable(global, 2);
    EXPECT_EQ(g->GetByName(&m, "print").m_function->GetNative(), NativeB);
    // Such names also become compile-time globals; the table name lib does not.
    EXPECT_TRUE(m.IsCompileTimeGlobal(m.NewString("print")));
    EXPECT_FALSE(m.IsCompileTimeGlobal(m.NewString("lib")));
}

TEST(gmMachineLog, LinesAndWalk)
{
    gmMachine m;
    gmMachineLog& log = m.GetLog();
    // Print formats like printf, and each stored line ends with \r\n.
    log.Print("first %d", 1);
    log.Print("second");
    bool restart = false;
    // NextLine walks the lines with an internal cursor and returns null past the last one.
    EXPECT_STREQ(log.NextLine(restart), "first 1\r\n");
    EXPECT_STREQ(log.NextLine(restart), "second\r\n");
    EXPECT_EQ(log.NextLine(restart), nullptr);
    // Setting restart rewinds the cursor to the first line, and NextLine clears the flag.
    restart = true;
    EXPECT_STREQ(log.NextLine(restart), "first 1\r\n");
    EXPECT_FALSE(restart);
    // A line longer than the limit is cut to 2047 characters plus the ending.
    std::string big(5000, 'x');
    log.Print("%s", big.c_str());
    restart = true;
    // Two reads skip the earlier lines to reach the long one.
    log.NextLine(restart);
    log.NextLine(restart);
    const char* line = log.NextLine(restart);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::strlen(line), 2049u);
    EXPECT_EQ(std::string(line + 2047), "\r\n");
    FILE* sink = tmpfile();
    // PrintAllAndClear writes every line to the stream, returns their count (3) and empties the
    // log.
    EXPECT_EQ(log.PrintAllAndClear(sink), 3);
    fclose(sink);
    EXPECT_EQ(log.LineCount(), 0);
    for (int i = 0; i < 2000; ++i) log.Print("line %d", i);
    // All 2000 lines are kept, and the walk starts at the oldest.
    EXPECT_EQ(log.LineCount(), 2000);
    restart = true;
    EXPECT_STREQ(log.NextLine(restart), "line 0\r\n");
}

TEST(gmMachineSources, DebugRecords)
{
    gmMachine m;
    const char* src = "x = 1;";
    // The id is 0 because no record is made.
    EXPECT_EQ(m.AddSourceCode(src, "/apphome/../../scripts/a.gm"), 0u);  // debug flag clear
    m.SetDebugMode(true);
    const u32 id = m.AddSourceCode(src, "/apphome/../../scripts/a.gm");
    // In debug mode the returned id is the CRC-32 of the source text.
    EXPECT_EQ(id, gmCrc32(src, std::strlen(src)));
    // The standard check value for "123456789" pins gmCrc32 to the common CRC-32.
    EXPECT_EQ(gmCrc32("123456789", 9), 0xCBF43926u);
    // The same text under another name returns the same id, and the record keeps its first file
    // name.
    EXPECT_EQ(m.AddSourceCode(src, "other.gm"), id);
    ASSERT_NE(m.FindSourceCode(id), nullptr);
    // The leading root and ../ segments are stripped, so "/apphome/../../scripts/a.gm" is stored
    // as "scripts/a.gm".
    EXPECT_STREQ(m.FindSourceCode(id)->m_fileName, "scripts/a.gm");
    EXPECT_NE(m.AddSourceCode("y = 2;"), id);
    // A record added without a file name is named "unknown". FirstSourceCode returns it, so the
    // newest record comes first.
    EXPECT_STREQ(m.FirstSourceCode()->m_fileName, "unknown");

    gmFunctionObject* f = m.NewFunction(nullptr);
    // Each entry pairs a bytecode offset with the line that starts there.
    const gmLineEntry lines[] = {{0, 3}, {8, 5}, {16, 4}, {24, 5}, {32, 9}};
    const char* symbols[] = {"a", "b", "tmp"};
    gmFunctionInfo info;
    info.m_numParams = 2;
    info.m_numLocals = 1;
    info.m_debugName = "fn";
    info.m_symbols = symbols;
    info.m_lineInfo = lines;
    info.m_lineInfoCount = 5;
    // Init in debug mode links the function to source id, which adds it to that record's function
    // list.
    EXPECT_TRUE(f->Init(&m, true, info, id));
    const char* text;
    const char* name;
    EXPECT_TRUE(m.GetFunctionSource(f, text, name));
    EXPECT_STREQ(text, src);
    EXPECT_STREQ(name, "scripts/a.gm");
    EXPECT_EQ(m.FindSourceCode(id)->m_functions.size(), 1u);

    m.SetDebugMode(false);
    // Once debug mode is off the lookup fails, and both outputs are set to "N/A" rather than left
    // unset.
    EXPECT_FALSE(m.GetFunctionSource(f, text, name));
    EXPECT_STREQ(text, "N/A");
    EXPECT_STREQ(name, "N/A");
}

TEST(gmFunction, InitCollectsConstantsAndDebugInfo)
{
    gmMachine m;
    gmStringObject* s = m.NewString("text");
    gmTableObject* t = m.NewTable();
    gmFunctionObject* inner = m.NewFunction(nullptr);
    std::vector<u8> code;
    // op appends a 4-byte word in host byte order; ref appends an 8-byte pointer. The layout
    // therefore assumes 64-bit pointers.
    auto op = [&](u32 o) { code.insert(code.end(), reinterpret_cast<u8*>(&o), reinterpret_cast<u8*>(&o) + 4); };
    auto ref = [&](const void* p) {
        code.insert(code.end(), reinterpret_cast<const u8*>(&p), reinterpret_cast<const u8*>(&p) + 8);
    };
    op(45); ref(s);      // pushstr
    op(41); op(7);       // pushint 7
    op(53); ref(s);      // getglobal (a name, not a constant)
    op(47); ref(t);      // pushtbl_c
    op(45); ref(s);      // pushstr again
    op(48); ref(inner);  // pushfn
    op(33);              // retv
    gmFunctionInfo info;
    info.m_byteCode = code.data();
    info.m_byteCodeLength = i32(code.size());
    info.m_numParams = 1;
    info.m_numLocals = 2;
    info.m_maxStackSize = 3;
    gmFunctionObject* f = m.NewFunction(nullptr);
    EXPECT_TRUE(f->Init(&m, false, info, 0));
    // Constants are collected once each, in order of first use. The repeated pushstr adds nothing
    // and getglobal's string is a name, so three constants remain.
    EXPECT_EQ(f->GetConstantCount(), 3);
    EXPECT_EQ(f->GetConstant(0), s);
    EXPECT_EQ(f->GetConstant(1), t);
    EXPECT_EQ(f->GetConstant(2), inner);
    // 1 param + 2 locals = 3.
    EXPECT_EQ(f->GetNumParamsLocals(), 3);
    EXPECT_EQ(f->GetMaxStackSize(), 3);
    // Init copies the bytecode: the pointer differs, but the bytes match.
    EXPECT_NE(f->GetByteCode(), code.data());
    EXPECT_EQ(std::memcmp(f->GetByteCode(), code.data(), code.size()), 0);
    EXPECT_EQ(f->GetDebugInfo(), nullptr);
    EXPECT_EQ(f->LineAtOffset(10), 0);
    char buf[64];
    EXPECT_STREQ(f->FormatSignature(buf, sizeof(buf)), "");
    EXPECT_STREQ(f->VariableName(0), "__unknown");

    // A truncated operand is reported, never read past the end.
    info.m_byteCodeLength = 6;
    // Six bytes hold the pushstr opcode and only part of its 8-byte pointer.
    EXPECT_FALSE(f->Init(&m, false, info, 0));
    // A failed Init leaves no constants behind.
    EXPECT_EQ(f->GetConstantCount(), 0);

    // Debug information.
    const gmLineEntry lines[] = {{0, 3}, {8, 5}, {16, 4}, {24, 5}, {32, 9}};
    const char* symbols[] = {"a", nullptr, "tmp"};
    info.m_byteCodeLength = i32(code.size());
    info.m_debugName = "fn";
    info.m_symbols = symbols;
    info.m_lineInfo = lines;
    info.m_lineInfoCount = 5;
    EXPECT_TRUE(f->Init(&m, true, info, 0));
    // The signature lists only the one param, a. The null symbol at slot 1 and any slot past
    // params plus locals read as __unknown.
    EXPECT_STREQ(f->FormatSignature(buf, sizeof(buf)), "fn( a )");
    EXPECT_STREQ(f->VariableName(1), "__unknown");
    EXPECT_STREQ(f->VariableName(2), "tmp");
    EXPECT_STREQ(f->VariableName(3), "__unknown");
    EXPECT_EQ(f->LineAtOffset(-4), 3);
    EXPECT_EQ(f->LineAtOffset(12), 5);
    EXPECT_EQ(f->LineAtOffset(16), 4);
    EXPECT_EQ(f->LineAtOffset(1000), 9);
    const u8* start;
    const u8* end;
    EXPECT_TRUE(f->FindLineCodeRange(5, start, end));
    EXPECT_EQ(start - f->GetByteCode(), 24);
    EXPECT_EQ(end - f->GetByteCode(), 32);
    EXPECT_TRUE(f->FindLineCodeRange(9, start, end));
    // For the last entry the range ends at the end of the bytecode.
    EXPECT_EQ(end - f->GetByteCode(), f->GetByteCodeLength());
    EXPECT_FALSE(f->FindLineCodeRange(6, start, end));
    // A line with no entry fails and sets start to null.
    EXPECT_EQ(start, nullptr);
    info.m_numParams = 0;
    info.m_numLocals = 0;
    EXPECT_TRUE(f->Init(&m, true, info, 0));
    // With no params or locals the signature has no inner spaces, and a function's text is its
    // signature.
    EXPECT_STREQ(f->FormatSignature(buf, sizeof(buf)), "fn()");
    EXPECT_STREQ(gmVariable::Function(f).FormatText(&m, buf, sizeof(buf)), "fn()");
}

namespace {
// Counts destruct callbacks for the lifecycle test, which resets it first.
int g_destructed = 0;
}

TEST(gmMachineLifecycle, ClearAllAndReinitialise)
{
    g_destructed = 0;
    {
        gmMachine m;
        const i64 base = m.GetObjectBytesInUse();
        const i32 type = m.DefineType("Thing");
        m.SetTypeCallbacks(type, nullptr, [](gmMachine*, gmUserObject*) { ++g_destructed; }, nullptr);
        int native = 0;
        gmUserObject* u = m.NewUserObject(&native, type);
        EXPECT_EQ(u->GetType(), type);
        EXPECT_EQ(m.GetObjectBytesInUse() - base, 24 + 28 + 36);  // object, type name, variables table
        gmUserObjectIntrusive embedded;
        // An intrusive object lives in caller memory, so it adds no bytes to the machine's count.
        m.InitIntrusiveUserObject(&embedded, &native, type);
        EXPECT_EQ(m.GetObjectBytesInUse() - base, 24 + 28 + 36);
        // Only u is reachable from globals; the destruct count below shows ClearAll destroys both
        // objects regardless.
        m.GetGlobals()->SetByName(&m, "u", gmVariable::Object(type, u));
        gmTableObject* t = m.NewTable();
        for (int i = 0; i < 1000; ++i) t->Set(&m, gmVariable::Int(i), gmVariable::String(m.NewString(std::to_string(i).c_str())));
        // 1000 strings of at least 28 bytes each, plus the table.
        EXPECT_GT(m.GetSystemMemUsed(), 1000 * 28);
        EXPECT_EQ(m.GetSystemMemUsedForScript(), i32(m.GetSystemMemUsed()));
        m.GetLog().Print("x");
        m.SetDebugMode(true);
        m.AddSourceCode("a");

        m.ClearAll();
        // ClearAll ran the destructor for both the allocated and the intrusive object, and left no
        // memory, types, globals, strings or sources, with debug mode off.
        EXPECT_EQ(g_destructed, 2);
        EXPECT_EQ(m.GetSystemMemUsed(), 0);
        EXPECT_EQ(m.TypeCount(), 0);
        EXPECT_EQ(m.GetGlobals(), nullptr);
        EXPECT_EQ(m.StringCount(), 0u);
        EXPECT_FALSE(m.GetDebugMode());
        EXPECT_EQ(m.FirstSourceCode(), nullptr);

        m.Reinitialise();
        // Reinitialise rebuilds the 16 registered types and fresh globals; "u" from before is
        // gone.
        EXPECT_EQ(m.TypeCount(), 16);
        ASSERT_NE(m.GetGlobals(), nullptr);
        EXPECT_TRUE(m.GetGlobals()->GetByName(&m, "u").IsNull());
        EXPECT_EQ(m.DefineType("Thing"), 16);  // ids are stable for the same registration order
        EXPECT_EQ(m.GetDesiredHardLimit(), 131072);
        EXPECT_EQ(m.GetDesiredSoftLimit(), 117964);
    }
    // Destroying the cleared machine does not run the destructor again.
    EXPECT_EQ(g_destructed, 2);
    // ClampToInt saturates: 2^40 becomes the largest i32.
    EXPECT_EQ(gmMachine::ClampToInt(i64(1) << 40), 0x7FFFFFFF);
}
