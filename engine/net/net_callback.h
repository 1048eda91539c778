// Result listeners of the online services. A producer fills a result record and
// broadcasts it with its result id; every listener registered for the id gets
// it at once, in registration order, on the main thread. Listeners registered
// during a broadcast wait for the next one; listeners unregistered during it
// still get it; listeners destroyed during it are not called.
#pragma once
#include "engine/core/types.h"

namespace orm {

class NetCallbackBase {
public:
    NetCallbackBase() = default;
    NetCallbackBase(const NetCallbackBase&) = delete;
    NetCallbackBase& operator=(const NetCallbackBase&) = delete;
    // Takes the listener out of any broadcast in progress.
    virtual ~NetCallbackBase();
    virtual void Invoke(const void* result) = 0;

    // Sets the id and the registered flag and appends the listener to the
    // program-wide list (twice registered, twice listed).
    static void Register(NetCallbackBase* listener, i32 resultId);
    // Removes the first occurrence, keeping the order of the others.
    static void Unregister(NetCallbackBase* listener);
    static void Broadcast(i32 resultId, const void* result);
    // Empties the list and frees its storage (the net services' shutdown).
    static void ClearAll();
    // Listeners listed now (tests).
    static i32 GetListenerCount();

    bool IsRegistered() const { return m_registered != 0; }
    i32 GetResultId() const { return m_resultId; }

protected:
    u8 m_registered = 0;
    i32 m_resultId = 0;
};

// A listener calling Owner::method(const Result*).
template <typename Owner, typename Result>
class NetCallback final : public NetCallbackBase {
public:
    using Method = void (Owner::*)(const Result*);
    NetCallback(Owner* owner, Method method) : m_owner(owner), m_method(method) {}
    ~NetCallback() override {
        if (m_registered) Unregister(this);
    }
    void Invoke(const void* result) override { (m_owner->*m_method)(static_cast<const Result*>(result)); }

private:
    Owner* m_owner;
    Method m_method;
};

}  // namespace orm
