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
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "script/gmBind.h"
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
// The argument's payload word read as a float, without a type test (an int
// is not converted).
struct FloatBits {
    f32 v = 0;
};
// The first two payload words read as floats, without a type test.
struct Vec {
    f32 x = 0, y = 0;
};
// The argument's payload word, without a type test.
struct Int {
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
    explicit Ctx(const gmBindArgs& args) : m_args(args) {}
    // The context of a call through the method's direct entry: the thread's
    // frame is the caller's until the operation asks for the thread.
    Ctx(const gmBindArgs& args, bool direct) : m_args(args), m_direct(direct) {}
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;
    ~Ctx()
    {
        if (m_entered) LeaveFrame();
    }
    const gmBindArgs& Args() const { return m_args; }
    // The thread, with the call's own frame laid out (what code handed the
    // thread may read: this, the arguments, the call stack).
    gmThread* Thread() const
    {
        if (GM_UNLIKELY(m_direct && !m_entered)) EnterFrame();
        return m_args.Thread();
    }
    gmMachine* Machine() const { return m_args.Machine(); }
    // Logs "*** error ..." with the function's name and goes on.
    template <class... A>
    void Error(const char* format, A... a) const
    {
        if constexpr (sizeof...(A) == 0)
            m_args.Error("%s", format);
        else
            m_args.Error(format, a...);
    }
    // Logs and makes the call fail (the calling thread ends).
    template <class... A>
    void Fail(const char* format, A... a)
    {
        Error(format, a...);
        m_failed = true;
    }
    // Makes the call fail after a reader of gmBindArgs has logged why.
    void FailLogged() { m_failed = true; }
    bool Failed() const { return m_failed; }
    // Whether the operation asked for the thread (a direct call then
    // leaves its results on the thread's stack).
    bool Entered() const { return m_entered; }
    void LeaveFrame()
    {
        m_args.Thread()->LeaveNativeFrame(m_saved);
        m_entered = false;
    }

private:
    [[gnu::noinline]] void EnterFrame() const
    {
        m_saved = m_args.Thread()->EnterNativeFrame(m_args.ArgBase(), m_args.Count());
        m_entered = true;
    }

    const gmBindArgs& m_args;
    bool m_failed = false;
    bool m_direct = false;
    mutable bool m_entered = false;
    mutable gmThread::NativeFrame m_saved;  // set while entered
};

namespace detail {

template <class P>
struct Reader;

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
struct Reader<FloatBits> {
    static constexpr std::string_view kText = "float";
    static bool Read(const gmBindArgs& a, int i, FloatBits& out) { return Direct(a.Arg(i), out); }
    static bool Direct(const gmVariable& v, FloatBits& out)
    {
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
        f32 z;
        v.GetVector(out.x, out.y, z);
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
    static bool Read(const gmBindArgs& a, int i, Str& out) { return a.String(i, "name", out.v); }
    static bool Direct(const gmVariable& v, Str& out)
    {
        if (!v.IsString()) return false;
        out.v = v.m_string->GetString();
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
    static bool Read(const gmBindArgs& a, int i, Obj<T>& out) { return a.Object<T>(i, "object", out.p); }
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

// Run for a direct entry (gmBoundNative): the result goes straight to the
// call's result slot unless the operation asked for the thread.
template <auto Op, class Ret, class Split, class... Self>
GM_FORCEINLINE int RunDirect(const gmBindArgs& args, const gmVariable* argv, Self&... self)
{
    typename Split::Args values;
    if (!ReadAllDirect(args, argv, values, std::make_index_sequence<std::tuple_size_v<typename Split::Args>>()))
        return GM_EXCEPTION;
    gmThread* thread = args.Thread();
    if constexpr (!Split::kHasCtx) {
        // Without a context the operation's result is all the call gives.
        auto call = [&](auto&... v) -> decltype(auto) { return Op(self..., v...); };
        if constexpr (std::is_void_v<Ret>) {
            std::apply(call, values);
            thread->GetBottom()[args.ArgBase() - 2].Nullify();
        } else {
            const Ret r = std::apply(call, values);
            thread->GetBottom()[args.ArgBase() - 2] = Result(r);
        }
        return GM_OK;
    } else {
        Ctx ctx(args, true);
        auto call = [&](auto&... v) -> decltype(auto) { return Op(self..., ctx, v...); };
        if constexpr (std::is_void_v<Ret>) {
            std::apply(call, values);
            if (ctx.Failed()) return GM_EXCEPTION;
            if (GM_UNLIKELY(ctx.Entered())) return GM_BOUND_STACK;
            thread->GetBottom()[args.ArgBase() - 2].Nullify();
            return GM_OK;
        } else {
            const Ret r = std::apply(call, values);
            if (ctx.Failed()) return GM_EXCEPTION;
            if (GM_UNLIKELY(ctx.Entered())) {
                Push(thread, r);
                return GM_BOUND_STACK;
            }
            thread->GetBottom()[args.ArgBase() - 2] = Result(r);
            return GM_OK;
        }
    }
}

// Receiver is the bound class the method belongs to; the operation may take
// a base of it. Before, when given, runs on the receiver ahead of the
// arguments (after the receiver's check).
template <Name N, auto Op, class Receiver, auto Before = nullptr>
int InvokeMethod(gmThread* thread)
{
    using T = Traits<decltype(Op)>;
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, N.text});
    Receiver* self = args.Self<Receiver>();
    if (!self) return GM_EXCEPTION;
    if constexpr (Before != nullptr) Before(*self);
    typename T::Self& base = *self;
    return Run<Op, typename T::Ret, SplitCtx<typename T::Params>>(args, base);
}

// The same method's direct entry: the interpreter has checked the receiver.
template <Name N, auto Op, class Receiver, auto Before = nullptr>
int InvokeMethodDirect(gmThread* thread, void* object, gmVariable* argv, int argc)
{
    using T = Traits<decltype(Op)>;
    static constexpr gmBindSite kSite{__FILE__, __LINE__, N.text};
    const gmBindArgs args(thread, &kSite, argv, argc);
    Receiver* self = static_cast<Receiver*>(object);
    if constexpr (Before != nullptr) Before(*self);
    typename T::Self& base = *self;
    return RunDirect<Op, typename T::Ret, SplitCtx<typename T::Params>>(args, argv, base);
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
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, N.text});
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
                           &detail::InvokeMethodDirect<N, Op, Receiver>};
}

// The two entries of a method of bound class Receiver whose calls run
// Before on the receiver first, for tables that make their own rows.
template <Name N, auto Op, class Receiver, auto Before>
constexpr gmNativeFunction MethodEntry()
{
    return &detail::InvokeMethod<N, Op, Receiver, Before>;
}
template <Name N, auto Op, class Receiver, auto Before>
constexpr gmBoundNative MethodDirectEntry()
{
    return &detail::InvokeMethodDirect<N, Op, Receiver, Before>;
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
