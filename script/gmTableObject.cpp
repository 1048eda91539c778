#include "script/gmTableObject.h"

#include "script/gmMachine.h"

#include <cstdio>
#include <cstring>

namespace {
// The node array's size in bytes, which array form accounts for too.
u32 NodeBytes(u32 count) { return u32(sizeof(gmTableNode) * count); }

// Value arrays up to the small-block allocator's largest class come from its
// free lists (accounted as the node array, not as what they take); larger
// ones from the heap, which can grow them in place.
constexpr u32 kSmallArrayValues = gmSmallBlockAllocator::kLargest / sizeof(gmVariable);

gmVariable* NewValues(gmMachine* machine, u32 count)
{
    if (count <= kSmallArrayValues)
        return static_cast<gmVariable*>(machine->GetSmallBlocks().AllocUncounted(u32(sizeof(gmVariable) * count)));
    return static_cast<gmVariable*>(gmHeapAlloc(sizeof(gmVariable) * count));
}

void FreeValues(gmMachine* machine, gmVariable* values, u32 count)
{
    if (count <= kSmallArrayValues) machine->GetSmallBlocks().FreeUncountedSized(values, u32(sizeof(gmVariable) * count));
    else gmHeapFree(values);
}

// The first used values of room slots moved into newRoom slots.
gmVariable* GrowValues(gmMachine* machine, gmVariable* values, u32 used, u32 room, u32 newRoom)
{
    if (room > kSmallArrayValues)
        return static_cast<gmVariable*>(
            gmHeapRealloc(values, sizeof(gmVariable) * room, sizeof(gmVariable) * newRoom));
    gmVariable* grown = NewValues(machine, newRoom);
    std::memcpy(static_cast<void*>(grown), values, sizeof(gmVariable) * used);
    FreeValues(machine, values, room);
    return grown;
}

// Marking reaches objects all over the heap. A trace running through many
// values asks for the object a value holds some places ahead, and nearer,
// with that object in hand, for what greying it and tracing it touch: its
// neighbours in the collector's list and, for a small table with references
// (traced soon, in one call), its storage. A large table's storage is left
// alone: its trace starts later and goes in slices, and asking for it only
// slows the step that greys it.
constexpr u32 kFetchFar = 16;
constexpr u32 kFetchNear = 8;

GM_FORCEINLINE void FetchFar(const gmVariable& v)
{
    if (gmIsRefType(v.m_type)) __builtin_prefetch(v.m_ref);
}

GM_FORCEINLINE void FetchNear(const gmVariable& v)
{
    if (!gmIsRefType(v.m_type)) return;
    const gmObject* o = v.m_ref;
    __builtin_prefetch(o->m_prev);
    __builtin_prefetch(o->m_next);
    if (v.m_type == GM_TABLE && !o->m_leaf) {
        const gmTableObject* t = static_cast<const gmTableObject*>(o);
        if (t->m_nodeCount <= 64)
            __builtin_prefetch(t->m_array ? static_cast<const void*>(t->m_array) : static_cast<const void*>(t->m_nodes));
    }
}
}  // namespace

void gmTableObject::LayoutChanged(gmMachine* machine)
{
    m_layoutStamp = machine->NewLayoutStamp();
    if (GM_UNLIKELY(m_typeMembers)) machine->TypeMembersChanged();
}

void gmTableObject::AllocArray(gmMachine* machine, u32 count, u32 room)
{
    m_array = NewValues(machine, room);
    machine->AccountAsSmallBlock(NodeBytes(count), true);
    m_nodeCount = count;
    m_arrayRoom = room;
}

void gmTableObject::FreeStorage(gmMachine* machine)
{
    LayoutChanged(machine);
    ReleaseStorage(machine);
}

void gmTableObject::ReleaseStorage(gmMachine* machine)
{
    if (m_nodes) machine->Sys_FreeSized(m_nodes, NodeBytes(m_nodeCount));
    if (m_array) {
        FreeValues(machine, m_array, m_arrayRoom);
        machine->AccountAsSmallBlock(NodeBytes(m_nodeCount), false);
    }
    m_nodes = nullptr;
    m_array = nullptr;
    m_arrayCount = 0;
    m_nodeCount = 0;
    m_leaf = 1;
}

