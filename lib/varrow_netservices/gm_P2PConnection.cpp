/*
 * Binds GmP2PConnection to script as the type P2PConnection with its constructor in table orm.
 * NewP2PConnection pushes a new object, and RequestToJoin asks the net services singleton to sign
 * in and pushes 1 or 0. The doc rows at the end describe the same two functions for the script
 * reference.
 */
#include "lib/varrow_netservices/gm_P2PConnection.h"

#include "engine/net/net_services.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace varrow_netservices {
namespace {

int NewP2PConnection(gmThread* thread) {
    // The object is owned by a strong handle from the moment it exists, and that handle holds it
    // while it is pushed to the script.
    common::StrongHandle<GmP2PConnection> object(new GmP2PConnection(thread->GetMachine()));
    StrongWrapper<GmP2PConnection>::Push(thread, object.Get());
    return GM_OK;
}

// 1 when the net services signed in, else 0 (also without net services).
int RequestToJoin(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("RequestToJoin()"));
    // Calling it on anything but a P2PConnection raises an exception rather than pushing 0.
    if (!args.Self<GmP2PConnection>()) return GM_EXCEPTION;
    orm::NetServices_c* services = orm::NetServices_c::GetInstance();
    // SignIn is only reached when the singleton exists, so a missing instance and a failed sign-in
    // both push 0.
    thread->PushInt(services && services->SignIn(true) ? 1 : 0);
    return GM_OK;
}

const gmBindingRecord kRecords[] = {GM_BIND_METHOD_RECORD("RequestToJoin", RequestToJoin)};
// The record count comes from the array's size, so adding a record to kRecords needs no other
// change.
const gmBindingClass kClass = {"P2PConnection", "orm", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterP2PConnectionLibrary(gmMachine* machine) {
    StrongWrapper<GmP2PConnection>::Register(machine, kClass, &NewP2PConnection);
}

}  // namespace varrow_netservices

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("P2PConnection", "online",
                 "A handle for joining a peer-to-peer game: asks the net services to sign the player in.",
                 "Made by `orm.NewP2PConnection()`; it goes when the last value holding it is collected.",
                 "online.md");
namespace {
// The rows for the type's methods; kOrmP2PDocs below covers the orm table's constructor.
const gmDocRow kP2PConnectionDocs[] = {
    {"RequestToJoin", "", "int -- 1 signed in, 0 not",
     "Asks the net services to sign the player in (showing the sign-in screen when needed). 0 when the sign-in "
     "fails or the game runs without net services."},
};
const gmDocRow kOrmP2PDocs[] = {
    {"NewP2PConnection", "", "P2PConnection", "Makes a peer-to-peer connection handle."},
};
}  // namespace
GM_DOC_TYPE("P2PConnection", kP2PConnectionDocs);
GM_DOC_TABLE("orm", kOrmP2PDocs);
