// The array library: four global constructors per array type and the 30
// methods every array type shares, written once over the element type.
#include "script/gmDoc.h"
#include "script/gmUserArrayImpl.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <type_traits>
#include <utility>

namespace {

// --- the random source of Shuffle ---------------------------------------------------

i32 FallbackRandomBelow(i32 n)
{
    // Default-constructed, so the sequence starts from the same seed in every run of the process,
    // and all five array types draw from this one generator. A non-positive bound gives 0 instead
    // of dividing by zero.
    static std::minstd_rand generator;
    return n > 0 ? i32(generator() % u32(n)) : 0;
}
// Shuffle draws every random index through this pointer. gmSetArrayRandomSource replaces it, and
// passing null there puts this fallback back.
gmArrayRandomBelow g_randomBelow = FallbackRandomBelow;

// --- arguments ----------------------------------------------------------------------------

gmVariable Arg(const gmThread* t, int i) { return i < t->GetNumParams() ? *t->Param(i) : gmVariable(); }

// Accepts only a value whose type is exactly GM_INT, so a float is refused rather than converted.
// On failure it logs the parameter's position and name, leaves out unchanged and returns false;
// the caller then returns GM_EXCEPTION.
bool IntArg(gmThread* t, int i, const char* name, i32& out)
{
    const gmVariable v = Arg(t, i);
    if (v.m_type != GM_INT) {
        t->LogFormat("expecting param %d (%s) as int", i, name);
        return false;
    }
    out = v.m_int;
    return true;
}

// gmArrayOf<T> yields null when `this` is not an array of T's kind. That case is logged with the
// expected type name; SELF_OR_FAIL then turns the null into GM_EXCEPTION.
template <typename T>
gmUserArray<T>* Self(gmThread* t)
{
    gmUserArray<T>* a = gmArrayOf<T>(t->GetThis());
    if (!a) t->LogFormat("expecting this as %s", gmArrayTraits<T>::kName);
    return a;
}

// This is the parameter form of Self. PushBackArray and CopyTo use it, so an array of another
// element kind fails the call rather than being read as T.
template <typename T>
gmUserArray<T>* ArrayArg(gmThread* t, int i, const char* name)
{
    gmUserArray<T>* a = gmArrayOf<T>(Arg(t, i));
    if (!a) t->LogFormat("expecting param %d (%s) as %s", i, name, gmArrayTraits<T>::kName);
    return a;
}

// Takes an i64 so that a total like size + n is reported as it was computed. It returns
// GM_EXCEPTION, so callers can return its result directly.
int SizeError(gmThread* t, const char* type, i64 n)
{
    t->LogFormat("%s size %lld is out of range", type, static_cast<long long>(n));
    return GM_EXCEPTION;
}

// Logs the bad index beside the current size and returns GM_EXCEPTION for the caller to return.
int IndexError(gmThread* t, const char* type, i32 index, i32 size)
{
    t->LogFormat("%s index %d is outside the array (size %d)", type, index, size);
    return GM_EXCEPTION;
}

// Leaves the array on the thread's stack as the call's return value.
template <typename T>
int PushArray(gmThread* t, gmUserArray<T>* a)
{
    t->Push(a->AsVariable());
    return GM_OK;
}

// Declares A in the enclosing scope. It needs the template parameter to be called T and the thread
// to be called t.
#define SELF_OR_FAIL(A)                \
    gmUserArray<T>* A = Self<T>(t);    \
    if (!A) return GM_EXCEPTION

// --- constructors -------------------------------------------------------------------------

enum class Ctor { Plain, Size, Reserve, Values };

// For "array_ref" every constructor takes the element type first.
template <typename T, Ctor C>
int Construct(gmThread* t)
{
    using Traits = gmArrayTraits<T>;
    // For array_ref, parameter 0 is the element type id, and the count or the elements begin at
    // parameter 1. The other types pass element type 0 and start at parameter 0.
    gmMachine* m = t->GetMachine();
    int first = 0;
    i32 elementType = 0;
    if constexpr (Traits::kType == GM_ARRAY_REF) {
        if (!IntArg(t, 0, "type", elementType)) return GM_EXCEPTION;
        first = 1;
    }
    // Counts only the count or element parameters, after any type id.
    const int n = t->GetNumParams() - first;
    // Size and Reserve always take a count, and Values never does. Plain counts only when it has
    // no argument or a single int. So array(3) gives three zero elements, array(3, 4) gives the
    // elements 3 and 4, and array(3.0) gives the single element 3.0.
    const bool counted = C == Ctor::Size || C == Ctor::Reserve ||
                         (C == Ctor::Plain && (n == 0 || (n == 1 && Arg(t, first).m_type == GM_INT)));
    if (counted) {
        i32 count = 0;
        // Plain with no argument keeps count at 0 and creates an empty array. Size and Reserve
        // require an int count even when it is missing.
        if (n > 0 || C != Ctor::Plain) {
            if (!IntArg(t, first, "count", count)) return GM_EXCEPTION;
        }
        // The count is range-checked before any allocation, against 0 and kMaxCount.
        if (count < 0 || count > gmUserArray<T>::kMaxCount) return SizeError(t, Traits::kName, count);
        // Reserve creates an array of size 0 and only sets its capacity to count. Size and Plain
        // create count zero elements.
        gmUserArray<T>* a = gmNewArray<T>(m, C == Ctor::Reserve ? 0 : count, elementType);
        // A failed allocation and a failed Reserve are both reported as a size error naming the
        // requested count.
        if (!a || (C == Ctor::Reserve && !a->Reserve(count))) return SizeError(t, Traits::kName, count);
        return PushArray(t, a);
    }
    gmUserArray<T>* a = gmNewArray<T>(m, 0, elementType);
    // Reserving n up front means the appends that follow have room for every element. A negative n
    // is clamped to zero here.
    if (!a || !a->Reserve(n < 0 ? 0 : n)) return SizeError(t, Traits::kName, n);
    // Traits::Store converts each script value to the element type T before it is appended.
    for (int i = 0; i < n; ++i) a->PushBack(Traits::Store(*t->Param(first + i)));
    return PushArray(t, a);
}

// --- methods ------------------------------------------------------------------------------

template <typename T>
int Clear(gmThread* t)
{
    SELF_OR_FAIL(a);
    // Empties the array by setting its size to zero.
    a->SetSize(0);
    return GM_OK;
}
template <typename T>
int Size(gmThread* t)
{
    SELF_OR_FAIL(a);
    t->PushInt(a->Size());
    return GM_OK;
}
template <typename T>
int Capacity(gmThread* t)
{
    SELF_OR_FAIL(a);
    t->PushInt(a->Capacity());
    return GM_OK;
}
template <typename T>
int Empty(gmThread* t)
{
    SELF_OR_FAIL(a);
    // Answers with the int 1 or 0, not with a separate boolean type.
    t->PushInt(a->Size() == 0 ? 1 : 0);
    return GM_OK;
}
template <typename T>
int SetAutoGrow(gmThread* t)
{
    SELF_OR_FAIL(a);
    // Only whether the raw payload word of parameter 0 is non-zero matters, whatever the value's
    // type. A missing parameter reads as a default gmVariable.
    if (Arg(t, 0).m_word0 != 0) a->m_flags |= gmUserArrayBase::kAutoGrow;
    else a->m_flags &= ~gmUserArrayBase::kAutoGrow;
    return GM_OK;
}
template <typename T>
int PushBackValues(gmThread* t, int from, int to)
{
    SELF_OR_FAIL(a);
    // Grows once to the final size before appending anything, so a failed Grow leaves the array
    // unchanged. Example: size 10 with three values gives Grow(13), and a failure reports 13.
    if (to > from && !a->Grow(a->Size() + (to - from))) return SizeError(t, gmArrayTraits<T>::kName, i64(a->Size()) + (to - from));
    for (int i = from; i < to; ++i) a->PushBack(gmArrayTraits<T>::Store(*t->Param(i)));
    return GM_OK;
}
template <typename T>
int PushBack(gmThread* t)
{
    // With no argument, the zero value T() is appended. With arguments, only the first is appended
    // (the range is 0 to 1), and the rest are ignored.
    if (t->GetNumParams() == 0) {
        SELF_OR_FAIL(a);
        if (!a->PushBack(T())) return SizeError(t, gmArrayTraits<T>::kName, i64(a->Size()) + 1);
        return GM_OK;
    }
    return PushBackValues<T>(t, 0, 1);
}
template <typename T>
int PushBackMany(gmThread* t)
{
    // Appends every parameter in order, with one Grow for all of them.
    return PushBackValues<T>(t, 0, t->GetNumParams());
}
// Appending an array to itself appends the elements it had at the start.
template <typename T>
int PushBackArray(gmThread* t)
{
    // n and size are read before anything is appended, so appending an array to itself copies
    // exactly its original n elements. b->Data() is fetched at each step rather than cached, so
    // the pointer is current when b is a.
    SELF_OR_FAIL(a);
    gmUserArray<T>* b = ArrayArg<T>(t, 0, "array");
    if (!b) return GM_EXCEPTION;
    const i32 n = b->Size(), size = a->Size();
    // Both checks must pass: Grow must succeed, and the i64 total must not exceed kMaxCount.
    // Either failure reports the total without appending.
    if (!a->Grow(size + n) || i64(size) + n > gmUserArray<T>::kMaxCount)
        return SizeError(t, gmArrayTraits<T>::kName, i64(size) + n);
    for (i32 i = 0; i < n; ++i) a->PushBack(b->Data()[i]);
    return GM_OK;
}
template <typename T>
int Insert(gmThread* t)
{
    // The index may equal the size, which appends at the end. The array grows before the value is
    // converted. The zero element pushed at the back makes the size grow by one. Data() is fetched
    // only after that push, because the push can change where the storage lives.
    SELF_OR_FAIL(a);
    i32 index;
    if (!IntArg(t, 0, "index", index)) return GM_EXCEPTION;
    const i32 size = a->Size();
    if (index < 0 || index > size) return IndexError(t, gmArrayTraits<T>::kName, index, size);
    if (!a->Grow(size + 1)) return SizeError(t, gmArrayTraits<T>::kName, i64(size) + 1);
    const T value = gmArrayTraits<T>::Store(Arg(t, 1));
    a->PushBack(T());
    T* d = a->Data();
    // Example: with size 3 and index 1, elements 1 and 2 move to places 2 and 3, and the value is
    // then written at place 1.
    std::memmove(static_cast<void*>(d + index + 1), d + index, size_t(size - index) * sizeof(T));
    d[index] = value;
    return GM_OK;
}
template <typename T>
int PopBack(gmThread* t)
{
    SELF_OR_FAIL(a);
    // Popping an empty array does nothing and is not an error.
    if (a->Size() > 0) a->EraseRange(a->Size() - 1, a->Size());
    return GM_OK;
}
template <typename T>
int Erase(gmThread* t)
{
    SELF_OR_FAIL(a);
    i32 index;
    if (!IntArg(t, 0, "index", index)) return GM_EXCEPTION;
    // Unlike Insert, the index must name an existing element, 0 to Size() - 1.
    if (index < 0 || index >= a->Size()) return IndexError(t, gmArrayTraits<T>::kName, index, a->Size());
    a->EraseRange(index, index + 1);
    return GM_OK;
}
template <typename T>
i32 FindFirst(gmUserArray<T>* a, const gmVariable& v)
{
    // This is a linear scan that compares each stored element with the script value through the
    // traits' Equal. It returns the first matching index, or -1 when nothing matches, including
    // when the array is empty.
    const T* d = a->Data();
    for (i32 i = 0, n = a->Size(); i < n; ++i)
        if (gmArrayTraits<T>::Equal(d[i], v)) return i;
    return -1;
}
template <typename T>
int EraseByValue(gmThread* t)
{
    SELF_OR_FAIL(a);
    // Only the first match is removed. When there is no match, the array is left as it is and the
    // call still succeeds.
    const i32 i = FindFirst(a, Arg(t, 0));
    if (i >= 0) a->EraseRange(i, i + 1);
    return GM_OK;
}
template <typename T>
int Front(gmThread* t)
{
    SELF_OR_FAIL(a);
    t->Push(a->GetAt(0));
    return GM_OK;
}
template <typename T>
int Back(gmThread* t)
{
    SELF_OR_FAIL(a);
    // An empty array answers with the zero value T(), converted through the traits' Read.
    t->Push(a->Size() > 0 ? a->GetAt(a->Size() - 1) : gmArrayTraits<T>::Read(T()));
    return GM_OK;
}
// The removed element passes the reference rule once; the moved back
// element stays referenced.
template <typename T>
void RemoveReplacingWithBack(gmUserArray<T>* a, i32 index)
{
    // Precondition: the array is non-empty and index is within it. Example: removing index 1 from
    // [a, b, c, d] gives [a, d, c]. When index is the last index, the element is copied onto
    // itself, then zeroed and erased.
    const i32 last = a->Size() - 1;
    T* d = a->Data();
    a->Barrier(d[index]);
    d[index] = d[last];
    // The vacated last slot is zeroed before EraseRange. The erase therefore sees the zero value
    // rather than the element that now lives at index.
    std::memset(static_cast<void*>(d + last), 0, sizeof(T));
    a->EraseRange(last, last + 1);
}
template <typename T>
int EraseByIndexReplaceWithBack(gmThread* t)
{
    SELF_OR_FAIL(a);
    // An empty array returns before the index is read, so even a missing or bad index is not an
    // error there.
    if (a->Size() == 0) return GM_OK;
    i32 index;
    if (!IntArg(t, 0, "index", index)) return GM_EXCEPTION;
    if (index < 0 || index >= a->Size()) return IndexError(t, gmArrayTraits<T>::kName, index, a->Size());
    RemoveReplacingWithBack(a, index);
    return GM_OK;
}
template <typename T>
int EraseByValueReplaceWithBack(gmThread* t)
{
    SELF_OR_FAIL(a);
    const i32 i = FindFirst(a, Arg(t, 0));
    // Removes only the first match, and does nothing when there is none.
    if (i >= 0) RemoveReplacingWithBack(a, i);
    return GM_OK;
}
template <typename T>
int Resize(gmThread* t)
{
    SELF_OR_FAIL(a);
    i32 n;
    if (!IntArg(t, 0, "count", n)) return GM_EXCEPTION;
    // SetSize alone decides whether n is in range. A refused count, negative or too large, is
    // reported as a size error.
    if (!a->SetSize(n)) return SizeError(t, gmArrayTraits<T>::kName, n);
    return GM_OK;
}
template <typename T>
int Reserve(gmThread* t)
{
    SELF_OR_FAIL(a);
    i32 n;
    if (!IntArg(t, 0, "count", n)) return GM_EXCEPTION;
    // A negative count is refused here, before Reserve is asked.
    if (n < 0 || !a->Reserve(n)) return SizeError(t, gmArrayTraits<T>::kName, n);
    return GM_OK;
}
// Shifts the first c elements by n places; vacated places get the zero value.
template <typename T>
int Shift(gmThread* t)
{
    // The optional count is used only when it is an int, and it is clamped to the range 0 to
    // Size(). Elements from place c onward are never touched.
    SELF_OR_FAIL(a);
    i32 n;
    if (!IntArg(t, 0, "n", n)) return GM_EXCEPTION;
    const i32 size = a->Size();
    i32 c = size;
    if (Arg(t, 1).m_type == GM_INT) c = Arg(t, 1).m_int;
    if (c < 0) c = 0;
    if (c > size) c = size;
    T* d = a->Data();
    if (n == 0 || c == 0) return GM_OK;
    // A shift of c or more places in either direction moves every one of the c elements out, so
    // all of them are released and zeroed.
    if (n >= c || n <= -c) {
        a->BarrierRange(0, c);
        a->ZeroRange(0, c);
    } else if (n > 0) {
        // Example: [1, 2, 3, 4, 5] with n = 2 and c = 4 releases 3 and 4, moves 1 and 2 up, zeroes
        // the front, and gives [0, 0, 1, 2, 5].
        a->BarrierRange(c - n, c);
        std::memmove(static_cast<void*>(d + n), d, size_t(c - n) * sizeof(T));
        a->ZeroRange(0, n);
    } else {
        // Example: [1, 2, 3, 4, 5] with n = -1 and c = 5 releases 1, moves the rest down, zeroes
        // the tail, and gives [2, 3, 4, 5, 0].
        const i32 m = -n;
        a->BarrierRange(0, m);
        std::memmove(static_cast<void*>(d), d + m, size_t(c - m) * sizeof(T));
        a->ZeroRange(c - m, c);
    }
    return GM_OK;
}
template <typename T>
int Move(gmThread* t)
{
    SELF_OR_FAIL(a);
    i32 dst, src, count;
    if (!IntArg(t, 0, "dst", dst) || !IntArg(t, 1, "src", src) || !IntArg(t, 2, "count", count)) return GM_EXCEPTION;
    // The arithmetic is done in i64, so the adjustments below cannot overflow i32. A negative
    // start shrinks the count and shifts the other start by the same amount. Example: dst 5, src
    // -2, count 4 becomes dst 7, src 0, count 2.
    i64 d = dst, s = src, k = count;
    const i64 n = a->Size();
    if (s < 0) {
        k += s;
        d -= s;
        s = 0;
    }
    if (d < 0) {
        k += d;
        s -= d;
        d = 0;
    }
    // Nothing happens when the window is empty or when either start lies at or past the end.
    if (k <= 0 || s >= n || d >= n || k + d < 0) return GM_OK;
    // Clamps the count to what remains after both starts. Example: size 10, src 8, dst 2, count 5
    // gives a count of 2.
    if (k > n - s) k = n - s;
    if (k > n - d) k = n - d;
    if (k <= 0) return GM_OK;
    // Only the destination range is overwritten, so only it passes the barrier. memmove then
    // handles overlapping source and destination.
    a->BarrierRange(i32(d), i32(d + k));
    T* p = a->Data();
    std::memmove(static_cast<void*>(p + d), p + s, size_t(k) * sizeof(T));
    return GM_OK;
}
template <typename T>
int CopyTo(gmThread* t)
{
    SELF_OR_FAIL(a);
    i32 srcStart, count, dstStart;
    // The parameter order is srcStart, count, destination, dstStart. A negative count below means
    // everything from srcStart.
    if (!IntArg(t, 0, "srcStart", srcStart) || !IntArg(t, 1, "count", count)) return GM_EXCEPTION;
    gmUserArray<T>* b = ArrayArg<T>(t, 2, "destination");
    if (!b || !IntArg(t, 3, "dstStart", dstStart)) return GM_EXCEPTION;
    if (srcStart < 0) return IndexError(t, gmArrayTraits<T>::kName, srcStart, a->Size());
    if (dstStart < 0) return IndexError(t, gmArrayTraits<T>::kName, dstStart, b->Size());
    // The count is clamped to the source's remaining elements and then to the destination's. The
    // destination is never grown. Example: source size 5, destination size 3, srcStart 1, count
    // -1, dstStart 2: k goes 5, then 4, then 1, so only a[1] is written, to b[2].
    i64 k = count < 0 ? a->Size() : count;
    if (k > i64(a->Size()) - srcStart) k = i64(a->Size()) - srcStart;
    if (k < 0) k = 0;
    if (k > i64(b->Size()) - dstStart) k = i64(b->Size()) - dstStart;
    if (k < 0) k = 0;
    // Writes go through Put one element at a time, so the destination applies its own per-element
    // write handling.
    for (i32 i = 0; i < i32(k); ++i) b->Put(dstStart + i, a->Data()[srcStart + i]);
    return GM_OK;
}
template <typename T>
int Duplicate(gmThread* t)
{
    SELF_OR_FAIL(a);
    const i32 n = a->Size();
    // The copy keeps the source's element type, which matters for array_ref.
    gmUserArray<T>* b = gmNewArray<T>(t->GetMachine(), 0, a->m_elementType);
    // Capacity is reserved first, and SetSize then makes n elements before the raw copy fills
    // them. Any failure is reported as a size error for n.
    if (!b || !b->Reserve(n) || !b->SetSize(n)) return SizeError(t, gmArrayTraits<T>::kName, n);
    if (n) std::memcpy(static_cast<void*>(b->Data()), a->Data(), size_t(n) * sizeof(T));
    // Copying the flags carries the auto-grow setting over to the copy.
    b->m_flags = a->m_flags;
    return PushArray(t, b);
}
template <typename T>
int Fill(gmThread* t)
{
    SELF_OR_FAIL(a);
    // The value is converted once, then written through Put at every index.
    const T value = gmArrayTraits<T>::Store(Arg(t, 0));
    for (i32 i = 0, n = a->Size(); i < n; ++i) a->Put(i, value);
    return GM_OK;
}
template <typename T>
int Equal(gmThread* t)
{
    SELF_OR_FAIL(a);
    gmUserArray<T>* b = gmArrayOf<T>(Arg(t, 0));
    // Returning without pushing anything makes the result null. This happens when the other value
    // is not an array of this kind or has a different size.
    if (!b || b->Size() != a->Size()) return GM_OK;
    for (i32 i = 0, n = a->Size(); i < n; ++i)
        if (!gmArrayTraits<T>::Equal(a->Data()[i], gmArrayTraits<T>::Read(b->Data()[i]))) return GM_OK;
    t->PushInt(1);
    return GM_OK;
}
template <typename T>
int FindIndexByValue(gmThread* t)
{
    SELF_OR_FAIL(a);
    const gmVariable v = Arg(t, 0);
    // Each optional argument counts only when it is an int. Otherwise its default is used: start
    // 0, direction 1, wrap 0.
    auto optional = [&](int i, i32 fallback) { return Arg(t, i).m_type == GM_INT ? Arg(t, i).m_int : fallback; };
    i32 start = optional(1, 0);
    const i32 direction = optional(2, 1);
    const i32 wrap = optional(3, 0);
    const i32 n = a->Size();
    const T* d = a->Data();
    auto eq = [&](i32 i) { return gmArrayTraits<T>::Equal(d[i], v); };
    i32 found = -1;
    // Forward search with wrap covers start to n - 1, then 0 to start - 1. Example: n = 5, start 3
    // searches 3 and 4, then 0, 1 and 2. A start past the end searches only the wrapped part.
    if (direction >= 0) {
        if (start < 0) start = 0;
        for (i32 i = start; i < n && found < 0; ++i)
            if (eq(i)) found = i;
        if (found < 0 && wrap != 0 && start > 0) {
            const i32 end = start < n ? start : n;
            for (i32 i = 0; i < end && found < 0; ++i)
                if (eq(i)) found = i;
        }
    } else {
        // Backward search with wrap covers start down to 0, then n - 1 down to start + 1. Example:
        // n = 5, start 1 searches 1 and 0, then 4, 3 and 2. A negative start skips the first loop,
        // and the wrapped loop then covers the whole array.
        if (start >= n) start = n - 1;
        for (i32 i = start; i >= 0 && found < 0; --i)
            if (eq(i)) found = i;
        if (found < 0 && wrap != 0)
            for (i32 i = n - 1; i > start && i >= 0 && found < 0; --i)
                if (eq(i)) found = i;
    }
    t->PushInt(found);
    return GM_OK;
}
template <typename T>
int Count(gmThread* t)
{
    SELF_OR_FAIL(a);
    const gmVariable v = Arg(t, 0);
    i32 count = 0;
    // Counts every element that the traits' Equal matches against the value. An empty array gives
    // 0.
    for (i32 i = 0, n = a->Size(); i < n; ++i)
        if (gmArrayTraits<T>::Equal(a->Data()[i], v)) ++count;
    t->PushInt(count);
    return GM_OK;
}
template <typename T>
int Shuffle(gmThread* t)
{
    SELF_OR_FAIL(a);
    T* d = a->Data();
    // This is a forward Fisher-Yates shuffle: step p swaps element p with a place j drawn from 0
    // to p. A source that answers outside that range is forced to 0, so the swap stays inside the
    // array. The elements themselves are only permuted.
    for (i32 p = 1, n = a->Size(); p < n; ++p) {
        i32 j = g_randomBelow(p + 1);
        if (j < 0 || j > p) j = 0;
        const T tmp = d[p];
        d[p] = d[j];
        d[j] = tmp;
    }
    return GM_OK;
}
template <typename T>
int Reverse(gmThread* t)
{
    SELF_OR_FAIL(a);
    T* d = a->Data();
    // For sizes 0 and 1, j starts at or below i, so nothing is swapped.
    for (i32 i = 0, j = a->Size() - 1; i < j; ++i, --j) {
        const T tmp = d[i];
        d[i] = d[j];
        d[j] = tmp;
    }
    return GM_OK;
}

// --- sorting ----------------------------------------------------------------------------------
//
// The array is never half-moved while script runs. Arrays of numbers are
// sorted as a copy that replaces the elements at the end; arrays that hold
// references sort a permutation of indexes, reading the elements from the
// array itself, and apply it at the end, so every referenced object stays in
// the array (and reachable for the collector) until the comparisons are over.
// The comparison runs on the calling thread; a call that kills, blocks, sleeps
// or yields the thread, or that changes the array's size, stops the sort and
// fails the call. The loops are bounded by index tests, so a comparison that
// is no strict weak order gives some order of the elements but never leaves
// the storage.

template <typename T>
class ScriptLess {
public:
    // Records the size at the start of the sort, so every comparison can check that the script has
    // not resized the array.
    ScriptLess(gmThread* t, gmUserArray<T>* a, const gmVariable& fn, const gmVariable& self)
        : m_thread(t), m_array(a), m_function(fn), m_this(self), m_size(a->Size())
    {
    }

