// The binding framework: a test class bound through StrongWrapper, its
// members, constructor, shared methods, receiver checks and lifetime.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "script/gmBind.h"
#include "script/gmCall.h"

namespace {

class Thing : public common::StrongHandledObject<Thing> {
public:
    Thing() { ++s_live; }
    ~Thing() override { --s_live; }

    i32 m_count = 0;
    f32 m_speed = 1.5f;
    f32 m_pos[3] = {1, 2, 3};
    f32 _size[2] = {4, 5};
    bool m_flag = true;
    i32 m_fixed = 77;
    gmVariable m_value;

    static int s_live;
};
int Thing::s_live = 0;

class Other : public common::StrongHandledObject<Other> {};

int Thing_Add(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("Add( n )"));
    Thing* self = args.Self<Thing>();
    f32 n;
    if (!self || !args.FloatOrInt(0, "n", n)) return GM_EXCEPTION;
    self->m_count += i32(n);
    thread->PushInt(self->m_count);
    return GM_OK;
}

// Add's direct entry: the interpreter calls it with the receiver checked.
// n = 100 leaves two results on the thread's stack; n = 200 first calls the
// script function Deep, which recurses deep enough to move the stack; n = 300
// calls the script function Nest on the same thread (which makes direct
// calls of its own, with other argument counts) and leaves what it returned
// on the stack.
int s_directCalls = 0;
gmVariable Thing_AddDirect(void* object, gmVariable* argv, int argc, gmThread* thread)
{
    static constexpr gmBindSite kSite{__FILE__, __LINE__, "Add( n )"};
    const gmBindArgs args(thread, &kSite, argv, argc);
    ++s_directCalls;
    f32 n;
    if (!args.FloatOrInt(0, "n", n)) return gmBoundReturn(GM_EXCEPTION);
    Thing* self = static_cast<Thing*>(object);
    if (n == 100) {
        thread->PushInt(1);
        thread->PushInt(2);
        return gmBoundReturn(GM_BOUND_STACK);
    }
    if (n == 300) {
        gmCall call;
        if (!call.BeginGlobalFunction(thread->GetMachine(), "Nest", gmVariable(), false, true))
            return gmBoundReturn(GM_EXCEPTION);
        if (call.End() == gmCall::kException) return gmBoundReturn(GM_EXCEPTION);
        i32 nested = 0;
        call.GetReturnedInt(nested);
        thread->PushInt(nested);
        return gmBoundReturn(GM_BOUND_STACK);
    }
    if (n == 200) {
        gmCall call;
        if (!call.BeginGlobalFunction(thread->GetMachine(), "Deep", gmVariable(), false, true))
            return gmBoundReturn(GM_EXCEPTION);
        call.AddParamInt(2000);
        if (call.End() == gmCall::kException) return gmBoundReturn(GM_EXCEPTION);
        i32 depth = 0;
        call.GetReturnedInt(depth);
        n = f32(depth);
    }
    self->m_count += i32(n);
    return gmVariable::Int(self->m_count);
}

int Thing_Same(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("Same( other )"));
    Thing* self = args.Self<Thing>();
    Thing* other = nullptr;
    if (!self || !args.Object(0, "other", other, true)) return GM_EXCEPTION;
    thread->PushInt(self == other ? 1 : 0);
    return GM_OK;
}

int Thing_Twice(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("Twice()"));
    Thing* self = args.Self<Thing>();
    if (!self) return GM_EXCEPTION;
    thread->PushInt(self->m_count * 2);
    return GM_OK;
}

// NewThing([count]): the constructor convention: a temporary reference while
// the wrapper takes its own.
int NewThing(gmThread* thread)
{
    common::StrongHandle<Thing> thing(new Thing());
    thing->m_count = thread->IntParamOr(0, 0);
    StrongWrapper<Thing>::Push(thread, thing.Get());
    return GM_OK;
}

