/*
 * Implements the script machine's core services. Log lines are appended into a memory chain and
 * read back with a cursor. The machine is built by Construct and torn down by ClearAll, which
 * Reinitialise and the destructor share. Strings, tables, functions and user objects come from
 * pools, are charged to allocation pacing and are registered with the collector's colour set.
 * PayCollectorDebt turns bytes allocated into incremental collector work and sets the next payment
 * point. The file also covers type records, global function tables, CRC-keyed debug sources, root
 * marking for the collector, thread bookkeeping and block lists kept in sorted hash buckets.
 */
#include "script/gmMachine.h"

#include <algorithm>

#include "engine/core/std_string.h"
#include "script/gmDoc.h"
#include "script/gmMachineLib.h"

#include "script/gmColorType.h"
#include "script/gmVector3.h"

#include <zlib.h>

#include <atomic>
#include <cstdarg>
#include <new>

// When set, MarkRoots calls it with MC_COLLECT_GARBAGE before marking any roots; null means no
// call.
gmMachineCallbackFn gmMachineCallback = nullptr;

u32 gmCrc32(const void* data, size_t length)
{
    // zlib's crc32 takes a uInt length, so the data goes in pieces of at most 0x40000000 bytes.
    // For example, 3 GiB is fed as three 1 GiB chunks, and length 0 returns the initial CRC.
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* p = static_cast<const Bytef*>(data);
    while (length > 0) {
        const uInt chunk = length > 0x40000000u ? 0x40000000u : uInt(length);
        crc = crc32(crc, p, chunk);
        p += chunk;
        length -= chunk;
    }
    return u32(crc);
}

// ---------------------------------------------------------------------------
// Generic operators

void gmGenericEq(gmThread*, gmVariable* operands)
{
    // The result replaces the left operand as an int, which is where the caller reads the
    // operator's result.
    const bool eq = operands[0].SameAs(operands[1]);
    operands[0].SetInt(eq ? 1 : 0);
}

void gmGenericNeq(gmThread*, gmVariable* operands)
{
    const bool eq = operands[0].SameAs(operands[1]);
    operands[0].SetInt(eq ? 0 : 1);
}

// For types given this operator, only null counts as false, so `!0` on such a value yields 0.
void gmGenericNot(gmThread*, gmVariable* operands) { operands[0].SetInt(operands[0].IsNull() ? 1 : 0); }

void gmUserGetInd(gmThread* thread, gmVariable* operands)
{
    gmMachine* machine = thread->GetMachine();
    const i32 type = operands[0].m_type;
    // Looks only in the type's shared member table, chosen by the value's type id. An id that is
    // not a valid type yields null.
    operands[0] = machine->IsValidType(type) ? machine->GetTypeVariable(type, operands[1]) : gmVariable();
}

namespace {
void InstallUserTypeOperators(gmNativeOperator* operators)
{
    // Clearing every slot first means a redefined type loses any operators it had before.
    for (int i = 0; i < O_MAXOPERATORS; ++i) operators[i] = nullptr;
    operators[O_GETIND] = gmUserGetInd;
    operators[O_EQ] = gmGenericEq;
    operators[O_NEQ] = gmGenericNeq;
    operators[O_NOT] = gmGenericNot;
}

// The operators every registered type starts with, in the script reference.
const gmDocRow kUserOperatorDocs[] = {
    {"getind", "", "any", "`value[key]`: a member, a method or a type value by name; null for an unknown key."},
    {"eq", "", "int -- 1 or 0", "`a == b`: 1 when both are the same value (for objects, the same object)."},
    {"neq", "", "int -- 1 or 0", "`a != b`: the opposite of `==`."},
    {"not", "", "int -- 1 or 0", "`!a`: 1 for null, else 0."},
};
GM_DOC_TYPE("*", kUserOperatorDocs);

// Indexed by type id in InitBuiltInTypes, so the order must match ids 0 through GM_FUNCTION.
const char* const kBuiltInTypeNames[9] = {"null", "int", "float", "vector", "int64", "colortype",
                                          "string", "table", "function"};

// Whether an interned string holds this text (whose hash is given).
bool SameText(const gmStringObject* s, u32 hash, const char* text, i32 length)
{
    // Hash and length are compared before memcmp, so most mismatches cost no byte comparison.
    return s->m_hash == hash && s->m_length == length && std::memcmp(s->m_text, text, size_t(length)) == 0;
}
}  // namespace

// ---------------------------------------------------------------------------
// gmMachineLog

gmMachineLog::gmMachineLog() : m_chain(1, 2048) {}

void gmMachineLog::AddLine(const char* text, size_t length)
{
    // One allocation holds the Line header followed by its copied text, which gets its own
    // terminating zero.
    u8* mem = static_cast<u8*>(m_chain.Alloc(u32(sizeof(Line) + length + 1), 8));
    Line* line = reinterpret_cast<Line*>(mem);
    char* copy = reinterpret_cast<char*>(mem + sizeof(Line));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    line->m_text = copy;
    line->m_next = nullptr;
    if (m_last) m_last->m_next = line;
    else m_first = line;
    m_last = line;
    // m_added counts every line ever added; Clear and FreeAll leave it unchanged.
    ++m_added;
}

void gmMachineLog::PrintV(const char* format, va_list args)
{
    // A longer line keeps its beginning and its end, shortened in its middle.
    char buffer[kMaxLine + 3];
    size_t n = orm::FormatShortenedV(buffer, kMaxLine, format, args);
    buffer[n++] = '\r';
    buffer[n++] = '\n';
    AddLine(buffer, n);
}

