/*
 * Runs a user object's destruct and trace callbacks, looked up by its type id. Pooled objects are
 * then returned to the machine and intrusive ones are not. A type without a trace callback counts
 * as one unit of finished work.
 */
#include "script/gmUserObject.h"

#include "script/gmMachine.h"

void gmUserObject::Destruct(gmMachine* machine)
{
    if (machine->IsValidType(m_userType)) {
        if (gmDestructCallback cb = machine->TypeRecord(m_userType).m_destruct) cb(machine, this);
    }
    machine->FreeUserObject(this);
}

void gmUserObjectIntrusive::Destruct(gmMachine* machine)
{
    if (machine->IsValidType(m_userType)) {
        if (gmDestructCallback cb = machine->TypeRecord(m_userType).m_destruct) cb(machine, this);
    }
}

bool gmUserObject::Trace(gmMachine* machine, gmGarbageCollector* gc, int workLeft, int& workDone)
{
    if (machine->IsValidType(m_userType)) {
        if (gmTraceCallback cb = machine->TypeRecord(m_userType).m_trace)
            return cb(machine, this, gc, workLeft, workDone);
    }
    ++workDone;
    return true;
}