// NewThingCopy(thing): a second wrapper of the same native object.
int NewThingCopy(gmThread* thread)
{
    Thing* t = StrongWrapper<Thing>::FromVariable(thread->GetMachine(), *thread->Param(0));
    StrongWrapper<Thing>::Push(thread, t);
    return GM_OK;
}

int NewOther(gmThread* thread)
{
    common::StrongHandle<Other> o(new Other());
    StrongWrapper<Other>::Push(thread, o.Get());
    return GM_OK;
}

// Add's direct entry takes calls with at least its one argument.
const gmBindingRecord kThingRecords[] = {
    {&Thing_Add, GM_BIND_METHOD, "Add", 0, GM_BIND_FUNCTION, "Thing_Add", __FILE__, __LINE__, nullptr,
     &Thing_AddDirect, 1},
    GM_BIND_METHOD_RECORD("Same", Thing_Same),
    GM_BIND_MEMBER_RECORD(Thing, m_count, GM_BIND_INT, 0),
    GM_BIND_MEMBER_RECORD(Thing, m_speed, GM_BIND_FLOAT, 0),
    GM_BIND_MEMBER_RECORD(Thing, m_pos, GM_BIND_VECTOR3, 0),
    GM_BIND_MEMBER_RECORD(Thing, _size, GM_BIND_VECTOR2, 0),
    GM_BIND_MEMBER_RECORD(Thing, m_flag, GM_BIND_BOOL, 0),
    GM_BIND_MEMBER_RECORD(Thing, m_fixed, GM_BIND_INT, GM_BIND_READONLY),
    GM_BIND_MEMBER_RECORD(Thing, m_value, GM_BIND_VARIABLE, 0),
    {&Thing_Twice, 0, "m_twice", 0, GM_BIND_FUNCTION, "Thing_Twice", __FILE__, __LINE__},
};
const gmBindingClass kThingClass = {"Thing", "K", kThingRecords, int(sizeof(kThingRecords) / sizeof(kThingRecords[0]))};
const gmBindingClass kOtherClass = {"Other", "K", nullptr, 0};

class BindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Thing::s_live = 0;
        static const gmFunctionEntry kHelpers[] = {{"record", &Record, nullptr}, {"NewThingCopy", &NewThingCopy, nullptr}};
        m.AddFunctionTable(kHelpers, 2);
        m.GetGlobals()->SetByName(&m, "K", gmVariable::Table(m.NewTable()));
        m.GetGlobals()->GetByName(&m, "K").m_table->SetByName(&m, "other", gmVariable::Int(5));
        thingType = StrongWrapper<Thing>::Register(&m, kThingClass, &NewThing);
        otherType = StrongWrapper<Other>::Register(&m, kOtherClass, &NewOther);
        s_lines = &lines;
    }
    void TearDown() override { s_lines = nullptr; }

    static int Record(gmThread* thread)
    {
        char buffer[256];
        const gmVariable v = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
        if (s_lines) s_lines->push_back(v.GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer)));
        return GM_OK;
    }

    // Runs source to its end; returns the log lines.
    std::vector<std::string> Run(const char* source)
    {
        lines.clear();
        EXPECT_EQ(m.RunSource(source), 0) << source;
        m.RunThreads(17);
        std::vector<std::string> log;
        bool restart = true;
        while (const char* text = m.GetLog().NextLine(restart)) log.emplace_back(text);
        m.GetLog().Clear();
        return log;
    }

    gmMachine m;
    i32 thingType = 0;
    i32 otherType = 0;
    std::vector<std::string> lines;
    static std::vector<std::string>* s_lines;
};
std::vector<std::string>* BindTest::s_lines = nullptr;

