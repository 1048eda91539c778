/*
 * Keeps a function-local static stack of MemorySettings records. Every push, overwrite or pop
 * applies the new top record to the given machine's memory limits and collector budgets. The
 * bottom record is never popped.
 */
#include "app/main/memory_settings.h"

#include <utility>

#include "script/gmMachine.h"

void MemorySettings::Apply(gmMachine* machine) {
    // This runs even without a machine, so the stored record itself gets reordered: soft 600 with
    // hard 400 becomes soft 400 with hard 600.
    if (softKB > hardKB) std::swap(softKB, hardKB);
    if (!machine) return;
    gmGarbageCollector* gc = machine->GetGC();
    if (ignore) {
        constexpr i64 kIgnoredLimit = 0x1400000;
        machine->SetDesiredMemoryUsage(kIgnoredLimit, kIgnoredLimit);
        gc->m_markBudget = 0;
        gc->m_destroyBudget = 0;
        return;
    }
    // Kilobytes are widened to i64 before multiplying by 1024, so a limit of 2,097,152 KB or more
    // does not overflow i32. The hard limit is passed first.
    machine->SetDesiredMemoryUsage(i64(hardKB) * 1024, i64(softKB) * 1024);
    gc->m_markBudget = workPerStep;
    gc->m_destroyBudget = destructsPerStep;
}

std::vector<MemorySettings>& MemorySettingsStack() {
    static std::vector<MemorySettings> stack;
    return stack;
}

MemorySettings& TopMemorySettings() {
    std::vector<MemorySettings>& stack = MemorySettingsStack();
    if (stack.empty()) stack.emplace_back();
    return stack.back();
}

void PushMemorySettings(const MemorySettings& settings, gmMachine* machine) {
    MemorySettingsStack().push_back(settings);
    MemorySettingsStack().back().Apply(machine);
}

void OverwriteTopMemorySettings(const MemorySettings& settings, gmMachine* machine) {
    MemorySettings& top = TopMemorySettings();
    top = settings;
    top.Apply(machine);
}

void PopMemorySettings(gmMachine* machine) {
    std::vector<MemorySettings>& stack = MemorySettingsStack();
    // The bottom record stays, so a stray pop from a script leaves the set-up's record in force.
    if (stack.size() <= 1) return;
    stack.pop_back();
    stack.back().Apply(machine);
}
