// The script value: a 12-byte payload followed by a 32-bit type id, 16 bytes
// in all. Object types keep a full 64-bit pointer in payload words 0 and 1;
// int64 uses words 0 and 1 (low word first); vectors use words 0 to 2.
#pragma once
#include "script/gmConfig.h"

enum gmType : i32 {
    GM_NULL = 0,
    GM_INT = 1,
    GM_FLOAT = 2,
    GM_VEC3 = 3,
    GM_INT64 = 4,
    GM_COLOR = 5,
    GM_STRING = 6,
    GM_TABLE = 7,
    GM_FUNCTION = 8,
    GM_ARRAY_FIRST = 9,   // the five script array types: 9 to 13
    GM_VEC4 = 14,
    GM_USER = 15,         // first id handed out by gmMachine::DefineType
    GM_BUILTIN_TYPE_COUNT = 15,
};

// Ids above this are reference types: payload word 0 (with word 1) points to
// a collectable object.
constexpr i32 GM_LAST_VALUE_TYPE = GM_COLOR;
GM_FORCEINLINE bool gmIsRefType(i32 type) { return type > GM_LAST_VALUE_TYPE; }

enum gmOperator : i32 {
    O_GETDOT = 0,
    O_SETDOT,
    O_GETIND,
    O_SETIND,
    O_ADD,
    O_SUB,
    O_MUL,
    O_DIV,
    O_REM,
    O_BIT_OR,
    O_BIT_XOR,
    O_BIT_AND,
    O_BIT_SHIFTLEFT,
    O_BIT_SHIFTRIGHT,
    O_BIT_INV,
    O_LT,
    O_GT,
    O_LTE,
    O_GTE,
    O_EQ,
    O_NEQ,
    O_NEG,
    O_POS,
    O_NOT,
    O_MAXOPERATORS,  // 24: no operator, "undefined"
};

// Operator number for a name (case-insensitive), O_MAXOPERATORS when unknown.
gmOperator gmOperatorFromName(const char* name);
// Operator name, "undefined" outside 0..23.
const char* gmOperatorName(int op);

struct alignas(8) gmVariable {
    union {
        i32 m_int;
        f32 m_float;
        i64 m_int64;
        u64 m_bits;          // payload words 0 and 1
        gmObject* m_ref;
        gmStringObject* m_string;
        gmTableObject* m_table;
        gmFunctionObject* m_function;
        gmUserObject* m_user;
        u32 m_word0;
    };
    u32 m_word2;             // payload word 2 (vector z)
    i32 m_type;

    gmVariable() : m_bits(0), m_word2(0), m_type(GM_NULL) {}

    static gmVariable Null() { return gmVariable(); }
    static gmVariable Int(i32 v)
    {
        gmVariable r;
        r.SetInt(v);
        return r;
    }
    static gmVariable Float(f32 v)
    {
        gmVariable r;
        r.SetFloat(v);
        return r;
    }
    static gmVariable Int64(i64 v)
    {
        gmVariable r;
        r.SetInt64(v);
        return r;
    }
    static gmVariable Vector(f32 x, f32 y, f32 z)
    {
        gmVariable r;
        r.SetVector(x, y, z);
        return r;
    }
    static gmVariable Object(i32 type, gmObject* obj)
    {
        gmVariable r;
        r.m_ref = obj;
        r.m_type = type;
        return r;
    }
    static gmVariable String(gmStringObject* s) { return Object(GM_STRING, reinterpret_cast<gmObject*>(s)); }
    static gmVariable Table(gmTableObject* t) { return Object(GM_TABLE, reinterpret_cast<gmObject*>(t)); }
    static gmVariable Function(gmFunctionObject* f) { return Object(GM_FUNCTION, reinterpret_cast<gmObject*>(f)); }

    GM_FORCEINLINE void Nullify()
    {
        m_bits = 0;
        m_type = GM_NULL;
    }
    GM_FORCEINLINE void SetInt(i32 v)
    {
        m_bits = 0;
        m_int = v;
        m_type = GM_INT;
    }
    GM_FORCEINLINE void SetFloat(f32 v)
    {
        m_bits = 0;
        m_float = v;
        m_type = GM_FLOAT;
    }
    GM_FORCEINLINE void SetInt64(i64 v)
    {
        m_int64 = v;
        m_type = GM_INT64;
    }
    void SetVector(f32 x, f32 y, f32 z)
    {
        u32 w[3];
        std::memcpy(&w[0], &x, 4);
        std::memcpy(&w[1], &y, 4);
        std::memcpy(&w[2], &z, 4);
        SetWords(w[0], w[1], w[2]);
        m_type = GM_VEC3;
    }
    void GetVector(f32& x, f32& y, f32& z) const
    {
        u32 w0 = Word(0), w1 = Word(1);
        std::memcpy(&x, &w0, 4);
        std::memcpy(&y, &w1, 4);
        std::memcpy(&z, &m_word2, 4);
    }
    // Colour channels: r, g in word 0 (low half first), b, a in word 1.
    void SetColor(u16 r, u16 g, u16 b, u16 a)
    {
        SetWords(u32(r) | (u32(g) << 16), u32(b) | (u32(a) << 16), 0);
        m_type = GM_COLOR;
    }
    u16 ColorChannel(int i) const { return u16(Word(i >> 1) >> ((i & 1) * 16)); }

    void SetString(gmStringObject* s) { *this = String(s); }
    void SetTable(gmTableObject* t) { *this = Table(t); }
    void SetFunction(gmFunctionObject* f) { *this = Function(f); }
    void SetUser(gmUserObject* u, i32 type) { *this = Object(type, reinterpret_cast<gmObject*>(u)); }