TEST_F(BindTest, RegistrationMakesTypeConstructorAndRegistryEntry)
{
    EXPECT_GT(thingType, GM_USER);
    EXPECT_EQ(otherType, thingType + 1);
    EXPECT_STREQ(m.TypeNameOf(thingType), "Thing");
    EXPECT_EQ(StrongWrapper<Thing>::TypeId(&m), thingType);
    const BoundTypeInfo* info = FindBoundTypeInfo(thingType);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->m_className, "Thing");
    EXPECT_EQ(info->m_members->count("speed"), 1u);
    EXPECT_EQ(info->m_members->count("fixed"), 0u);  // read-only
    EXPECT_EQ(info->m_alternate->count("fixed"), 1u);
    const NativeFunctionInfo* fn = FindNativeFunctionInfo(&Thing_Add);
    ASSERT_NE(fn, nullptr);
    EXPECT_STREQ(fn->m_nativeName, "Thing_Add");
    EXPECT_GT(fn->m_sourceLine, 0);
    // K keeps what it held and gains the constructors.
    EXPECT_TRUE(Run("record(K.other); record(typeName(K.NewThing(3)));").empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"5", "Thing"}));
}

TEST_F(BindTest, MembersByNameWithPrefixesStripped)
{
    const auto log = Run(R"(
        local t = K.NewThing(2);
        record(t.count); record(t.speed); record(format("%.0v3", t.pos)); record(format("%.0v3", t.size)); record(t.flag);
        record(t.fixed); record(t.nosuch);
        t.count = 10; t.speed = 0.5; t.pos = vector3(7, 8, 9); t.size = vector3(1, 2, 3); t.flag = 0; t.fixed = 5;
        t.nosuch = 1;
        record(t.count); record(t.speed); record(format("%.0v3", t.pos)); record(format("%.0v3", t.size)); record(t.flag);
        record(t.fixed); record(t.nosuch);
        record(t.Add(5)); record(t.twice());
        record(t["Add"] == t.Add);
    )");
    EXPECT_TRUE(log.empty()) << log[0];
    EXPECT_EQ(lines, (std::vector<std::string>{"2", "1.5", "(1,2,3)", "(4,5,0)", "1", "77", "null", "10", "0.5", "(7,8,9)",
                                               "(1,2,0)", "0", "77", "null", "15", "30", "1"}));
}

TEST_F(BindTest, SharedMethods)
{
    const auto log = Run(R"(
        local a = K.NewThing(1);
        local b = NewThingCopy(a);
        local c = K.NewThing(1);
        record(a == b); record(a.SW_CmpCPPObject(b)); record(a.SW_CmpCPPObject(c)); record(a.SW_CmpCPPObject(a));
        record(a.SW_CmpCPPObject(K.NewOther())); record(a.SW_CmpCPPObject(3));
        record(a.SW_IsStrongWrapper());
        record(a.SW_GetRefCount());
        record(a.SW_GetTypeVariables().Add == a.Add);
        record(a.Same(b)); record(a.Same(c)); record(a.Same(null));
        a.SW_Zero();
        record(b.SW_GetRefCount());
        a.SW_Zero();
        record(b.SW_GetRefCount());
        record(a.SW_GetRefCount());
        b.SW_Zero();
        record(b.SW_GetRefCount());
    )");
    EXPECT_TRUE(log.empty()) << log[0];
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "1", "0", "1", "null", "null", "1", "2", "1", "1", "0", "0", "1",
                                               "1", "0", "0"}));
    // Both wrappers released; c and the Other are collected with the machine.
    m.RunGarbageCollector(true);
    EXPECT_EQ(Thing::s_live, 0);
}

