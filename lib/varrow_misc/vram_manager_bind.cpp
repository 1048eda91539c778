/*
 * Exposes the video-memory manager to script as the type "VramManager" with a constructor, plus a
 * set of K functions, and records their documentation pages. Every method and global here either
 * does nothing, forwards to VramManager::Clear, or pushes a table of zero ints, so no accounting
 * state passes between calls. Only NewVramManager makes an object; GetDefaultVramManager pushes
 * whatever handle tyx::GetDefaultVramManager fills in. RegisterVramManagerScriptLib must run on a
 * machine before scripts can call any of these names.
 */
#include "lib/varrow_misc/vram_manager_bind.h"

#include "lib/tyx/vram_manager.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"

namespace {

using tyx::VramManager;

// Copied into every binding record built by VRAM_METHOD as its source path.
constexpr const char* kSourcePath = "..\\lib\\varrow_misc\\VramManager";

// Dump, Activate, Lock and four of the global functions: nothing to do.
int gmfActivate(gmThread*) { return GM_OK; }

// Clear is the only method that reaches the native manager; a call whose self is not a VramManager
// fails with GM_EXCEPTION before anything is touched.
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
    // Builds a new table with every listed field set to int 0 and leaves it as the call's result;
    // the field names are the only difference between the two memory queries below.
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
    // Starts empty and is filled by tyx::GetDefaultVramManager; Push gets the raw pointer, which
    // is null when no default manager is filled in, and the documentation rows describe the script
    // result as null.
    tyx::VramManagerHandle manager;
    tyx::GetDefaultVramManager(manager);
    StrongWrapper<VramManager>::Push(thread, manager.Get());
    return GM_OK;
}

int gmfNewVramManager(gmThread* thread)
{
    // The strong handle owns the new manager while Push wraps it, so the object has a holder from
    // its creation until the script value takes it.
    common::StrongHandle<VramManager> manager(new VramManager());
    StrongWrapper<VramManager>::Push(thread, manager.Get());
    return GM_OK;
}

// Builds one method record, with the C++ function's name turned into a string by #function and the
// given line number stored alongside kSourcePath.
#define VRAM_METHOD(scriptName, function, line) \
    gmBindingRecord { &function, GM_BIND_METHOD, scriptName, 0, GM_BIND_FUNCTION, #function, kSourcePath, line }

// Dump, Activate and Lock all point at gmfActivate, so they share its do-nothing body.
const gmBindingRecord kRecords[] = {
    VRAM_METHOD("Clear", gmfVramManagerClear, 216),
    VRAM_METHOD("Dump", gmfActivate, 217),
    VRAM_METHOD("Activate", gmfActivate, 218),
    VRAM_METHOD("Lock", gmfActivate, 219),
    VRAM_METHOD("GetTotalAvailableMemory", gmfVramManagerGetTotalAvailableMemory, 220),
};
// The method count comes from the array size, so adding or removing a record keeps the class
// description consistent.
const gmBindingClass kClass = {"VramManager", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

// Documentation page for the type; the texts here describe behaviour and are not read by the
// bindings.
GM_DOC_TYPE_PAGE("VramManager", "drawing",
                 "The video-memory manager that the texture, shader, offscreen and vertex-array constructors take. "
                 "On this system it keeps no accounts: every operation does nothing and the memory queries report "
                 "zero. Those constructors also take null; `Collada.GetObjects` needs a manager.",
                 "Made by `K.NewVramManager()` (`K.GetDefaultVramManager()` gives null); it goes when the last value "
                 "holding it is collected.",
                 "");

// One row per method in kRecords, naming its arguments, result and behaviour.
const gmDocRow kVramManagerDocs[] = {
    {"Clear", "", "nothing", "Does nothing; the manager keeps no accounts."},
    {"Dump", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"Activate", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"Lock", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"GetTotalAvailableMemory", "...: any (ignored)",
     "table -- fields total_available_local and total_available_main, both int 0",
     "Reports the free video and main memory in bytes; always zero here."},
};
GM_DOC_TYPE("VramManager", kVramManagerDocs);

// One row per K function, including NewVramManager, which is registered as the constructor rather
// than through kGlobals.
const gmDocRow kVramFunctionDocs[] = {
    {"NewVramManager", "...: any (ignored)", "VramManager", "Makes a new, empty video-memory manager."},
    {"GetDefaultVramManager", "...: any (ignored)", "null -- there is no default manager",
     "Gives null, which the texture, shader, offscreen and vertex-array constructors take as no manager. "
     "`Collada.GetObjects` refuses null: pass it a manager made by `K.NewVramManager()`."},
    {"GLFinish", "...: any (ignored)", "nothing", "Does nothing; drawing is finished when the frame is shown."},
    {"DumpVramManager", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"DumpDefaultVramManager", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"LockDefaultVramManager", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"DefaultVramManagerTotalAvailable", "...: any (ignored)",
     "table -- fields DefaultVramManager_total_available_local, DefaultVramManager_total_available_main, "
     "SystemVramManager_total_available_local and SystemVramManager_total_available_main, all int 0",
     "Reports the free memory of the default and system managers in bytes; always zero here."},
};
// Attaches the function rows to the K table's documentation.
GM_DOC_TABLE("K", kVramFunctionDocs);

}  // namespace

void RegisterVramManagerScriptLib(gmMachine* machine)
{
    // Static storage keeps these entries alive beyond this call, for as long as the program runs.
    static const gmFunctionEntry kGlobals[] = {
        {"GLFinish", &gmfActivate, nullptr},
        {"DumpVramManager", &gmfActivate, nullptr},
        {"DumpDefaultVramManager", &gmfActivate, nullptr},
        {"LockDefaultVramManager", &gmfActivate, nullptr},
        {"DefaultVramManagerTotalAvailable", &gmfDefaultVramManagerTotalAvailable, nullptr},
        {"GetDefaultVramManager", &gmfGetDefaultVramManager, nullptr},
    };
    // Adds each entry with a count of one, so all six land in K one at a time.
    for (const gmFunctionEntry& entry : kGlobals) machine->AddFunctionTable(&entry, 1, "K");
    // Registers the class with gmfNewVramManager as its constructor, which scripts reach as
    // K.NewVramManager.
    StrongWrapper<VramManager>::Register(machine, kClass, &gmfNewVramManager);
}
