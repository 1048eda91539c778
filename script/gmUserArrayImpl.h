// The array class template and its element traits, shared by the array types
// (gmArrays.cpp) and the array library (gmArrayLib.cpp).
#pragma once
#include "script/gmMachine.h"
#include "script/gmUserArray.h"

#include <new>

template <typename T>
struct gmArrayTraits;

// Reference rule helpers: the collectable object an element holds, or null.
template <>
struct gmArrayTraits<gmVariable> {
    static constexpr i32 kType = GM_ARRAY;
    static constexpr const char* kName = "array";
    static constexpr bool kHoldsRefs = true;
    static gmVariable Store(const gmVariable& v) { return v; }
    static gmVariable Read(const gmVariable& e) { return e; }
    static gmObject* Ref(const gmVariable& e) { return e.m_type > GM_LAST_VALUE_TYPE ? e.m_ref : nullptr; }
    // The rule of table keys: same type and whole payload (every component
    // of a vector3 and every channel of a colour; objects and int64 by their
    // whole 64 bits), so arrays and tables agree on which values are equal.
    static bool Equal(const gmVariable& e, const gmVariable& v) { return e.KeyEquals(v); }
};

template <>
struct gmArrayTraits<int> {
    static constexpr i32 kType = GM_ARRAY_INT;
    static constexpr const char* kName = "array_int";
    static constexpr bool kHoldsRefs = false;
    static int Store(const gmVariable& v) { return i32(v.m_word0); }
    static gmVariable Read(int e) { return gmVariable::Int(e); }
    static gmObject* Ref(int) { return nullptr; }
    static bool Equal(int e, const gmVariable& v) { return i32(v.m_word0) == e; }
};

template <>
struct gmArrayTraits<long long> {
    static constexpr i32 kType = GM_ARRAY_INT64;
    static constexpr const char* kName = "array_int64";
    static constexpr bool kHoldsRefs = false;
    static long long Store(const gmVariable& v) { return v.m_int64; }
    static gmVariable Read(long long e) { return gmVariable::Int64(e); }
    static gmObject* Ref(long long) { return nullptr; }
    static bool Equal(long long e, const gmVariable& v) { return v.m_int64 == e; }
};

template <>
struct gmArrayTraits<float> {
    static constexpr i32 kType = GM_ARRAY_FLOAT;
    static constexpr const char* kName = "array_float";
    static constexpr bool kHoldsRefs = false;
    static float Store(const gmVariable& v)
    {
        f32 f;
        const u32 w = v.m_word0;
        std::memcpy(&f, &w, 4);
        return f;
    }
    static gmVariable Read(float e) { return gmVariable::Float(e); }
    static gmObject* Ref(float) { return nullptr; }
    static bool Equal(float e, const gmVariable& v) { return Store(v) == e; }
};

// Only objects become slots; anything else stores an empty slot. A slot reads
// back with its object's own type, so a slot can never be read as an object
// of another kind.
template <>
struct gmArrayTraits<gmObject*> {
    static constexpr i32 kType = GM_ARRAY_REF;
    static constexpr const char* kName = "array_ref";
    static constexpr bool kHoldsRefs = true;
    static gmObject* Store(const gmVariable& v) { return v.m_type > GM_LAST_VALUE_TYPE ? v.m_ref : nullptr; }
    static gmVariable Read(gmObject* e) { return e ? gmVariable::Object(e->GetType(), e) : gmVariable(); }
    static gmObject* Ref(gmObject* e) { return e; }
    static bool Equal(gmObject* e, const gmVariable& v) { return Store(v) == e && (e || v.m_type == GM_NULL); }
};

template <typename T>
class gmUserArray final : public gmUserArrayBase {
public:
    using Traits = gmArrayTraits<T>;
    // Element limit of the type, and never more than kMaxStorageBytes.
    static constexpr i32 kLimit = sizeof(T) == 4 ? 0x3FFFFFFF : (sizeof(T) == 8 ? 0x1FFFFFFF : 0x0FFFFFFF);
    static constexpr i32 kMaxCount =
        u64(kLimit) * sizeof(T) > kMaxStorageBytes ? i32(kMaxStorageBytes / sizeof(T)) : kLimit;

    explicit gmUserArray(gmMachine* machine)
    {
        m_machine = machine;
        machine->InitIntrusiveUserObject(&m_header, static_cast<gmUserArrayBase*>(this), Traits::kType);
    }
    ~gmUserArray() override { FreeStorage(); }

    // --- storage ------------------------------------------------------------
    // Writable elements: whoever takes them may move elements about (insert,
    // erase, sort, reverse), so a trace under way finishes first.
    T* Data()
    {
        FinishTrace();
        return m_begin;
    }
    const T* Data() const { return m_begin; }
    i32 Size() const { return i32(m_end - m_begin); }
    i32 Capacity() const { return i32(m_cap - m_begin); }

    // Capacity exactly n when it is below n; false when n is beyond the limit
    // or the memory cannot be had.
    bool Reserve(i32 n)
    {
        if (n <= Capacity()) return true;
        if (n < 0 || n > kMaxCount) return false;
        T* p = static_cast<T*>(::operator new(size_t(n) * sizeof(T), std::nothrow));
        if (!p) return false;
        const i32 size = Size();  // at most the capacity, below n
        if (size > 0 && size < n)
            std::memcpy(static_cast<void*>(p), static_cast<const void*>(m_begin), size_t(size) * sizeof(T));
        m_machine->AdjustKnownMemoryUsed(i64(n - Capacity()) * i64(sizeof(T)));
        if (m_begin) ::operator delete(m_begin);
        m_begin = p;
        m_end = p + size;
        m_cap = p + n;
        return true;
    }
    // Room for n elements, growing by half the capacity at least.
    bool Grow(i32 n)
    {
        const i32 cap = Capacity();
        if (n <= cap) return true;
        if (n < 0 || n > kMaxCount) return false;
        i64 want = i64(cap) + cap / 2;
        if (want < n) want = n;
        if (want > kMaxCount) want = kMaxCount;
        return Reserve(i32(want));
    }

