#include "lib/varrow_misc/gm_system_dialogs.h"

#include "script/gmMachine.h"
#include "script/gmThread.h"

namespace varrow_misc {
namespace {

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
    machine->AddFunctionTable(kFunctions, 5, "K");
}

}  // namespace varrow_misc
