// The script machine: type registry, objects and their memory, interned
// strings, the global table, the log, debug sources and the compile entry.
// One machine is used from one thread only.
#pragma once
#include <string_view>

#include "engine/common/native_memory.h"
#include "script/gmFunctionObject.h"
#include "script/gmGarbageCollector.h"
#include "script/gmHashTable.h"
#include "script/gmMemChain.h"
#include "script/gmStringObject.h"
#include "script/gmThread.h"
#include "script/gmTableObject.h"
#include "script/gmUserObject.h"
#include "script/gmVariable.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <set>
#include <vector>

class gmStream;

// Machine events reported to the process-wide callback.
enum gmMachineEvent {
    MC_COLLECT_GARBAGE = 0,   // before the collector marks roots
    MC_THREAD_EXCEPTION = 1,  // a thread raised an exception (before it is killed)
    MC_THREAD_DESTROY = 3,    // a thread was killed
};
using gmMachineCallbackFn = bool (*)(gmMachine* machine, gmMachineEvent event, const void* context);
// The per-line debug hook: called with the running thread before each new
// source line of code compiled with debug information (the thread's
// instruction is the line's first one). True suspends the thread there; it
// goes on from that instruction when it runs again, without a second call
// for the line it stopped on.
using gmLineHookFn = bool (*)(gmThread* thread);
// One for the whole process; null by default.
extern gmMachineCallbackFn gmMachineCallback;

// A native function registered by name.
struct gmFunctionEntry {
    const char* m_name;
    gmNativeFunction m_function;
    const void* m_userData;
};
using FunctionTableEntry = gmFunctionEntry;

struct gmTypeRecord {
    gmStringObject* m_name = nullptr;
    gmNativeOperator m_nativeOperators[O_MAXOPERATORS] = {};
    gmFunctionObject* m_scriptOperators[O_MAXOPERATORS] = {};
    gmTableObject* m_variables = nullptr;
    gmDestructCallback m_destruct = nullptr;
    gmTraceCallback m_trace = nullptr;
    gmAsStringCallback m_asString = nullptr;
    gmIteratorCallback m_iterator = nullptr;
    // The binding framework's record of the native class whose objects
    // values of this type wrap; null for other types.
    const void* m_boundClass = nullptr;
};

// One record per distinct source text compiled in debug mode.
struct gmSourceCode {
    gmSourceCode* m_next = nullptr;
    gmSourceCode* m_prev = nullptr;
    u32 m_id = 0;                  // CRC-32 of the text
    char* m_block = nullptr;       // source text, NUL, file name, NUL
    const char* m_source = nullptr;
    const char* m_fileName = nullptr;  // as shown: "/apphome/" and then "../../" removed
    std::vector<gmFunctionObject*> m_functions;
};

// The machine log: text lines kept in a memory chain.
class gmMachineLog {
public:
    static constexpr int kMaxLine = 2048;

    gmMachineLog();
    // Formats into at most 2048 characters, appends "\r\n" and adds the line.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintV(const char* format, va_list args);
    // The same for a text already made: not formatted again, a longer one
    // shortened in its middle.
    void PrintText(std::string_view text);
    // Adds text as it stands (no line ending added).
    void AddLine(const char* text, size_t length);
    // Next line or null; a set restart flag is cleared and the walk starts
    // again at the first line.
    const char* NextLine(bool& restart);
    // Writes every line with "%s", flushes, empties the log; returns the count.
    int PrintAllAndClear(FILE* stream);
    void Clear();
    void FreeAll();
    int LineCount() const;
    // Lines added since the log was made (clearing does not lower it): tells
    // whether a call logged anything.
    u32 AddedCount() const { return m_added; }

private:
    struct Line {
        const char* m_text;
        Line* m_next;
    };
    Line* m_first = nullptr;
    Line* m_last = nullptr;
    Line* m_cursor = nullptr;
    u32 m_added = 0;
    gmMemChain m_chain;
};

// The threads waiting on one script value (the block hash's entries). The
// records in the list belong to the thread module.
struct gmBlockList {
    gmBlockList* m_hashNext = nullptr;  // ascending (type, payload) within a bucket
    gmVariable m_value;
    gmListNode m_records;
};

// A run group: its clock and the mode mask its threads take.
struct gmRunGroup {
    i32 m_clock = 0;
    u32 m_mask = 0;
};

