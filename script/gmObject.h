// The header every collectable script object starts with, and the object
// base class. Objects live in the machine's pools; the collector keeps them
// in one doubly linked list (gmGarbageCollector.h).
#pragma once
#include "script/gmConfig.h"

class gmGCObjBase {
public:
    virtual ~gmGCObjBase() = default;

    gmGCObjBase* m_prev = nullptr;
    gmGCObjBase* m_next = nullptr;
    u8 m_colour = 0;
    u8 m_persistent = 0;
    // Set while the object holds no reference to another collectable
    // object (a string; a table without reference keys or values): marking
    // it leaves nothing to trace, so it turns black at once.
    u8 m_leaf = 0;

    bool IsPersistent() const { return m_persistent != 0; }
};

class gmObject : public gmGCObjBase {
public:
    // Releases what the object owns and returns it to its machine pool.
    virtual void Destruct(gmMachine* machine) = 0;
    // Greys the objects this one references; adds its work to workDone and
    // returns true when it has traced everything. The base marks nothing.
    virtual bool Trace(gmMachine* machine, gmGarbageCollector* gc, int workLeft, int& workDone);
    // 6 string, 7 table, 8 function; a user object's stored type id.
    virtual i32 GetType() const = 0;
};
