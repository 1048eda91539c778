// A script machine set up as the game sets it up, shared by the inputs of one
// harness process; what each input made is collected now and then.
#pragma once
#include "app/main/script_setup.h"
#include "script/gmMachine.h"
#include "tests/fuzz/fuzz_harness.h"

namespace fuzz {

inline gmMachine& Machine() {
    static gmMachine* machine = [] {
        gmMachine* m = new gmMachine();
        SetUpGameScripting(m);
        return m;
    }();
    return *machine;
}

// Drops the log and, every few inputs, collects what the inputs made.
inline void AfterInput(gmMachine& machine) {
    static u32 inputs = 0;
    machine.GetLog().Clear();
    if (++inputs % 64 == 0) machine.RunGarbageCollector(true);
}

}  // namespace fuzz