void gmMachineLog::PrintText(std::string_view text)
{
    char buffer[kMaxLine + 3];
    size_t n = orm::ShortenInMiddleInto(text, buffer, kMaxLine);
    buffer[n++] = '\r';
    buffer[n++] = '\n';
    AddLine(buffer, n);
}

void gmMachineLog::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

const char* gmMachineLog::NextLine(bool& restart)
{
    // Restarting clears the caller's flag so that later calls continue from where this one stops.
    if (restart) {
        restart = false;
        m_cursor = nullptr;
    }
    Line* line = m_cursor ? m_cursor->m_next : m_first;
    // At the end the cursor stays on the last line, so a line appended later is returned by the
    // next call.
    if (!line) return nullptr;
    m_cursor = line;
    return line->m_text;
}

int gmMachineLog::PrintAllAndClear(FILE* stream)
{
    // A null stream just counts the lines and clears them.
    int count = 0;
    for (Line* l = m_first; l; l = l->m_next) {
        if (stream) fprintf(stream, "%s", l->m_text);
        ++count;
    }
    if (stream) fflush(stream);
    Clear();
    return count;
}

void gmMachineLog::Clear()
{
    m_first = m_last = m_cursor = nullptr;
    m_chain.Rewind();
}

void gmMachineLog::FreeAll()
{
    m_first = m_last = m_cursor = nullptr;
    m_chain.FreeAll();
}

