// Spawning, thread states and the scheduling pass.
#include "script/gmMachine.h"

gmThread* gmMachine::SpawnThread(i32* id, int priority)
{
    gmThread* t;
    if (!m_cache.Empty()) {
        t = gmThreadOf(m_cache.m_next);
        t->Unlink();
    } else {
        t = new gmThread(this);
    }
    t->Reset(NewThreadId());
    ThreadHashInsert(t);
    t->m_priority = u8(priority);
    t->m_state = GM_THREAD_RUNNING;
    t->m_startTime = m_groups[t->m_group & (kMaxRunGroups - 1)].m_clock;
    gmListNode& queue = m_runQueues[t->m_priority];
    queue.PushBack(t);
    if (m_passRunning && m_passPriority == t->m_priority && m_passCursor == &queue) m_passCursor = t;
    if (id) *id = t->m_id;
    return t;
}

void gmMachine::SetThreadState(gmThread* t, gmThreadState state)
{
    const gmThreadState old = t->m_state;
    if (old == state) return;
    const bool oldRuns = old == GM_THREAD_RUNNING || old == GM_THREAD_EXCEPTION;
    const bool newRuns = state == GM_THREAD_RUNNING || state == GM_THREAD_EXCEPTION;
    if (oldRuns && newRuns) {
        t->m_state = state;
        return;
    }
    if (oldRuns) {
        t->m_pendingSignals = nullptr;
        if (m_passCursor == t) m_passCursor = t->m_next;
        t->Unlink();
    } else if (old == GM_THREAD_BLOCKED || old == GM_THREAD_SYS_PENDING) {
        t->m_blockRecords.Unlink();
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
            gmListNode& list = m_sleeping[t->m_group & (kMaxRunGroups - 1)];
            gmListNode* at = list.m_next;
            while (at != &list && i32(gmThreadOf(at)->m_wakeTime - t->m_wakeTime) <= 0) at = at->m_next;
            t->InsertBefore(at);
            break;
        }
        case GM_THREAD_BLOCKED:
        case GM_THREAD_SYS_PENDING: m_blocked.PushBack(t); break;
        case GM_THREAD_KILLED: {
            // Exit blocks of every frame run as cleanup threads.
            for (gmStackFrame* f = t->m_frame; f; f = f->m_prev)
                if (f->m_exitAddress) t->RunExitBlock(f);
            if (gmMachineCallback) gmMachineCallback(this, MC_THREAD_DESTROY, t);
            ThreadHashRemove(t);
            t->Reset(0);
            if (CachedThreadCount() > 15) m_release.PushBack(t);
            else m_cache.PushFront(t);
            break;
        }
        default: break;
    }
}

void gmMachine::SetThreadPriority(gmThread* t, int priority)
{
    const u8 p = u8(priority);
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
    m_totalTime += dt;
    for (int g = 0; g < m_groupCount; ++g)
        if (m_groups[g].m_mask & m_runMask) m_groups[g].m_clock = i32(u32(m_groups[g].m_clock) + u32(dt));

    if (dt != 0) {
        for (int g = 0; g < m_groupCount; ++g) {
            gmListNode& list = m_sleeping[g];
            for (gmListNode* p = list.m_next; p != &list;) {
                gmThread* t = gmThreadOf(p);
                p = p->m_next;
                if (t->m_parentId != 0 && !FindThread(t->m_parentId)) SetThreadState(t, GM_THREAD_KILLED);
                else if (u32(m_groups[g].m_clock) >= u32(t->m_wakeTime)) SetThreadState(t, GM_THREAD_RUNNING);
            }
        }
        for (gmListNode* p = m_blocked.m_next; p != &m_blocked;) {
            gmThread* t = gmThreadOf(p);
            p = p->m_next;
            if (t->m_parentId != 0 && !FindThread(t->m_parentId)) SetThreadState(t, GM_THREAD_KILLED);
        }
    }

    if (low < 0) low = 0;
    if (high > kPriorities - 1) high = kPriorities - 1;
    m_passRunning = true;
    for (int p = low; p <= high; ++p) {
        m_passPriority = p;
        gmListNode& queue = m_runQueues[p];
        m_passCursor = queue.m_next;
        while (m_passCursor != &queue) {
            gmThread* t = gmThreadOf(m_passCursor);
            m_passCursor = m_passCursor->m_next;
            if (m_resumeMarker) {
                if (t->m_id != m_resumeThreadId) continue;
                m_resumeMarker = false;
            }
            t->Execute();
        }
    }
    m_passRunning = false;
    m_passCursor = nullptr;
    while (!m_release.Empty()) {
        gmThread* t = gmThreadOf(m_release.m_next);
        t->Unlink();
        delete t;
    }
    return m_threadCount;
}

gmThread* gmMachine::CreateCallThread(const gmVariable& thisValue, const gmVariable& function, i32* threadId,
                                      int priority)
{
    gmThread* t = SpawnThread(threadId, priority);
    t->Push(thisValue);
    t->Push(function);
    const gmThreadState st = t->PushStackFrame(0);
    if (st != GM_THREAD_RUNNING) {
        SetThreadState(t, GM_THREAD_KILLED);
        return nullptr;
    }
    return t;
}

int gmMachine::RunSource(const char* source, i32* threadId, bool runNow, const char* fileName,
                         const gmVariable* thisValue)
{
    int errors = 0;
    gmFunctionObject* f = CompileFunction(source, &errors, fileName);
    if (!f || errors) return errors ? errors : 1;
    gmThread* t = CreateCallThread(thisValue ? *thisValue : gmVariable(), gmVariable::Function(f), threadId, 128);
    if (t && runNow) t->Execute();
    return 0;
}

bool gmMachine::RunGarbageCollector(bool full)
{
    // Collection steps join here with the incremental collector.
    (void)full;
    return false;
}
