// The script table: a chained hash with its nodes in one array, kept in
// insertion order by a second, doubly linked list through the nodes.
//
// A table whose keys are exactly the ints 0 .. n-1, stored in that order, keeps
// only its values, in a plain array (array form). It behaves in every way a
// script or the collector can see as the node array would: the accounted
// memory is that of the node array, walks run over the same indices, and the
// first store that leaves the form lays the nodes out exactly as the hash
// would hold them at that point (key i at node i, the free cursor at the top).
#pragma once
#include "script/gmObject.h"
#include "script/gmStringObject.h"
#include "script/gmVariable.h"

struct gmTableNode {
    gmVariable m_key;    // a key type of GM_NULL or below marks a free node
    gmVariable m_value;
    u32 m_next;          // next node of the same hash chain
    u32 m_orderPrev;     // insertion order
    u32 m_orderNext;

    bool IsFree() const { return m_key.m_type <= GM_NULL; }
};

class gmTableObject : public gmObject {
public:
    static constexpr i32 kAccountedSize = 36;
    static constexpr u32 kNil = 0xFFFFFFFFu;

    gmTableObject() { m_leaf = 1; }
    // Every store of a reference key or value passes here (Set, and the
    // interpreter's stores over a value already there): the table is no
    // longer a leaf for the collector.
    GM_FORCEINLINE void NoteStored(const gmVariable& v)
    {
        if (gmIsRefType(v.m_type)) m_leaf = 0;
    }
    // The largest node array a table grows to.
    static constexpr u32 kMaxNodes = 1u << 26;

    // Insert, replace or (with a null value) delete. A null key does nothing.
    // Returns false only when a new key cannot be stored (table at its size
    // limit and full).
    // Values travel by value: 16 trivially copyable bytes pass in two registers.
    bool Set(gmMachine* machine, gmVariable key, gmVariable value, bool noBarrier = false);
    bool SetValue(gmMachine* machine, gmVariable key, gmVariable value, bool noBarrier = false)
    {
        return Set(machine, key, value, noBarrier);
    }
    // Interns the name and stores under it, with collection paused.
    void SetByName(gmMachine* machine, const char* name, gmVariable value);

    // Stored value or null.
    gmVariable Get(gmVariable key) const
    {
        const gmVariable* v = Find(key);
        return v ? *v : gmVariable();
    }
    gmVariable GetByKeyVariable(gmVariable key) const { return Get(key); }
    gmVariable GetByName(gmMachine* machine, const char* name) const;
    // Value of the first entry (insertion order) whose key is a string with
    // this text, without interning; null when none.
    gmVariable FindByKeyText(const char* text) const;

    // Pointer to the stored value, null when the key is absent.
    GM_FORCEINLINE const gmVariable* Find(gmVariable key) const
    {
        if (key.m_type == GM_INT) return FindInt(key.m_int);
        if (GM_UNLIKELY(!m_nodes || key.m_type == GM_NULL)) return nullptr;
        const gmVariable k = key.NormalisedKey();
        u32 i = MainPosition(k);
        do {
            const gmTableNode& n = m_nodes[i];
            if (n.m_key.m_type == k.m_type && n.m_key.m_bits == k.m_bits && n.m_key.m_word2 == k.m_word2)
                return &n.m_value;
            i = n.m_next;
        } while (i != kNil);
        return nullptr;
    }
    // Fast lookups for the interpreter's common key kinds.
    GM_FORCEINLINE const gmVariable* FindInt(i32 key) const
    {
        if (u32(key) < m_arrayCount) return &m_array[key];
        if (GM_UNLIKELY(!m_nodes)) return nullptr;
        u32 i = u32(key) & (m_nodeCount - 1);
        do {
            const gmTableNode& n = m_nodes[i];
            if (n.m_key.m_type == GM_INT && n.m_key.m_int == key) return &n.m_value;
            i = n.m_next;
        } while (i != kNil);
        return nullptr;
    }
    GM_FORCEINLINE const gmVariable* FindString(const gmStringObject* key) const
    {
        if (GM_UNLIKELY(!m_nodes)) return nullptr;
        const u64 bits = reinterpret_cast<uintptr_t>(key);
        u32 i = u32(bits >> 4) & (m_nodeCount - 1);
        do {
            const gmTableNode& n = m_nodes[i];
            if (n.m_key.m_bits == bits && n.m_key.m_type == GM_STRING) return &n.m_value;
            i = n.m_next;
        } while (i != kNil);
        return nullptr;
    }