int gmMachineLog::LineCount() const
{
    // Walks the list, so the count is of lines present now, unlike m_added.
    int n = 0;
    for (Line* l = m_first; l; l = l->m_next) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// gmMachine: construction and teardown

gmMachine::gmMachine()
    : m_stringPool(sizeof(gmStringObject), kPoolStringsPerChunk),
      m_tablePool(sizeof(gmTableObject), kPoolTablesPerChunk),
      m_functionPool(sizeof(gmFunctionObject), kPoolFunctionsPerChunk),
      m_userPool(sizeof(gmUserObject), kPoolUsersPerChunk),
      m_framePool(kStackFrameBytes, kPoolFramesPerChunk)
{
    // The collector must exist before Construct, which allocates the globals table and type tables
    // through its colour set.
    m_gc = new gmGarbageCollector(&gmMachine::MarkRoots, this);
    Construct();
}

namespace {
std::vector<gmMachine::DestroyListener>& DestroyListeners()
{
    // A function-local static shared by every machine, so each listener is called for each machine
    // destroyed.
    static std::vector<gmMachine::DestroyListener> listeners;
    return listeners;
}
}  // namespace

void gmMachine::AddDestroyListener(DestroyListener listener)
{
    auto& all = DestroyListeners();
    // Adding the same listener twice has no effect.
    if (std::find(all.begin(), all.end(), listener) == all.end()) all.push_back(listener);
}

gmMachine::~gmMachine()
{
    // Listeners run before ClearAll, so they still see the machine's objects and types.
    for (DestroyListener listener : DestroyListeners()) listener(this);
    ClearAll();
    delete m_gc;
    m_gc = nullptr;
    m_log.FreeAll();
    m_types.clear();
    m_typeCount = 0;
    m_typeData = nullptr;
    m_compileTimeGlobals.clear();
}

void gmMachine::Construct()
{
    // Atomic and shared by all machines, so each Construct, including one from Reinitialise, gets
    // a distinct number.
    static std::atomic<u64> s_incarnations{0};
    m_incarnation = ++s_incarnations;
    m_gcEnabled = true;
    m_autoMemoryUsage = true;
    m_bytesInUse = 0;
    m_desiredHardLimit = kStartHardLimit;
    m_desiredSoftLimit = kStartSoftLimit;
    m_statCallsSinceCheck = m_statCycleStarts = m_statFullCollects = m_statIncCycles = m_statWarnings = 0;
    m_statPacedCycles = 0;
    m_statPeakUsage = 0;
    m_gcHardFloor = 0;
    m_gcSafePointWanted = false;
    RebaseNativeLimit(true);
    m_gcPaying = false;
    m_gcCarried = 0;
    // Allocation made before this point is not counted as debt; the first payment falls kPayBytes
    // later.
    m_gcPaidUpTo = m_objectBytesAllocated + m_smallBlocks.BytesAllocated();
    m_gcPayAt = m_gcPaidUpTo + kPayBytes;
    ResetScheduling();
    // Globals and the built-in types must exist before the libraries below register functions into
    // them.
    m_globals = NewTable();
    InitBuiltInTypes();
    m_debug = false;
    gmMachineLibRegister(this);
    RegisterVector3Type(this);
    RegisterColorTypes(this);
}

void gmMachine::ClearAll()
{
    // Bound-method entries point at function objects that the collector reset discards.
    m_boundMethods.clear();
    m_gc->Reset();
    DestroyThreads();
    ResetScheduling();
    m_globals = nullptr;
    // Names and member tables point at collected objects; the records themselves go later with
    // m_types.clear().
    for (gmTypeRecord& rec : m_types) {
        rec.m_name = nullptr;
        rec.m_variables = nullptr;
    }
    TypeMembersChanged();
    m_strings.Drain([](gmStringObject*) {});  // the objects went with the collector
    m_compileTimeGlobals.clear();
    m_stringPool.Reset();
    m_tablePool.Reset();
    m_functionPool.Reset();
    m_userPool.Reset();
    m_framePool.Reset();
    m_smallBlocks.Clear();
    m_smallBlocks.ResetStats();
    m_debug = false;
    FreeSources();
    m_types.clear();
    m_typeCount = 0;
    m_typeData = nullptr;
    m_log.FreeAll();
    m_bytesInUse = 0;
    m_desiredHardLimit = kStartHardLimit;
    m_desiredSoftLimit = kStartSoftLimit;
    m_autoMemoryUsage = true;
    m_gcEnabled = true;
}

void gmMachine::Reinitialise()
{
    ClearAll();
    Construct();
}

// ---------------------------------------------------------------------------
// Objects

gmStringObject* gmMachine::FindString(const char* text, i32 length) const
{
    // Only looks the string up and never creates it. Unlike NewStringWithHash, a found string is
    // not revived for a running collection.
    if (!text) text = "";
    // A negative length means the text is zero-terminated.
    if (length < 0) length = i32(std::strlen(text));
    const u32 hash = gmStringHash(text, length);
    for (gmStringObject* s = m_strings.Chain(hash); s; s = s->m_hashNext)
        if (SameText(s, hash, text, length)) return s;
    return nullptr;
}

gmStringObject* gmMachine::NewString(const char* text, i32 length)
{
    if (!text) text = "";
    if (length < 0) length = i32(std::strlen(text));
    return NewStringWithHash(text, length, gmStringHash(text, length));
}

gmStringObject* gmMachine::NewStringWithHash(const char* text, i32 length, u32 hash)
{
    // Strings are interned, so there is one object per distinct text and length. Because the copy
    // is made by length, embedded zeros are kept.
    for (gmStringObject* s = m_strings.Chain(hash); s; s = s->m_hashNext) {
        if (SameText(s, hash, text, length)) {
            // Found again: it must survive a collection in progress.
            if (!s->m_persistent) m_gc->m_colorSet.Revive(s);
            return s;
        }
    }
    ChargeAllocation(gmStringObject::kAccountedSize);
    // Length plus one: "abc" takes 4 bytes, ending in a zero.
    char* copy = static_cast<char*>(Sys_Alloc(u32(length) + 1));
    std::memcpy(copy, text, size_t(length));
    copy[length] = 0;
    gmStringObject* s = new (m_stringPool.Alloc()) gmStringObject();
    s->m_text = copy;
    s->m_length = length;
    s->m_hash = hash;
    m_strings.Insert(s);
    m_gc->m_colorSet.Allocate(s);
    // The fixed accounted size is counted whatever the text length.
    m_bytesInUse += gmStringObject::kAccountedSize;
    return s;
}

gmStringObject* gmMachine::NewPersistentString(const char* text, i32 length)
{
    gmStringObject* s = NewString(text, length);
    MakePersistent(s);
    return s;
}

void gmMachine::FreeStringObject(gmStringObject* s)
{
    // Removed from the hash before its text is freed, so no lookup can reach a half-freed string.
    m_strings.Remove(s);
    Sys_Free(s->m_text);
    s->m_text = nullptr;
    m_bytesInUse -= gmStringObject::kAccountedSize;
    m_stringPool.Free(s);
}

gmTableObject* gmMachine::NewTable()
{
    ChargeAllocation(gmTableObject::kAccountedSize);
    gmTableObject* t = new (m_tablePool.Alloc()) gmTableObject();
    m_gc->m_colorSet.Allocate(t);
    m_bytesInUse += gmTableObject::kAccountedSize;
    return t;
}

void gmMachine::FreeTableObject(gmTableObject* t)
{
    m_bytesInUse -= gmTableObject::kAccountedSize;
    m_tablePool.Free(t);
}

gmFunctionObject* gmMachine::NewFunction(gmNativeFunction native)
{
    ChargeAllocation(gmFunctionObject::kAccountedSize);
    gmFunctionObject* f = new (m_functionPool.Alloc()) gmFunctionObject();
    f->m_native = native;
    m_gc->m_colorSet.Allocate(f);
    m_bytesInUse += gmFunctionObject::kAccountedSize;
    return f;
}

void gmMachine::FreeFunctionObject(gmFunctionObject* f)
{
    m_bytesInUse -= gmFunctionObject::kAccountedSize;
    m_functionPool.Free(f);
}

gmUserObject* gmMachine::NewUserObject(void* user, i32 type)
{
    ChargeAllocation(gmUserObject::kAccountedSize);
    gmUserObject* u = new (m_userPool.Alloc()) gmUserObject();
    u->m_userType = type;
    u->m_user = user;
    m_gc->m_colorSet.Allocate(u);
    m_bytesInUse += gmUserObject::kAccountedSize;
    // User objects are what hold native memory: when it has grown past its
    // limit, the next safe point collects.
    if (GM_UNLIKELY(NativeMemoryOverLimit()) && m_gcOnAllocation && m_gcEnabled) m_gcSafePointWanted = true;
    return u;
}

void gmMachine::FreeUserObject(gmUserObject* u)
{
    m_bytesInUse -= gmUserObject::kAccountedSize;
    m_userPool.Free(u);
}

// ---------------------------------------------------------------------------
// Collection paced by allocation

void gmMachine::PayCollectorDebt(bool safePoint)
{
    const u64 allocated = m_objectBytesAllocated + m_smallBlocks.BytesAllocated();
    // Debt is the bytes allocated since the last payment, across objects and small blocks
    // together.
    const u64 debt = allocated - m_gcPaidUpTo;
    m_gcPaidUpTo = allocated;
    // Both marks move forward even on the early return below, so debt allocated while collection
    // is off or already paying is dropped, not carried.
    m_gcPayAt = allocated + kPayBytes;
    // Not while collecting already (a destructor or trace callback that
    // makes objects), nor while collection is paused.
    if (!m_gcEnabled || !m_gcOnAllocation || m_gcPaying || m_gc->m_fullThrottle) return;
    // Guards against reentry from allocation made during the work below.
    m_gcPaying = true;
    const i64 usage = GetSystemMemUsed();
    if (usage > m_statPeakUsage) m_statPeakUsage = usage;
    const i64 hard = EffectiveHardLimit();
    const i64 soft = m_desiredSoftLimit < hard ? m_desiredSoftLimit : hard;
    // Priority order: usage over the hard limit forces a collection; native memory over its limit
    // at a safe point gets a full collection; otherwise incremental work runs when there is a mark
    // budget.
    if (usage > hard) {
        ForcedCollect(safePoint);
    } else if (safePoint && NativeMemoryOverLimit()) {
        CollectForNativeMemory();
    } else if (m_gc->m_markBudget > 0) {
        // A finished cycle starts a new one only once usage passes the soft limit.
        if (m_gc->IsCycleComplete() && usage > soft) {
            m_gc->FinishCycle();
            ++m_statPacedCycles;
        }
        if (!m_gc->IsCycleComplete()) {
            // A little over the rate that would finish the cycle just at the
            // hard limit (usage grows by at most what is allocated, less what
            // the garbage waiting to be destroyed gives back): fixed when the
            // cycle begins and raised when the cycle runs behind. Nothing
            // more: every unit of work beyond it only shortens the cycle, and
            // with it the time garbage waits, which the hard limit bounds
            // already.
            const i64 minimumRoom = usage / 32 > 2048 ? usage / 32 : 2048;
            i64 headroom = hard - usage + GarbageBytesEstimate();
            if (headroom < minimumRoom) headroom = minimumRoom;
            const double remaining = double(m_gc->RemainingWork(usage));
            // The rate is fixed once per cycle, which is identified by the collector's cycle
            // count. Later in the same cycle the rate may only rise.
            if (m_gcRateCycle != m_gc->m_cycles) {
                m_gcRateCycle = m_gc->m_cycles;
                m_gcCycleRate = kPaceFactor * remaining / double(headroom);
            }
            double rate = kPaceFactor * remaining / double(headroom);
            if (rate < m_gcCycleRate) rate = m_gcCycleRate;
            double units = double(debt) * rate + 1.0 + m_gcCarried;
            // At a safe point with blocked garbage, at least 512 units are done, so the block is
            // worked off.
            if (safePoint && m_gc->m_garbageBlocked && units < 512.0) units = 512.0;
            m_gcCarried = 0;
            if (units > kMaxPayUnits) {
                // The rest waits for the next payments (never more than the
                // cycle has left to do).
                m_gcCarried = units - kMaxPayUnits < remaining ? units - kMaxPayUnits : remaining;
                units = kMaxPayUnits;
            }
            // A true result counts as a finished incremental cycle, and the native limit may then
            // be lowered (never raised) to match what is still held.
            if (m_gc->Work(int(units), safePoint)) {
                ++m_statIncCycles;
                RebaseNativeLimit(false);
            }
        }
    }
    if (m_gc->IsCycleComplete()) m_gcCarried = 0;
    // Native memory over its limit waits for a safe point, where the objects
    // that hold it can be destroyed.
    m_gcSafePointWanted = m_gc->RootsPending() || m_gc->m_garbageBlocked || NativeMemoryOverLimit();
    // The next payment comes sooner the closer usage is to the limit that
    // matters now, so that a small heap is paced as finely as a large one.
    const i64 room = (m_gc->IsCycleComplete() ? soft : hard) - GetSystemMemUsed();
    i64 step = room / 8;
    // Example: room of 100,000 gives a step of 12,500, capped at kPayBytes. Room of 1,000, or
    // negative room, gives 256. Carried work also forces 256, so it is paid soon.
    if (step < 256 || m_gcCarried > 0) step = 256;
    if (step > i64(kPayBytes)) step = i64(kPayBytes);
    m_gcPayAt = allocated + u64(step);
    m_gcPaying = false;
}

void gmMachine::CollectAtSafePoint()
{
    // A thread run by native code (a callback, doString) is no safe point:
    // the native frames below it may hold objects no root shows.
    if (m_nativeNesting > 1) return;
    PayCollectorDebt(true);
}

bool gmMachine::ForcedCollect(bool safePoint)
{
    // Returns true only when a full collection ran. Otherwise no limits are tuned, so pressure
    // stays and a later call may try again.
    if (!safePoint && (m_gc->IsCycleComplete() || m_gc->RootsPending())) {
        // Marking has to begin at a safe point; until then only garbage goes.
        if (m_gc->IsCycleComplete()) {
            m_gc->FinishCycle();
            ++m_statPacedCycles;
        }
        // The count is the largest int, meaning all waiting garbage is destroyed.
        m_gc->m_colorSet.DestroyGarbage(0x7FFFFFFF, true);
        return false;
    }
    ++m_statFullCollects;
    m_gc->FinishAndCollect(safePoint);
    TuneLimitsAfterCollection();
    // Away from a safe point the native limit keeps its old base.
    if (safePoint) RebaseNativeLimit(true);
    return true;
}

void gmMachine::CollectForNativeMemory()
{
    // Everything unreachable now goes, also what was made since the running
    // cycle began (the native memory just made is most often that).
    ++m_statFullCollects;
    m_gc->FullCollect();
    // What the destroyed objects held may still be parked by its owners.
    common::NativeMemory::ReleaseParked();
    TuneLimitsAfterCollection();
    RebaseNativeLimit(true);
}

void gmMachine::RebaseNativeLimit(bool exact)
{
    const i64 held = common::NativeMemory::Held();
    // Held memory plus a quarter, plus kNativeSlack. Example: 4,000,000 held gives 5,000,000 +
    // kNativeSlack; nothing held gives kNativeSlack alone. A non-exact rebase only lowers the
    // limit.
    const i64 limit = (held > 0 ? held + held / 4 : 0) + kNativeSlack;
    if (exact || limit < m_nativeLimit) m_nativeLimit = limit;
}

void gmMachine::TuneLimitsAfterCollection()
{
    const i64 usage = GetSystemMemUsed();
    if (m_autoMemoryUsage) {
        // The limits follow the live size, in single precision as the tuning
        // always has been.
        const f32 used = f32(usage);
        const f32 hard = f32(m_desiredHardLimit);
        const f32 soft = f32(m_desiredSoftLimit);
        // Example: hard 1000, soft 900, usage 400: since 0.4 < 0.5 the limits become hard 600 and
        // soft 540. With usage 700 instead, f = 0.8 and 800 > 700, so soft becomes 800. Each such
        // collection lowers soft by a tenth of hard until the ratio falls to 0.35 or below, after
        // which only warnings are counted.
        if (usage >= m_desiredSoftLimit || used / hard < 0.5f) {
            m_desiredHardLimit = i64(used * 1.5f);
            m_desiredSoftLimit = i64(f32(m_desiredHardLimit) * 0.9f);
        } else {
            const f32 f = soft / hard - 0.1f;
            if (f > 0.25f) {
                if (hard * f > used) m_desiredSoftLimit = i64(hard * f);
            } else {
                ++m_statWarnings;
            }
        }
    }
    // A hard limit the live objects alone exceed cannot be kept: collecting
    // again at every allocation would only repeat this collection. Until the
    // next forced collection the limit in force is kHardFloorFactor times
    // the live size.
    m_gcHardFloor = usage >= m_desiredHardLimit ? i64(double(usage) * kHardFloorFactor) : 0;
    // Allocation made by the collection itself is not charged as new debt.
    m_gcPaidUpTo = m_objectBytesAllocated + m_smallBlocks.BytesAllocated();
    m_gcPayAt = m_gcPaidUpTo + kPayBytes;
}

void gmMachine::InitIntrusiveUserObject(gmUserObjectIntrusive* header, void* user, i32 type)
{
    // The header lives in the caller's memory: there is no pool, charge or m_bytesInUse
    // accounting, only colour-set registration.
    header->m_userType = type;
    header->m_user = user;
    m_gc->m_colorSet.Allocate(header);
}

// ---------------------------------------------------------------------------
// Types

void gmMachine::InitBuiltInTypes()
{
    // Every built-in record gets a member table, but only ids 0 through GM_FUNCTION get names and
    // basic operators; TypeNameOf returns "" for the rest.
    m_types.assign(GM_BUILTIN_TYPE_COUNT, gmTypeRecord());
    // m_typeData and m_typeCount mirror the vector and must be refreshed after any resize.
    m_typeData = m_types.data();
    m_typeCount = i32(m_types.size());
    for (i32 i = 0; i < GM_BUILTIN_TYPE_COUNT; ++i) {
        m_types[size_t(i)].m_variables = NewTable();
        m_types[size_t(i)].m_variables->m_typeMembers = true;
    }
    TypeMembersChanged();
    for (i32 i = 0; i <= GM_FUNCTION; ++i) {
        m_types[size_t(i)].m_name = NewPersistentString(kBuiltInTypeNames[i]);
        gmInstallBasicOperators(i, m_types[size_t(i)].m_nativeOperators);
    }
}

i32 gmMachine::DefineType(const char* name, i32 id)
{
    // Collection stays off while new strings and tables exist but are not yet stored in a record.
    const bool was = EnableGC(false);
    // Id 0 appends a new type. A valid id is redefined, keeping its member table but losing its
    // operators and bound class. Any other id is returned unchanged with nothing defined.
    if (id == 0) {
        // emplace_back may reallocate, so references into m_types must not be held across
        // DefineType.
        m_types.emplace_back();
        m_typeData = m_types.data();
        m_typeCount = i32(m_types.size());
        id = i32(m_types.size()) - 1;
        gmTypeRecord& rec = m_types.back();
        rec.m_name = NewPersistentString(name);
        InstallUserTypeOperators(rec.m_nativeOperators);
        rec.m_variables = NewTable();
        rec.m_variables->m_typeMembers = true;
    } else if (IsValidType(id)) {
        gmTypeRecord& rec = m_types[size_t(id)];
        rec.m_name = NewPersistentString(name);
        InstallUserTypeOperators(rec.m_nativeOperators);
        SetTypeBoundClass(id, nullptr);
    }
    TypeMembersChanged();
    EnableGC(was);
    return id;
}

const char* gmMachine::TypeNameOf(i32 type) const
{
    if (!IsValidType(type) || !m_typeData[type].m_name) return "";
    return m_typeData[type].m_name->GetString();
}

bool gmMachine::SetTypeOperator(i32 type, i32 op, gmFunctionObject* script, gmNativeOperator native)
{
    if (!IsValidType(type) || op < 0 || op >= O_MAXOPERATORS) return false;
    gmTypeRecord& rec = m_types[size_t(type)];
    // A script operator takes precedence and leaves the native one in place. With both null
    // nothing is stored, yet true is still returned.
    if (script) rec.m_scriptOperators[op] = script;
    else if (native) rec.m_nativeOperators[op] = native;
    TypeMembersChanged();
    return true;
}

void gmMachine::SetTypeCallbacks(i32 type, gmTraceCallback trace, gmDestructCallback destruct,
                                 gmAsStringCallback asString)
{
    if (!IsValidType(type)) return;
    gmTypeRecord& rec = m_types[size_t(type)];
    rec.m_trace = trace;
    // Objects released another way are no longer the bound class's.
    if (destruct != rec.m_destruct) SetTypeBoundClass(type, nullptr);
    rec.m_destruct = destruct;
    rec.m_asString = asString;
}

void gmMachine::SetTypeBoundClass(i32 type, const void* boundClass)
{
    if (!IsValidType(type)) return;
    const void*& current = m_types[size_t(type)].m_boundClass;
    if (current == boundClass) return;
    const bool hadClass = current != nullptr;
    current = boundClass;
    // Only a type with a class has methods with direct entries.
    if (!hadClass) return;
    // Swap-removal leaves i in place so the moved-in element is checked too; the order of
    // m_boundMethods is not kept.
    for (size_t i = 0; i < m_boundMethods.size();) {
        gmFunctionObject* f = m_boundMethods[i];
        if (f->m_boundType != type) {
            ++i;
            continue;
        }
        f->m_bound = nullptr;
        f->m_boundType = 0;
        f->m_boundArgc = GM_NO_BOUND_ARGC;
        m_boundMethods[i] = m_boundMethods.back();
        m_boundMethods.pop_back();
    }
}

void gmMachine::SetBoundMethod(gmFunctionObject* f, gmBoundNative entry, i32 type, i32 minArgc)
{
    if (!f || !IsValidType(type)) return;
    // Keeps m_boundMethods listing exactly the functions that have an entry.
    if (!f->m_bound && entry) m_boundMethods.push_back(f);
    else if (f->m_bound && !entry) ForgetBoundMethod(f);
    f->m_bound = entry;
    f->m_boundType = entry ? type : 0;
    // A negative minimum becomes 0; without an entry the argument count is reset.
    f->m_boundArgc = entry ? (minArgc < 0 ? 0 : minArgc) : GM_NO_BOUND_ARGC;
}

void gmMachine::ForgetBoundMethod(gmFunctionObject* f)
{
    // Removes only the first match, swapping the last element into its place.
    for (size_t i = 0; i < m_boundMethods.size(); ++i) {
        if (m_boundMethods[i] != f) continue;
        m_boundMethods[i] = m_boundMethods.back();
        m_boundMethods.pop_back();
        return;
    }
}

bool gmMachine::SetTypeIterator(i32 type, gmIteratorCallback iterator)
{
    if (!IsValidType(type)) return false;
    m_types[size_t(type)].m_iterator = iterator;
    return true;
}

void gmMachine::AddTypeFunctions(i32 type, const gmFunctionEntry* entries, int count)
{
    if (!IsValidType(type) || !entries) return;
    const bool was = EnableGC(false);
    for (int i = 0; i < count; ++i) {
        // A null entry name becomes the key "" via NewString, unlike AddFunctionTable, which skips
        // such entries.
        gmFunctionObject* f = NewFunction(entries[i].m_function);
        f->m_userData = const_cast<void*>(entries[i].m_userData);
        m_types[size_t(type)].m_variables->Set(this, gmVariable::String(NewString(entries[i].m_name)),
                                               gmVariable::Function(f));
    }
    EnableGC(was);
}

void gmMachine::SetTypeVariable(i32 type, const char* name, const gmVariable& value)
{
    if (!IsValidType(type)) return;
    const bool was = EnableGC(false);
    m_types[size_t(type)].m_variables->Set(this, gmVariable::String(NewString(name)), value);
    EnableGC(was);
}

gmVariable gmMachine::GetTypeVariable(i32 type, const gmVariable& key) const
{
    if (!IsValidType(type) || !m_typeData[type].m_variables) return gmVariable();
    return m_typeData[type].m_variables->Get(key);
}

// ---------------------------------------------------------------------------
// Globals

void gmMachine::AddFunctionTable(const gmFunctionEntry* entries, int count, const char* tableName, int replace)
{
    const bool was = EnableGC(false);
    gmTableObject* target = m_globals;
    // replace == 1 always installs a fresh table. Any other value reuses an existing table, and an
    // existing value that is not a table is overwritten.
    if (tableName) {
        gmVariable existing = m_globals->GetByName(this, tableName);
        if (existing.IsTable() && replace != 1) {
            target = existing.m_table;
        } else {
            target = NewTable();
            m_globals->SetByName(this, tableName, gmVariable::Table(target));
        }
    }
    for (int i = 0; entries && i < count; ++i) {
        if (!entries[i].m_name) continue;
        gmFunctionObject* f = NewFunction(entries[i].m_function);
        f->m_userData = const_cast<void*>(entries[i].m_userData);
        gmStringObject* name = NewString(entries[i].m_name);
        target->Set(this, gmVariable::String(name), gmVariable::Function(f));
        // Only functions placed directly in the globals become compile-time globals.
        if (target == m_globals) AddCompileTimeGlobal(entries[i].m_name);
    }
    EnableGC(was);
}

void gmMachine::AddCompileTimeGlobal(const char* name)
{
    // Kept persistent: the set must never hold a collected string.
    m_compileTimeGlobals.insert(NewPersistentString(name));
}

// ---------------------------------------------------------------------------
// Debug sources

u32 gmMachine::AddSourceCode(const char* source, const char* fileName)
{
    if (!m_debug || !source) return 0;
    const size_t length = std::strlen(source);
    // The id is the CRC of the text, so the same text added again shares one record and keeps the
    // first file name.
    const u32 id = gmCrc32(source, length);
    if (FindSourceCode(id)) return id;
    if (!fileName) fileName = "unknown";
    const size_t nameLength = std::strlen(fileName);
    gmSourceCode* rec = new gmSourceCode();
    rec->m_id = id;
    rec->m_block = static_cast<char*>(gmHeapAlloc(length + nameLength + 2));
    std::memcpy(rec->m_block, source, length + 1);
    std::memcpy(rec->m_block + length + 1, fileName, nameLength + 1);
    rec->m_source = rec->m_block;
    const char* shown = rec->m_block + length + 1;
    // Prefixes are stripped in this order, so "/apphome/../../a.gm" is shown as "a.gm". The full
    // name still stays in the block.
    if (std::strncmp(shown, "/apphome/", 9) == 0) shown += 9;
    if (std::strncmp(shown, "../../", 6) == 0) shown += 6;
    rec->m_fileName = shown;
    // Records are newest first, doubly linked through m_prev.
    rec->m_next = m_sources;
    if (m_sources) m_sources->m_prev = rec;
    m_sources = rec;
    return id;
}

gmSourceCode* gmMachine::FindSourceCode(u32 id) const
{
    // Without debug mode no record is found, even if records remain.
    if (!m_debug) return nullptr;
    for (gmSourceCode* s = m_sources; s; s = s->m_next)
        if (s->m_id == id) return s;
    return nullptr;
}

bool gmMachine::GetFunctionSource(const gmFunctionObject* function, const char*& source, const char*& fileName) const
{
    gmSourceCode* rec = function && function->GetDebugInfo() ? FindSourceCode(function->SourceId()) : nullptr;
    if (!rec) {
        // Both outputs get "N/A" so callers can print them without a null check.
        source = fileName = "N/A";
        return false;
    }
    source = rec->m_source;
    fileName = rec->m_fileName;
    return true;
}

void gmMachine::FreeSources()
{
    gmSourceCode* s = m_sources;
    while (s) {
        gmSourceCode* next = s->m_next;
        // Functions still listed lose their link to the record.
        for (gmFunctionObject* f : s->m_functions)
            if (f->m_debugInfo) f->m_debugInfo->m_source = nullptr;
        gmHeapFree(s->m_block);
        delete s;
        s = next;
    }
    m_sources = nullptr;
}

// ---------------------------------------------------------------------------
// Roots

void gmMachine::MarkRoots(gmMachine* machine, gmGarbageCollector* gc)
{
    // Roots are the threads in run, blocked and sleeping lists, the globals, registered markers,
    // and each type's member table and script operators. Type names are persistent and need no
    // marking.
    if (gmMachineCallback) gmMachineCallback(machine, MC_COLLECT_GARBAGE, nullptr);
    for (gmListNode& q : machine->m_runQueues)
        for (gmListNode* p = q.m_next; p != &q; p = p->m_next) MarkThreadRoots(gmThreadOf(p), gc);
    for (gmListNode* p = machine->m_blocked.m_next; p != &machine->m_blocked; p = p->m_next)
        MarkThreadRoots(gmThreadOf(p), gc);
    for (gmListNode& q : machine->m_sleeping)
        for (gmListNode* p = q.m_next; p != &q; p = p->m_next) MarkThreadRoots(gmThreadOf(p), gc);
    gc->GreyObject(machine->m_globals);
    for (const auto& [marker, user] : machine->m_rootMarkers) marker(machine, gc, user);
    for (gmTypeRecord& rec : machine->m_types) {
        gc->GreyObject(rec.m_variables);
        for (gmFunctionObject* f : rec.m_scriptOperators) gc->GreyObject(f);
    }
}

// ---------------------------------------------------------------------------
// Threads

void gmMachine::ResetScheduling()
{
    m_passRunning = false;
    m_passPriority = 0;
    m_passCursor = nullptr;
    m_resumeMarker = false;
    m_resumeThreadId = 0;
    for (gmRunGroup& g : m_groups) g = gmRunGroup();
    // Group 0 starts with every mask bit and is the only group.
    m_groups[0].m_mask = kGroupMaskBits;
    m_groupCount = 1;
    m_runMask = 0xFFFFFFFFu;
    m_totalTime = 0;
    m_lastThreadId = 0;
    m_currentThread = nullptr;
}

void gmMachine::DestroyThreads()
{
    // Every thread is either live (in the hash) or finished (cache or release list).
    m_threadHash.Drain([](gmThread* t) {
        t->Unlink();
        delete t;
    });
    for (gmListNode* list : {&m_cache, &m_release}) {
        while (!list->Empty()) {
            gmThread* t = gmThreadOf(list->m_next);
            t->Unlink();
            delete t;
        }
    }
    // The threads are deleted, so the list heads are reset to empty self-links instead of being
    // unlinked one by one.
    for (gmListNode& q : m_runQueues) q.m_prev = q.m_next = &q;
    for (gmListNode& q : m_sleeping) q.m_prev = q.m_next = &q;
    m_blocked.m_prev = m_blocked.m_next = &m_blocked;
    for (gmBlockList*& head : m_blockHash) {
        gmBlockList* b = head;
        head = nullptr;
        while (b) {
            gmBlockList* next = b->m_hashNext;
            // Matches the placement new on Sys_Alloc in GetBlockList.
            b->~gmBlockList();
            Sys_Free(b);
            b = next;
        }
    }
}

int gmMachine::CachedThreadCount() const
{
    int n = 0;
    for (const gmListNode* p = m_cache.m_next; p != &m_cache; p = p->m_next) ++n;
    return n;
}

i32 gmMachine::NewThreadId()
{
    // Ids are positive: after the largest int the count starts again at 1.
    do {
        // Example: after 0x7FFFFFFF comes 1. Ids still held by a live thread are skipped.
        m_lastThreadId = m_lastThreadId >= 0x7FFFFFFF || m_lastThreadId < 0 ? 1 : m_lastThreadId + 1;
    } while (FindThread(m_lastThreadId));
    return m_lastThreadId;
}

gmThread* gmMachine::FindThread(i32 id) const
{
    for (gmThread* t = m_threadHash.Chain(u32(id)); t; t = t->m_hashNext)
        if (t->m_id == id) return t;
    return nullptr;
}

gmThread* gmMachine::FirstThread() const { return m_threadHash.First(); }

void gmMachine::ThreadHashInsert(gmThread* thread) { m_threadHash.Insert(thread); }

void gmMachine::ThreadHashRemove(gmThread* thread) { m_threadHash.Remove(thread); }

void gmMachine::VisitThreads(ThreadVisitor visit, void* context)
{
    auto walk = [&](gmListNode& list) {
        for (gmListNode* p = list.m_next; p != &list;) {
            // The next node is taken before the visit, so the visitor may unlink or move the
            // current thread. Returning false stops the whole walk; cached and released threads
            // are not visited.
            gmListNode* next = p->m_next;
            if (!visit(gmThreadOf(p), context)) return false;
            p = next;
        }
        return true;
    };
    for (gmListNode& q : m_runQueues)
        if (!walk(q)) return;
    if (!walk(m_blocked)) return;
    for (int g = 0; g < m_groupCount; ++g)
        if (!walk(m_sleeping[g])) return;
}

namespace {
// Orders block keys by type, then payload.
int CompareBlockKey(const gmVariable& a, const gmVariable& b)
{
    // A total order that keeps each bucket chain sorted, so lookups stop at the first larger key.
    if (a.m_type != b.m_type) return a.m_type < b.m_type ? -1 : 1;
    if (a.m_bits != b.m_bits) return a.m_bits < b.m_bits ? -1 : 1;
    if (a.m_word2 != b.m_word2) return a.m_word2 < b.m_word2 ? -1 : 1;
    return 0;
}
}  // namespace

gmVariable gmMachine::BlockKey(const gmVariable& value)
{
    gmVariable key = value.NormalisedKey();
    // An int tagged with kDeathKeyTag in its second word keeps its raw bits instead of the
    // normalised form.
    if (value.m_type == GM_INT && value.Word(1) == gmMachine::kDeathKeyTag) key.m_bits = value.m_bits;
    return key;
}

gmBlockList* gmMachine::FindBlockList(const gmVariable& value) const
{
    const gmVariable key = BlockKey(value);
    for (gmBlockList* b = m_blockHash[BlockBucket(key)]; b; b = b->m_hashNext) {
        const int c = CompareBlockKey(b->m_value, key);
        if (c == 0) return b;
        if (c > 0) break;
    }
    return nullptr;
}

gmBlockList* gmMachine::GetBlockList(const gmVariable& value)
{
    const gmVariable key = BlockKey(value);
    gmBlockList** link = &m_blockHash[BlockBucket(key)];
    // The new list is inserted at its sorted position, which keeps FindBlockList's early stop
    // valid.
    for (; *link; link = &(*link)->m_hashNext) {
        const int c = CompareBlockKey((*link)->m_value, key);
        if (c == 0) return *link;
        if (c > 0) break;
    }
    gmBlockList* b = new (Sys_Alloc(sizeof(gmBlockList))) gmBlockList();
    b->m_value = key;
    b->m_hashNext = *link;
    *link = b;
    return b;
}

void gmMachine::RemoveBlockList(gmBlockList* list)
{
    // m_value already holds the key, so this is the bucket GetBlockList used. A list not found
    // there is left alone.
    for (gmBlockList** link = &m_blockHash[BlockBucket(list->m_value)]; *link; link = &(*link)->m_hashNext) {
        if (*link == list) {
            *link = list->m_hashNext;
            list->~gmBlockList();
            Sys_Free(list);
            return;
        }
    }
}
