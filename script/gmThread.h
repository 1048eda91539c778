// A script thread. The machine keeps threads in its run queues, blocked and
// sleeping lists, cache and thread hash through the links below; the
// scheduling and interpreter state joins this class with the thread and
// interpreter modules.
#pragma once
#include "script/gmConfig.h"

// A link of an intrusive, circular doubly linked list; a list is a head node.
struct gmListNode {
    gmListNode* m_prev = this;
    gmListNode* m_next = this;

    bool Empty() const { return m_next == this; }
    bool Linked() const { return m_next != this; }
    void InsertBefore(gmListNode* at)
    {
        m_next = at;
        m_prev = at->m_prev;
        at->m_prev->m_next = this;
        at->m_prev = this;
    }
    void PushBack(gmListNode* node) { node->InsertBefore(this); }
    void PushFront(gmListNode* node) { node->InsertBefore(m_next); }
    void Unlink()
    {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
    }
};

enum gmThreadState : i32 {
    GM_THREAD_RUNNING = 0,
    GM_THREAD_SLEEPING = 1,
    GM_THREAD_BLOCKED = 2,
    GM_THREAD_KILLED = 3,
    GM_THREAD_EXCEPTION = 4,
    GM_THREAD_SYS_PENDING = 5,
    GM_THREAD_SYS_YIELD = 6,
    GM_THREAD_SYS_EXCEPTION = 7,
};

class gmThread : public gmListNode {
public:
    explicit gmThread(gmMachine* machine) : m_machine(machine) {}
    virtual ~gmThread() = default;
    gmThread(const gmThread&) = delete;
    gmThread& operator=(const gmThread&) = delete;

    gmMachine* GetMachine() const { return m_machine; }
    i32 GetId() const { return m_id; }
    gmThreadState GetState() const { return m_state; }
    u8 GetPriority() const { return m_priority; }
    i32 GetGroup() const { return m_group; }

    // The list link (gmListNode base) puts the thread in one run queue, the
    // blocked list, a sleeping list, the cache or the release list.
    gmThread* m_hashNext = nullptr;  // thread hash chain, ascending ids
    i32 m_id = 0;
    gmThreadState m_state = GM_THREAD_KILLED;
    u8 m_priority = 128;
    i32 m_group = 0;
    u32 m_modeMask = 0;

private:
    gmMachine* m_machine;
};

GM_FORCEINLINE gmThread* gmThreadOf(gmListNode* node) { return static_cast<gmThread*>(node); }