class gmMachine {
public:
    // Accounted sizes and start values that scripts and collection timing see.
    static constexpr i64 kStartHardLimit = 0x20000;
    static constexpr i64 kStartSoftLimit = 117964;
    // First sizes of the string and thread hashes, which double as they fill.
    static constexpr u32 kStringBuckets = 8192;
    static constexpr int kPoolStringsPerChunk = 128;
    static constexpr int kPoolTablesPerChunk = 32;
    static constexpr int kPoolFunctionsPerChunk = 32;
    static constexpr int kPoolUsersPerChunk = 32;
    static constexpr u32 kStackFrameBytes = 64;   // room for a call frame record
    static constexpr int kPoolFramesPerChunk = 128;
    static constexpr int kPriorities = 256;
    static constexpr int kMaxRunGroups = 16;
    static constexpr u32 kGroupMaskBits = 0x7FFFFF;   // group masks keep bits 0 to 22
    static constexpr u32 kAlwaysRunBit = 0x800000;    // bit 23
    static constexpr u32 kThreadBuckets = 128;
    static constexpr int kBlockBuckets = 64;
    static constexpr int kMaxCachedThreads = 16;

    gmMachine();
    virtual ~gmMachine();
    gmMachine(const gmMachine&) = delete;
    gmMachine& operator=(const gmMachine&) = delete;

    // Destroys every object and thread and empties every container.
    void ClearAll();
    // After ClearAll: back to the constructed state.
    void Reinitialise();
    // A number no other machine of the process has had, renewed by
    // Reinitialise: what native code caches for a machine (interned keys)
    // is valid only while the incarnation it was made in lasts.
    u64 Incarnation() const { return m_incarnation; }