TEST_F(BindTest, MethodsRefuseForeignOrReleasedReceivers)
{
    auto log = Run(R"(
        local t = K.NewThing(1);
        local add = t.Add;
        add(1);
        record("never");
    )");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("*** error "), std::string::npos);
    EXPECT_NE(log[0].find("Add( n ): \"Expecting this as Thing\""), std::string::npos) << log[0];
    EXPECT_TRUE(lines.empty());

    log = Run(R"(
        local t = K.NewThing(1);
        local o = K.NewOther();
        t.Add(1);
        local add = t.Add;
        o:add(1);
        record("never");
    )");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"Expecting this as Thing\""), std::string::npos);

    log = Run(R"(
        local t = K.NewThing(1);
        t.SW_Zero();
        record(t.count);
        t.count = 4;
        t.Add(1);
        record("never");
    )");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"This Thing was released\""), std::string::npos) << log[0];
    EXPECT_EQ(lines, std::vector<std::string>{"null"});

    log = Run(R"(
        local t = K.NewThing(1);
        t.Add("x");
    )");
    EXPECT_EQ(log, std::vector<std::string>{"expecting param 0 (n) as float or int\r\n"});

    log = Run(R"(
        local t = K.NewThing(1);
        t.Same(K.NewOther());
    )");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"Expecting param 0 (other) as Thing\""), std::string::npos) << log[0];

    // A type given another name is no longer the class's: its wrappers'
    // methods refuse them.
    Run("global kept = K.NewThing(1); global add = kept.Add;");
    m.RunGarbageCollector(true);
    m.DefineType("Renamed", thingType);
    log = Run(R"(kept:add(1); record("never");)");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("\"Method called without its class\""), std::string::npos) << log[0];
    EXPECT_TRUE(lines.empty());
    // A wrapper is released only while its type is its class's (the
    // destructor leaves the object of a type renamed since alone): the name
    // given back, the machine's end releases the one still held.
    m.DefineType(kThingClass.m_name, thingType);
}

// A method with a direct entry: taken for live receivers of its class, in
// expressions and statements, through ':' and with its results left on the
// stack or returned after the stack moved; every other receiver, and a call
// with fewer arguments than the direct entry takes, goes through the full
// entry, which says what is wrong.
TEST_F(BindTest, DirectEntriesForCheckedReceivers)
{
    s_directCalls = 0;
    auto log = Run(R"(
        global Deep = function(n) { if (n == 0) { return 0; } return 1 + Deep(n - 1); };
        local t = K.NewThing(1);
        record(t.Add(2));
        t.Add(3);
        local add = t.Add;
        record(t:add(4) + 1);
        record(t.Add(100));
        record(t.Add(200));
        record(t.count);
        global Nest = function() { local k = K.NewThing(0); k.Add(1, 2, 3); k.Add(4); return k.Add(5, 6) + 1; };
        record(t.Add(300) + 1);
        local o = K.NewOther();
        o:add(1);
        record("never");
    )");
    EXPECT_EQ(lines, (std::vector<std::string>{"3", "11", "2", "2010", "2010", "12"}));
    EXPECT_EQ(s_directCalls, 9);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Add( n ): \"Expecting this as Thing\""), std::string::npos) << log[0];

    log = Run(R"(
        local t = K.NewThing(1);
        t.Add();
    )");
    EXPECT_EQ(log, std::vector<std::string>{"expecting param 0 (n) as float or int\r\n"});
    EXPECT_EQ(s_directCalls, 9);
}

// Whether the argument is marked in the collection cycle that runs (-1 when
// none runs), asked before its own call drops it.
int Marked(gmThread* thread)
{
    const gmGarbageCollector* gc = thread->GetMachine()->GetGC();
    const gmVariable v = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    thread->PushInt(gc->IsCycleComplete() ? -1 : gmIsRefType(v.m_type) && gc->IsMarked(v.m_ref) ? 1 : 0);
    return GM_OK;
}

