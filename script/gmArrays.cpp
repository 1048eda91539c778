// The five script array types: objects, collector callbacks, index operators,
// foreach iteration and registration.
#include "script/gmDoc.h"
#include "script/gmUserArrayImpl.h"

#include <cstdio>

namespace {

// The class size the small-block allocator charges for a block of n bytes.
constexpr u32 ChargedBytes(u32 n)
{
    // Returns the first class size that can hold n bytes; a block larger than every class in
    // kClassSizes is charged exactly n.
    for (u32 c : gmSmallBlockAllocator::kClassSizes)
        if (n <= c) return c;
    return n;
}

gmUserArrayBase* ArrayOfHeader(gmUserObject* header)
{
    // The header's m_user holds the array itself, so a null header gives a null array rather than
    // a crash.
    return header ? static_cast<gmUserArrayBase*>(header->m_user) : nullptr;
}

// --- collector callbacks ------------------------------------------------------------

template <typename T>
bool Trace(gmMachine*, gmUserObject* header, gmGarbageCollector* gc, int workLeft, int& workDone)
{
    // Element types that hold references trace a slice at a time; TraceSlice adds to workDone and
    // returns whether the whole array has been traced.
    auto* a = static_cast<gmUserArray<T>*>(ArrayOfHeader(header));
    if constexpr (gmArrayTraits<T>::kHoldsRefs) {
        if (a) return a->TraceSlice(gc, workLeft, workDone);
    } else {
        (void)a;
        (void)gc;
        (void)workLeft;
    }
    // For arrays with nothing to trace, or a header without an array, tracing is one unit of work
    // and finishes at once.
    ++workDone;
    return true;
}

template <typename T>
void Destruct(gmMachine* machine, gmUserObject* header)
{
    auto* a = static_cast<gmUserArray<T>*>(ArrayOfHeader(header));
    if (!a) return;
    // m_user is cleared before destruction, so any later lookup through this header yields null
    // instead of the freed block.
    header->m_user = nullptr;
    a->~gmUserArray<T>();
    // Reverses the adjustment gmNewArray made at allocation (kAccountedSize minus the charged
    // size), so each array's net effect on the known memory count is zero.
    machine->AdjustKnownMemoryUsed(i64(ChargedBytes(sizeof(gmUserArray<T>))) - gmUserArrayBase::kAccountedSize);
    machine->Sys_Free(a);
}

// "{ 1, 2, 3 }": every element as value text; stops once the buffer is full.
void AsString(gmMachine* machine, gmUserObject* header, char* buffer, int size)
{
    if (!buffer || size <= 0) return;
    // Zeroing the whole buffer, with append stopping one byte short, leaves the text
    // NUL-terminated however early it stops.
    std::memset(buffer, 0, size_t(size));
    gmUserArrayBase* a = ArrayOfHeader(header);
    int used = 0;
    auto append = [&](const char* text) {
        while (*text && used < size - 1) buffer[used++] = *text++;
    };
    append("{ ");
    const i32 n = a ? a->GetSize() : 0;
    // Elements 1, 2 and 3 give "{ 1, 2, 3 }": a comma follows each element but the last, and a
    // space follows every element; the loop ends early once only the terminator's byte is left.
    for (i32 i = 0; i < n && used < size - 1; ++i) {
        char scratch[128] = {};
        a->GetAt(i).FormatText(machine, scratch, sizeof(scratch));
        append(scratch);
        if (i + 1 < n) append(",");
        append(" ");
    }
    append("}");
}

// --- operators ------------------------------------------------------------------------

template <typename T>
void GetInd(gmThread*, gmVariable* o)
{
    // A non-array operand yields null, and a non-int index yields the element type's zero value;
    // an int index is passed to GetAt as is, so GetAt decides what an out-of-range read gives.
    gmUserArray<T>* a = gmArrayOf<T>(o[0]);
    if (!a || o[1].m_type != GM_INT) {
        o[0] = a ? gmArrayTraits<T>::Read(T()) : gmVariable();
        return;
    }
    o[0] = a->GetAt(o[1].m_int);
}

// a[i] = v grows the array to i + 1 elements when needed; a negative index
// changes nothing; an index beyond the element limit fails the script.
template <typename T>
void SetInd(gmThread* t, gmVariable* o)
{
    gmUserArray<T>* a = gmArrayOf<T>(o[0]);
    if (!a) return;
    if (o[1].m_type != GM_INT) {
        t->LogFormat("%s index must be an int", gmArrayTraits<T>::kName);
        o[0].Nullify();
        return;
    }
    const i32 i = o[1].m_int;
    // A negative index returns with o[0] still holding the array and writes nothing.
    if (i < 0) return;
    if (i >= a->Size()) {
        // kMaxCount is checked before SetSize, so the new count i + 1 is at most kMaxCount. For
        // example, i = 5 on a 3-element array grows it to 6 elements.
        if (i >= gmUserArray<T>::kMaxCount || !a->SetSize(i + 1)) {
            t->LogFormat("%s index %d is beyond the array size limit", gmArrayTraits<T>::kName, i);
            o[0].Nullify();
            return;
        }
    }
    // Store converts the script value into the element representation of T before Put writes it.
    a->Put(i, gmArrayTraits<T>::Store(o[2]));
}

// foreach: the iterator is the next index; -2 starts, -1 is finished. The
// count is read at every step, so elements appended by the body are visited.
void Iterate(gmThread*, gmObject* object, int& iterator, gmVariable* key, gmVariable* value)
{
    gmUserArrayBase* a = ArrayOfHeader(static_cast<gmUserObject*>(object));
    // With 2 elements: -2 gives key 0 and iterator 1, then 1 gives key 1 and iterator 2, and 2 is
    // past the end, so the iterator becomes -1.
    i32 i = iterator == -2 ? 0 : iterator;
    if (!a || i < 0 || i >= a->GetSize()) {
        iterator = -1;
        return;
    }
    key->SetInt(i);
    *value = a->GetAt(i);
    iterator = i + 1;
}

bool ElementCount(gmMachine*, const gmVariable& array, i32* count)
{
    // The call names no type, so it accepts a value of any of the five array types and reports
    // false for any other value.
    gmUserArrayBase* a = gmGetUserArray(array);
    if (!a) return false;
    *count = a->GetSize();
    return true;
}

// The operators of the array types in the script reference (script/gmDoc.h).
const gmDocRow kArrayOperatorDocs[] = {
    {"getind", "", "any", "`a[i]`: element i; the zero value outside the array or for a non-int index."},
    {"setind", "", "nothing",
     "`a[i] = v`: sets element i, growing the array to i + 1 elements when needed; a negative index changes "
     "nothing; a non-int index or one beyond the size limit is an error and the thread ends."},
    {"eq", "", "int -- 1 or 0", "`a == b`: 1 when both are the same array."},
    {"neq", "", "int -- 1 or 0", "`a != b`: 1 when they are different arrays."},
    {"not", "", "int -- always 0", "`!a`: 0 (an array is always true)."},
};
GM_DOC_TYPE("array array_int array_int64 array_float array_ref", kArrayOperatorDocs);

template <typename T>
void RegisterArrayType(gmMachine* machine)
{
    // Each array type is defined under its fixed id from gmArrayTraits, then given the array
    // library, the collector callbacks, the index operators and foreach. AsString and Iterate are
    // the same for all five because they use only the base interface.
    constexpr i32 type = gmArrayTraits<T>::kType;
    machine->DefineType(gmArrayTraits<T>::kName, type);
    gmRegisterArrayLibrary(machine, type);
    machine->SetTypeCallbacks(type, Trace<T>, Destruct<T>, AsString);
    machine->SetTypeOperator(type, O_GETIND, nullptr, GetInd<T>);
    machine->SetTypeOperator(type, O_SETIND, nullptr, SetInd<T>);
    machine->SetTypeIterator(type, Iterate);
}

}  // namespace

