/*
 * Makes PowerCableDrawer usable from scripts by binding a constructor and four methods into a
 * class registered under the name "K", followed by the reference rows that document them. Each
 * method wrapper gets the receiving drawer through SELF_OR_FAIL, reads its arguments, calls the
 * drawer and returns GM_OK. A call made on something that is not a drawer therefore ends in
 * GM_EXCEPTION before any drawer code runs.
 */
#include "app/Kiln/cpp/building/building_bind.h"

#include "app/Kiln/cpp/building/power_cable_drawer.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using kiln::PowerCableDrawer;

// Declares args and self inside the calling function, so the lines after it use both. The caller
// supplies the closing semicolon, and a missing receiver returns GM_EXCEPTION at once.
#define SELF_OR_FAIL(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    PowerCableDrawer* self = args.Self<PowerCableDrawer>(); \
    if (!self) return GM_EXCEPTION

int gmNewPowerCableDrawer(gmThread* thread) {
    // The drawer starts with no cables; Push hands its pointer to the script while this local
    // handle still refers to it.
    common::StrongHandle<PowerCableDrawer> drawer(new PowerCableDrawer());
    StrongWrapper<PowerCableDrawer>::Push(thread, drawer.Get());
    return GM_OK;
}

int gmPowerCableDrawerAddCable(gmThread* thread) {
    SELF_OR_FAIL("AddCable( spline )");
    varrow_misc::CatmullSpline* spline = nullptr;
    // Argument 0 must read as a spline object, otherwise the call ends in GM_EXCEPTION and nothing
    // is added. Whatever id AddCable returns, including -1 for a null spline, is pushed as the
    // result.
    if (!args.Object(0, "spline", spline)) return GM_EXCEPTION;
    thread->PushInt(self->AddCable(spline));
    return GM_OK;
}

int gmPowerCableDrawerRemoveCable(gmThread* thread) {
    SELF_OR_FAIL("RemoveCable( id )");
    // The id is read here without any range check; RemoveCable itself ignores ids outside its
    // slots and ids that hold no cable.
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
// The record count is derived from the array, so adding a record needs no other change here.
const gmBindingClass kClass{"PowerCableDrawer", "K", kRecords, int(sizeof kRecords / sizeof kRecords[0])};

}  // namespace

// Registers the class with gmNewPowerCableDrawer as the constructor that scripts call.
void gmRegisterBuildingLib(gmMachine* machine) {
    StrongWrapper<PowerCableDrawer>::Register(machine, kClass, &gmNewPowerCableDrawer);
}

// --- reference rows -------------------------------------------------------------------------------

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("PowerCableDrawer", "drawing",
                 "The power cables between buildings: each cable is a Catmull-Rom spline kept under a small id and "
                 "drawn, as it is at that moment, as a black line strip in world units.",
                 "Made by `K.NewPowerCableDrawer()`; `Release` drops every cable, and it goes when the last value "
                 "holding it is collected.",
                 "geometry-and-effects.md");
// Each row gives a method's name, its arguments, its result and a description, in the same order
// as kRecords.
const gmDocRow kPowerCableDocs[] = {
    {"AddCable", "spline: CatmullSplineV3 -- the cable's course, world units", "int -- cable id, 0 and up",
     "Keeps the spline as a cable (the drawer holds it; later changes to it show) and gives its id; freed ids "
     "are reused first. A value of another kind is an error and the call fails."},
    {"RemoveCable", "id: int -- cable id", "nothing", "Drops the cable; an id without a cable changes nothing."},
    {"DrawCables", "", "nothing", "Draws every cable with the untextured shaders, black, in the view set now."},
    {"Release", "", "nothing", "Drops every cable; ids start from 0 again."},
};
GM_DOC_TYPE("PowerCableDrawer", kPowerCableDocs);

const gmDocRow kPowerCableConstructorDocs[] = {
    {"NewPowerCableDrawer", "", "PowerCableDrawer", "A new drawer without cables."},
};
GM_DOC_TABLE("K", kPowerCableConstructorDocs);