    // --- memory -----------------------------------------------------------
    void* Sys_Alloc(u32 size) { return m_smallBlocks.Alloc(size); }
    void Sys_Free(void* ptr) { m_smallBlocks.Free(ptr); }
    // Sys_Free for a block the caller knows the size of (as given to Sys_Alloc).
    void Sys_FreeSized(void* ptr, u32 size) { m_smallBlocks.FreeSized(ptr, size); }
    // Memory an object keeps outside the small-block allocator but accounts
    // as a small block of size bytes.
    void AccountAsSmallBlock(u32 size, bool add)
    {
        const i64 bytes = gmSmallBlockAllocator::AccountedSize(size);
        m_smallBlocks.AccountOutside(add ? bytes : -bytes);
    }
    gmSmallBlockAllocator& GetSmallBlocks() { return m_smallBlocks; }
    gmGarbageCollector* GetGC() { return m_gc; }
    // Accounted object bytes plus the small-block allocator's bytes in use.
    i64 GetSystemMemUsed() const { return m_bytesInUse + m_smallBlocks.BytesInUse(); }
    // The same clamped to what a script integer holds.
    i32 GetSystemMemUsedForScript() const { return ClampToInt(GetSystemMemUsed()); }
    i64 GetObjectBytesInUse() const { return m_bytesInUse; }
    void AdjustKnownMemoryUsed(i64 delta)
    {
        m_bytesInUse += delta;
        if (delta > 0) m_objectBytesAllocated += u64(delta);
    }
    static i32 ClampToInt(i64 v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : i32(v)); }

    i64 GetDesiredHardLimit() const { return m_desiredHardLimit; }
    i64 GetDesiredSoftLimit() const { return m_desiredSoftLimit; }
    void SetDesiredMemoryUsage(i64 hard, i64 soft)
    {
        m_desiredHardLimit = hard;
        m_desiredSoftLimit = soft;
    }
    bool GetAutoMemoryUsage() const { return m_autoMemoryUsage; }
    void SetAutoMemoryUsage(bool on) { m_autoMemoryUsage = on; }
    // Collection is paused while this is false (compiles, type definitions,
    // global stores that must not be interrupted).
    bool IsGCEnabled() const { return m_gcEnabled; }
    bool EnableGC(bool on)
    {
        const bool was = m_gcEnabled;
        m_gcEnabled = on;
        return was;
    }

    // --- collection paced by allocation ----------------------------------------
    // Every object made charges its bytes; every kPayBytes charged (objects
    // and small blocks together) the collector does work in proportion:
    // enough to finish a running cycle before memory reaches the hard limit.
    // A cycle starts once usage passes the soft limit. Roots are marked only
    // at safe points (the frame's collector call, and the interpreter where
    // the running thread's stack holds every value it uses); between them
    // allocation traces and destroys strings and tables.
    static constexpr u64 kPayBytes = 16 * 1024;
    // How much faster than just in time at the hard limit a cycle is paced:
    // the margin for what the estimates of the work and of the memory the
    // garbage gives back miss.
    static constexpr double kPaceFactor = 1.15;
    // The limit in force when the live objects alone exceed the hard limit,
    // over the live size. Garbage is destroyed a cycle after the one that
    // finds it, so memory holds the live objects and what up to two cycles
    // made: at 2.5 times the live size a cycle may make up to three quarters
    // of the live size, half again as much as at twice it, and marking costs
    // each byte made a third less.
    static constexpr double kHardFloorFactor = 2.5;
    // The most work units one payment does (well under a millisecond even
    // when every object it marks or destroys is cold): what a payment owes
    // beyond it (a large block allocated at once, a cycle running behind) is
    // carried to the next payments, which come after the smallest allocation
    // step until it is paid.
    static constexpr double kMaxPayUnits = 512.0;
    GM_FORCEINLINE void ChargeAllocation(u32 bytes)
    {
        m_objectBytesAllocated += bytes;
        if (GM_UNLIKELY(m_objectBytesAllocated + m_smallBlocks.BytesAllocated() >= m_gcPayAt))
            PayCollectorDebt(false);
    }
    // Called by the interpreter at a safe point (a thread running at the top
    // level, its stack synced): marks pending roots and destroys what had to
    // wait.
    GM_FORCEINLINE void SafePoint()
    {
        if (GM_UNLIKELY(m_gcSafePointWanted)) CollectAtSafePoint();
    }
    void CollectAtSafePoint();
    // A collection waits for the next safe point.
    GM_FORCEINLINE bool SafePointWanted() const { return m_gcSafePointWanted; }
    // The bytes the garbage waiting to be destroyed gives back: at what the
    // garbage destroyed lately gave back an object, or, before enough was
    // destroyed to tell, three quarters of the average object (usage over
    // the objects listed).
    i64 GarbageBytesEstimate() const
    {
        const gmGCColorSet& set = m_gc->m_colorSet;
        if (set.m_count <= 0 || set.m_garbage <= 0) return 0;
        const i64 garbage = set.m_garbage < set.m_count ? set.m_garbage : set.m_count;
        if (m_gc->m_destroyedObjects >= kGarbageSample && m_gc->m_destroyedBytes > 0)
            return i64(double(m_gc->m_destroyedBytes) / double(m_gc->m_destroyedObjects) * double(garbage));
        return i64(double(GetSystemMemUsed()) / double(set.m_count) * double(garbage) * 0.75);
    }
    // Objects destroyed before what they gave back stands for the garbage.
    static constexpr i64 kGarbageSample = 256;
    // Allocation pacing on (the default) or off: off, the collector runs
    // only when RunGarbageCollector is called (or its steps by hand).
    void SetCollectOnAllocation(bool on) { m_gcOnAllocation = on; }
    bool GetCollectOnAllocation() const { return m_gcOnAllocation; }
    // The hard limit in force: the desired one, or kHardFloorFactor times the
    // live size when a forced collection could not bring usage under the
    // desired limit.
    i64 EffectiveHardLimit() const { return m_desiredHardLimit > m_gcHardFloor ? m_desiredHardLimit : m_gcHardFloor; }
    // Native memory (common::NativeMemory) is held by objects whose script
    // wrappers are small: the wrappers alone would never bring a collection
    // on while dropped ones hold back pixels or grids. Past the native limit
    // the next safe point runs a full collection; after a whole
    // collection the limit is a quarter more than what is still held, plus
    // kNativeSlack, so a loop that makes and drops large native objects
    // stays within about twice what it keeps (the one it holds and the one
    // it makes next), while memory that is kept grows by a quarter between
    // such collections. Script objects are paced as before: native bytes
    // never count in their usage.
    static constexpr i64 kNativeSlack = i64(16) << 20;
    bool NativeMemoryOverLimit() const { return common::NativeMemory::Held() > m_nativeLimit; }
    i64 GetNativeLimit() const { return m_nativeLimit; }
    // Highest usage seen by the collector's pacing since the last reset.
    i64 m_statPeakUsage = 0;
    // Cycles started by allocation (the frame's own starts count in
    // m_statCycleStarts).
    i32 m_statPacedCycles = 0;

    // Collection statistics.
    i32 m_statCallsSinceCheck = 0;
    i32 m_statCycleStarts = 0;
    i32 m_statFullCollects = 0;
    i32 m_statIncCycles = 0;
    i32 m_statWarnings = 0;

    // --- objects ----------------------------------------------------------
    gmStringObject* NewString(const char* text, i32 length = -1);
    // As NewString, for a text whose gmStringHash the caller already has.
    gmStringObject* NewStringWithHash(const char* text, i32 length, u32 hash);
    gmStringObject* NewPersistentString(const char* text, i32 length = -1);
    gmTableObject* NewTable();
    gmFunctionObject* NewFunction(gmNativeFunction native);
    gmUserObject* NewUserObject(void* user, i32 type);
    void InitIntrusiveUserObject(gmUserObjectIntrusive* header, void* user, i32 type);
    void MakePersistent(gmObject* obj) { m_gc->m_colorSet.MakePersistent(obj); }
    // Looks a text up in the string hash without creating it.
    gmStringObject* FindString(const char* text, i32 length = -1) const;
    u32 StringCount() const { return m_strings.Count(); }
    // Drops the globals' slots that strings keep for the interpreter (the
    // globals table's layout stamp came round to where it started).
    // A layout stamp no table of this machine had (see gmTableObject).
    GM_FORCEINLINE u64 NewLayoutStamp() { return ++m_layoutStamps; }
    // Changes whenever any type's variables change their layout, a type is
    // defined or an operator set: what the interpreter keeps of a type's
    // members holds while it stays.
    GM_FORCEINLINE u64 MemberEpoch() const { return m_memberEpoch; }
    void TypeMembersChanged() { m_memberEpoch = NewLayoutStamp(); }

    // Call-frame records of the interpreter, from their own pool.
    void* AllocStackFrame() { return m_framePool.Alloc(); }
    void FreeStackFrame(void* frame) { m_framePool.Free(frame); }

    // Returns object memory to the pools (called by the objects' Destruct).
    void FreeStringObject(gmStringObject* s);
    void FreeTableObject(gmTableObject* t);
    void FreeFunctionObject(gmFunctionObject* f);
    void FreeUserObject(gmUserObject* u);

    // --- types ------------------------------------------------------------
    // id 0: a new type (returns its id); else renames that type and resets
    // its native operators to the user-type set.
    i32 DefineType(const char* name, i32 id = 0);
    const char* TypeNameOf(i32 type) const;
    i32 TypeCount() const { return m_typeCount; }
    bool IsValidType(i32 type) const { return u32(type) < u32(m_typeCount); }
    gmTypeRecord& TypeRecord(i32 type) { return m_types[size_t(type)]; }
    const gmTypeRecord& TypeRecord(i32 type) const { return m_types[size_t(type)]; }
    GM_FORCEINLINE gmNativeOperator GetTypeNativeOperator(i32 type, i32 op) const
    {
        return m_typeData[type].m_nativeOperators[op];
    }
    GM_FORCEINLINE gmFunctionObject* GetTypeScriptOperator(i32 type, i32 op) const
    {
        return m_typeData[type].m_scriptOperators[op];
    }
    bool SetTypeOperator(i32 type, i32 op, gmFunctionObject* script, gmNativeOperator native);
    void SetTypeCallbacks(i32 type, gmTraceCallback trace, gmDestructCallback destruct, gmAsStringCallback asString);
    bool SetTypeIterator(i32 type, gmIteratorCallback iterator);
    void AddTypeFunctions(i32 type, const gmFunctionEntry* entries, int count);
    void SetTypeVariable(i32 type, const char* name, const gmVariable& value);
    gmVariable GetTypeVariable(i32 type, const gmVariable& key) const;
    gmTableObject* GetTypeVariables(i32 type) const { return m_typeData[type].m_variables; }
    // The bound class of a type (see gmTypeRecord), null for none or an
    // invalid id. DefineType of an existing id and a new destruct callback
    // clear it.
    GM_FORCEINLINE const void* TypeBoundClass(i32 type) const
    {
        return u32(type) < u32(m_typeCount) ? m_typeData[type].m_boundClass : nullptr;
    }
    // A change of a type's bound class takes the direct entries of the
    // methods bound to the type away (SetBoundMethod).
    void SetTypeBoundClass(i32 type, const void* boundClass);
    // Gives f, a method of the bound class of type, its direct entry: the
    // interpreter takes it for any receiver of the type in a call with at
    // least minArgc arguments (fewer go to the full entry, which says what
    // is missing). It stands while the type keeps that class: when the
    // class changes (the type defined anew, another destruct callback, the
    // class registered again) the method goes back to its full entry, which
    // checks its receiver.
    void SetBoundMethod(gmFunctionObject* f, gmBoundNative entry, i32 type, i32 minArgc = 0);
    // f is going (its destruction).
    void ForgetBoundMethod(gmFunctionObject* f);
    void InitBuiltInTypes();

    // --- globals ----------------------------------------------------------
    gmTableObject* GetGlobals() const { return m_globals; }
    void AddFunctionTable(const gmFunctionEntry* entries, int count, const char* tableName = nullptr,
                          int replace = 0);
    void AddCompileTimeGlobal(const char* name);
    bool IsCompileTimeGlobal(const gmStringObject* name) const { return m_compileTimeGlobals.count(name) != 0; }
    const std::set<const gmStringObject*>& CompileTimeGlobals() const { return m_compileTimeGlobals; }

    // --- compiling --------------------------------------------------------
    // Compiles source into a root function on this machine; null on errors,
    // with the count in *errors (gmMachineCompile.cpp).
    gmFunctionObject* CompileFunction(const char* source, int* errors, const char* fileName = nullptr);
    // Compiles source into a compiled library written to stream; returns the
    // error count (nothing is written on errors). gmLibrary.cpp.
    int CompileLibrary(const char* source, gmStream& stream);
    // Loads a compiled library and starts its main function as
    // RunSource does; 1, or 0 when the library does not load.
    int RunCompiledLibrary(gmStream& stream, i32* threadId = nullptr, bool runNow = true,
                           const gmVariable* thisValue = nullptr, const char* fileName = nullptr);

    // --- stopping ----------------------------------------------------------------
    // Asks every machine of the process to stop running script: a running
    // thread stops at the next instruction that can take a branch (every loop
    // turns back through one) as if it yielded there, and goes on from there
    // when it next runs, that instruction first. The request stays until it
    // is cleared. Safe to call from a signal handler and from any thread. The
    // interpreter sees it through its dispatch table, which the request
    // switches, so a running loop pays nothing for it.
    static void RequestStop();
    static void ClearStopRequest();
    static bool IsStopRequested() { return s_stopRequested.load(std::memory_order_relaxed); }

    // --- debugging ----------------------------------------------------------
    // The debugger that watches this machine (null when none).
    void* GetDebugUser() const { return m_debugUser; }
    void SetDebugUser(void* user) { m_debugUser = user; }
    // Without a hook the interpreter runs its plain loop; a hook set while a
    // thread runs takes effect when that thread next starts running.
    gmLineHookFn GetLineHook() const { return m_lineHook; }
    void SetLineHook(gmLineHookFn hook) { m_lineHook = hook; }
    u32 GetRunMask() const { return m_runMask; }
    void SetRunMask(u32 mask) { m_runMask = mask; }
    // The next pass over the run queues skips every thread before the one
    // with this id, runs it, and goes on normally from there.
    void ResumeThreadFirst(i32 threadId)
    {
        m_resumeMarker = true;
        m_resumeThreadId = threadId;
    }

    // --- debug sources ----------------------------------------------------
    bool GetDebugMode() const { return m_debug; }
    void SetDebugMode(bool on) { m_debug = on; }
    u32 AddSourceCode(const char* source, const char* fileName = nullptr);
    gmSourceCode* FindSourceCode(u32 id) const;
    bool GetFunctionSource(const gmFunctionObject* function, const char*& source, const char*& fileName) const;
    gmSourceCode* FirstSourceCode() const { return m_sources; }

    // --- threads ----------------------------------------------------------
    // Containers and lookups; scheduling itself is the thread module's.
    gmListNode& RunQueue(int priority) { return m_runQueues[priority & 0xFF]; }
    gmListNode& BlockedList() { return m_blocked; }
    gmListNode& SleepingList(int group) { return m_sleeping[group & (kMaxRunGroups - 1)]; }
    gmListNode& CacheList() { return m_cache; }
    gmListNode& ReleaseList() { return m_release; }
    int CachedThreadCount() const;

    // The last id + 1 (after the largest int, 1: ids are always positive),
    // repeated while a live thread has it.
    i32 NewThreadId();
    i32 LastThreadId() const { return m_lastThreadId; }
    void SetLastThreadId(i32 id) { m_lastThreadId = id; }
    gmThread* FindThread(i32 id) const;
    gmThread* FirstThread() const;
    void ThreadHashInsert(gmThread* thread);
    void ThreadHashRemove(gmThread* thread);
    i32 ThreadCount() const { return i32(m_threadHash.Count()); }
    // Calls visit for every thread in the run queues (priority 0 up), the
    // blocked list and the sleeping lists of the groups in use, until it
    // returns false.
    using ThreadVisitor = bool (*)(gmThread* thread, void* context);
    void VisitThreads(ThreadVisitor visit, void* context);

    // Scheduling and running (gmMachineThreads.cpp).
    // A thread from the cache (or a new one), RUNNING at the end of the queue
    // of its priority; its id goes to *id when id is not null. A new thread
    // is made with a stack of stackValues values (gmThread::StackValuesFor).
    gmThread* SpawnThread(i32* id = nullptr, int priority = 128,
                          i32 stackValues = gmThread::kInitialStackValues);
    void SetThreadState(gmThread* thread, gmThreadState state);
    void SetThreadPriority(gmThread* thread, int priority);
    // One scheduling pass over the priorities low to high after advancing the
    // clocks by dt milliseconds; returns the number of live threads.
    int RunThreads(i32 dt, int low = 0, int high = 255);
    // Compiles source and starts it on a new thread at priority 128 (executed
    // at once with runNow); returns the compile error count.
    int RunSource(const char* source, i32* threadId = nullptr, bool runNow = true, const char* fileName = nullptr,
                  const gmVariable* thisValue = nullptr);
    // A new thread with this and function pushed and the call frame made.
    gmThread* CreateCallThread(const gmVariable& thisValue, const gmVariable& function, i32* threadId = nullptr,
                               int priority = 128);
    // One collector step; true when a full collection ran.
    bool RunGarbageCollector(bool full = false);

    // Blocking and signalling. Block returns the index of a value matched by
    // a pending signal, -1 when the thread now waits on at least one value,
    // -2 when nothing was registered (no values, or only nulls).
    int Block(gmThread* thread, int count, const gmVariable* values);
    // Signals a value to every waiting thread, or only to the thread with
    // id destination when that is not 0; true when a thread was signalled.
    bool Signal(const gmVariable& value, i32 destination, i32 signaller);
    // Wakes the signalled threads at the front of the blocked list.
    void WakeSignalledThreads();
    void ReleaseBlockRecords(gmThread* thread);
    void ReleasePendingSignals(gmThread* thread);
    // The value a thread's death is signalled with. It reads as an int (the
    // thread id) but as a block key it is set apart from every int a script
    // can make by a tag in payload word 1.
    static constexpr u32 kDeathKeyTag = 0x44454144u;
    static gmVariable DeathKey(const gmThread* thread);
    static gmVariable DeathKeyOfId(i32 id);
    // The value as a block key: normalised, a death key keeping its tag.
    static gmVariable BlockKey(const gmVariable& value);
    static bool SameBlockKey(const gmVariable& a, const gmVariable& b)
    {
        const gmVariable x = BlockKey(a), y = BlockKey(b);
        return x.m_type == y.m_type && x.m_bits == y.m_bits && x.m_word2 == y.m_word2;
    }
    // Call frames come from the machine's pool.
    gmStackFrame* AllocFrame()
    {
        static_assert(sizeof(gmStackFrame) <= kStackFrameBytes, "frame records fit the pool's blocks");
        return new (AllocStackFrame()) gmStackFrame();
    }
    void FreeFrame(gmStackFrame* frame) { FreeStackFrame(frame); }

    // Element count of a script array (types 9 to 13) for `a[] = v`; set by
    // the array types when they register. False when the value is no array.
    using ArrayElementCountFn = bool (*)(gmMachine* machine, const gmVariable& array, i32* count);
    ArrayElementCountFn m_arrayElementCount = nullptr;

    gmThread* GetCurrentThread() const { return m_currentThread; }
    void SetCurrentThread(gmThread* thread) { m_currentThread = thread; }

    // Native code that runs script at once (doString, a state's exit
    // function, sort comparators, gmCall) nests native frames: each run of a
    // thread inside another's counts one level. Past kMaxNativeNesting such a
    // call fails as "stack overflow" in the thread that asked, as script
    // recursion does; the levels fit a 256 KiB thread stack with room left.
    static constexpr int kMaxNativeNesting = 40;
    int NativeNesting() const { return m_nativeNesting; }
    // True when native code may run script at once; otherwise logs
    // "stack overflow" and the caller fails its call.
    bool MayNestNative();
    int m_nativeNesting = 0;

    // Value text that descends into user objects (arrays of arrays) keeps
    // the objects it is inside: one met again (a cycle), or one deeper than
    // kMaxTextNesting, is written as "..." instead of descending. The limit
    // lies beyond what a 128-character element text can show, so every
    // finite nesting still reads as it always did.
    static constexpr int kMaxTextNesting = 72;
    // False (and nothing entered) for a cycle or past the limit.
    bool EnterText(const void* object)
    {
        if (m_textDepth >= kMaxTextNesting) return false;
        for (int i = 0; i < m_textDepth; ++i)
            if (m_textObjects[i] == object) return false;
        m_textObjects[m_textDepth++] = object;
        return true;
    }
    void LeaveText() { --m_textDepth; }
    const void* m_textObjects[kMaxTextNesting] = {};
    int m_textDepth = 0;

    // Scheduling pass state.
    bool m_passRunning = false;
    int m_passPriority = 0;
    gmListNode* m_passCursor = nullptr;
    bool m_resumeMarker = false;
    i32 m_resumeThreadId = 0;

    // Run groups and masks.
    gmRunGroup m_groups[kMaxRunGroups];
    int m_groupCount = 1;
    u32 m_runMask = 0xFFFFFFFFu;
    i64 m_totalTime = 0;

    // Block hash: the list of a value, found or created; removal of an empty
    // list. Keys compare on type and whole payload.
    gmBlockList* FindBlockList(const gmVariable& value) const;
    gmBlockList* GetBlockList(const gmVariable& value);
    void RemoveBlockList(gmBlockList* list);
    static u32 BlockBucket(const gmVariable& value)
    {
        const u32 h = value.m_type < GM_STRING ? value.m_word0 : u32(value.m_bits >> 2);
        return h & (kBlockBuckets - 1);
    }

    // --- log --------------------------------------------------------------
    gmMachineLog& GetLog() { return m_log; }
    // The print hook a host may install (the script console's): kept here
    // for a printing thread and a format; nothing in the machine calls it.
    using PrintHook = void (*)(gmThread* thread, const char* format, va_list args);
    void SetPrintHook(PrintHook hook) { m_printHook = hook; }
    PrintHook GetPrintHook() const { return m_printHook; }

    // Native holders of script values (a host's registries) mark them here,
    // with the roots, at the start of every collection cycle.
    using RootMarker = void (*)(gmMachine* machine, gmGarbageCollector* gc, void* user);
    void AddRootMarker(RootMarker marker, void* user) { m_rootMarkers.push_back({marker, user}); }
    void RemoveRootMarker(RootMarker marker, void* user)
    {
        std::erase_if(m_rootMarkers, [&](const auto& m) { return m.first == marker && m.second == user; });
    }
    // Told of every machine's destruction, before anything of it goes (so
    // that a host's objects let go of it); main thread only.
    using DestroyListener = void (*)(gmMachine* machine);
    static void AddDestroyListener(DestroyListener listener);

    // The machine's marking of its roots (types, globals; threads join in).
    static void MarkRoots(gmMachine* machine, gmGarbageCollector* gc);

