// The script machine's memory settings: a program-wide stack of records whose
// top is in force. The script set-up pushes the first record; scripts push
// and pop their own (GmPushMemorySettings, GmPopMemorySettings).
#pragma once
#include <vector>

#include "engine/core/types.h"

class gmMachine;

struct MemorySettings {
    i32 softKB = 0;
    i32 hardKB = 0;
    i32 workPerStep = 0;
    i32 destructsPerStep = 0;
    bool ignore = false;
    bool secondFlag = false;  // stored only

    // Orders the two limits (the smaller is the soft one; the record is
    // rewritten so), then sets the machine's limits and collector steps: with
    // the ignore flag both limits 20 MiB and both steps 0.
    void Apply(gmMachine* machine);
};

// The stack (empty before the script set-up and after the scripting is
// destroyed).
std::vector<MemorySettings>& MemorySettingsStack();
// The top record; a default record is pushed first when the stack is empty.
MemorySettings& TopMemorySettings();
// Pushes a record and applies it (when there is a machine).
void PushMemorySettings(const MemorySettings& settings, gmMachine* machine);
// Overwrites the top record (pushing one when the stack is empty) and applies
// it (when there is a machine).
void OverwriteTopMemorySettings(const MemorySettings& settings, gmMachine* machine);
// Pops the top record and applies the one below; the bottom record stays.
void PopMemorySettings(gmMachine* machine);
