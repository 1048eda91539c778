#include "lib/varrow_misc/gm_VirtualMouseReader.h"

#include "script/gmBind.h"

namespace {

int gmfVirtualMouseReader_Pos(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Pos()"));
    framework::VirtualMouseReader* self = args.Self<framework::VirtualMouseReader>();
    if (!self) return GM_EXCEPTION;
    thread->PushVector3(static_cast<f32>(self->x), static_cast<f32>(self->y), 0.0f);
    return GM_OK;
}

const gmBindingRecord kRecords[] = {GM_BIND_METHOD_RECORD("Pos", gmfVirtualMouseReader_Pos)};
const gmBindingClass kClass = {"VirtualMouseReader", "K", kRecords, 1};

int NewVirtualMouseReader(gmThread* thread) {
    common::StrongHandle<framework::VirtualMouseReader> reader(new framework::VirtualMouseReader());
    StrongWrapper<framework::VirtualMouseReader>::Push(thread, reader.Get());
    return GM_OK;
}

}  // namespace

void gmRegisterVirtualMouseReaderLib(gmMachine* machine) {
    StrongWrapper<framework::VirtualMouseReader>::Register(machine, kClass, &NewVirtualMouseReader);
}
