#include "app/Kiln/cpp/building/building_bind.h"

#include "app/Kiln/cpp/building/power_cable_drawer.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using kiln::PowerCableDrawer;

#define SELF_OR_FAIL(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    PowerCableDrawer* self = args.Self<PowerCableDrawer>(); \
    if (!self) return GM_EXCEPTION

int gmNewPowerCableDrawer(gmThread* thread) {
    common::StrongHandle<PowerCableDrawer> drawer(new PowerCableDrawer());
    StrongWrapper<PowerCableDrawer>::Push(thread, drawer.Get());
    return GM_OK;
}

int gmPowerCableDrawerAddCable(gmThread* thread) {
    SELF_OR_FAIL("AddCable( spline )");
    varrow_misc::CatmullSpline* spline = nullptr;
    if (!args.Object(0, "spline", spline)) return GM_EXCEPTION;
    thread->PushInt(self->AddCable(spline));
    return GM_OK;
}

int gmPowerCableDrawerRemoveCable(gmThread* thread) {
    SELF_OR_FAIL("RemoveCable( id )");
    self->RemoveCable(varrow_misc::ArgWord(thread, 0));
    return GM_OK;
}

int gmPowerCableDrawerDrawCables(gmThread* thread) {
    SELF_OR_FAIL("DrawCables()");
    self->DrawCables();
    return GM_OK;
}

int gmPowerCableDrawerRelease(gmThread* thread) {
    SELF_OR_FAIL("Release()");
    self->Release();
    return GM_OK;
}

const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("AddCable", gmPowerCableDrawerAddCable),
    GM_BIND_METHOD_RECORD("RemoveCable", gmPowerCableDrawerRemoveCable),
    GM_BIND_METHOD_RECORD("DrawCables", gmPowerCableDrawerDrawCables),
    GM_BIND_METHOD_RECORD("Release", gmPowerCableDrawerRelease),
};
const gmBindingClass kClass{"PowerCableDrawer", "K", kRecords, int(sizeof kRecords / sizeof kRecords[0])};

}  // namespace

void gmRegisterBuildingLib(gmMachine* machine) {
    StrongWrapper<PowerCableDrawer>::Register(machine, kClass, &gmNewPowerCableDrawer);
}