// A direct call that returns while a collection cycle marks: its result
// kept or dropped as at any time, and the arguments it drops pass the store
// barrier (a table that only they held since the roots were marked is
// marked before anything else traces it).
TEST_F(BindTest, DirectCallsWhileACycleMarks)
{
    static const gmFunctionEntry kMarked[] = {{"marked", &Marked, nullptr}};
    m.AddFunctionTable(kMarked, 1);
    m.SetCollectOnAllocation(false);  // the collector's steps are made here
    Run(R"(
        global t = K.NewThing(1);
        global holder = { a = {}, b = {} };
        global Calls = function() {
            t.Add(2, holder.a);
            record(marked(holder.a));
            local r = t.Add(3, holder.b) + 1;
            record(marked(holder.b));
            record(r);
        };
    )");
    gmGarbageCollector* gc = m.GetGC();
    for (int cycle = 0; cycle < 2; ++cycle) {  // the tables are white in the next cycle
        gc->FinishCycle();
        for (int i = 0; i < 1000000 && !gc->Step(); ++i) {
        }
    }
    gc->m_markBudget = 1;  // one object a step: nothing traced but the roots
    ASSERT_TRUE(gc->IsCycleComplete());
    gc->FinishCycle();
    ASSERT_FALSE(gc->Step());
    s_directCalls = 0;
    EXPECT_TRUE(Run("Calls();").empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "1", "7"}));
    EXPECT_EQ(s_directCalls, 2);
    gc->m_markBudget = 100;
    for (int i = 0; i < 1000000 && !gc->Step(); ++i) {
    }
    EXPECT_TRUE(Run("record(holder.a != null && holder.b != null && t.count == 6);").empty());
    EXPECT_EQ(lines, std::vector<std::string>{"1"});
}

TEST_F(BindTest, WrapperLifetimeAndTracedMembers)
{
    Run(R"(
        global keep = K.NewThing(1);
        keep.value = { tag = "held by the native object" };
        local dropped = K.NewThing(2);
    )");
    EXPECT_EQ(Thing::s_live, 2);
    m.RunGarbageCollector(true);
    m.RunGarbageCollector(true);
    EXPECT_EQ(Thing::s_live, 1);
    Run("record(keep.value.tag); global keep = null;");
    EXPECT_EQ(lines, std::vector<std::string>{"held by the native object"});
    m.RunGarbageCollector(true);
    m.RunGarbageCollector(true);
    EXPECT_EQ(Thing::s_live, 0);

    // A native handle keeps the object alive after its wrapper is gone.
    common::StrongHandle<Thing> held;
    Run("global t2 = K.NewThing(9);");
    gmTableObject* g = m.GetGlobals();
    gmStaticKey key("t2");
    gmThread* thread = m.SpawnThread();
    EXPECT_TRUE(GetTableObjectField(thread, g, key, held));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->m_count, 9);
    EXPECT_EQ(held->GetRefCount(), 2);
    gmStaticKey otherKey("K");
    common::StrongHandle<Thing> wrong;
    EXPECT_FALSE(GetTableObjectField(thread, g, otherKey, wrong));
    m.SetThreadState(thread, GM_THREAD_KILLED);
    Run("global t2 = null;");
    m.RunGarbageCollector(true);
    m.RunGarbageCollector(true);
    EXPECT_EQ(held->GetRefCount(), 1);
    held.Release();
    EXPECT_EQ(Thing::s_live, 0);
}

// A native that lets a C++ exception out (kind 1 a length error, 2 memory
// that cannot be had, 3 something that is no std::exception) fails its call:
// one line names the call and what was thrown, the calling thread ends as
// after any script error, and the machine and its other threads go on.
void ThrowKind(i32 kind)
{
    if (kind == 1) std::vector<int>().reserve(size_t(-1) / 2);
    if (kind == 2) throw std::bad_alloc();
    if (kind == 3) throw 42;
}

int Throwing(gmThread* thread)
{
    ThrowKind(thread->IntParamOr(0, 0));
    thread->PushInt(7);
    return GM_OK;
}

class Thrower : public common::StrongHandledObject<Thrower> {};

int Thrower_Throw(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("Throw( kind )"));
    if (!args.Self<Thrower>()) return GM_EXCEPTION;
    ThrowKind(thread->IntParamOr(0, 0));
    thread->PushInt(8);
    return GM_OK;
}

int s_throwDirectCalls = 0;
gmVariable Thrower_ThrowDirect(void*, gmVariable* argv, int argc, gmThread* thread)
{
    ++s_throwDirectCalls;
    ThrowKind(argc > 0 && argv[0].IsInt() ? argv[0].m_int : 0);
    thread->PushInt(9);
    return gmBoundReturn(GM_BOUND_STACK);
}