void gmTableObject::ToNodes(gmMachine* machine)
{
    gmVariable* values = m_array;
    const u32 count = m_arrayCount;
    const u32 size = m_nodeCount;
    const u32 room = m_arrayRoom;
    m_array = nullptr;
    m_arrayCount = 0;
    machine->AccountAsSmallBlock(NodeBytes(size), false);
    AllocNodes(machine, size);
    for (u32 i = 0; i < count; ++i) {
        gmTableNode& n = m_nodes[i];
        n.m_key = gmVariable::Int(i32(i));
        n.m_value = values[i];
        n.m_orderPrev = i ? i - 1 : kNil;
        n.m_orderNext = i + 1 < count ? i + 1 : kNil;
    }
    m_first = count ? 0 : kNil;
    m_last = count ? count - 1 : kNil;
    FreeValues(machine, values, room);
}

void gmTableObject::AllocNodes(gmMachine* machine, u32 count)
{
    LayoutChanged(machine);
    m_nodes = static_cast<gmTableNode*>(machine->Sys_Alloc(NodeBytes(count)));
    // All bits set: every link is the end mark and the key type -1 marks a
    // free node, the same as a freed node's null key.
    std::memset(static_cast<void*>(m_nodes), 0xFF, sizeof(gmTableNode) * count);
    m_nodeCount = count;
    m_freeCursor = count - 1;
}

void gmTableObject::FreeNode(u32 i)
{
    gmTableNode& n = m_nodes[i];
    n.m_key = gmVariable();
    n.m_value = gmVariable();
    n.m_next = n.m_orderPrev = n.m_orderNext = kNil;
}

void gmTableObject::InsertNew(gmMachine* machine, gmVariable k, gmVariable value, bool rebuilding)
{
    const u32 mp = MainPosition(k);
    u32 slot;
    gmTableNode* nodes = m_nodes;
    if (nodes[mp].IsFree()) {
        slot = mp;
        nodes[mp].m_next = kNil;
    } else {
        const u32 f = m_freeCursor;  // the cursor always stands on a free node here
        const u32 occupantMain = MainPosition(nodes[mp].m_key);
        if (occupantMain == mp) {
            // The occupant heads this chain: the new entry goes to the free
            // node, linked in right after the main position.
            slot = f;
            nodes[f].m_next = nodes[mp].m_next;
            nodes[mp].m_next = f;
        } else {
            // The occupant belongs to another chain: move it to the free node.
            if (m_traceCursor != kNil && f < m_traceCursor) {
                // It may move behind a trace under way.
                gmGarbageCollector* gc = machine->GetGC();
                if (gmIsRefType(nodes[mp].m_key.m_type)) gc->GreyIfUnmarked(nodes[mp].m_key.m_ref);
                if (gmIsRefType(nodes[mp].m_value.m_type)) gc->GreyIfUnmarked(nodes[mp].m_value.m_ref);
            }
            u32 p = occupantMain;
            while (nodes[p].m_next != mp) p = nodes[p].m_next;
            nodes[p].m_next = f;
            nodes[f] = nodes[mp];
            if (nodes[f].m_orderPrev != kNil) nodes[nodes[f].m_orderPrev].m_orderNext = f;
            else m_first = f;
            if (nodes[f].m_orderNext != kNil) nodes[nodes[f].m_orderNext].m_orderPrev = f;
            else m_last = f;
            slot = mp;
            nodes[mp].m_next = kNil;
        }
    }
    gmTableNode& n = nodes[slot];
    n.m_key = k;
    n.m_value = value;
    n.m_orderNext = kNil;
    n.m_orderPrev = m_last;
    if (m_last != kNil) nodes[m_last].m_orderNext = slot;
    else m_first = slot;
    m_last = slot;
    ++m_entryCount;

    // Keep the free cursor on a free node; when it runs down to an eighth of
    // the nodes the table is resized.
    if (nodes[m_freeCursor].IsFree()) return;
    const u32 floor = m_nodeCount / 8;
    while (m_freeCursor > floor + 1) {
        --m_freeCursor;
        if (nodes[m_freeCursor].IsFree()) return;
    }
    if (rebuilding) {
        // Cannot happen with the sizes a rebuild chooses; stay on any free node.
        for (u32 i = m_nodeCount; i-- > 0;)
            if (nodes[i].IsFree()) {
                m_freeCursor = i;
                return;
            }
        return;
    }
    Resize(machine);
}

