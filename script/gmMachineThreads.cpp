// Spawning, thread states, the scheduling pass, blocking and signalling.
#include "script/gmMachine.h"

// Takes a retired thread from the cache when there is one, otherwise allocates a new one with the
// requested stack size. Either way it gets a fresh id, enters the id hash and joins the tail of
// the run queue for its priority. Its start time is the current clock of its run group.
gmThread* gmMachine::SpawnThread(i32* id, int priority, i32 stackValues)
{
    gmThread* t;
    if (!m_cache.Empty()) {
        t = gmThreadOf(m_cache.m_next);
        t->Unlink();
    } else {
        t = gmThread::NewWithStack(this, stackValues);
    }
    t->Reset(NewThreadId());
    ThreadHashInsert(t);
    t->m_priority = u8(priority);
    t->m_state = GM_THREAD_RUNNING;
    t->m_startTime = m_groups[t->m_group & (kMaxRunGroups - 1)].m_clock;
    gmListNode& queue = m_runQueues[t->m_priority];
    queue.PushBack(t);
    // If a pass at this priority has already walked to the queue head, the cursor is pointed at
    // the new thread so it still runs in this pass. A cursor that is still mid-queue reaches the
    // appended thread anyway.
    if (m_passRunning && m_passPriority == t->m_priority && m_passCursor == &queue) m_passCursor = t;
    if (id) *id = t->m_id;
    return t;
}

gmVariable gmMachine::DeathKeyOfId(i32 id)
{
    gmVariable v;
    // Packs the id into the low 32 bits and kDeathKeyTag into the high 32 bits, so two keys for
    // the same id compare equal. For id 5 the bits are (kDeathKeyTag << 32) | 5.
    v.m_bits = u64(u32(id)) | (u64(kDeathKeyTag) << 32);
    v.m_type = GM_INT;
    return v;
}

gmVariable gmMachine::DeathKey(const gmThread* thread) { return DeathKeyOfId(thread->m_id); }

void gmMachine::SetThreadState(gmThread* t, gmThreadState state)
{
    // Running and exception threads share the run queue, so switching between those two states
    // only rewrites the field. Any other change first takes the thread out of its old list and
    // then files it in the list for the new state.
    const gmThreadState old = t->m_state;
    if (old == state) return;
    const bool oldRuns = old == GM_THREAD_RUNNING || old == GM_THREAD_EXCEPTION;
    const bool newRuns = state == GM_THREAD_RUNNING || state == GM_THREAD_EXCEPTION;
    if (oldRuns && newRuns) {
        t->m_state = state;
        return;
    }
    if (oldRuns) {
        // Undelivered signals only matter to a thread that can still block, so they are freed when
        // it leaves the run queue.
        ReleasePendingSignals(t);
        // Stepping the pass cursor past t stops the scheduling loop from following a node that is
        // about to be unlinked.
        if (m_passCursor == t) m_passCursor = t->m_next;
        t->Unlink();
    } else if (old == GM_THREAD_BLOCKED || old == GM_THREAD_SYS_PENDING) {
        ReleaseBlockRecords(t);
        t->Unlink();
    } else {
        t->Unlink();
    }
    t->m_state = state;
    switch (state) {
        case GM_THREAD_RUNNING:
        case GM_THREAD_EXCEPTION: {
            gmListNode& queue = m_runQueues[t->m_priority];
            queue.PushBack(t);
            if (m_passRunning && m_passPriority == t->m_priority && m_passCursor == &queue) m_passCursor = t;
            break;
        }
        case GM_THREAD_SLEEPING: {
            // After the threads that wake at the same time; clock values
            // compare by their signed difference so that wrapping is harmless.
            gmListNode& list = m_sleeping[t->m_group & (kMaxRunGroups - 1)];
            gmListNode* at = list.m_next;
            while (at != &list && i32(u32(gmThreadOf(at)->m_wakeTime) - u32(t->m_wakeTime)) <= 0) at = at->m_next;
            t->InsertBefore(at);
            break;
        }
        case GM_THREAD_BLOCKED:
        case GM_THREAD_SYS_PENDING: m_blocked.PushBack(t); break;
        case GM_THREAD_KILLED: {
            // Exit blocks of every frame run as cleanup threads.
            for (gmStackFrame* f = t->m_frame; f; f = f->m_prev)
                if (f->m_exitAddress) t->RunExitBlock(f);
            // Destination 0 wakes every thread blocked on this thread's death key, with the dying
            // thread as signaller. This runs after the exit blocks.
            Signal(DeathKey(t), 0, t->m_id);
            if (gmMachineCallback) gmMachineCallback(this, MC_THREAD_DESTROY, t);
            // Once out of the hash, FindThread no longer finds this id. Children that are sleeping
            // or blocked are then killed in the next RunThreads call with a non-zero dt.
            ThreadHashRemove(t);
            // A thread killed while it executes keeps its frames and stack
            // until its outermost Execute returns.
            if (t->m_executing > 0) t->m_retirePending = 1;
            else RetireThread(t);
            break;
        }
        default: break;
    }
}

