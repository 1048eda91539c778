/*
 * Keeps one program-wide list of result listeners and calls, for each broadcast, the listeners
 * registered under its result id. Broadcast first copies the matching listeners into a local array
 * and links that array into a chain of running broadcasts, since a listener may broadcast in turn.
 * A destroyed listener's destructor walks the whole chain and nulls its entries, which the call
 * loop skips. Register and Unregister change only the list, so they take effect from the next
 * broadcast.
 */
#include "engine/net/net_callback.h"

#include "engine/core/array.h"

namespace orm {
namespace {

Array<NetCallbackBase*> g_listeners;

// The snapshots of the broadcasts running now (a listener may broadcast too):
// a destroyed listener's entries are cleared so that it is not called.
struct Snapshot {
    Array<NetCallbackBase*>* targets;
    Snapshot* outer;
};
Snapshot* g_running = nullptr;

}  // namespace

NetCallbackBase::~NetCallbackBase() {
    for (Snapshot* s = g_running; s; s = s->outer)
        for (NetCallbackBase*& target : *s->targets)
            if (target == this) target = nullptr;
}

void NetCallbackBase::Register(NetCallbackBase* listener, i32 resultId) {
    if (!listener) return;
    listener->m_resultId = resultId;
    listener->m_registered = 1;
    g_listeners.PushBack(listener);
}

void NetCallbackBase::Unregister(NetCallbackBase* listener) {
    // Find gives the first index or a negative value, so an unlisted listener is ignored.
    const i32 at = g_listeners.Find(listener);
    if (at >= 0) g_listeners.EraseAt(at);
}

void NetCallbackBase::Broadcast(i32 resultId, const void* result) {
    Array<NetCallbackBase*> targets;
    for (NetCallbackBase* listener : g_listeners)
        if (listener->m_resultId == resultId) targets.PushBack(listener);
    if (targets.IsEmpty()) return;
    // The chain node lives on this stack frame and is unlinked before returning, so g_running
    // points only at live broadcasts.
    Snapshot snapshot{&targets, g_running};
    g_running = &snapshot;
    for (i32 i = 0; i < targets.Size(); ++i)
        if (NetCallbackBase* listener = targets[i]) listener->Invoke(result);
    g_running = snapshot.outer;
}

void NetCallbackBase::ClearAll() { g_listeners.Free(); }

i32 NetCallbackBase::GetListenerCount() { return g_listeners.Size(); }

}  // namespace orm