    // Insertion-order walk: the iterator starts at -2; each call gives the
    // next entry's key and value and stores the index of the entry after it
    // (an index into the node array, which stays valid when the table leaves
    // its array form); at the end it stores -3 and returns false.
    bool NextEntry(i32& iterator, gmVariable& key, gmVariable& value) const;

    // Empties the table.
    void Clear(gmMachine* machine);
    // A new table with an exact copy of the nodes, iterating in the same order.
    gmTableObject* Duplicate(gmMachine* machine) const;
    // "{ k = v, k = v }", "{}" when empty; bounded by size, "... }" at the end
    // when it does not fit. Returns buffer.
    const char* FormatText(gmMachine* machine, char* buffer, int size) const;

    i32 Count() const { return m_entryCount; }
    // Size of the node array (also in array form, where it is what the node
    // array would be), 0 before the first store.
    u32 NodeCount() const { return m_nodeCount; }
    u32 FreeCursor() const { return m_nodes ? m_freeCursor : m_nodeCount - 1; }
    // True while the table keeps only its values (keys 0 .. n-1 in order).
    bool IsArrayForm() const { return m_array != nullptr; }
    void Destruct(gmMachine* machine) override;
    bool Trace(gmMachine* machine, gmGarbageCollector* gc, int workLeft, int& workDone) override;
    i32 GetType() const override { return GM_TABLE; }

    // The main position of a normalised key: reference keys shifted right by
    // 4 (pool objects share their low bits), others by their word 0.
    GM_FORCEINLINE u32 MainPosition(gmVariable k) const
    {
        const u32 h = gmIsRefType(k.m_type) ? u32(k.m_bits >> 4) : k.m_word0;
        return h & (m_nodeCount - 1);
    }

    // The fields are in the order that keeps what lookups, marking and
    // destroying read next to the header, and the object small: the first
    // one fills the header's padding.
    //
    // Holds a type's variables: a change of its layout is a change of the
    // machine's member epoch.
    bool m_typeMembers = false;
    u32 m_nodeCount = 0;
    gmTableNode* m_nodes = nullptr;
    // Array form: the values of keys 0 .. m_arrayCount-1, room for
    // m_arrayRoom of them; null otherwise (m_arrayCount is then 0).
    gmVariable* m_array = nullptr;
    u32 m_arrayCount = 0;
    // Where a trace that ran out of work continues; kNil when no trace is
    // under way. Entries that move behind it are greyed, a rebuild restarts it.
    u32 m_traceCursor = kNil;
    i32 m_entryCount = 0;
    union {
        // Node form: where the search for a free node continues.
        u32 m_freeCursor = 0;
        // Array form: the values the value array has room for, at most
        // m_nodeCount. Memory is accounted for the whole node array, while
        // the room grows with the values: a table of one value takes room
        // for one.
        u32 m_arrayRoom;
    };
    u32 m_first = kNil;
    u32 m_last = kNil;
    // Changes whenever a key is added or removed or the storage is replaced,
    // so that a value's address found before is known to hold while the
    // stamp stays the same. Every change takes a new stamp from the machine
    // (64 bits: never comes round), so no two tables share one, except 1: a
    // table that never changed, which is empty. Never 0.
    u64 m_layoutStamp = 1;
    // Nodes one trace call looks at before it gives the step back.
    static constexpr u32 kTraceNodesPerCall = 512;

private:
    // A new layout stamp (see m_layoutStamp).
    void LayoutChanged(gmMachine* machine);
    void AllocNodes(gmMachine* machine, u32 count);
    // Array form standing for count nodes (a power of two, at least 4), with
    // room for room values.
    void AllocArray(gmMachine* machine, u32 count, u32 room);
    void FreeStorage(gmMachine* machine);
    // Gives the node or value array back (FreeStorage without the new stamp).
    void ReleaseStorage(gmMachine* machine);
    // Leaves the array form: the node array as the hash would hold it.
    void ToNodes(gmMachine* machine);
    // The store of Set once the table has its storage.
    bool SetInArray(gmMachine* machine, gmVariable key, gmVariable value, bool noBarrier);
    // Stores a key known to be absent; maintains the free cursor. With
    // rebuilding set it never resizes.
    void InsertNew(gmMachine* machine, gmVariable key, gmVariable value, bool rebuilding);
    void Resize(gmMachine* machine);
    void FreeNode(u32 i);
};
