// Script arrays: five types with contiguous, typed element storage. Each array
// object embeds its own collectable header, so one small block holds both the
// script object and the native container; a script value of an array type
// points to that header.
//
//   9  "array"        gmUserArray<gmVariable>  any value
//   10 "array_int"    gmUserArray<int>         32-bit integers
//   11 "array_int64"  gmUserArray<long long>   64-bit integers
//   12 "array_float"  gmUserArray<float>       single floats
//   13 "array_ref"    gmUserArray<gmObject*>   collectable objects, or empty
//
// Element storage comes from the general heap and is counted in the machine's
// memory use, so large arrays drive collection.
#pragma once
#include "script/gmUserObject.h"
#include "script/gmVariable.h"

enum : i32 {
    GM_ARRAY = 9,
    GM_ARRAY_INT = 10,
    GM_ARRAY_INT64 = 11,
    GM_ARRAY_FLOAT = 12,
    GM_ARRAY_REF = 13,
};

class gmUserArrayBase {
public:
    // Flag bit 0: auto-grow (kept and copied; nothing else reads it).
    static constexpr u32 kAutoGrow = 1;
    // Accounted size of the array object (elements are counted on top).
    static constexpr i32 kAccountedSize = 64;
    // Largest element storage an array may take.
    static constexpr u64 kMaxStorageBytes = u64(1) << 30;

    virtual ~gmUserArrayBase() = default;
    virtual i32 GetSize() const = 0;
    virtual i32 GetCapacity() const = 0;
    virtual i32 GetElementSize() const = 0;
    // The element as a script value; the type's zero value outside 0..size-1.
    virtual gmVariable GetAt(i32 index) const = 0;
    // Stores value at 0 <= index < size (reference rule applied); else nothing.
    virtual void SetAt(gmMachine* machine, i32 index, const gmVariable& value) = 0;
    virtual i32 GetMemorySize() const = 0;
    // Sets the count (zero values for new elements); false, unchanged, when
    // the count is negative or beyond the limit.
    virtual bool Resize(gmMachine* machine, i32 count) = 0;

    i32 GetType() const { return m_header.m_userType; }
    gmUserObject* GetUserObject() { return &m_header; }
    gmVariable AsVariable() { return gmVariable::Object(GetType(), &m_header); }

    u32 m_flags = 0;
    i32 m_elementType = 0;
    gmUserObjectIntrusive m_header;
    gmMachine* m_machine = nullptr;
};

// The array a value points to when it is a live array of any of the five
// types (or of the one type given), else null.
gmUserArrayBase* gmGetUserArray(const gmVariable& value, i32 type = 0);

// New arrays (count zero values / empty slots); null when count is negative
// or beyond the element limit.
gmUserArrayBase* NewVariableArray(gmMachine* machine, i32 count);
gmUserArrayBase* NewIntArray(gmMachine* machine, i32 count);
gmUserArrayBase* NewInt64Array(gmMachine* machine, i32 count);
gmUserArrayBase* NewFloatArray(gmMachine* machine, i32 count);
gmUserArrayBase* NewReferenceArray(gmMachine* machine, i32 count, i32 elementType);
gmUserArrayBase* NewUserArray(gmMachine* machine, i32 type, i32 count, i32 elementType = 0);

// Names the five types and installs their constructors, methods, callbacks,
// index operators and iterators.
void RegisterArrayTypes(gmMachine* machine);

// The random source of Shuffle: a number in 0..n-1 (0 when n is 0). The
// machine library sets it to its process-wide generator.
using gmArrayRandomBelow = i32 (*)(i32 n);
void gmSetArrayRandomSource(gmArrayRandomBelow source);
