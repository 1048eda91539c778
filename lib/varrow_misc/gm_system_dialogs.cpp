/*
 * Registers five system-dialog functions in the script table K. Each answers with a fixed value,
 * because nothing here opens a dialog. Each name maps to one of three small natives, and
 * RegisterSystemDialogFunctions adds all five at once.
 */
#include "lib/varrow_misc/gm_system_dialogs.h"

#include "script/gmMachine.h"
#include "script/gmThread.h"

namespace varrow_misc {
namespace {

// Pushes nothing, so the script call answers null. OpenSystemDialog and IsSystemDialogOpen share
// it.
int Nothing(gmThread*) { return GM_OK; }
int One(gmThread* thread) {
    thread->PushInt(1);
    return GM_OK;
}
int MinusOne(gmThread* thread) {
    thread->PushInt(-1);
    return GM_OK;
}

}  // namespace

void RegisterSystemDialogFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"OpenSystemDialog", Nothing, nullptr},     {"OpenSaveSystemDialog", One, nullptr},
        {"IsSystemDialogOpen", Nothing, nullptr},   {"GetSystemDialogResult", MinusOne, nullptr},
        {"GetSystemDialogButton", MinusOne, nullptr},
    };
    // The count 5 must match the entries of kFunctions. A sixth entry would go unregistered unless
    // this count changes with it.
    machine->AddFunctionTable(kFunctions, 5, "K");
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

// This platform has no system dialogs: the calls answer as a dialog that never opens.
const gmDocRow kSystemDialogDocs[] = {
    {"OpenSystemDialog", "...: any (ignored)", "nothing", "Does nothing: this platform has no system dialogs."},
    {"OpenSaveSystemDialog", "...: any (ignored)", "int -- always 1",
     "Opens nothing (this platform has no system dialogs) and answers 1."},
    {"IsSystemDialogOpen", "", "null", "Always null: no system dialog is ever open here."},
    {"GetSystemDialogResult", "", "int -- always -1", "No dialog has a result here: always -1."},
    {"GetSystemDialogButton", "", "int -- always -1", "No dialog button was pressed here: always -1."},
};
GM_DOC_TABLE("K", kSystemDialogDocs);
