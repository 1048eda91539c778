// "P2PConnection": a script object with no connection state of its own; its one
// method, RequestToJoin, signs in to the net services as NetServices.GoOnline
// does. Script makes one with orm.NewP2PConnection().
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"

class gmMachine;

namespace varrow_netservices {

class GmP2PConnection : public common::StrongHandledObject<GmP2PConnection> {
public:
    explicit GmP2PConnection(gmMachine* machine) : m_machine(machine) {}
    gmMachine* GetMachine() const { return m_machine; }

private:
    gmMachine* m_machine;
    u32 m_word = 0;
};

void RegisterP2PConnectionLibrary(gmMachine* machine);

}  // namespace varrow_netservices