template <typename T>
gmUserArray<T>* gmNewArray(gmMachine* machine, i32 count, i32 elementType)
{
    // An out-of-range count returns null before anything is allocated.
    if (count < 0 || count > gmUserArray<T>::kMaxCount) return nullptr;
    void* block = machine->Sys_Alloc(u32(sizeof(gmUserArray<T>)));
    // The machine is charged kAccountedSize instead of the allocator's class size for the block;
    // Destruct<T> applies the opposite adjustment.
    machine->AdjustKnownMemoryUsed(gmUserArrayBase::kAccountedSize - i64(ChargedBytes(sizeof(gmUserArray<T>))));
    auto* a = new (block) gmUserArray<T>(machine);
    a->m_elementType = elementType;
    if (count > 0 && !a->SetSize(count)) {
        // Out of memory: the empty array stays for the collector.
        return nullptr;
    }
    return a;
}

// Explicit instantiations for the five element types, so other files can call gmNewArray without
// seeing its definition.
template gmUserArray<gmVariable>* gmNewArray<gmVariable>(gmMachine*, i32, i32);
template gmUserArray<int>* gmNewArray<int>(gmMachine*, i32, i32);
template gmUserArray<long long>* gmNewArray<long long>(gmMachine*, i32, i32);
template gmUserArray<float>* gmNewArray<float>(gmMachine*, i32, i32);
template gmUserArray<gmObject*>* gmNewArray<gmObject*>(gmMachine*, i32, i32);

