#include "lib/varrow_misc/vram_manager_bind.h"

#include "lib/tyx/vram_manager.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using tyx::VramManager;

constexpr const char* kSourcePath = "..\\lib\\varrow_misc\\VramManager";

// Dump, Activate, Lock and four of the global functions: nothing to do.
int gmfActivate(gmThread*) { return GM_OK; }

int gmfVramManagerClear(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("Clear()"));
    VramManager* self = args.Self<VramManager>();
    if (!self) return GM_EXCEPTION;
    self->Clear();
    return GM_OK;
}

// A table of int fields, all 0.
void PushZeroTable(gmThread* thread, std::initializer_list<const char*> fields)
{
    gmMachine* machine = thread->GetMachine();
    gmTableObject* table = machine->NewTable();
    for (const char* field : fields) table->SetByName(machine, field, gmVariable::Int(0));
    thread->PushTable(table);
}

int gmfVramManagerGetTotalAvailableMemory(gmThread* thread)
{
    PushZeroTable(thread, {"total_available_local", "total_available_main"});
    return GM_OK;
}

int gmfDefaultVramManagerTotalAvailable(gmThread* thread)
{
    PushZeroTable(thread, {"DefaultVramManager_total_available_local", "DefaultVramManager_total_available_main",
                           "SystemVramManager_total_available_local", "SystemVramManager_total_available_main"});
    return GM_OK;
}

int gmfGetDefaultVramManager(gmThread* thread)
{
    tyx::VramManagerHandle manager;
    tyx::GetDefaultVramManager(manager);
    StrongWrapper<VramManager>::Push(thread, manager.Get());
    return GM_OK;
}

int gmfNewVramManager(gmThread* thread)
{
    common::StrongHandle<VramManager> manager(new VramManager());
    StrongWrapper<VramManager>::Push(thread, manager.Get());
    return GM_OK;
}

#define VRAM_METHOD(scriptName, function, line) \
    gmBindingRecord { &function, GM_BIND_METHOD, scriptName, 0, GM_BIND_FUNCTION, #function, kSourcePath, line }

const gmBindingRecord kRecords[] = {
    VRAM_METHOD("Clear", gmfVramManagerClear, 216),
    VRAM_METHOD("Dump", gmfActivate, 217),
    VRAM_METHOD("Activate", gmfActivate, 218),
    VRAM_METHOD("Lock", gmfActivate, 219),
    VRAM_METHOD("GetTotalAvailableMemory", gmfVramManagerGetTotalAvailableMemory, 220),
};
const gmBindingClass kClass = {"VramManager", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterVramManagerScriptLib(gmMachine* machine)
{
    static const gmFunctionEntry kGlobals[] = {
        {"GLFinish", &gmfActivate, nullptr},
        {"DumpVramManager", &gmfActivate, nullptr},
        {"DumpDefaultVramManager", &gmfActivate, nullptr},
        {"LockDefaultVramManager", &gmfActivate, nullptr},
        {"DefaultVramManagerTotalAvailable", &gmfDefaultVramManagerTotalAvailable, nullptr},
        {"GetDefaultVramManager", &gmfGetDefaultVramManager, nullptr},
    };
    for (const gmFunctionEntry& entry : kGlobals) machine->AddFunctionTable(&entry, 1, "K");
    StrongWrapper<VramManager>::Register(machine, kClass, &gmfNewVramManager);
}
