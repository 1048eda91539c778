#include "lib/varrow_netservices/gm_P2PConnection.h"

#include "engine/net/net_services.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace varrow_netservices {
namespace {

int NewP2PConnection(gmThread* thread) {
    common::StrongHandle<GmP2PConnection> object(new GmP2PConnection(thread->GetMachine()));
    StrongWrapper<GmP2PConnection>::Push(thread, object.Get());
    return GM_OK;
}

// 1 when the net services signed in, else 0 (also without net services).
int RequestToJoin(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("RequestToJoin()"));
    if (!args.Self<GmP2PConnection>()) return GM_EXCEPTION;
    orm::NetServices_c* services = orm::NetServices_c::GetInstance();
    thread->PushInt(services && services->SignIn(true) ? 1 : 0);
    return GM_OK;
}

const gmBindingRecord kRecords[] = {GM_BIND_METHOD_RECORD("RequestToJoin", RequestToJoin)};
const gmBindingClass kClass = {"P2PConnection", "orm", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterP2PConnectionLibrary(gmMachine* machine) {
    StrongWrapper<GmP2PConnection>::Register(machine, kClass, &NewP2PConnection);
}

}  // namespace varrow_netservices