void gmMachine::RetireThread(gmThread* t)
{
    // Resetting to id 0 leaves the thread clean for reuse. Up to kMaxCachedThreads stay cached for
    // SpawnThread; any beyond that go to m_release, which RunThreads deletes after its pass.
    t->m_retirePending = 0;
    t->Reset(0);
    if (CachedThreadCount() > kMaxCachedThreads - 1) m_release.PushBack(t);
    else m_cache.PushFront(t);
}

void gmMachine::SetThreadPriority(gmThread* t, int priority)
{
    const u8 p = u8(priority);
    // Only a thread in the RUNNING state is moved between queues. Any other thread only gets the
    // new value, which SetThreadState uses when it later queues the thread. The value is truncated
    // to u8.
    if (t->m_state == GM_THREAD_RUNNING && t->m_priority != p) {
        if (m_passCursor == t) m_passCursor = t->m_next;
        t->Unlink();
        gmListNode& queue = m_runQueues[p];
        queue.PushBack(t);
        if (m_passRunning && m_passPriority == p && m_passCursor == &queue) m_passCursor = t;
    }
    t->m_priority = p;
}

int gmMachine::RunThreads(i32 dt, int low, int high)
{
    // Only groups whose mask shares a bit with m_runMask advance. The add is done unsigned, so the
    // clock wraps instead of overflowing.
    m_totalTime += dt;
    for (int g = 0; g < m_groupCount; ++g)
        if (m_groups[g].m_mask & m_runMask) m_groups[g].m_clock = i32(u32(m_groups[g].m_clock) + u32(dt));

    if (dt != 0) {
        for (int g = 0; g < m_groupCount; ++g) {
            gmListNode& list = m_sleeping[g];
            for (gmListNode* p = list.m_next; p != &list;) {
                gmThread* t = gmThreadOf(p);
                // The next node is saved first because SetThreadState moves t to another list.
                p = p->m_next;
                if (t->m_parentId != 0 && !FindThread(t->m_parentId)) {
                    SetThreadState(t, GM_THREAD_KILLED);
                } else if (i32(u32(m_groups[g].m_clock) - u32(t->m_wakeTime)) >= 0) {
                    // The clock has reached the wake time (signed difference:
                    // a clock that wrapped past the largest int still wakes).
                    SetThreadState(t, GM_THREAD_RUNNING);
                }
            }
        }
        for (gmListNode* p = m_blocked.m_next; p != &m_blocked;) {
            gmThread* t = gmThreadOf(p);
            p = p->m_next;
            if (t->m_parentId != 0 && !FindThread(t->m_parentId)) {
                // Killing signals the death key, which may reorder the
                // blocked list: start the walk again.
                SetThreadState(t, GM_THREAD_KILLED);
                p = m_blocked.m_next;
            }
        }
    }

    // The priority range is clamped to 0..kPriorities-1, so out-of-range bounds just cover all
    // queues.
    if (low < 0) low = 0;
    if (high > kPriorities - 1) high = kPriorities - 1;
    m_passRunning = true;
    for (int p = low; p <= high; ++p) {
        m_passPriority = p;
        gmListNode& queue = m_runQueues[p];
        m_passCursor = queue.m_next;
        while (m_passCursor != &queue) {
            gmThread* t = gmThreadOf(m_passCursor);
            // The cursor moves before Execute, because Execute may unlink or requeue t.
            // SetThreadState and SetThreadPriority also move m_passCursor off any thread they
            // relink.
            m_passCursor = m_passCursor->m_next;
            // While resuming, threads are skipped until the one with m_resumeThreadId. If that id
            // is not in this queue, the whole queue is skipped and the search goes on at the next
            // priority.
            if (m_resumeMarker) {
                if (t->m_id != m_resumeThreadId) continue;
                m_resumeMarker = false;
            }
            t->Execute();
            // Signal puts the threads it wakes at the front of m_blocked as SYS_PENDING, so
            // checking the front is enough. Once requeued, those threads can still run in this
            // same pass.
            if (!m_blocked.Empty() && gmThreadOf(m_blocked.m_next)->m_state == GM_THREAD_SYS_PENDING)
                WakeSignalledThreads();
        }
    }
    m_passRunning = false;
    m_passCursor = nullptr;
    // Threads beyond the cache are deleted only after the pass, when no cursor or Execute still
    // refers to them.
    while (!m_release.Empty()) {
        gmThread* t = gmThreadOf(m_release.m_next);
        t->Unlink();
        delete t;
    }
    return ThreadCount();
}

