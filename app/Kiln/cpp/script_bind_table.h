// Script bindings made from tables. A row names the script function and the
// operation; the operation's parameter types say how each argument is read
// and its return type what is pushed:
//
//   const gmBindingRecord kRecords[] = {
//       kiln::bind::Method<"SetPos", +[](Thing& t, kiln::bind::Vec v) { t.SetPos(v.x, v.y); }>(),
//       kiln::bind::Method<"GetMass", +[](Thing& t) { return t.GetMass(); }>(),
//   };
//
// Methods check their receiver first (a live wrapper of the class they were
// registered for, through gmBindArgs) and then read the arguments in order;
// the first argument that fails ends the call with the script machine's
// error code. An operation whose first parameter (after the receiver) is a
// Ctx& can log errors, make the call fail and push results of its own.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/gmStringObject.h"
#include "script/gmThread.h"

namespace kiln::bind {

// A script name as a template argument.
template <size_t L>
struct Name {
    char text[L];
    constexpr Name(const char (&s)[L]) { std::copy_n(s, L, text); }
};

// --- argument kinds -------------------------------------------------------------

// A float, or an int converted; anything else logs "expecting param %d (%s)
// as float or int" with the parameter's index and the name "val", and the
// call fails.
struct Number {
    f32 v = 0;
};
// The same with the parameter name the message gives.
template <Name N>
struct NamedNumber {
    f32 v = 0;
};
// A float without a type test: an int counts as its value, anything else's
// payload word is read as a float.
struct Float {
    f32 v = 0;
};
// The first two payload words read as floats, without a type test.
struct Vec {
    f32 x = 0, y = 0;
};
// The argument's payload word, without a type test: for flags, masks, ids
// and indices (a count that sizes memory or a loop is a Count).
struct Int {
    i32 v = 0;
};
// An int that sizes memory or a loop (a count, a size, a capacity, a
// budget): anything else logs "Expecting param %d (name) as int" and the
// call fails, where the payload word of a string or a float would be taken
// for the count.
struct Count {
    i32 v = 0;
};
// An int argument when the call has one there, else 0.
struct OptInt {
    i32 v = 0;
};
// A string; anything else logs "Expecting param %d (name) as string" and
// the call fails.
struct Str {
    const char* v = "";
};
// A string used as the path of a file (script/gmPath.h), read as Str is,
// with its length: an operation that hands it to the file system first
// refuses one holding a NUL byte (Refused).
struct Path {
    const char* v = "";
    i32 length = 0;
};
// Whether the path holds a NUL byte, after its line: the operation then
// answers its failure value and touches nothing.
inline bool Refused(const Path& path, const char* call)
{
    return gmPathRefused(std::string_view(path.v, size_t(path.length)), call);
}
// The argument as it stands (null when absent).
struct Value {
    gmVariable v;
};
// A live wrapper of bound class T; anything else logs "Expecting param %d
// (object) as <T>" and the call fails.
template <class T>
struct Obj {
    T* p = nullptr;
};

// The call's context: its thread, errors, failure and own results.
class Ctx {
public:
    explicit Ctx(const gmBindArgs& args)
        : m_thread(args.Thread()), m_site(nullptr), m_argv(nullptr), m_argc(0), m_state(kHasArgs), m_args(&args)
    {
    }
    // The context of a call through the method's direct entry: the thread's
    // frame is the caller's until the operation asks for the thread. What
    // the argument reader needs is laid out only when something asks for it
    // (an error, Args, Thread). Whoever ends the call puts the caller's
    // frame back (LeaveFrame) when the operation asked for the thread, on
    // every way out (ApplyDirect).
    Ctx(gmThread* thread, const gmBindSite* site, gmVariable* argv, int argc)
        : m_thread(thread), m_site(site), m_argv(argv), m_argc(argc), m_state(kDirect)
    {
    }
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;
    const gmBindArgs& Args() const
    {
        if (!(m_state & kHasArgs)) MakeArgs();
        return *m_args;
    }
    // The thread, with the call's own frame laid out (what code handed the
    // thread may read: this, the arguments, the call stack).
    gmThread* Thread() const
    {
        if (GM_UNLIKELY((m_state & (kDirect | kEntered)) == kDirect)) EnterFrame();
        return m_thread;
    }
    gmMachine* Machine() const { return m_thread->GetMachine(); }
    // Logs "*** error ..." with the function's name and goes on.
    template <class... A>
    void Error(const char* format, A... a) const
    {
        if constexpr (sizeof...(A) == 0)
            Args().Error("%s", format);
        else
            Args().Error(format, a...);
    }
    // Logs and makes the call fail (the calling thread ends).
    template <class... A>
    void Fail(const char* format, A... a)
    {
        Error(format, a...);
        m_state |= kFailed;
    }
    // Makes the call fail after a reader of gmBindArgs has logged why.
    void FailLogged() { m_state |= kFailed; }
    bool Failed() const { return (m_state & kFailed) != 0; }
    // Whether the operation asked for the thread (a direct call then
    // leaves its results on the thread's stack).
    bool Entered() const { return (m_state & kEntered) != 0; }
    // Whether a direct call's context is no longer as it was made: the call
    // failed, or something asked for the thread or the argument reader.
    bool Touched() const { return m_state != kDirect; }
    gmThread* DirectThread() const { return m_thread; }
    // Puts the caller's frame back if the operation asked for the thread.
    void LeaveFrame()
    {
        if (!(m_state & kEntered)) return;
        m_thread->LeaveNativeFrame(m_saved);
        m_state &= ~u32(kEntered);
    }

private:
    enum : u32 { kFailed = 1, kEntered = 2, kDirect = 4, kHasArgs = 8 };