int NewThrower(gmThread* thread)
{
    common::StrongHandle<Thrower> t(new Thrower());
    StrongWrapper<Thrower>::Push(thread, t.Get());
    return GM_OK;
}

TEST_F(BindTest, NativeExceptionsEndOnlyTheCallingThread)
{
    static const gmBindingRecord kThrowerRecords[] = {
        {&Thrower_Throw, GM_BIND_METHOD, "Throw", 0, GM_BIND_FUNCTION, "Thrower_Throw", __FILE__, __LINE__, nullptr,
         &Thrower_ThrowDirect},
        GM_BIND_METHOD_RECORD("ThrowPlain", Thrower_Throw),
    };
    static const gmBindingClass kThrowerClass = {"Thrower", "K", kThrowerRecords, 2};
    StrongWrapper<Thrower>::Register(&m, kThrowerClass, &NewThrower);
    static const gmFunctionEntry kThrowing[] = {{"throwing", &Throwing, nullptr}};
    m.AddFunctionTable(kThrowing, 1);
    s_throwDirectCalls = 0;

    // Every kind through each road to a native: a global function, a bound
    // method's direct entry and its plain entry, and a global function under
    // a native that runs script on the calling thread;
    // each call in a thread of its own, while the main thread goes on.
    lines.clear();
    ASSERT_EQ(m.RunSource(R"(
        global t = K.NewThrower();
        global calls = {
            function(k) { return throwing(k); },
            function(k) { return t.Throw(k); },
            function(k) { return t.ThrowPlain(k); },
            // Thrown under a native that runs script on the same thread
            // (Add(300) calls Nest so).
            function(k) {
                global nestKind = k;
                return K.NewThing(0).Add(300);
            },
        };
        global Nest = function() { return throwing(nestKind) + 1; };
        foreach (call in calls) {
            local k = 0;
            while (k <= 3) {
                local id = thread(function(call, k) { record(call(k)); record("after " + k); }, call, k);
                while (threadIsAlive(id)) { yield(); }
                k = k + 1;
            }
        }
        record("the machine goes on");
    )"), 0);
    // The main thread yields while each call's thread runs: passes until
    // every thread has ended.
    for (int pass = 0; pass < 1000 && m.RunThreads(17) > 0; ++pass) {
    }
    std::vector<std::string> log;
    bool restart = true;
    while (const char* text = m.GetLog().NextLine(restart)) log.emplace_back(text);
    m.GetLog().Clear();
    EXPECT_EQ(lines, (std::vector<std::string>{"7", "after 0", "9", "after 0", "8", "after 0", "8", "after 0",
                                               "the machine goes on"}));
    EXPECT_EQ(s_throwDirectCalls, 4);
    std::vector<std::string> failures;
    for (const std::string& line : log)
        if (line.find("failed: it threw") != std::string::npos) failures.push_back(line.substr(0, line.find('\r')));
    const std::vector<std::string> expected = {
        "throwing() failed: it threw std::length_error: vector::reserve",
        "throwing() failed: it threw std::bad_alloc (out of memory)",
        "throwing() failed: it threw int",
        "Thrower.Throw() failed: it threw std::length_error: vector::reserve",
        "Thrower.Throw() failed: it threw std::bad_alloc (out of memory)",
        "Thrower.Throw() failed: it threw int",
        "Thrower.ThrowPlain() failed: it threw std::length_error: vector::reserve",
        "Thrower.ThrowPlain() failed: it threw std::bad_alloc (out of memory)",
        "Thrower.ThrowPlain() failed: it threw int",
        "throwing() failed: it threw std::length_error: vector::reserve",
        "throwing() failed: it threw std::bad_alloc (out of memory)",
        "throwing() failed: it threw int",
    };
    EXPECT_EQ(failures, expected);

    // A native run by the engine through gmCall fails the same way.
    gmCall call;
    ASSERT_TRUE(call.BeginGlobalFunction(&m, "throwing"));
    call.AddParamInt(1);
    EXPECT_EQ(call.End(), gmCall::kException);
    restart = true;
    const char* text = m.GetLog().NextLine(restart);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("throwing() failed: it threw std::length_error"), std::string::npos) << text;
    m.GetLog().Clear();
    EXPECT_TRUE(Run("record(throwing(0));").empty());
    EXPECT_EQ(lines, std::vector<std::string>{"7"});
}