// ---------------------------------------------------------------------------
// Blocking and signals


int gmMachine::Block(gmThread* t, int count, const gmVariable* values)
{
    // Queued signals are checked first, newest first, since Signal pushes them at the head. Each
    // one is freed whether or not it matches; the first that equals one of the values returns that
    // value's index.
    while (gmSignal* s = t->m_pendingSignals) {
        t->m_pendingSignals = s->m_next;
        int match = -1;
        for (int i = 0; i < count; ++i) {
            if (SameBlockKey(values[i], s->m_value)) {
                match = i;
                break;
            }
        }
        s->~gmSignal();
        Sys_Free(s);
        if (match >= 0) return match;
    }
    // -2 means there is nothing to wait on: no values, or only null ones. -1 means block records
    // were added and the caller must wait.
    if (count <= 0) return -2;
    bool added = false;
    for (int i = 0; i < count; ++i) {
        if (values[i].IsNull()) continue;
        gmBlockList* list = GetBlockList(values[i]);
        gmBlock* b = new (Sys_Alloc(sizeof(gmBlock))) gmBlock();
        b->m_value = values[i];
        b->m_thread = t;
        b->m_list = list;
        list->m_records.PushBack(&b->m_listLink);
        t->m_blockRecords.PushBack(&b->m_threadLink);
        added = true;
    }
    return added ? -1 : -2;
}