void gmTableObject::Resize(gmMachine* machine)
{
    const u32 n = m_nodeCount;
    const u32 e = u32(m_entryCount);
    u32 newCount;
    if (e >= n - n / 4) {
        newCount = n * 2;
        if (newCount > kMaxNodes) newCount = n;
    } else if (e > n / 4 || n < 5) {
        newCount = n;
    } else {
        newCount = n / 2;
    }
    if (newCount == n) {
        for (u32 i = n; i-- > 0;)
            if (m_nodes[i].IsFree()) {
                m_freeCursor = i;
                return;
            }
        // No node is free at all (only at the size limit): the next new key
        // is refused by Set.
        m_freeCursor = n - 1;
        return;
    }
    gmTableNode* old = m_nodes;
    const u32 first = m_first;
    if (m_traceCursor != kNil) m_traceCursor = 0;  // a trace under way starts over
    AllocNodes(machine, newCount);
    m_first = m_last = kNil;
    m_entryCount = 0;
    for (u32 i = first; i != kNil; i = old[i].m_orderNext) InsertNew(machine, old[i].m_key, old[i].m_value, true);
    machine->Sys_Free(old);
}

bool gmTableObject::SetInArray(gmMachine* machine, gmVariable key, gmVariable value, bool noBarrier)
{
    if (key.m_type == GM_NULL) return true;
    const u32 count = m_arrayCount;
    const bool index = key.m_type == GM_INT;
    const u32 k = u32(key.m_int);
    if (value.m_type == GM_NULL) {
        if (!index || k >= count) return true;  // absent
        if (k + 1 == count) {
            // The last entry goes: the hash would free its node and keep its
            // size and free cursor.
            if (!noBarrier && gmIsRefType(m_array[k].m_type)) machine->GetGC()->GreyIfUnmarked(m_array[k].m_ref);
            m_arrayCount = count - 1;
            m_entryCount = i32(m_arrayCount);
            return true;
        }
        // Another entry goes, and its key would come back at the end of the
        // order: the table leaves the array form.
    } else if (index && k < count) {
        if (!noBarrier && gmIsRefType(m_array[k].m_type)) machine->GetGC()->GreyIfUnmarked(m_array[k].m_ref);
        m_array[k] = value;
        return true;
    } else if (index && k == count && (k + 1 < m_nodeCount || m_nodeCount * 2 <= kMaxNodes)) {
        if (k + 1 == m_nodeCount) {
            // The hash would fill its last free node, find the cursor run out
            // and double.
            machine->AccountAsSmallBlock(NodeBytes(m_nodeCount), false);
            m_nodeCount *= 2;
            machine->AccountAsSmallBlock(NodeBytes(m_nodeCount), true);
            if (m_traceCursor != kNil) m_traceCursor = 0;  // a trace under way starts over
        }
        if (k == m_arrayRoom) {
            const u32 room = m_arrayRoom * 2 < m_nodeCount ? m_arrayRoom * 2 : m_nodeCount;
            m_array = GrowValues(machine, m_array, count, m_arrayRoom, room);
            m_arrayRoom = room;
        }
        m_array[k] = value;
        m_arrayCount = count + 1;
        m_entryCount = i32(count + 1);
        return true;
    }
    ToNodes(machine);
    return Set(machine, key, value, noBarrier);
}