private:
    static inline std::atomic<bool> s_stopRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "the stop request is set from signal handlers");
    void Construct();
    void FreeSources();
    void DestroyThreads();
    void ResetScheduling();
    friend class gmThread;
    // A killed thread leaves the hash and goes to the cache or release list.
    void RetireThread(gmThread* thread);
    static void MarkThreadRoots(gmThread* thread, gmGarbageCollector* gc);

    // Objects and memory.
    gmMemFixed m_stringPool;
    gmMemFixed m_tablePool;
    gmMemFixed m_functionPool;
    gmMemFixed m_userPool;
    gmMemFixed m_framePool;
    gmSmallBlockAllocator m_smallBlocks;
    i64 m_bytesInUse = 0;
    i64 m_desiredHardLimit = kStartHardLimit;
    i64 m_desiredSoftLimit = kStartSoftLimit;
    bool m_autoMemoryUsage = true;
    bool m_gcEnabled = true;
    gmGarbageCollector* m_gc = nullptr;
    // Allocation pacing (see ChargeAllocation).
    void PayCollectorDebt(bool safePoint);
    // The collection forced by the hard limit; false when it has to wait for
    // a safe point.
    bool ForcedCollect(bool safePoint);
    // The limits after a full collection (self-tuning, the hard floor).
    void TuneLimitsAfterCollection();
    // The native limit from what is held now: after a whole collection
    // (exact), or lowered only after a cycle that ran beside allocation
    // (what it left may include objects made during it).
    void RebaseNativeLimit(bool exact);
    // The collection native memory past its limit brings on (at a safe
    // point): a full one.
    void CollectForNativeMemory();
    i64 m_nativeLimit = kNativeSlack;
    u64 m_objectBytesAllocated = 0;
    u64 m_gcPaidUpTo = 0;
    u64 m_gcPayAt = kPayBytes;
    i64 m_gcHardFloor = 0;
    u32 m_gcRateCycle = ~0u;      // the cycle m_gcCycleRate was set for
    double m_gcCycleRate = 0;     // work units per allocated byte
    double m_gcCarried = 0;       // work units owed by earlier payments
    // The last layout stamp handed to a table (1: a table that never changed).
    u64 m_layoutStamps = 2;
    u64 m_memberEpoch = 2;  // see MemberEpoch (never a table's stamp)
    bool m_gcSafePointWanted = false;
    bool m_gcPaying = false;
    bool m_gcOnAllocation = true;

    static u32 StringHashOf(const gmStringObject* s) { return s->m_hash; }
    gmGrowingHash<gmStringObject, &StringHashOf> m_strings{kStringBuckets};

    gmTableObject* m_globals = nullptr;
    std::vector<gmTypeRecord> m_types;
    gmTypeRecord* m_typeData = nullptr;  // m_types.data(), for the hot paths
    i32 m_typeCount = 0;                 // m_types.size()
    // The functions with a direct entry (SetBoundMethod).
    std::vector<gmFunctionObject*> m_boundMethods;
    std::set<const gmStringObject*> m_compileTimeGlobals;

    bool m_debug = false;
    gmSourceCode* m_sources = nullptr;  // newest first
    void* m_debugUser = nullptr;
    gmLineHookFn m_lineHook = nullptr;
    u64 m_incarnation = 0;

    gmListNode m_runQueues[kPriorities];
    gmListNode m_blocked;
    gmListNode m_sleeping[kMaxRunGroups];
    gmListNode m_cache;
    gmListNode m_release;
    static u32 ThreadHashOf(const gmThread* t) { return u32(t->m_id); }
    gmGrowingHash<gmThread, &ThreadHashOf> m_threadHash{kThreadBuckets};
    i32 m_lastThreadId = 0;
    gmThread* m_currentThread = nullptr;
    gmBlockList* m_blockHash[kBlockBuckets] = {};

    gmMachineLog m_log;
    PrintHook m_printHook = nullptr;
    std::vector<std::pair<RootMarker, void*>> m_rootMarkers;
};

// Generic operators of null, table, function and user types.
void gmGenericEq(gmThread* thread, gmVariable* operands);
void gmGenericNeq(gmThread* thread, gmVariable* operands);
void gmGenericNot(gmThread* thread, gmVariable* operands);
// The user-type "getind": the index looked up in the type's variables table.
void gmUserGetInd(gmThread* thread, gmVariable* operands);
// Clears the 24 slots and installs the set of a type: the basic types' own
// sets (ids 0 to 8, gmOperators.cpp), the user-type set for ids 9 and up.
void gmInstallBasicOperators(i32 type, gmNativeOperator* operators);

// CRC-32 (reflected 0xEDB88320, all-ones start, final inversion).
u32 gmCrc32(const void* data, size_t length);