bool gmMachine::Signal(const gmVariable& value, i32 destination, i32 signaller)
{
    // Destination 0 reaches every thread blocked on the value. A non-zero destination reaches only
    // that thread id and returns at its first record. The result tells whether any thread took the
    // signal.
    gmBlockList* list = FindBlockList(value);
    if (!list) return false;
    bool any = false;
    for (gmListNode* p = list->m_records.m_next; p != &list->m_records; p = p->m_next) {
        gmBlock* b = gmBlock::FromListLink(p);
        gmThread* t = b->m_thread;
        if (destination != 0 && t->m_id != destination) continue;
        // A thread that is already signalled but not yet woken keeps the new signal on
        // m_pendingSignals, where its next Block consumes it.
        if (t->m_state == GM_THREAD_SYS_PENDING) {
            gmSignal* s = new (Sys_Alloc(sizeof(gmSignal))) gmSignal();
            s->m_value = value;
            s->m_destination = destination;
            s->m_signaller = signaller;
            s->m_next = t->m_pendingSignals;
            t->m_pendingSignals = s;
        } else if (t->m_state == GM_THREAD_BLOCKED) {
            b->m_signalled = 1;
            b->m_signaller = signaller;
            // The state is set directly rather than through SetThreadState, so the block records
            // survive until WakeSignalledThreads has read the signalled value.
            t->m_state = GM_THREAD_SYS_PENDING;
            t->Unlink();
            m_blocked.PushFront(t);
        } else {
            continue;
        }
        any = true;
        if (destination != 0) return true;
    }
    return any;
}

void gmMachine::WakeSignalledThreads()
{
    while (!m_blocked.Empty()) {
        gmThread* t = gmThreadOf(m_blocked.m_next);
        // Woken threads sit at the front, so the walk stops at the first thread that is not
        // SYS_PENDING.
        if (t->m_state != GM_THREAD_SYS_PENDING) break;
        if (t->m_wokenWithoutValue) {
            t->m_wokenWithoutValue = 0;
        } else {
            for (gmListNode* p = t->m_blockRecords.m_next; p != &t->m_blockRecords; p = p->m_next) {
                gmBlock* b = gmBlock::FromThreadLink(p);
                if (!b->m_signalled) continue;
                // The value of the first signalled record replaces the top stack slot, which the
                // thread then sees as its block result. A thread flagged m_wokenWithoutValue keeps
                // its stack as it is, and the flag is cleared.
                if (t->m_top >= 1) t->m_stack[t->m_top - 1] = b->m_value;
                break;
            }
        }
        // Leaving SYS_PENDING makes SetThreadState free the block records and queue the thread to
        // run.
        SetThreadState(t, GM_THREAD_RUNNING);
    }
}

void gmMachine::ReleaseBlockRecords(gmThread* t)
{
    while (!t->m_blockRecords.Empty()) {
        gmBlock* b = gmBlock::FromThreadLink(t->m_blockRecords.m_next);
        b->m_threadLink.Unlink();
        b->m_listLink.Unlink();
        // A block list is dropped with its last record, so FindBlockList returns null for values
        // nobody waits on.
        if (b->m_list->m_records.Empty()) RemoveBlockList(b->m_list);
        b->~gmBlock();
        Sys_Free(b);
    }
}

void gmMachine::ReleasePendingSignals(gmThread* t)
{
    while (gmSignal* s = t->m_pendingSignals) {
        t->m_pendingSignals = s->m_next;
        s->~gmSignal();
        Sys_Free(s);
    }
}

void gmMachine::MarkThreadRoots(gmThread* t, gmGarbageCollector* gc)
{
    // Reference values on the stack below m_top, in queued signals and in block records are
    // greyed, so the collector keeps them while the thread holds them.
    for (i32 i = 0; i < t->m_top; ++i) {
        const gmVariable& v = t->m_stack[i];
        if (gmIsRefType(v.m_type)) gc->GreyObject(v.m_ref);
    }
    for (gmSignal* s = t->m_pendingSignals; s; s = s->m_next)
        if (gmIsRefType(s->m_value.m_type)) gc->GreyObject(s->m_value.m_ref);
    for (gmListNode* p = t->m_blockRecords.m_next; p != &t->m_blockRecords; p = p->m_next) {
        const gmBlock* b = gmBlock::FromThreadLink(p);
        if (gmIsRefType(b->m_value.m_type)) gc->GreyObject(b->m_value.m_ref);
    }
}

// ---------------------------------------------------------------------------
// Calls and sources