bool gmTableObject::Set(gmMachine* machine, gmVariable key, gmVariable value, bool noBarrier)
{
    NoteStored(key);
    NoteStored(value);
    if (m_nodeCount == 0) {
        if (key.m_type == GM_INT && key.m_int == 0 && value.m_type != GM_NULL) {
            // The first value of a list.
            AllocArray(machine, 4, 1);
            m_array[0] = value;
            m_arrayCount = 1;
            m_entryCount = 1;
            return true;
        }
        // The first store: array form unless it would leave it at once.
        if (value.m_type == GM_NULL || (key.m_type == GM_INT && key.m_int == 0) || key.m_type == GM_NULL)
            AllocArray(machine, 4, 1);
        else
            AllocNodes(machine, 4);
    }
    if (m_array) return SetInArray(machine, key, value, noBarrier);
    if (key.m_type == GM_NULL) return true;
    const gmVariable k = key.NormalisedKey();
    const u32 mp = MainPosition(k);
    u32 i = mp, prev = kNil;
    gmTableNode* nodes = m_nodes;
    do {
        gmTableNode& n = nodes[i];
        if (n.m_key.m_type == k.m_type && n.m_key.m_bits == k.m_bits && n.m_key.m_word2 == k.m_word2) {
            gmGarbageCollector* gc = machine->GetGC();
            if (value.m_type != GM_NULL) {
                if (!noBarrier && gmIsRefType(n.m_value.m_type)) gc->GreyIfUnmarked(n.m_value.m_ref);
                n.m_value = value;
                return true;
            }
            // Delete.
            LayoutChanged(machine);
            if (!noBarrier) {
                if (gmIsRefType(n.m_key.m_type)) gc->GreyIfUnmarked(n.m_key.m_ref);
                if (gmIsRefType(n.m_value.m_type)) gc->GreyIfUnmarked(n.m_value.m_ref);
            }
            if (n.m_orderPrev != kNil) nodes[n.m_orderPrev].m_orderNext = n.m_orderNext;
            else m_first = n.m_orderNext;
            if (n.m_orderNext != kNil) nodes[n.m_orderNext].m_orderPrev = n.m_orderPrev;
            else m_last = n.m_orderPrev;
            if (prev != kNil) {
                nodes[prev].m_next = n.m_next;
                FreeNode(i);
            } else if (n.m_next != kNil) {
                // Heads its chain: pull the chain successor into this node.
                const u32 s = n.m_next;
                gmTableNode& succ = nodes[s];
                if (m_traceCursor != kNil && i < m_traceCursor) {
                    // The successor may move behind a trace under way.
                    if (gmIsRefType(succ.m_key.m_type)) gc->GreyIfUnmarked(succ.m_key.m_ref);
                    if (gmIsRefType(succ.m_value.m_type)) gc->GreyIfUnmarked(succ.m_value.m_ref);
                }
                n.m_key = succ.m_key;
                n.m_value = succ.m_value;
                n.m_next = succ.m_next;
                n.m_orderPrev = succ.m_orderPrev;
                n.m_orderNext = succ.m_orderNext;
                if (n.m_orderPrev != kNil) nodes[n.m_orderPrev].m_orderNext = i;
                else m_first = i;
                if (n.m_orderNext != kNil) nodes[n.m_orderNext].m_orderPrev = i;
                else m_last = i;
                FreeNode(s);
            } else {
                FreeNode(i);
            }
            --m_entryCount;
            return true;
        }
        prev = i;
        i = n.m_next;
    } while (i != kNil);

    if (value.m_type == GM_NULL) return true;
    if (u32(m_entryCount) >= m_nodeCount) return false;  // full at the size limit
    LayoutChanged(machine);
    InsertNew(machine, k, value, false);
    return true;
}

void gmTableObject::SetByName(gmMachine* machine, const char* name, gmVariable value)
{
    const bool was = machine->EnableGC(false);
    gmStringObject* s = machine->NewString(name);
    Set(machine, gmVariable::String(s), value);
    machine->EnableGC(was);
}

gmVariable gmTableObject::GetByName(gmMachine* machine, const char* name) const
{
    gmStringObject* s = machine->FindString(name);
    if (!s) return gmVariable();
    const gmVariable* v = FindString(s);
    return v ? *v : gmVariable();
}