// A key's string is persistent on the machine it was made for, and made afresh
// for another machine or after a re-initialisation (the cached pointer of the
// earlier machine is never handed out again).
TEST(ScriptKeys, StringsAreKeptAndRenewedPerMachine)
{
    static ScriptKey key("script_key_under_test");
    auto* first = new gmMachine();
    const gmVariable a = key.GetString(first);
    ASSERT_TRUE(a.IsString());
    first->RunGarbageCollector(true);
    first->RunGarbageCollector(true);
    EXPECT_EQ(first->FindString("script_key_under_test"), a.m_string) << "collected while the key holds it";
    EXPECT_EQ(key.GetString(first).m_string, a.m_string);

    first->Reinitialise();
    const gmVariable b = key.GetString(first);
    EXPECT_EQ(first->FindString("script_key_under_test"), b.m_string);
    delete first;

    gmMachine second;
    const gmVariable c = key.GetString(&second);
    EXPECT_EQ(second.FindString("script_key_under_test"), c.m_string);
    EXPECT_STREQ(c.m_string->GetString(), "script_key_under_test");
    ReleaseScriptKeyStrings();
    EXPECT_EQ(key.GetString(&second).m_string, c.m_string);
}

// A cleared machine forgets its classes: nothing wraps or resolves as the
// old class until it is registered again.
TEST(BindRegistry, ReinitialisedMachineRegistersAfresh)
{
    gmMachine m;
    const i32 type = StrongWrapper<Thing>::Register(&m, kThingClass, &NewThing);
    EXPECT_EQ(StrongWrapper<Thing>::TypeId(&m), type);
    m.Reinitialise();
    EXPECT_EQ(StrongWrapper<Thing>::TypeId(&m), 0);
    common::StrongHandle<Thing> thing(new Thing());
    EXPECT_EQ(StrongWrapper<Thing>::Wrap(&m, thing.Get()), nullptr);
    EXPECT_EQ(thing->GetRefCount(), 1);
    // Another type now holds the old id: the shared methods leave it alone.
    const i32 other = m.DefineType("NotBound");
    EXPECT_EQ(other, type);
    EXPECT_EQ(StrongWrapper<Thing>::Register(&m, kThingClass, &NewThing), type + 1);
    gmUserObject* u = StrongWrapper<Thing>::Wrap(&m, thing.Get());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->m_userType, type + 1);
    EXPECT_EQ(thing->GetRefCount(), 2);
}

}  // namespace

namespace {

int RecordInto(gmThread* thread)
{
    auto* out = static_cast<std::vector<std::string>*>(thread->GetFunctionObject()->GetUserData());
    char buffer[256];
    out->push_back(thread->Param(0)->GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer)));
    return GM_OK;
}

// A machine with K, record() writing into out, and the classes registered
// (Other first when otherFirst, so that Thing gets another type id).
void SetUpClasses(gmMachine& m, std::vector<std::string>& out, bool otherFirst)
{
    const gmFunctionEntry helpers[] = {{"record", &RecordInto, &out}};
    m.AddFunctionTable(helpers, 1);
    m.GetGlobals()->SetByName(&m, "K", gmVariable::Table(m.NewTable()));
    if (otherFirst) StrongWrapper<Other>::Register(&m, kOtherClass, &NewOther);
    StrongWrapper<Thing>::Register(&m, kThingClass, &NewThing);
    if (!otherFirst) StrongWrapper<Other>::Register(&m, kOtherClass, &NewOther);
}

std::string RunLogged(gmMachine& m, const char* source)
{
    EXPECT_EQ(m.RunSource(source), 0) << source;
    m.RunThreads(17);
    std::string log;
    bool restart = true;
    while (const char* text = m.GetLog().NextLine(restart)) log += text;
    m.GetLog().Clear();
    return log;
}

}  // namespace