    // Payload words 0, 1 and 2 as stored.
    u32 Word(int i) const
    {
        if (i == 2) return m_word2;
        return u32(m_bits >> (32 * i));
    }
    void SetWords(u32 w0, u32 w1, u32 w2)
    {
        m_bits = u64(w0) | (u64(w1) << 32);
        m_word2 = w2;
    }

    bool IsNull() const { return m_type == GM_NULL; }
    bool IsInt() const { return m_type == GM_INT; }
    bool IsFloat() const { return m_type == GM_FLOAT; }
    bool IsNumber() const { return m_type == GM_INT || m_type == GM_FLOAT; }
    bool IsReference() const { return gmIsRefType(m_type); }
    bool IsString() const { return m_type == GM_STRING; }
    bool IsTable() const { return m_type == GM_TABLE; }
    bool IsFunction() const { return m_type == GM_FUNCTION; }

    gmStringObject* GetStringObjectSafe() const { return m_type == GM_STRING ? m_string : nullptr; }
    gmTableObject* GetTableObjectSafe() const { return m_type == GM_TABLE ? m_table : nullptr; }
    gmFunctionObject* GetFunctionObjectSafe() const { return m_type == GM_FUNCTION ? m_function : nullptr; }

    // The truth rule: false exactly when payload word 0 is zero and the type
    // is not vector. int64 values and object pointers are tested on their
    // whole 64 bits, so an int64 with only its high word set is true.
    GM_FORCEINLINE bool IsTrue() const
    {
        if (GM_LIKELY(m_type <= GM_FLOAT)) return m_word0 != 0;
        if (m_type == GM_VEC3) return true;
        if (m_type == GM_COLOR) return m_word0 != 0;
        return m_bits != 0;
    }

    // Generic equality: same type and same identity (whole pointer for
    // objects, whole 64 bits for int64, whole payload for vectors).
    GM_FORCEINLINE bool SameAs(const gmVariable& o) const
    {
        if (m_type != o.m_type) return false;
        if (m_type == GM_NULL) return true;
        if (m_type == GM_VEC3) return m_bits == o.m_bits && m_word2 == o.m_word2;
        if (m_type == GM_INT || m_type == GM_FLOAT) return m_word0 == o.m_word0;
        return m_bits == o.m_bits;
    }

    // Table and block key identity: type and whole payload (word 0 for int
    // and float, words 0 to 2 for vectors, words 0 and 1 otherwise).
    GM_FORCEINLINE bool KeyEquals(const gmVariable& o) const
    {
        if (m_type != o.m_type) return false;
        if (m_type <= GM_FLOAT) return m_word0 == o.m_word0;
        return m_bits == o.m_bits && (m_type != GM_VEC3 || m_word2 == o.m_word2);
    }
    // The key with the payload words its type does not use cleared, so keys
    // compare as whole records.
    GM_FORCEINLINE gmVariable NormalisedKey() const
    {
        gmVariable k = *this;
        if (k.m_type <= GM_FLOAT) k.m_bits &= 0xFFFFFFFFu;
        if (k.m_type != GM_VEC3) k.m_word2 = 0;
        return k;
    }

    // Binding helpers (gmBind.cpp).
    // int or float: all three components; a vector copied; else (0, 0, 0).
    void AsVector3(f32& x, f32& y, f32& z) const;
    void SetUserObject(gmUserObject* object);
    void SetNewUserObject(gmMachine* machine, void* native, i32 type);
    // The native pointer of a user object (type above 8), else null.
    void* UserNative() const;
    const char* StringTextOrEmpty() const;

    // Value as text (bounded by size; always NUL-terminated when size > 0).
    // Returns buffer.
    const char* FormatText(gmMachine* machine, char* buffer, int size) const;
    // A string's own text (not copied), any other value formatted into buffer.
    const char* GetTextOrFormat(gmMachine* machine, char* buffer, int size) const;
    // "typename: text"; when the type name fills the buffer, only it.
    const char* FormatTypedText(gmMachine* machine, char* buffer, int size) const;
};

static_assert(sizeof(gmVariable) == 16, "script values are 16 bytes");

// Callbacks of the type registry.
using gmNativeOperator = void (*)(gmThread* thread, gmVariable* operands);
using gmNativeFunction = int (*)(gmThread* thread);
// The direct entry of a bound method (see gmBind.h): called by the
// interpreter with its receiver's native object already checked, its
// arguments at args (argc of them) and the thread's frame left as the
// caller's. Returns the call's result, which the interpreter puts in the
// receiver's slot (args[-2]) or drops when the call's result is not kept,
// or a status (a value of a negative type, gmBoundReturn in gmThread.h).
// The receiver comes first: it is the first argument of what the entry
// calls, and the thread, which only its slower paths need, comes last.
using gmBoundNative = gmVariable (*)(void* self, gmVariable* args, int argc, gmThread* thread);
// The fewest arguments of a function without a direct entry: more than any
// call has.
constexpr i32 GM_NO_BOUND_ARGC = 0x7FFFFFFF;
using gmDestructCallback = void (*)(gmMachine* machine, gmUserObject* object);
using gmTraceCallback = bool (*)(gmMachine* machine, gmUserObject* object, gmGarbageCollector* gc, int workLeft,
                                 int& workDone);
using gmAsStringCallback = void (*)(gmMachine* machine, gmUserObject* object, char* buffer, int size);
using gmIteratorCallback = void (*)(gmThread* thread, gmObject* object, int& iterator, gmVariable* key,
                                    gmVariable* value);