gmThread* gmMachine::CreateCallThread(const gmVariable& thisValue, const gmVariable& function, i32* threadId,
                                      int priority)
{
    gmThread* t = SpawnThread(threadId, priority);
    t->Push(thisValue);
    t->Push(function);
    // The frame is built with zero arguments above the this value and the function.
    const gmThreadState st = t->PushStackFrame(0);
    if (st != GM_THREAD_RUNNING) {
        // If the frame cannot be built, the thread goes through the full kill path (death signal,
        // hash removal, retire). The id already written to threadId then names a thread that no
        // longer exists.
        SetThreadState(t, GM_THREAD_KILLED);
        return nullptr;
    }
    return t;
}

bool gmMachine::MayNestNative()
{
    // Once the nesting reaches kMaxNativeNesting, the call is refused and logged instead of
    // running.
    if (m_nativeNesting < kMaxNativeNesting) return true;
    m_log.Print("stack overflow");
    return false;
}

int gmMachine::RunSource(const char* source, i32* threadId, bool runNow, const char* fileName,
                         const gmVariable* thisValue)
{
    // Returns 1 when nesting is too deep, when compiling yields no function without an error
    // count, or when the call cannot be prepared. Returns the error count when compiling reports
    // errors, and 0 on success.
    if (runNow && !MayNestNative()) return 1;
    int errors = 0;
    gmFunctionObject* f = CompileFunction(source, &errors, fileName);
    if (!f || errors) return errors ? errors : 1;
    gmThread* t = CreateCallThread(thisValue ? *thisValue : gmVariable(), gmVariable::Function(f), threadId, 128);
    if (!t) return 1;  // its call could not be prepared ("stack overflow")
    // Without runNow, the thread waits in the priority-128 run queue for RunThreads.
    if (runNow) t->Execute();
    return 0;
}

// ---------------------------------------------------------------------------
// Collection

bool gmMachine::RunGarbageCollector(bool full)
{
    if (!m_gcEnabled) return false;
    // A soft limit above the hard limit is clamped down to it.
    if (m_desiredSoftLimit > m_desiredHardLimit) m_desiredSoftLimit = m_desiredHardLimit;
    ++m_statCallsSinceCheck;
    const i64 usage = GetSystemMemUsed();
    if (usage > m_statPeakUsage) m_statPeakUsage = usage;
    if (!full && usage <= EffectiveHardLimit() && !NativeMemoryOverLimit()) {
        if (m_gc->IsCycleComplete() && usage > m_desiredSoftLimit) {
            // When destroying garbage within m_destroyBudget returns 0 after a finished cycle, a
            // cycle start is counted and FinishCycle is called.
            if (m_gc->m_colorSet.DestroyGarbage(m_gc->m_destroyBudget) == 0) {
                ++m_statCycleStarts;
                m_gc->FinishCycle();
            }
        }
        bool completed = false;
        if (!m_gc->IsCycleComplete()) completed = m_gc->Step();
        m_gcSafePointWanted = m_gc->RootsPending() || m_gc->m_garbageBlocked;
        if (!completed) return false;
        RebaseNativeLimit(false);
        // Every two cycle starts, a warning is counted if fewer than 100 calls came between
        // checks. For example, two starts within 60 calls add one to m_statWarnings.
        if (m_statCycleStarts >= 2) {
            m_statCycleStarts = 0;
            if (m_statCallsSinceCheck < 100) ++m_statWarnings;
            m_statCallsSinceCheck = 0;
        }
        ++m_statIncCycles;
        return false;
    }
    ++m_statFullCollects;
    // Asked for: everything unreachable now goes. Forced by the limit: the
    // running cycle is finished rather than begun again.
    // Native memory over its limit: everything unreachable now, too (what
    // holds it was most often made in the running cycle).
    if (full || NativeMemoryOverLimit()) m_gc->FullCollect();
    else m_gc->FinishAndCollect(true);
    m_gcSafePointWanted = m_gc->RootsPending();
    TuneLimitsAfterCollection();
    RebaseNativeLimit(true);
    return true;
}