// Calls alternate between machines on which the class has different type
// ids: each machine's receivers, members and errors stay its own.
TEST(BindRegistry, CallsAlternatingBetweenMachines)
{
    Thing::s_live = 0;
    std::vector<std::string> out1, out2;
    {
        gmMachine m1, m2;
        SetUpClasses(m1, out1, false);
        SetUpClasses(m2, out2, true);
        ASSERT_NE(StrongWrapper<Thing>::TypeId(&m1), StrongWrapper<Thing>::TypeId(&m2));
        const char* body = "global t = K.NewThing(%d); t.count = t.count + 1; record(t.Add(2)); record(t.fixed);";
        char source[256];
        for (int round = 0; round < 3; ++round) {
            std::snprintf(source, sizeof(source), body, 10 + round);
            EXPECT_EQ(RunLogged(m1, source), "");
            std::snprintf(source, sizeof(source), body, 20 + round);
            EXPECT_EQ(RunLogged(m2, source), "");
        }
        EXPECT_EQ(out1, (std::vector<std::string>{"13", "77", "14", "77", "15", "77"}));
        EXPECT_EQ(out2, (std::vector<std::string>{"23", "77", "24", "77", "25", "77"}));
        // An Other of m2 (its type id is Thing's on m1) is no Thing there.
        EXPECT_NE(RunLogged(m2, "local add = t.Add; K.NewOther():add(1);").find("\"Expecting this as Thing\""),
                  std::string::npos);
        EXPECT_NE(RunLogged(m1, "t.SW_Zero(); t.Add(1);").find("\"This Thing was released\""), std::string::npos);
        EXPECT_EQ(RunLogged(m2, "record(t.Add(1));"), "");
        EXPECT_EQ(out2.back(), "26");
        // Reinitialised and registered again: members resolve on the new types.
        m1.Reinitialise();
        SetUpClasses(m1, out1, true);
        EXPECT_EQ(RunLogged(m1, "global u = K.NewThing(5); u.count = u.count * 2; record(u.count); record(u.nosuch);"),
                  "");
        EXPECT_EQ(out1.back(), "null");
        EXPECT_EQ(out1[out1.size() - 2], "10");
    }
    EXPECT_EQ(Thing::s_live, 0);
}

namespace {
void DestructNothing(gmMachine*, gmUserObject*) {}
}  // namespace

// A method's direct entry goes with its type's class: once the type is
// defined anew or given another destruct callback, a method held from before
// runs its full entry, which refuses the receiver, and never the direct one.
TEST(BindRegistry, DirectEntriesGoWithTheirTypesClass)
{
    Thing::s_live = 0;
    for (const bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "defined anew" : "another destruct callback");
        std::vector<std::string> out;
        {
            gmMachine m;
            SetUpClasses(m, out, false);
            const i32 type = StrongWrapper<Thing>::TypeId(&m);
            s_directCalls = 0;
            EXPECT_EQ(RunLogged(m, "global kept = K.NewThing(1); global add = kept.Add; kept:add(1);"), "");
            ASSERT_EQ(s_directCalls, 1);
            const gmTypeRecord before = m.TypeRecord(type);
            if (renamed) m.DefineType("Renamed", type);
            else m.SetTypeCallbacks(type, before.m_trace, &DestructNothing, before.m_asString);
            out.clear();
            const std::string log = RunLogged(m, "kept:add(1); record(\"never\");");
            EXPECT_NE(log.find("\"Method called without its class\""), std::string::npos) << log;
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(s_directCalls, 1);
            // Its name and destruct callback given back, the machine's end
            // releases the wrapper.
            if (renamed) m.DefineType(kThingClass.m_name, type);
            else m.SetTypeCallbacks(type, before.m_trace, before.m_destruct, before.m_asString);
        }
        EXPECT_EQ(Thing::s_live, 0);
    }
}