    bool Failed() const { return m_failed; }
    // Killed implies Failed. Sort checks it to return GM_SYS_KILL instead of GM_EXCEPTION.
    bool Killed() const { return m_killed; }

    // Whether the script puts x before y.
    bool Compare(const T& x, const T& y)
    {
        // After a failure, every further comparison answers false without a call, and the loops
        // testing Failed() end soon after.
        if (m_failed) return false;
        gmThread* t = m_thread;
        // The stack height before the call. Each comparison that completes restores it, so
        // repeated calls do not pile up values.
        const i32 top = t->GetIntTop();
        // Every call starts at the same nesting depth: asked once.
        if (!m_mayNest) {
            // A script (non-native) function needs the machine to allow nesting from native code.
            // Otherwise the sort fails without logging a message.
            if (!m_function.m_function->m_native && !t->GetMachine()->MayNestNative()) {
                m_failed = true;
                return false;
            }
            m_mayNest = true;
        }
        // Four slots are needed: this, the function and the two elements.
        if (!t->Touch(4)) return Fail("stack overflow");
        // Written in place: this, the function and the two elements.
        gmVariable* s = t->GetTop();
        s[0] = m_this;
        s[1] = m_function;
        s[2] = gmArrayTraits<T>::Read(x);
        s[3] = gmArrayTraits<T>::Read(y);
        t->SetTop(s + 4);
        // The current instruction is handed to the new frame as its resume point. The frame is
        // pushed with two arguments, the two elements.
        const u8* resume = t->m_instruction;
        gmThreadState state = t->PushStackFrame(2, &resume, nullptr, true);
        gmVariable result;
        // A script function runs to its return through Execute. For a native function, the frame
        // push has already run it.
        if (state == GM_THREAD_RUNNING && !m_function.m_function->m_native) {
            state = t->Execute(&result);
        } else if (state == GM_THREAD_RUNNING && t->GetIntTop() == top + 1) {
            result = t->GetBottom()[top];
        }
        // A killed thread is tested before anything else, so nothing further reads its stack.
        if (t->GetState() == GM_THREAD_KILLED) {
            m_killed = true;
            return Fail("*** error gmCall reuseThread thread killed ***");
        }
        // Restores the stack and fails without a second log line.
        if (state == GM_THREAD_SYS_EXCEPTION && m_function.m_function->m_native) {
            // A native comparison failed and has logged why.
            t->m_top = top;
            m_failed = true;
            return false;
        }
        // A state other than running, or a stack that is not exactly one value above the saved
        // top, means the call slept, yielded or returned unbalanced. All of these give the same
        // message.
        if (state != GM_THREAD_RUNNING || t->GetIntTop() != top + 1 || t->GetState() != GM_THREAD_RUNNING)
            return Fail("*** error gmCall reuseThread sleep or yield detected ***");
        t->m_top = top;
        if (m_array->Size() != m_size) return Fail("array size changed during sort");
        // Only a non-zero int means x comes first. A float 1.0, null or any other type answers
        // false.
        return result.m_type == GM_INT && result.m_int != 0;
    }