gmVariable gmTableObject::FindByKeyText(const char* text) const
{
    if (!text) return gmVariable();
    for (u32 i = m_first; i != kNil; i = m_nodes[i].m_orderNext) {
        const gmTableNode& n = m_nodes[i];
        if (n.m_key.m_type == GM_STRING && std::strcmp(n.m_key.m_string->GetString(), text) == 0) return n.m_value;
    }
    return gmVariable();
}

bool gmTableObject::NextEntry(i32& iterator, gmVariable& key, gmVariable& value) const
{
    u32 i;
    if (iterator == -2) {
        i = m_array ? (m_arrayCount ? 0 : kNil) : m_first;
    } else if (iterator < 0) {
        iterator = -3;
        return false;
    } else {
        i = u32(iterator);
    }
    // The table may have changed since the last step: an index that no longer
    // names a used node ends the walk.
    if (m_array) {
        if (i >= m_arrayCount) {
            iterator = -3;
            return false;
        }
        key = gmVariable::Int(i32(i));
        value = m_array[i];
        iterator = i + 1 < m_arrayCount ? i32(i + 1) : -3;
        return true;
    }
    if (i == kNil || i >= m_nodeCount || !m_nodes || m_nodes[i].IsFree()) {
        iterator = -3;
        return false;
    }
    const gmTableNode& n = m_nodes[i];
    key = n.m_key;
    value = n.m_value;
    iterator = n.m_orderNext == kNil ? -3 : i32(n.m_orderNext);
    return true;
}

void gmTableObject::Clear(gmMachine* machine)
{
    gmGarbageCollector* gc = machine->GetGC();
    if (!gc->IsCycleComplete()) {
        i32 it = -2;
        gmVariable key, value;
        while (NextEntry(it, key, value)) {
            if (gmIsRefType(key.m_type)) gc->GreyIfUnmarked(key.m_ref);
            if (gmIsRefType(value.m_type)) gc->GreyIfUnmarked(value.m_ref);
        }
    }
    FreeStorage(machine);
    m_freeCursor = 0;
    m_first = m_last = kNil;
    m_entryCount = 0;
    if (m_traceCursor != kNil) m_traceCursor = 0;
}

gmTableObject* gmTableObject::Duplicate(gmMachine* machine) const
{
    gmTableObject* t = machine->NewTable();
    // Filled without a store: a stamp of its own.
    t->LayoutChanged(machine);
    if (m_array) {
        t->AllocArray(machine, m_nodeCount, m_arrayRoom);
        std::memcpy(static_cast<void*>(t->m_array), m_array, sizeof(gmVariable) * m_arrayCount);
        t->m_arrayCount = m_arrayCount;
    } else if (m_nodeCount) {
        t->m_nodes = static_cast<gmTableNode*>(machine->Sys_Alloc(NodeBytes(m_nodeCount)));
        std::memcpy(static_cast<void*>(t->m_nodes), m_nodes, sizeof(gmTableNode) * m_nodeCount);
    }
    t->m_nodeCount = m_nodeCount;
    t->m_freeCursor = m_freeCursor;
    t->m_first = m_first;
    t->m_last = m_last;
    t->m_entryCount = m_entryCount;
    t->m_leaf = m_leaf;
    return t;
}