    // --- elements -----------------------------------------------------------
    void Barrier(const T& e)
    {
        if constexpr (Traits::kHoldsRefs) m_machine->GetGC()->GreyIfUnmarked(Traits::Ref(e));
    }
    void BarrierRange(i32 from, i32 to)
    {
        if constexpr (Traits::kHoldsRefs)
            for (i32 i = from; i < to; ++i) Barrier(m_begin[i]);
    }
    void Put(i32 i, const T& value)
    {
        Barrier(m_begin[i]);
        m_begin[i] = value;
    }
    void ZeroRange(i32 from, i32 to)
    {
        if (to > from) std::memset(static_cast<void*>(m_begin + from), 0, size_t(to - from) * sizeof(T));
    }
    bool SetSize(i32 n)
    {
        const i32 size = Size();
        if (n < 0) return false;
        if (n < size) {
            BarrierRange(n, size);
            m_end = m_begin + n;
            return true;
        }
        if (!Grow(n)) return false;
        ZeroRange(size, n);
        m_end = m_begin + n;
        return true;
    }
    bool PushBack(const T& value)
    {
        if (m_end == m_cap && !Grow(Size() + 1)) return false;
        *m_end++ = value;
        return true;
    }
    // Removes elements from..to-1 (reference rule) and closes the gap.
    void EraseRange(i32 from, i32 to)
    {
        FinishTrace();
        BarrierRange(from, to);
        std::memmove(static_cast<void*>(m_begin + from), m_begin + to, size_t(Size() - to) * sizeof(T));
        m_end -= (to - from);
    }

    // --- the virtual interface ----------------------------------------------
    i32 GetSize() const override { return Size(); }
    i32 GetCapacity() const override { return Capacity(); }
    i32 GetElementSize() const override { return i32(sizeof(T)); }
    gmVariable GetAt(i32 index) const override
    {
        if (index < 0 || index >= Size()) return Traits::Read(T());
        return Traits::Read(m_begin[index]);
    }
    void SetAt(gmMachine*, i32 index, const gmVariable& value) override
    {
        if (index < 0 || index >= Size()) return;
        Put(index, Traits::Store(value));
    }
    i32 GetMemorySize() const override
    {
        return gmMachine::ClampToInt(48 + i64(Capacity()) * i64(sizeof(T)));
    }
    bool Resize(gmMachine*, i32 count) override { return SetSize(count); }

    // --- the collector --------------------------------------------------------
    // Greys the elements from the trace cursor on until the work left is used
    // up (one unit an element greyed, one for every eight looked at), so that
    // a large array is traced over several steps; true when it got to the end.
    bool TraceSlice(gmGarbageCollector* gc, int workLeft, int& workDone)
    {
        const i32 n = Size();
        const i32 first = m_traceCursor < 0 ? 0 : m_traceCursor;
        const int start = workDone;
        i32 i = first;
        for (; i < n; ++i) {
            if (gmObject* o = Traits::Ref(m_begin[i])) workDone += gc->GreyObject(o);
            if (workDone - start + (i + 1 - first) / 8 >= workLeft && i + 1 < n) {
                ++i;
                break;
            }
        }
        if (i > first) workDone += (i - first) / 8;
        if (i < n) {
            m_traceCursor = i;
            return false;
        }
        m_traceCursor = -1;
        ++workDone;
        return true;
    }

private:
    // Elements are about to move: those the trace under way has not reached
    // are greyed now and the trace is done with this array (its next call
    // only looks at what was added since).
    void FinishTrace()
    {
        if constexpr (Traits::kHoldsRefs) {
            if (GM_LIKELY(m_traceCursor < 0)) return;
            gmGarbageCollector* gc = m_machine->GetGC();
            const i32 n = Size();
            for (i32 i = m_traceCursor; i < n; ++i)
                if (gmObject* o = Traits::Ref(m_begin[i])) gc->GreyObject(o);
            m_traceCursor = n;
        }
    }

    void FreeStorage()
    {
        if (m_begin) {
            m_machine->AdjustKnownMemoryUsed(-i64(Capacity()) * i64(sizeof(T)));
            ::operator delete(m_begin);
        }
        m_begin = m_end = m_cap = nullptr;
    }

    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_cap = nullptr;
    // Where a trace of the array stopped, -1 when none is under way.
    i32 m_traceCursor = -1;
};

// A new array object of element type T with count zero elements; null when
// count is beyond the limit (nothing is allocated then).
template <typename T>
gmUserArray<T>* gmNewArray(gmMachine* machine, i32 count, i32 elementType = 0);

// The array a value points to when it is a live array of T's type.
template <typename T>
gmUserArray<T>* gmArrayOf(const gmVariable& v)
{
    if (v.m_type != gmArrayTraits<T>::kType || !v.m_user) return nullptr;
    return static_cast<gmUserArray<T>*>(static_cast<gmUserArrayBase*>(v.m_user->m_user));
}

// Registers the constructors and the 30 methods of every array type
// (gmArrayLib.cpp).
void gmRegisterArrayLibrary(gmMachine* machine, i32 type);
