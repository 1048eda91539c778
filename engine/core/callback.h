// Bound member-function callbacks with one argument: the peer-to-peer layer's
// message handlers are these, kept by id in its handler table.
#pragma once

namespace orm {

class Callback_c {
public:
    virtual ~Callback_c() = default;
    // Calls the bound function with the argument *argument points to.
    virtual void Invoke(const void* argument) = 0;
    // Whether the callback is bound to the object.
    virtual bool IsTarget(const void* object) const = 0;
};

template <typename Owner, typename Arg>
class CallbackClassP1 final : public Callback_c {
public:
    using Method = void (Owner::*)(Arg);
    CallbackClassP1(Owner* owner, Method method) : m_owner(owner), m_method(method) {}
    void Invoke(const void* argument) override { (m_owner->*m_method)(*static_cast<const Arg*>(argument)); }
    bool IsTarget(const void* object) const override { return object == m_owner; }

private:
    Owner* m_owner;
    Method m_method;
};

}  // namespace orm