    [[gnu::noinline]] void MakeArgs() const
    {
        // The arguments still lie where the interpreter left them: nothing
        // has had the thread to move its stack.
        m_args = new (m_argsStore) gmBindArgs(m_thread, m_site, m_argv, m_argc);
        m_state |= kHasArgs;
    }
    [[gnu::noinline]] void EnterFrame() const
    {
        const gmBindArgs& args = Args();
        m_saved = m_thread->EnterNativeFrame(args.ArgBase(), args.Count());
        m_state |= kEntered;
    }

    gmThread* m_thread;
    const gmBindSite* m_site;
    gmVariable* m_argv;
    int m_argc;
    mutable u32 m_state;
    mutable const gmBindArgs* m_args;  // set with kHasArgs
    mutable gmThread::NativeFrame m_saved;  // set while entered (only then read)
    alignas(gmBindArgs) mutable unsigned char m_argsStore[sizeof(gmBindArgs)];
};

namespace detail {

template <class P>
struct Reader;

// The name of argument i as the function's reference row gives it, for the
// messages of the readers that have no name of their own; fallback when no
// row says. Read on error paths only.
[[gnu::cold]] inline const char* ArgumentName(const gmBindArgs& a, int i, const char* fallback)
{
    // The receiver lies two slots below the arguments (a table for a
    // function of a global table, which then names no type).
    const gmVariable& self = a.Thread()->GetBottom()[a.ArgBase() - 2];
    const char* type = self.m_type >= GM_BUILTIN_TYPE_COUNT ? a.Machine()->TypeNameOf(self.m_type) : nullptr;
    return gmDocArgumentName(type, a.Signature(), i, fallback);
}

// A float, or an int converted: the test of the float-or-int readers.
GM_FORCEINLINE bool DirectNumber(const gmVariable& v, f32& out)
{
    if (v.IsFloat()) out = v.m_float;
    else if (v.IsInt()) out = f32(v.m_int);
    else return false;
    return true;
}

template <>
struct Reader<Number> {
    static constexpr std::string_view kName = "val";
    static constexpr std::string_view kText = "float or int";
    static bool Read(const gmBindArgs& a, int i, Number& out) { return a.FloatOrInt(i, "val", out.v); }
    static bool Direct(const gmVariable& v, Number& out) { return DirectNumber(v, out.v); }
};
template <Name N>
struct Reader<NamedNumber<N>> {
    static constexpr std::string_view kName = std::string_view(N.text, sizeof(N.text) - 1);
    static constexpr std::string_view kText = "float or int";
    static bool Read(const gmBindArgs& a, int i, NamedNumber<N>& out) { return a.FloatOrInt(i, N.text, out.v); }
    static bool Direct(const gmVariable& v, NamedNumber<N>& out) { return DirectNumber(v, out.v); }
};
template <>
struct Reader<Float> {
    static constexpr std::string_view kText = "float";
    static bool Read(const gmBindArgs& a, int i, Float& out) { return Direct(a.Arg(i), out); }
    static bool Direct(const gmVariable& v, Float& out)
    {
        if (v.IsInt()) {
            out.v = f32(v.m_int);
            return true;
        }
        const u32 w = v.m_word0;
        std::memcpy(&out.v, &w, 4);
        return true;
    }
};
template <>
struct Reader<Vec> {
    static constexpr std::string_view kText = "vector";
    static bool Read(const gmBindArgs& a, int i, Vec& out) { return Direct(a.Arg(i), out); }
    static bool Direct(const gmVariable& v, Vec& out)
    {
        // Payload words 0 and 1 (as GetVector reads them), each loaded as
        // the float it is (a copy of the words as one 64-bit value would
        // be taken apart again).
        using Word = f32 __attribute__((may_alias));
        const Word* words = reinterpret_cast<const Word*>(&v.m_bits);
        out.x = words[0];
        out.y = words[1];
        return true;
    }
};
template <>
struct Reader<Int> {
    static constexpr std::string_view kText = "int";
    static bool Read(const gmBindArgs& a, int i, Int& out) { return Direct(a.Arg(i), out); }
    static bool Direct(const gmVariable& v, Int& out)
    {
        out.v = v.m_int;
        return true;
    }
};
// A reader whose quick test is of the argument's type alone has it as Test
// and the reading that follows as Take (Direct is the two together): a
// direct call tests every argument before it reads any.
template <>
struct Reader<Count> {
    static constexpr std::string_view kText = "int";
    static bool Read(const gmBindArgs& a, int i, Count& out)
    {
        return Direct(a.Arg(i), out) || a.Int(i, ArgumentName(a, i, "count"), out.v);
    }
    static bool Test(const gmVariable& v) { return v.IsInt(); }
    static void Take(const gmVariable& v, Count& out) { out.v = v.m_int; }
    static bool Direct(const gmVariable& v, Count& out)
    {
        if (!Test(v)) return false;
        Take(v, out);
        return true;
    }
};
template <>
struct Reader<OptInt> {
    static constexpr std::string_view kText = "[int]";
    static bool Read(const gmBindArgs& a, int i, OptInt& out) { return Direct(a.Arg(i), out); }
    static bool Direct(const gmVariable& v, OptInt& out)
    {
        out.v = v.IsInt() ? v.m_int : 0;
        return true;
    }
};
template <>
struct Reader<Str> {
    static constexpr std::string_view kText = "string";
    static bool Read(const gmBindArgs& a, int i, Str& out)
    {
        return Direct(a.Arg(i), out) || a.String(i, ArgumentName(a, i, "name"), out.v);
    }
    static bool Test(const gmVariable& v) { return v.IsString(); }
    static void Take(const gmVariable& v, Str& out) { out.v = v.m_string->GetString(); }
    static bool Direct(const gmVariable& v, Str& out)
    {
        if (!Test(v)) return false;
        Take(v, out);
        return true;
    }
};
template <>
struct Reader<Path> {
    static constexpr std::string_view kText = "string";
    static bool Read(const gmBindArgs& a, int i, Path& out)
    {
        if (Direct(a.Arg(i), out)) return true;
        return a.String(i, ArgumentName(a, i, "name"), out.v);
    }
    static bool Test(const gmVariable& v) { return v.IsString(); }
    static void Take(const gmVariable& v, Path& out)
    {
        out.v = v.m_string->GetString();
        out.length = v.m_string->GetLength();
    }
    static bool Direct(const gmVariable& v, Path& out)
    {
        if (!Test(v)) return false;
        Take(v, out);
        return true;
    }
};
template <>
struct Reader<Value> {
    static constexpr std::string_view kText = "any value";
    static bool Read(const gmBindArgs& a, int i, Value& out) { return Direct(a.Arg(i), out); }
    static bool Direct(const gmVariable& v, Value& out)
    {
        out.v = v;
        return true;
    }
};
template <class T>
struct Reader<Obj<T>> {
    static constexpr std::string_view kText = "object";
    static bool Read(const gmBindArgs& a, int i, Obj<T>& out)
    {
        if (T* p = StrongWrapper<T>::FromVariable(a.Machine(), a.Arg(i))) {
            out.p = p;
            return true;
        }
        return a.Object<T>(i, ArgumentName(a, i, "object"), out.p);
    }
};

// An operation's result as a script value.
template <class R>
GM_FORCEINLINE gmVariable Result(const R& r)
{
    if constexpr (std::is_same_v<R, bool>)
        return gmVariable::Int(r ? 1 : 0);
    else if constexpr (std::is_same_v<R, i32> || std::is_same_v<R, u32>)
        return gmVariable::Int(i32(r));
    else if constexpr (std::is_same_v<R, f32>)
        return gmVariable::Float(r);
    else if constexpr (std::is_same_v<R, Vec> || std::is_same_v<R, Float4>)
        return gmVariable::Vector(r.x, r.y, 0.0f);
    else if constexpr (std::is_same_v<R, gmVariable>)
        return r;
    else
        static_assert(sizeof(R) == 0, "no script result for this type");
}
template <class R>
GM_FORCEINLINE void Push(gmThread* thread, const R& r)
{
    thread->Push(Result(r));
}

template <class F>
struct Traits;
// A method: receiver first.
template <class R, class S, class... P>
struct Traits<R (*)(S&, P...)> {
    using Ret = R;
    using Self = S;
    using Params = std::tuple<P...>;
};

template <class Tuple>
struct SplitCtx {
    static constexpr bool kHasCtx = false;
    using Args = Tuple;
};
template <class... P>
struct SplitCtx<std::tuple<Ctx&, P...>> {
    static constexpr bool kHasCtx = true;
    using Args = std::tuple<P...>;
};

// One argument as the reference shows it: "name (kind)" for a named number,
// else the kind ("value" for a reader that does not say).
template <class R>
constexpr std::string_view KindText()
{
    if constexpr (requires { R::kText; })
        return R::kText;
    else
        return "value";
}
template <class R>
constexpr size_t ArgumentLength()
{
    if constexpr (requires { R::kName; })
        return R::kName.size() + 2 + KindText<R>().size() + 1;
    else
        return KindText<R>().size();
}
template <class R>
constexpr char* AppendArgument(char* out)
{
    auto put = [&](std::string_view text) {
        for (char c : text) *out++ = c;
    };
    if constexpr (requires { R::kName; }) {
        put(R::kName);
        put(" (");
        put(KindText<R>());
        put(")");
    } else {
        put(KindText<R>());
    }
    return out;
}

// The arguments of a row, ", " between them: the text its record carries.
template <class Tuple>
struct ArgumentText;
template <class... P>
struct ArgumentText<std::tuple<P...>> {
    static constexpr size_t kLength = (size_t(0) + ... + ArgumentLength<Reader<P>>()) +
                                      (sizeof...(P) > 0 ? 2 * (sizeof...(P) - 1) : 0);
    static constexpr std::array<char, kLength + 1> Make()
    {
        std::array<char, kLength + 1> text{};
        char* out = text.data();
        bool first = true;
        [[maybe_unused]] auto add = [&]<class R>() {
            if (!first) {
                *out++ = ',';
                *out++ = ' ';
            }
            first = false;
            out = AppendArgument<R>(out);
        };
        (add.template operator()<Reader<P>>(), ...);
        return text;
    }
    static constexpr std::array<char, kLength + 1> kText = Make();
};

template <class Tuple, size_t... I>
GM_FORCEINLINE bool ReadAll(const gmBindArgs& a, Tuple& out, std::index_sequence<I...>)
{
    return (Reader<std::tuple_element_t<I, Tuple>>::Read(a, int(I), std::get<I>(out)) && ...);
}

// One argument of a direct entry, read from where the interpreter left the
// arguments: a reader with a Direct test takes a value that passes it at
// once; anything else goes through Read, which says what is wrong.
template <class R, class P>
GM_FORCEINLINE bool ReadDirect(const gmBindArgs& a, const gmVariable* argv, int i, P& out)
{
    if constexpr (requires(const gmVariable& v) { R::Direct(v, out); }) {
        const gmVariable v = i < a.Count() ? argv[i] : gmVariable();
        if (GM_LIKELY(R::Direct(v, out))) return true;
    }
    return R::Read(a, i, out);
}
template <class Tuple, size_t... I>
GM_FORCEINLINE bool ReadAllDirect([[maybe_unused]] const gmBindArgs& a, [[maybe_unused]] const gmVariable* argv,
                                  [[maybe_unused]] Tuple& out, std::index_sequence<I...>)
{
    return (ReadDirect<Reader<std::tuple_element_t<I, Tuple>>>(a, argv, int(I), std::get<I>(out)) && ...);
}

// The quick reading of a direct call that has every argument: each reader's
// Direct test on the argument as it lies. False when a test fails (the call
// then starts over on the checked path, which says what is wrong); a reader
// without a test reads through Read and sets failed when that fails (it has
// logged why). A reader with a Test of its own is tested with the others
// and read only once every test has passed: until then the registers that
// hold the call's arguments are kept for the checked path, and the values
// are then loaded where the operation takes them. argv is the caller's own
// (what follows reads the arguments through the same register).
template <class R, class P>
GM_FORCEINLINE bool ReadQuick(gmThread* thread, const gmBindSite* site, const gmVariable* argv, int argc, int i,
                              P& out, bool& failed)
{
    if constexpr (requires(const gmVariable& v) { R::Test(v); }) {
        return R::Test(argv[i]);
    } else if constexpr (requires(const gmVariable& v) { R::Direct(v, out); }) {
        return R::Direct(argv[i], out);
    } else {
        if (R::Read(gmBindArgs(thread, site, argv, argc), i, out)) return true;
        failed = true;
        return false;
    }
}
template <class R, class P>
GM_FORCEINLINE void TakeQuick(const gmVariable* argv, int i, P& out)
{
    if constexpr (requires(const gmVariable& v) { R::Test(v); }) R::Take(argv[i], out);
}
template <class Tuple, size_t... I>
GM_FORCEINLINE bool ReadAllQuick([[maybe_unused]] gmThread* thread, [[maybe_unused]] const gmBindSite* site,
                                 [[maybe_unused]] gmVariable*& argv, [[maybe_unused]] int argc,
                                 [[maybe_unused]] Tuple& out, [[maybe_unused]] bool& failed,
                                 std::index_sequence<I...>)
{
    if (!(ReadQuick<Reader<std::tuple_element_t<I, Tuple>>>(thread, site, argv, argc, int(I), std::get<I>(out),
                                                            failed) &&
          ...))
        return false;
    if constexpr ((requires(const gmVariable& v) { Reader<std::tuple_element_t<I, Tuple>>::Test(v); } || ...)) {
        // The values are loaded after the last test (not hoisted above it).
        asm("" : "+r"(argv));
        (TakeQuick<Reader<std::tuple_element_t<I, Tuple>>>(argv, int(I), std::get<I>(out)), ...);
    }
    return true;
}

// Reads the arguments, calls op (with the receiver when there is one) and
// pushes its result.
template <auto Op, class Ret, class Split, class... Self>
GM_FORCEINLINE int Run(const gmBindArgs& args, Self&... self)
{
    typename Split::Args values;
    if (!ReadAll(args, values, std::make_index_sequence<std::tuple_size_v<typename Split::Args>>()))
        return GM_EXCEPTION;
    Ctx ctx(args);
    auto call = [&](auto&... v) -> decltype(auto) {
        if constexpr (Split::kHasCtx)
            return Op(self..., ctx, v...);
        else
            return Op(self..., v...);
    };
    if constexpr (std::is_void_v<Ret>) {
        std::apply(call, values);
        return ctx.Failed() ? GM_EXCEPTION : GM_OK;
    } else {
        const Ret r = std::apply(call, values);
        if (ctx.Failed()) return GM_EXCEPTION;
        Push(args.Thread(), r);
        return GM_OK;
    }
}

// The end of a direct call whose context was touched (Ctx::Touched): a
// failure; a result on the thread's stack, inside the call's own frame,
// when the operation asked for the thread; else the result as it is. The
// caller's frame is put back.
template <class Ret>
[[gnu::noinline, gnu::cold]] gmVariable FinishDirect(Ctx& ctx, Ret r)
{
    gmVariable out = Result(r);
    if (ctx.Failed()) {
        out = gmBoundReturn(GM_EXCEPTION);
    } else if (ctx.Entered()) {
        Push(ctx.DirectThread(), r);
        out = gmBoundReturn(GM_BOUND_STACK);
    }
    ctx.LeaveFrame();
    return out;
}
[[gnu::noinline, gnu::cold]] inline gmVariable FinishDirect(Ctx& ctx)
{
    gmVariable out;
    if (ctx.Failed()) out = gmBoundReturn(GM_EXCEPTION);
    else if (ctx.Entered()) out = gmBoundReturn(GM_BOUND_STACK);
    ctx.LeaveFrame();
    return out;
}
// The operation of a direct call, run so that what it throws leaves the
// thread's frame as the caller's (the context has no end of its own: a
// call that returns puts the frame back in FinishDirect).
template <class Call>
GM_FORCEINLINE decltype(auto) RunDirect(Ctx& ctx, Call&& call)
{
    try {
        return call();
    } catch (...) {
        ctx.LeaveFrame();
        throw;
    }
}

// Calls the operation of a direct call with the arguments read and returns
// its result (the interpreter puts it in place) unless the operation failed
// or asked for the thread.
template <auto Op, class Ret, class Split, const gmBindSite* Site, class Self, class Values>
GM_FORCEINLINE gmVariable ApplyDirect(gmThread* thread, gmVariable* argv, int argc, Self& self, Values& values)
{
    if constexpr (!Split::kHasCtx) {
        // Without a context the operation's result is all the call gives.
        auto call = [&](auto&... v) -> decltype(auto) { return Op(self, v...); };
        if constexpr (std::is_void_v<Ret>) {
            std::apply(call, values);
            return gmVariable();
        } else {
            return Result(std::apply(call, values));
        }
    } else {
        Ctx ctx(thread, Site, argv, argc);
        auto call = [&]() -> decltype(auto) {
            return std::apply([&](auto&... v) -> decltype(auto) { return Op(self, ctx, v...); }, values);
        };
        if constexpr (std::is_void_v<Ret>) {
            RunDirect(ctx, call);
            if (GM_UNLIKELY(ctx.Touched())) return FinishDirect(ctx);
            return gmVariable();
        } else {
            const Ret r = RunDirect(ctx, call);
            if (GM_UNLIKELY(ctx.Touched())) return FinishDirect(ctx, r);
            return Result(r);
        }
    }
}

// The checked path of a direct call: every argument read with the messages
// of the full entry (absent ones read as null).
template <Name N, auto Op, class Receiver, const gmBindSite* Site>
[[gnu::noinline, gnu::cold]] gmVariable InvokeMethodDirectChecked(void* object, gmVariable* argv, int argc,
                                                                  gmThread* thread)
{
    using T = Traits<decltype(Op)>;
    using Split = SplitCtx<typename T::Params>;
    typename T::Self& self = *static_cast<Receiver*>(object);
    typename Split::Args values;
    if (!ReadAllDirect(gmBindArgs(thread, Site, argv, argc), argv, values,
                       std::make_index_sequence<std::tuple_size_v<typename Split::Args>>()))
        return gmBoundReturn(GM_EXCEPTION);
    return ApplyDirect<Op, typename T::Ret, Split, Site>(thread, argv, argc, self, values);
}

// A direct call whose receiver is not Ready: Before first, then the checked
// path (so that the quick path calls nothing and keeps no registers).
template <Name N, auto Op, class Receiver, const gmBindSite* Site, auto Before>
[[gnu::noinline, gnu::cold]] gmVariable InvokeMethodDirectBefore(void* object, gmVariable* argv, int argc,
                                                                 gmThread* thread)
{
    Before(*static_cast<Receiver*>(object));
    return InvokeMethodDirectChecked<N, Op, Receiver, Site>(object, argv, argc, thread);
}

// The site the messages of a row name, one static object for both of its
// entries.
template <Name N>
inline constexpr gmBindSite kSite{__FILE__, __LINE__, N.text};

// Receiver is the bound class the method belongs to; the operation may take
// a base of it. Before, when given, runs on the receiver ahead of the
// arguments (after the receiver's check).
template <Name N, auto Op, class Receiver, auto Before = nullptr>
int InvokeMethod(gmThread* thread)
{
    using T = Traits<decltype(Op)>;
    const gmBindArgs args(thread, &kSite<N>, thread->Param(0), thread->GetNumParams());
    Receiver* self = args.Self<Receiver>();
    if (!self) return GM_EXCEPTION;
    if constexpr (Before != nullptr) Before(*self);
    typename T::Self& base = *self;
    return Run<Op, typename T::Ret, SplitCtx<typename T::Params>>(args, base);
}

// The same method's direct entry: the interpreter has checked the receiver
// and sends it only calls with every argument (DirectArgc). Ready, when
// given, says whether Before has nothing to do on the receiver. A call whose
// arguments each pass their reader's quick test runs the operation at once;
// any other takes the checked path. Quick, when given, is the operation's
// form without a context for an operation that takes one only for its
// errors: it takes the receiver, the arguments and a flag, and answers what
// the operation would when it can do so without an error; when it cannot it
// sets the flag and changes nothing, and the call runs the operation on the
// checked path, which says what is wrong.
template <Name N, auto Op, class Receiver, auto Before = nullptr, auto Ready = nullptr, auto Quick = nullptr>
gmVariable InvokeMethodDirect(void* object, gmVariable* argv, int argc, gmThread* thread)
{
    using T = Traits<decltype(Op)>;
    using Split = SplitCtx<typename T::Params>;
    constexpr const gmBindSite* kCallSite = &kSite<N>;
    constexpr int kArity = int(std::tuple_size_v<typename Split::Args>);
    Receiver* receiver = static_cast<Receiver*>(object);
    if constexpr (Ready != nullptr) {
        if (GM_UNLIKELY(!Ready(*receiver)))
            return InvokeMethodDirectBefore<N, Op, Receiver, kCallSite, Before>(object, argv, argc, thread);
    } else if constexpr (Before != nullptr) {
        Before(*receiver);
    }
    typename T::Self& self = *receiver;
    typename Split::Args values;
    bool failed = false;
    if (GM_UNLIKELY(!ReadAllQuick(thread, kCallSite, argv, argc, values, failed, std::make_index_sequence<kArity>()))) {
        if (failed) return gmBoundReturn(GM_EXCEPTION);
        return InvokeMethodDirectChecked<N, Op, Receiver, kCallSite>(object, argv, argc, thread);
    }
    if constexpr (Quick != nullptr) {
        bool declined = false;
        const auto answer = std::apply([&](auto&... v) { return Quick(self, v..., declined); }, values);
        static_assert(std::is_same_v<std::remove_cv_t<decltype(answer)>, typename T::Ret>,
                      "the quick form answers what the operation returns");
        if (GM_LIKELY(!declined)) return Result(answer);
        return InvokeMethodDirectChecked<N, Op, Receiver, kCallSite>(object, argv, argc, thread);
    } else {
        return ApplyDirect<Op, typename T::Ret, Split, kCallSite>(thread, argv, argc, self, values);
    }
}

template <class F>
struct FreeTraits;
template <class R, class... P>
struct FreeTraits<R (*)(P...)> {
    using Ret = R;
    using Params = std::tuple<P...>;
};

template <Name N, auto Op>
int InvokeFunction(gmThread* thread)
{
    using T = FreeTraits<decltype(Op)>;
    const gmBindArgs args(thread, &kSite<N>, thread->Param(0), thread->GetNumParams());
    return Run<Op, typename T::Ret, SplitCtx<typename T::Params>>(args);
}

}  // namespace detail

// A new script wrapper of a new object (the wrapper holds its one reference);
// null when T is not registered on the machine.
template <class T>
gmVariable NewWrapped(gmMachine* machine, T* object)
{
    common::StrongHandle<T> keep(object);
    gmUserObject* u = StrongWrapper<T>::Wrap(machine, object);
    return u ? gmVariable::Object(u->m_userType, reinterpret_cast<gmObject*>(u)) : gmVariable();
}

// The arguments a method's operation reads: the fewest a call must have to
// go to its direct entry (the interpreter sends one with fewer to the full
// entry, which says what is missing).
template <auto Op>
constexpr i32 DirectArgc()
{
    return i32(std::tuple_size_v<typename detail::SplitCtx<typename detail::Traits<decltype(Op)>::Params>::Args>);
}

// A method row of bound class Receiver whose operation takes a base of it
// (rows shared by several classes).
template <Name N, auto Op, class Receiver>
constexpr gmBindingRecord MethodOf()
{
    using T = detail::Traits<decltype(Op)>;
    return gmBindingRecord{&detail::InvokeMethod<N, Op, Receiver>,
                           GM_BIND_METHOD,
                           N.text,
                           0,
                           GM_BIND_FUNCTION,
                           N.text,
                           __FILE__,
                           __LINE__,
                           detail::ArgumentText<typename detail::SplitCtx<typename T::Params>::Args>::kText.data(),
                           &detail::InvokeMethodDirect<N, Op, Receiver>,
                           DirectArgc<Op>()};
}

// The two entries of a method of bound class Receiver whose calls run
// Before on the receiver first, for tables that make their own rows. Ready,
// when given, tells whether Before would do nothing (the direct entry then
// skips it without a call).
template <Name N, auto Op, class Receiver, auto Before>
constexpr gmNativeFunction MethodEntry()
{
    return &detail::InvokeMethod<N, Op, Receiver, Before>;
}
// Its record's m_boundArgc is DirectArgc<Op>().
template <Name N, auto Op, class Receiver, auto Before, auto Ready = nullptr, auto Quick = nullptr>
constexpr gmBoundNative MethodDirectEntry()
{
    return &detail::InvokeMethodDirect<N, Op, Receiver, Before, Ready, Quick>;
}

// A method row of a class's binding table.
template <Name N, auto Op>
constexpr gmBindingRecord Method()
{
    return MethodOf<N, Op, typename detail::Traits<decltype(Op)>::Self>();
}

// A row of a function table (no receiver), for gmMachine::AddFunctionTable.
template <Name N, auto Op>
constexpr gmFunctionEntry Function()
{
    return gmFunctionEntry{N.text, &detail::InvokeFunction<N, Op>, nullptr};
}

// The native function of a row without a receiver (a constructor).
template <Name N, auto Op>
constexpr gmNativeFunction FunctionOf()
{
    return &detail::InvokeFunction<N, Op>;
}

template <size_t K>
constexpr gmBindingClass Class(const char* name, const gmBindingRecord (&records)[K])
{
    return gmBindingClass{name, "K", records, int(K)};
}
template <size_t K>
constexpr gmBindingClass Class(const char* name, const std::array<gmBindingRecord, K>& records)
{
    return gmBindingClass{name, "K", records.data(), int(K)};
}

// Rows shared by several classes joined with a class's own: one table.
template <class Row, size_t A, size_t B>
constexpr std::array<Row, A + B> Join(const std::array<Row, A>& a, const std::array<Row, B>& b)
{
    std::array<Row, A + B> out{};
    for (size_t i = 0; i < A; ++i) out[i] = a[i];
    for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

}  // namespace kiln::bind
