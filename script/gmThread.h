// A script thread. The scheduling and interpreter state joins this class with
// the thread and interpreter modules; the machine core only needs the owner.
#pragma once
#include "script/gmConfig.h"

class gmThread {
public:
    explicit gmThread(gmMachine* machine) : m_machine(machine) {}
    gmMachine* GetMachine() const { return m_machine; }

private:
    gmMachine* m_machine;
};
