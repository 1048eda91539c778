// The script object wrapping a native object: a type id and a pointer. The
// binding framework decides what the pointer owns.
#pragma once
#include "script/gmObject.h"
#include "script/gmVariable.h"

class gmUserObject : public gmObject {
public:
    static constexpr i32 kAccountedSize = 24;

    void Destruct(gmMachine* machine) override;
    bool Trace(gmMachine* machine, gmGarbageCollector* gc, int workLeft, int& workDone) override;
    i32 GetType() const override { return m_userType; }

    i32 m_userType = 0;
    void* m_user = nullptr;
};

// A user-object header embedded in a native object instead of taken from the
// machine's pool; linked in with gmMachine::InitIntrusiveUserObject.
class gmUserObjectIntrusive : public gmUserObject {
public:
    // Calls the type's destruct callback; the memory stays with its owner.
    void Destruct(gmMachine* machine) override;
};