    gmUserArray<T>* Array() const { return m_array; }

private:
    // Logs the message, marks the sort failed and returns false, so callers can return its result
    // as the comparison's answer.
    bool Fail(const char* message)
    {
        m_thread->LogFormat("%s", message);
        m_failed = true;
        return false;
    }

    gmThread* m_thread;
    gmUserArray<T>* m_array;
    gmVariable m_function;
    gmVariable m_this;
    i32 m_size;
    bool m_failed = false;
    bool m_killed = false;
    bool m_mayNest = false;
};

// Items are copies of the elements.
template <typename T>
struct ValueLess {
    ScriptLess<T>& script;
    bool Failed() const { return script.Failed(); }
    // Compares the two element copies held in the items buffer.
    bool operator()(const T& x, const T& y) { return script.Compare(x, y); }
};

// Items are indexes of elements read from the array at each comparison.
template <typename T>
struct IndexLess {
    ScriptLess<T>& script;
    bool Failed() const { return script.Failed(); }
    // Data() is fetched at each comparison, so the pointer is current after the script call before
    // it. The size check in Compare keeps the indexes i and j inside the array.
    bool operator()(i32 i, i32 j)
    {
        const T* d = script.Array()->Data();
        return script.Compare(d[i], d[j]);
    }
};

// MergeSort first sorts runs of this many items by straight insertion, then merges them.
constexpr i32 kInsertionRun = 16;
// Sort leaves runs up to this long to a binary insertion sort, and takes
// the pivot of a longer range as the median of three medians of three
// (the median of three alone degrades on reversed or organ-pipe input).
// Every comparison is a script call, so both are there to make fewer.
constexpr i32 kIntroRun = 32;
// The loop in IntroSort only runs on ranges longer than 32. Ranges of 33 to 40 items therefore use
// one median of three, and ranges of 41 or more use three medians of three.
constexpr i32 kNintherRange = 40;

template <typename E, typename Less>
void InsertionSort(E* p, i32 lo, i32 hi, Less& less)
{
    // A stable insertion sort. After a failure, no further insertion starts, and the inner loop
    // stops because every comparison answers false.
    for (i32 i = lo + 1; i < hi && !less.Failed(); ++i) {
        const E x = p[i];
        i32 j = i;
        while (j > lo && less(x, p[j - 1])) {
            p[j] = p[j - 1];
            --j;
        }
        p[j] = x;
    }
}

// Inserts each element after the equal ones before it (a stable sort),
// finding its place by bisection.
template <typename E, typename Less>
void BinaryInsertionSort(E* p, i32 lo, i32 hi, Less& less)
{
    for (i32 i = lo + 1; i < hi && !less.Failed(); ++i) {
        const E x = p[i];
        // Bisection finds the first place whose item is greater than x, so x goes after every
        // equal item. Example: inserting 3 into [1, 3, 3, 5] stops at place 3.
        i32 l = lo, h = i;
        while (l < h) {
            const i32 m = l + (h - l) / 2;
            if (less(x, p[m])) h = m;
            else l = m + 1;
        }
        // Items are shifted without any comparisons, so a run of length r costs about log2(r)
        // script calls per item.
        for (i32 k = i; k > l; --k) p[k] = p[k - 1];
        p[l] = x;
    }
}

// The index of the median of the elements at a, b and c.
template <typename E, typename Less>
i32 MedianOf3(const E* p, i32 a, i32 b, i32 c, Less& less)
{
    // Uses at most three comparisons, and it reorders only the three indexes, never the items.
    if (less(p[b], p[a])) std::swap(a, b);
    if (less(p[c], p[b])) {
        std::swap(b, c);
        if (less(p[b], p[a])) std::swap(a, b);
    }
    return b;
}

// Restores the max-heap order at root within the n items stored from lo. The children of r are 2r
// + 1 and 2r + 2, and the larger child is swapped up while it beats its parent.
template <typename E, typename Less>
void SiftDown(E* p, i32 lo, i32 root, i32 n, Less& less)
{
    for (;;) {
        i32 child = 2 * root + 1;
        if (child >= n || less.Failed()) return;
        if (child + 1 < n && less(p[lo + child], p[lo + child + 1])) ++child;
        if (!less(p[lo + root], p[lo + child])) return;
        std::swap(p[lo + root], p[lo + child]);
        root = child;
    }
}

template <typename E, typename Less>
void HeapSort(E* p, i32 lo, i32 hi, Less& less)
{
    const i32 n = hi - lo;
    // Builds the heap, then moves the largest remaining item to the end each time. IntroSort falls
    // back to this when its depth budget runs out, which keeps the number of comparisons at O(n
    // log n).
    for (i32 i = n / 2 - 1; i >= 0; --i) SiftDown(p, lo, i, n, less);
    for (i32 end = n - 1; end > 0 && !less.Failed(); --end) {
        std::swap(p[lo], p[lo + end]);
        SiftDown(p, lo, 0, end, less);
    }
}

template <typename E, typename Less>
void IntroSort(E* p, i32 lo, i32 hi, int depth, Less& less)
{
    while (hi - lo > kIntroRun && !less.Failed()) {
        if (depth-- == 0) {
            HeapSort(p, lo, hi, less);
            return;
        }
        // The pivot, moved to lo: a median of three, or of three such
        // medians spread over a longer range.
        const i32 mid = lo + (hi - lo) / 2;
        i32 b;
        if (hi - lo > kNintherRange) {
            // Example: for a range of 64 items, s = 8, so the samples are lo, lo+8, lo+16; mid-8,
            // mid, mid+8; and hi-17, hi-9, hi-1.
            const i32 s = (hi - lo) / 8;
            const i32 first = MedianOf3(p, lo, lo + s, lo + 2 * s, less);
            const i32 middle = MedianOf3(p, mid - s, mid, mid + s, less);
            const i32 last = MedianOf3(p, hi - 1 - 2 * s, hi - 1 - s, hi - 1, less);
            b = MedianOf3(p, first, middle, last, less);
        } else {
            b = MedianOf3(p, lo, mid, hi - 1, less);
        }
        std::swap(p[lo], p[b]);
        const E pivot = p[lo];
        // Items equal to the pivot stop both scans and are swapped, which splits runs of equal
        // items between the two sides. The i <= j tests keep both scans inside lo + 1 to hi - 1.
        i32 i = lo + 1, j = hi - 1;
        for (;;) {
            while (i <= j && less(p[i], pivot)) ++i;
            while (i <= j && less(pivot, p[j])) --j;
            if (i >= j || less.Failed()) break;
            std::swap(p[i], p[j]);
            ++i;
            --j;
        }
        // The pivot lands at j. Items before it do not compare greater than the pivot, and items
        // after it do not compare less.
        std::swap(p[lo], p[j]);
        // Recurse into the smaller side, loop on the larger one.
        if (j - lo < hi - (j + 1)) {
            IntroSort(p, lo, j, depth, less);
            lo = j + 1;
        } else {
            IntroSort(p, j + 1, hi, depth, less);
            hi = j;
        }
    }
    // Whatever is left, a range of at most 32 items or the whole range after a failure, is
    // finished by the stable binary insertion sort.
    BinaryInsertionSort(p, lo, hi, less);
}

// Stable: runs sorted by insertion, then merged taking from the right only
// when it is strictly less.
template <typename E, typename Less>
void MergeSort(E* p, E* buffer, i32 n, Less& less)
{
    // Example with n = 40: runs [0,16), [16,32) and [32,40) are sorted first. Width 16 merges
    // [0,32) and leaves [32,40) alone; width 32 then merges [0,32) with [32,40).
    for (i32 lo = 0; lo < n; lo += kInsertionRun) InsertionSort(p, lo, lo + kInsertionRun < n ? lo + kInsertionRun : n, less);
    for (i32 width = kInsertionRun; width < n && !less.Failed(); width *= 2) {
        // A merge needs a right half. A trailing run with none stays in place until a wider pass
        // reaches it.
        for (i32 lo = 0; lo < n - width; lo += 2 * width) {
            const i32 mid = lo + width;
            const i32 hi = mid + width < n ? mid + width : n;
            i32 i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = less(p[j], p[i]) ? p[j++] : p[i++];
            while (i < mid) buffer[k++] = p[i++];
            while (j < hi) buffer[k++] = p[j++];
            // Each merged range is copied back, so the next pass reads fully merged runs from p.
            std::memcpy(static_cast<void*>(p + lo), buffer + lo, size_t(hi - lo) * sizeof(E));
        }
    }
}

template <bool Stable, typename E, typename Less>
void SortItems(E* items, E* buffer, i32 n, Less& less)
{
    // Only the stable path uses the buffer.
    if (Stable) {
        MergeSort(items, buffer, n, less);
    } else {
        int depth = 0;
        // The depth budget is twice floor(log2 n). Example: n = 1000 halves nine times before
        // reaching 1, so depth is 18.
        for (i32 k = n; k > 1; k >>= 1) depth += 2;
        IntroSort(items, 0, n, depth, less);
    }
}

template <typename T, bool Stable>
int Sort(gmThread* t)
{
    SELF_OR_FAIL(a);
    const gmVariable fn = Arg(t, 0);
    const gmVariable self = Arg(t, 1);
    const i32 n = a->Size();
    // Without a function every comparison is false: nothing moves.
    if (n < 2 || fn.m_type != GM_FUNCTION || !fn.m_function) return GM_OK;
    ScriptLess<T> script(t, a, fn, self);
    using E = std::conditional_t<gmArrayTraits<T>::kHoldsRefs, i32, T>;
    // One nothrow allocation holds the n items and, for a stable sort, the merge buffer at items +
    // n. A failed allocation is reported as a size error before any comparison runs.
    E* items = static_cast<E*>(::operator new(size_t(n) * sizeof(E) * (Stable ? 2 : 1), std::nothrow));
    if (!items) return SizeError(t, gmArrayTraits<T>::kName, n);
    if constexpr (gmArrayTraits<T>::kHoldsRefs) {
        // The sort starts from the identity permutation 0 to n - 1.
        for (i32 i = 0; i < n; ++i) items[i] = i;
        IndexLess<T> less{script};
        SortItems<Stable>(items, items + n, n, less);
    } else {
        std::memcpy(static_cast<void*>(items), a->Data(), size_t(n) * sizeof(T));
        ValueLess<T> less{script};
        SortItems<Stable>(items, items + n, n, less);
    }
    // Only the items buffer has been permuted so far, so a failed sort leaves the array exactly as
    // it was.
    if (script.Failed()) {
        ::operator delete(items);
        // A killed thread's stack is gone: report the kill without touching it.
        return script.Killed() ? GM_SYS_KILL : GM_EXCEPTION;
    }
    if constexpr (gmArrayTraits<T>::kHoldsRefs) {
        // The elements are gathered into a separate buffer because writing them in place would
        // overwrite elements still to be read. Example: items [2, 0, 1] gather d[2], d[0], d[1].
        T* sorted = static_cast<T*>(::operator new(size_t(n) * sizeof(T), std::nothrow));
        if (!sorted) {
            ::operator delete(items);
            return SizeError(t, gmArrayTraits<T>::kName, n);
        }
        const T* d = a->Data();
        for (i32 i = 0; i < n; ++i) sorted[i] = d[items[i]];
        std::memcpy(static_cast<void*>(a->Data()), sorted, size_t(n) * sizeof(T));
        ::operator delete(sorted);
    } else {
        // The sorted copies replace the elements in one step.
        std::memcpy(static_cast<void*>(a->Data()), items, size_t(n) * sizeof(T));
    }
    ::operator delete(items);
    return GM_OK;
}

#undef SELF_OR_FAIL

// --- registration -------------------------------------------------------------------------

// --- the reference (script/gmDoc.h) -------------------------------------------------------

#define ARRAY_TYPES "array array_int array_int64 array_float array_ref"
GM_DOC_TYPE_PAGE("array", "language",
                 "A growable array of any script values; `a[i]` reads and writes element i (from 0).",
                 "Made by `array(...)`, `array_size(n)`, `array_reserve(n)` or `array_values(...)`; collected when "
                 "no longer used.",
                 "language.md");
GM_DOC_TYPE_PAGE("array_int", "language", "A growable array of ints; `a[i]` reads and writes element i (from 0).",
                 "Made by `array_int(...)`, `array_int_size(n)`, `array_int_reserve(n)` or `array_int_values(...)`; "
                 "collected when no longer used.",
                 "language.md");
GM_DOC_TYPE_PAGE("array_int64", "language", "A growable array of int64s; `a[i]` reads and writes element i (from 0).",
                 "Made by `array_int64(...)` and its `_size`, `_reserve` and `_values` forms; collected when no longer "
                 "used.",
                 "language.md");
GM_DOC_TYPE_PAGE("array_float", "language", "A growable array of floats; `a[i]` reads and writes element i (from 0).",
                 "Made by `array_float(...)` and its `_size`, `_reserve` and `_values` forms; collected when no longer "
                 "used.",
                 "language.md");
GM_DOC_TYPE_PAGE("array_ref", "language",
                 "A growable array of references to objects of one type; `a[i]` reads and writes element i (from 0).",
                 "Made by `array_ref(type, ...)` and its `_size`, `_reserve` and `_values` forms, the element type "
                 "first; collected when no longer used.",
                 "language.md");

// There is one row for each of the 30 methods, in the same order as the table in Register. The
// fields are the name, the parameters, the result and the description.
const gmDocRow kArrayDocs[] = {
    {"Clear", "", "nothing", "Removes every element (the capacity stays)."},
    {"Size", "", "int -- elements", "The number of elements."},
    {"Capacity", "", "int -- elements", "How many elements fit before the array grows."},
    {"Empty", "", "int -- 1 or 0", "Whether the array has no element."},
    {"SetAutoGrow", "flag: any -- non-zero payload turns it on", "nothing",
     "Whether writing past the end grows the array."},
    {"PushBack", "value: any -- an element", "nothing",
     "Appends the value. Growing past the largest array is an error and the call fails."},
    {"PushBackMany", "...: any -- elements", "nothing", "Appends every argument in order."},
    {"PushBackArray", "array: array of the same type -- the array whose elements are appended", "nothing",
     "Appends every element of the other array (of itself: its elements once). Another kind is an error and the "
     "call fails."},
    {"Insert", "index: int -- 0 to Size(); value: any -- an element", "nothing",
     "Inserts the value before element index. An index outside 0 to Size() is an error and the call fails."},
    {"PopBack", "", "nothing", "Removes the last element (nothing when empty)."},
    {"Erase", "index: int -- 0 to Size() - 1", "nothing",
     "Removes element index and moves the later ones down. An index outside the array is an error and the call fails."},
    {"EraseByValue", "value: any -- the element to look for", "nothing", "Removes the first element equal to the value, if any."},
    {"Front", "", "any -- the element, the zero value when empty", "The first element."},
    {"Back", "", "any -- the element, the zero value when empty", "The last element."},
    {"EraseByIndexReplaceWithBack", "index: int -- 0 to Size() - 1", "nothing",
     "Removes element index by moving the last element into it (order not kept). An index outside the array is an "
     "error and the call fails."},
    {"EraseByValueReplaceWithBack", "value: any -- the element to look for", "nothing",
     "Removes the first element equal to the value by moving the last element into it."},
    {"Resize", "count: int -- elements", "nothing",
     "Sets the number of elements; new ones hold the zero value. A count out of range is an error and the call fails."},
    {"Reserve", "count: int -- elements", "nothing",
     "Makes room for count elements (never shrinks). A count out of range is an error and the call fails."},
    {"Shift", "n: int -- places, negative towards the front; count: int = Size() -- elements shifted", "nothing",
     "Shifts the first count elements by n places; places left behind hold the zero value."},
    {"Move", "dst: int -- index; src: int -- index; count: int -- elements", "nothing",
     "Copies count elements from src to dst inside the array (clamped to the array)."},
    {"CopyTo", "srcStart: int -- index; count: int -- elements; destination: array of the same type -- the array written to, not grown; dstStart: int -- index",
     "nothing", "Copies elements into another array. A negative start is an error and the call fails."},
    {"Duplicate", "", "array of the same type", "A new array with the same elements."},
    {"Fill", "value: any -- the element stored, as the array's element kind", "nothing", "Sets every element to the value."},
    {"Equal", "other: array of the same type -- the array compared with", "int or null -- 1 when equal, else null",
     "Whether the other array has the same elements in the same order."},
    {"FindIndexByValue",
     "value: any -- the element to look for; start: int = 0 -- index; direction: int = 1 -- negative searches backwards; wrap: int = 0 -- non-zero wraps round",
     "int -- index, -1 when not found", "Where the value first occurs searching from start."},
    {"Count", "value: any -- the element to count", "int", "How many elements equal the value."},
    {"Shuffle", "", "nothing", "Puts the elements in random order."},
    {"Reverse", "", "nothing", "Reverses the order of the elements."},
    {"Sort", "compare: function -- (a, b) answers true when a comes first; this: any = null -- the function's this",
     "nothing", "Sorts by the script function (not stable); without a function nothing moves."},
    {"StableSort", "compare: function -- (a, b) answers true when a comes first; this: any = null -- the function's this",
     "nothing", "Sorts by the script function, keeping the order of equal elements."},
};
// Every array type shares the same 30 methods, so one table serves all five type names in
// ARRAY_TYPES.
GM_DOC_TYPE(ARRAY_TYPES, kArrayDocs);
#undef ARRAY_TYPES

// Produces four rows per base name, matching the four constructors that Register installs: the
// base name itself and its _size, _reserve and _values forms.
#define ARRAY_CONSTRUCTOR_DOCS(base, what)                                                                         \
    {base, "...: any -- none, a count (int), or the elements", base,                                             \
     "A new " what ": none or one int n gives n zero elements, other arguments become the elements."},            \
        {base "_size", "count: int -- elements", base, "A new " what " of count zero elements."},                 \
        {base "_reserve", "count: int -- elements", base, "A new empty " what " with room for count elements."},   \
        {base "_values", "...: any -- the elements", base, "A new " what " of the arguments, even a single int."}
// The array_ref rows are written out in full because each of its constructors takes the element
// type id first.
const gmDocRow kArrayConstructorDocs[] = {
    ARRAY_CONSTRUCTOR_DOCS("array", "array of any values"),
    ARRAY_CONSTRUCTOR_DOCS("array_int", "array of ints"),
    ARRAY_CONSTRUCTOR_DOCS("array_int64", "array of int64s"),
    ARRAY_CONSTRUCTOR_DOCS("array_float", "array of floats"),
    {"array_ref", "type: int -- element type id; ...: any -- none, a count (int), or the elements", "array_ref",
     "A new array of references: none or one int n gives n null elements, other arguments become the elements."},
    {"array_ref_size", "type: int -- element type id; count: int -- elements", "array_ref",
     "A new array of count null references."},
    {"array_ref_reserve", "type: int -- element type id; count: int -- elements", "array_ref",
     "A new empty array of references with room for count elements."},
    {"array_ref_values", "type: int -- element type id; ...: any -- the elements", "array_ref",
     "A new array of references of the arguments."},
};
#undef ARRAY_CONSTRUCTOR_DOCS
GM_DOC_TABLE("globals", kArrayConstructorDocs);

template <typename T>
void Register(gmMachine* machine)
{
    // The four constructor names of the type, kept for the machine's life.
    static char names[4][64];
    const char* base = gmArrayTraits<T>::kName;
    std::snprintf(names[0], sizeof(names[0]), "%s", base);
    std::snprintf(names[1], sizeof(names[1]), "%s_size", base);
    std::snprintf(names[2], sizeof(names[2]), "%s_reserve", base);
    std::snprintf(names[3], sizeof(names[3]), "%s_values", base);
    // The table order follows the Ctor enumerators: Plain, Size, Reserve, Values.
    const gmFunctionEntry constructors[] = {
        {names[0], Construct<T, Ctor::Plain>, nullptr},
        {names[1], Construct<T, Ctor::Size>, nullptr},
        {names[2], Construct<T, Ctor::Reserve>, nullptr},
        {names[3], Construct<T, Ctor::Values>, nullptr},
    };
    machine->AddFunctionTable(constructors, 4, nullptr, 1);

    static const gmFunctionEntry methods[] = {
        {"Clear", Clear<T>, nullptr},
        {"Size", Size<T>, nullptr},
        {"Capacity", Capacity<T>, nullptr},
        {"Empty", Empty<T>, nullptr},
        {"SetAutoGrow", SetAutoGrow<T>, nullptr},
        {"PushBack", PushBack<T>, nullptr},
        {"PushBackMany", PushBackMany<T>, nullptr},
        {"PushBackArray", PushBackArray<T>, nullptr},
        {"Insert", Insert<T>, nullptr},
        {"PopBack", PopBack<T>, nullptr},
        {"Erase", Erase<T>, nullptr},
        {"EraseByValue", EraseByValue<T>, nullptr},
        {"Front", Front<T>, nullptr},
        {"Back", Back<T>, nullptr},
        {"EraseByIndexReplaceWithBack", EraseByIndexReplaceWithBack<T>, nullptr},
        {"EraseByValueReplaceWithBack", EraseByValueReplaceWithBack<T>, nullptr},
        {"Resize", Resize<T>, nullptr},
        {"Reserve", Reserve<T>, nullptr},
        {"Shift", Shift<T>, nullptr},
        {"Move", Move<T>, nullptr},
        {"CopyTo", CopyTo<T>, nullptr},
        {"Duplicate", Duplicate<T>, nullptr},
        {"Fill", Fill<T>, nullptr},
        {"Equal", Equal<T>, nullptr},
        {"FindIndexByValue", FindIndexByValue<T>, nullptr},
        {"Count", Count<T>, nullptr},
        {"Shuffle", Shuffle<T>, nullptr},
        {"Reverse", Reverse<T>, nullptr},
        {"Sort", Sort<T, false>, nullptr},
        {"StableSort", Sort<T, true>, nullptr},
    };
    // Ties the count of 30 passed below to the length of the table, so the two cannot drift apart.
    static_assert(sizeof(methods) / sizeof(methods[0]) == 30, "every array type has 30 methods");
    // The methods are installed on the type id given by the traits, the same id that Self checks
    // `this` against.
    machine->AddTypeFunctions(gmArrayTraits<T>::kType, methods, 30);
}

}  // namespace

void gmRegisterArrayLibrary(gmMachine* machine, i32 type)
{
    // Maps each array type id to its element type: script values, int, long long, float, or object
    // pointers for references. Any other id is ignored without an error.
    switch (type) {
        case GM_ARRAY: Register<gmVariable>(machine); break;
        case GM_ARRAY_INT: Register<int>(machine); break;
        case GM_ARRAY_INT64: Register<long long>(machine); break;
        case GM_ARRAY_FLOAT: Register<float>(machine); break;
        case GM_ARRAY_REF: Register<gmObject*>(machine); break;
        default: break;
    }
}

// A null source restores the built-in generator, so g_randomBelow is never left null.
void gmSetArrayRandomSource(gmArrayRandomBelow source) { g_randomBelow = source ? source : FallbackRandomBelow; }
