/*
 * Keeps the program-wide handler table, a map from message id to an owned callback. It is created
 * at the first registration and deleted with its last handler, so HasP2PMessageHandlerTable turns
 * false again.
 */
#include "engine/net/p2p_message_handlers.h"

#include "engine/core/hash_map.h"

namespace orm {
namespace {
HashMap<u32, Callback_c*>* g_handlers = nullptr;
}  // namespace

void RegisterP2PMessageHandler(u32 id, Callback_c* handler) {
    if (!handler) return;
    if (!g_handlers) g_handlers = new HashMap<u32, Callback_c*>();
    // A duplicate id keeps its first handler; the newcomer is deleted, as nothing else owns it.
    if (!g_handlers->Insert(id, handler).inserted) delete handler;
}

void UnregisterP2PMessageHandler(u32 id) {
    if (!g_handlers) return;
    Callback_c** handler = g_handlers->Find(id);
    if (!handler) return;
    // Held before Erase, as the slot it sits in goes with the entry.
    Callback_c* doomed = *handler;
    g_handlers->Erase(id);
    delete doomed;
    if (g_handlers->IsEmpty()) {
        delete g_handlers;
        g_handlers = nullptr;
    }
}

void UnregisterP2PMessageHandlerOf(u32 id, const void* object) {
    Callback_c* handler = FindP2PMessageHandler(id);
    if (handler && handler->IsTarget(object)) UnregisterP2PMessageHandler(id);
}

Callback_c* FindP2PMessageHandler(u32 id) {
    if (!g_handlers) return nullptr;
    Callback_c** handler = g_handlers->Find(id);
    return handler ? *handler : nullptr;
}

bool HasP2PMessageHandlerTable() { return g_handlers != nullptr; }

}  // namespace orm
