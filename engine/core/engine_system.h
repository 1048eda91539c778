// Base of every long-lived engine service. A system registers itself with the
// engine, may receive a per-frame update, and is shut down and deleted by the
// engine, newest first.
#pragma once

namespace orm {

class EngineSystem_c {
public:
    virtual void Update(float frameTime) { (void)frameTime; }
    virtual void Shutdown() {}
    // Unregisters the system from both engine lists.
    virtual ~EngineSystem_c();

    void Register(bool perFrame);
};

// One instance per class T, published in a per-class global while it exists.
// The global keeps the base pointer: the object is not yet (or no longer) a T
// while this base is constructed or destroyed.
template <typename T>
class TEngineSystem_c : public EngineSystem_c {
public:
    TEngineSystem_c() { s_instance = this; }
    ~TEngineSystem_c() override {
        if (s_instance == this) s_instance = nullptr;
    }
    static T* GetInstance() { return static_cast<T*>(s_instance); }

private:
    static inline EngineSystem_c* s_instance = nullptr;
};

}  // namespace orm
