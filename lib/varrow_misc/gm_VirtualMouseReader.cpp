/*
 * Binds the script type "VirtualMouseReader" with its constructor in table K. The type's single
 * bound method, Pos, reads the reader's x and y. Nothing shown here writes those, so they keep
 * their zero defaults.
 */
#include "lib/varrow_misc/gm_VirtualMouseReader.h"

#include "script/gmBind.h"
#include "script/gmDoc.h"

namespace {

// Pushes x and y as floats with z fixed at 0. A missing or wrong self object raises a script
// exception.
int gmfVirtualMouseReader_Pos(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Pos()"));
    framework::VirtualMouseReader* self = args.Self<framework::VirtualMouseReader>();
    if (!self) return GM_EXCEPTION;
    thread->PushVector3(static_cast<f32>(self->x), static_cast<f32>(self->y), 0.0f);
    return GM_OK;
}

const gmBindingRecord kRecords[] = {GM_BIND_METHOD_RECORD("Pos", gmfVirtualMouseReader_Pos)};
// The record count of 1 must match kRecords, since the class is built from this array and its
// length.
const gmBindingClass kClass = {"VirtualMouseReader", "K", kRecords, 1};

int NewVirtualMouseReader(gmThread* thread) {
    // The strong handle keeps the new reader alive while it is pushed to the script.
    common::StrongHandle<framework::VirtualMouseReader> reader(new framework::VirtualMouseReader());
    StrongWrapper<framework::VirtualMouseReader>::Push(thread, reader.Get());
    return GM_OK;
}

GM_DOC_TYPE_PAGE("VirtualMouseReader", "input",
                 "A mouse reader kept for old scripts: it holds a position that nothing in the engine moves.",
                 "Made by `K.NewVirtualMouseReader()`; it goes when the last value holding it is collected.", "input.md");
const gmDocRow kVirtualMouseReaderDocs[] = {
    {"Pos", "", "vector -- (x, y, 0), always (0, 0, 0)",
     "The reader's position; it stays at the origin, since no input moves it."},
};
GM_DOC_TYPE("VirtualMouseReader", kVirtualMouseReaderDocs);

const gmDocRow kVirtualMouseReaderConstructorDocs[] = {
    {"NewVirtualMouseReader", "", "VirtualMouseReader", "Makes a new virtual mouse reader at (0, 0)."},
};
GM_DOC_TABLE("K", kVirtualMouseReaderConstructorDocs);

}  // namespace

void gmRegisterVirtualMouseReaderLib(gmMachine* machine) {
    // Registers the type with NewVirtualMouseReader as its constructor.
    StrongWrapper<framework::VirtualMouseReader>::Register(machine, kClass, &NewVirtualMouseReader);
}