gmUserArrayBase* gmGetUserArray(const gmVariable& value, i32 type)
{
    // Type ids from GM_ARRAY through GM_ARRAY_REF are taken as the array types; a type of 0
    // accepts any of them, and any other type must match exactly.
    if (value.m_type < GM_ARRAY || value.m_type > GM_ARRAY_REF || !value.m_user) return nullptr;
    if (type && value.m_type != type) return nullptr;
    return static_cast<gmUserArrayBase*>(value.m_user->m_user);
}

gmUserArrayBase* NewVariableArray(gmMachine* machine, i32 count) { return gmNewArray<gmVariable>(machine, count); }
gmUserArrayBase* NewIntArray(gmMachine* machine, i32 count) { return gmNewArray<int>(machine, count); }
gmUserArrayBase* NewInt64Array(gmMachine* machine, i32 count) { return gmNewArray<long long>(machine, count); }
gmUserArrayBase* NewFloatArray(gmMachine* machine, i32 count) { return gmNewArray<float>(machine, count); }
gmUserArrayBase* NewReferenceArray(gmMachine* machine, i32 count, i32 elementType)
{
    return gmNewArray<gmObject*>(machine, count, elementType);
}

gmUserArrayBase* NewUserArray(gmMachine* machine, i32 type, i32 count, i32 elementType)
{
    // An unknown type returns null; elementType is used only by reference arrays.
    switch (type) {
        case GM_ARRAY: return NewVariableArray(machine, count);
        case GM_ARRAY_INT: return NewIntArray(machine, count);
        case GM_ARRAY_INT64: return NewInt64Array(machine, count);
        case GM_ARRAY_FLOAT: return NewFloatArray(machine, count);
        case GM_ARRAY_REF: return NewReferenceArray(machine, count, elementType);
        default: return nullptr;
    }
}

void RegisterArrayTypes(gmMachine* machine)
{
    RegisterArrayType<gmVariable>(machine);
    RegisterArrayType<int>(machine);
    RegisterArrayType<long long>(machine);
    RegisterArrayType<float>(machine);
    RegisterArrayType<gmObject*>(machine);
    // Installs the machine's hook for counting the elements of any array value; it reports false
    // for non-arrays.
    machine->m_arrayElementCount = ElementCount;
}