const char* gmTableObject::FormatText(gmMachine* machine, char* buffer, int size) const
{
    if (!buffer || size <= 0) return buffer;
    int pos = 0;
    // Appends text; returns false when it did not fit whole.
    auto append = [&](const char* fmt, const char* a, const char* b, const char* c) {
        const int left = size - pos;
        const int n = snprintf(buffer + pos, size_t(left), fmt, a, b, c);
        if (n < 0 || n >= left) {
            pos = size - 1;
            return false;
        }
        pos += n;
        return true;
    };
    bool fits = append("{%s%s%s", "", "", "");
    bool firstEntry = true;
    i32 it = -2;
    gmVariable key, value;
    while (fits && NextEntry(it, key, value)) {
        char keyBuf[256], valueBuf[256];
        const char* keyText = key.GetTextOrFormat(machine, keyBuf, sizeof(keyBuf));
        const char* valueText = value.GetTextOrFormat(machine, valueBuf, sizeof(valueBuf));
        fits = append("%s%s = %s", firstEntry ? " " : ", ", keyText, valueText) && size - pos >= 3;
        firstEntry = false;
    }
    if (fits) fits = append(firstEntry ? "}%s%s%s" : " }%s%s%s", "", "", "");
    if (!fits) {
        // Mark the cut: "... }" over the last characters of the buffer.
        static const char kCut[] = "... }";
        const int start = size >= int(sizeof(kCut)) ? size - int(sizeof(kCut)) : 0;
        const int room = size - 1 - start;
        const int n = room < int(sizeof(kCut)) - 1 ? room : int(sizeof(kCut)) - 1;
        std::memcpy(buffer + start, kCut, size_t(n));
        buffer[start + n] = 0;
    }
    return buffer;
}

void gmTableObject::Destruct(gmMachine* machine)
{
    // No new stamp: the table is gone, and a table made in its place starts
    // from the stamp of a table that never changed.
    if (GM_UNLIKELY(m_typeMembers)) machine->TypeMembersChanged();
    ReleaseStorage(machine);
    machine->FreeTableObject(this);
}

bool gmTableObject::Trace(gmMachine*, gmGarbageCollector* gc, int workLeft, int& workDone)
{
    // Node by node through the array, so that a large table is traced over
    // several steps: the trace stops when the work left is used up or after
    // a bounded number of nodes, and continues from its cursor.
    if (m_array && m_traceCursor == kNil && m_nodeCount <= 64 && 2 * i32(m_arrayCount) < workLeft) {
        // A small table in array form whose values cannot use up the work
        // left (each takes at most 2): one pass, nothing to count for the
        // nodes looked at.
        const gmVariable* values = m_array;
        for (u32 v = 0, n = m_arrayCount; v < n; ++v)
            if (gmIsRefType(values[v].m_type)) workDone += gc->GreyObject(values[v].m_ref);
        ++workDone;
        return true;
    }
    const int start = workDone;
    const u32 first = m_traceCursor == kNil ? 0 : m_traceCursor;
    u32 i = first;
    const u32 stop = m_nodeCount - i > kTraceNodesPerCall ? i + kTraceNodesPerCall : m_nodeCount;
    if (m_array) {
        // Only the values hold references; the nodes past them count as
        // looked at, the same as the node array's free nodes.
        const gmVariable* values = m_array;
        const u32 valueStop = m_arrayCount < stop ? m_arrayCount : stop;
        for (; i < valueStop; ++i) {
            if (i + kFetchFar < valueStop) FetchFar(values[i + kFetchFar]);
            if (i + kFetchNear < valueStop) FetchNear(values[i + kFetchNear]);
            if (gmIsRefType(values[i].m_type)) workDone += gc->GreyObject(values[i].m_ref);
            if (workDone - start >= workLeft && i + 1 < m_nodeCount) {
                ++i;
                goto looked;
            }
        }
        // On a free node the check above stops after that node (the last
        // node ends the call anyway), or never.
        if (i < stop) i = workDone - start >= workLeft ? i + 1 : stop;
        goto looked;
    }
    for (; i < stop; ++i) {
        const gmTableNode& n = m_nodes[i];
        if (gmIsRefType(n.m_key.m_type)) workDone += gc->GreyObject(n.m_key.m_ref);
        if (gmIsRefType(n.m_value.m_type)) workDone += gc->GreyObject(n.m_value.m_ref);
        if (workDone - start >= workLeft && i + 1 < m_nodeCount) {
            ++i;
            break;
        }
    }
looked:
    // Looking at the nodes of a large table is work too: one unit for every
    // eight.
    if (m_nodeCount > 64) workDone += int((i - first) / 8);
    if (i < m_nodeCount) {
        m_traceCursor = i;
        gc->m_traceFinished = 0;
        return false;
    }
    m_traceCursor = kNil;
    ++workDone;
    return true;
}
