// The system-dialog functions for scripts. There are no system dialogs on this
// platform: the functions answer with fixed values.
#pragma once

class gmMachine;

namespace varrow_misc {
void RegisterSystemDialogFunctions(gmMachine* machine);
}
