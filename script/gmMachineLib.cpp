// The machine library (see gmMachineLib.h).
#include "script/gmMachineLib.h"

#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmRandom.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr u32 kCleanupBit = 0x80000000u;  // a thread's mode word: runs an exit block

// --- argument helpers --------------------------------------------------------

i32 NumParams(gmThread* t) { return t->GetNumParams(); }
// Reads argument i, or a shared null for an index past the given count. Callers can therefore read
// optional arguments without checking the count, and the returned reference always stays valid.
const gmVariable& Arg(gmThread* t, i32 i)
{
    static const gmVariable kNull;
    return i < t->GetNumParams() ? *t->Param(i) : kNull;
}

// Float to int with clamping instead of undefined overflow: NaN gives 0, 3e9 gives 2147483647,
// -5e9 gives the int minimum, and -1.5 truncates toward zero to -1.
i32 SaturateToInt(f64 v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 0x7FFFFFFF;
    if (v <= -2147483648.0) return i32(0x80000000u);
    return i32(v);
}
i64 SaturateToInt64(f64 v)
{
    if (std::isnan(v)) return 0;
    // The literal rounds to 2^63 as a double, so only values of at least 2^63 clamp; every smaller
    // double converts exactly.
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return i64(v);
}

// Only the x component is used, as a priority taken from a vector.
f32 VectorX(const gmVariable& v)
{
    f32 x, y, z;
    v.GetVector(x, y, z);
    return x;
}

// The thread named by argument i: the caller without the argument, null for
// an id that names no live thread (or an argument that is not an int).
gmThread* ThreadArg(gmThread* t, i32 i)
{
    // A missing argument means the caller itself; an int that names no thread gives null, as does
    // any other kind.
    if (i >= t->GetNumParams()) return t;
    const gmVariable& v = *t->Param(i);
    if (!v.IsInt()) return nullptr;
    return t->GetMachine()->FindThread(v.m_int);
}

bool IsCleanup(const gmThread* t) { return t->m_cleanupThread; }

gmRunGroup& GroupOf(gmMachine* m, const gmThread* t)
{
    // Masking keeps the index inside m_groups for a power-of-two kMaxRunGroups. With 16 groups,
    // for example, a group value of 17 reads group 1.
    return m->m_groups[t->m_group & (gmMachine::kMaxRunGroups - 1)];
}

bool IsLiveState(gmThreadState s)
{
    // Killed and exception states are not live, so the kill rounds never pick the same victim
    // twice.
    return s == GM_THREAD_RUNNING || s == GM_THREAD_SLEEPING || s == GM_THREAD_BLOCKED || s == GM_THREAD_SYS_PENDING;
}

// The value a thread was started with in its bottom stack slot.
gmVariable ThisOf(const gmThread* t) { return t->m_top > 0 ? t->m_stack[0] : gmVariable(); }

// --- types -------------------------------------------------------------------

int gmfVersion(gmThread* t)
{
    // The version string is pushed with its explicit length of 4.
    t->PushNewString("1.24", 4);
    return GM_OK;
}

int gmfTypeId(gmThread* t)
{
    // Without an argument nothing is pushed, and the script sees nothing returned.
    if (NumParams(t) > 0) t->PushInt(Arg(t, 0).m_type);
    return GM_OK;
}

int gmfTypeName(gmThread* t)
{
    if (NumParams(t) > 0) {
        gmMachine* m = t->GetMachine();
        const i32 type = Arg(t, 0).m_type;
        // A valid type with a name pushes that name; an unknown type id or a nameless type pushes
        // an empty string.
        if (m->IsValidType(type) && m->TypeRecord(type).m_name) t->PushString(m->TypeRecord(type).m_name);
        else t->PushNewString("");
    }
    return GM_OK;
}

int gmfTypeRegisterOperator(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    const gmVariable& type = Arg(t, 0);
    const gmVariable& name = Arg(t, 1);
    const gmVariable& fn = Arg(t, 2);
    // O_MAXOPERATORS marks both an unknown operator name and a name argument that is not a string.
    const gmOperator op = name.IsString() ? gmOperatorFromName(name.m_string->GetString()) : O_MAXOPERATORS;
    // Every check must pass before registering; any failure pushes 0 and changes nothing.
    if (!type.IsInt() || !m->IsValidType(type.m_int) || op == O_MAXOPERATORS || !fn.IsFunction() || !fn.m_function) {
        t->PushInt(0);
        return GM_OK;
    }
    m->SetTypeOperator(type.m_int, op, fn.m_function, nullptr);
    t->PushInt(1);
    return GM_OK;
}

int gmfTypeRegisterVariable(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    const gmVariable& type = Arg(t, 0);
    const gmVariable& name = Arg(t, 1);
    // The type id is checked: an id that names no type stores nothing.
    if (!type.IsInt() || !m->IsValidType(type.m_int) || name.IsNull()) return GM_OK;
    // A type without a variables table stores nothing, silently.
    gmTableObject* vars = m->GetTypeVariables(type.m_int);
    if (vars) vars->Set(m, name, Arg(t, 2));
    return GM_OK;
}

// --- collector ---------------------------------------------------------------

int gmfCollectGarbage(gmThread* t)
{
    const gmVariable& full = Arg(t, 0);
    // Only a nonzero int asks for a full collection; null, floats and other kinds run one step.
    // The pushed 1 or 0 is the collector's own answer.
    const bool ran = t->GetMachine()->RunGarbageCollector(full.IsInt() && full.m_int != 0);
    t->PushInt(ran ? 1 : 0);
    return GM_OK;
}

int gmfGetMemoryUsage(gmThread* t)
{
    t->PushInt(t->GetMachine()->GetSystemMemUsedForScript());
    return GM_OK;
}

int gmfSetDesiredHard(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // Only the hard limit changes; the current soft limit is passed back unchanged. A non-int
    // argument is ignored.
    if (Arg(t, 0).IsInt()) m->SetDesiredMemoryUsage(Arg(t, 0).m_int, m->GetDesiredSoftLimit());
    return GM_OK;
}

int gmfSetDesiredSoft(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // Mirror of the hard setter: the hard limit is kept and the soft one replaced.
    if (Arg(t, 0).IsInt()) m->SetDesiredMemoryUsage(m->GetDesiredHardLimit(), Arg(t, 0).m_int);
    return GM_OK;
}

int gmfGetDesiredHard(gmThread* t)
{
    t->PushInt(gmMachine::ClampToInt(t->GetMachine()->GetDesiredHardLimit()));
    return GM_OK;
}

int gmfGetDesiredSoft(gmThread* t)
{
    t->PushInt(gmMachine::ClampToInt(t->GetMachine()->GetDesiredSoftLimit()));
    return GM_OK;
}

int gmfSetDesiredAuto(gmThread* t)
{
    // The raw first word is tested instead of requiring an int, so any value whose first word is
    // nonzero turns automatic limits on.
    t->GetMachine()->SetAutoMemoryUsage(Arg(t, 0).m_word0 != 0);
    return GM_OK;
}

int gmfStatFullCollects(gmThread* t)
{
    t->PushInt(t->GetMachine()->m_statFullCollects);
    return GM_OK;
}

int gmfStatIncCollects(gmThread* t)
{
    t->PushInt(t->GetMachine()->m_statIncCycles);
    return GM_OK;
}

int gmfStatWarnings(gmThread* t)
{
    t->PushInt(t->GetMachine()->m_statWarnings);
    return GM_OK;
}

int gmfIsGCRunning(gmThread* t)
{
    // Pushes 1 while a cycle is incomplete, 0 when none is under way.
    t->PushInt(t->GetMachine()->GetGC()->IsCycleComplete() ? 0 : 1);
    return GM_OK;
}

int gmfSysTime(gmThread* t)
{
    // Group 0's clock serves as the script time, whatever group the caller is in.
    t->PushInt(t->GetMachine()->m_groups[0].m_clock);
    return GM_OK;
}

// --- running source ----------------------------------------------------------

int gmfDoString(gmThread* t)
{
    const gmVariable& source = Arg(t, 0);
    if (!source.IsString()) return GM_OK;
    const gmVariable& runNow = Arg(t, 1);
    // runNow defaults to true: it is absent, not an int, or a nonzero int. Only an explicit int 0
    // defers the run.
    const bool now = NumParams(t) < 2 || !runNow.IsInt() || runNow.m_int != 0;
    // A copy is taken so `this` outlives any stack change during RunSource; it is null when the
    // argument is absent.
    const gmVariable thisValue = Arg(t, 2);
    i32 id = 0;
    // The source text stays reachable from this thread's stack while it compiles.
    const int errors = t->GetMachine()->RunSource(source.m_string->GetString(), &id, now, nullptr, &thisValue);
    // Any compile error fails the call as an exception; the new thread's id is pushed only on
    // success.
    if (errors) return GM_EXCEPTION;
    t->PushInt(id);
    return GM_OK;
}

int gmfGlobals(gmThread* t)
{
    t->PushTable(t->GetMachine()->GetGlobals());
    return GM_OK;
}

// --- threads -----------------------------------------------------------------

int gmfThreadTime(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // Only a call with exactly one argument reads an id; no argument, or two or more, measures the
    // caller.
    gmThread* target = NumParams(t) == 1 ? ThreadArg(t, 0) : t;
    if (!target) {
        t->PushInt(0);
        return GM_OK;
    }
    // Unsigned subtraction keeps the difference right across clock wraparound. For example, a
    // start of 2147483640 and a clock wrapped to -2147483646 (2147483650 unsigned) give 10.
    t->PushInt(i32(u32(GroupOf(m, target).m_clock) - u32(target->m_startTime)));
    return GM_OK;
}

int gmfSetThreadTime(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    if (NumParams(t) >= 2) {
        // Two-argument form: an id that names no live thread returns without effect.
        gmThread* target = ThreadArg(t, 0);
        if (!target) return GM_OK;
        const gmVariable& ms = Arg(t, 1);
        // Ints are taken as they are and floats are saturated; every other kind counts as 0 ms.
        const i32 v = ms.IsInt() ? ms.m_int : (ms.IsFloat() ? SaturateToInt(ms.m_float) : 0);
        target->m_startTime = i32(u32(GroupOf(m, t).m_clock) - u32(v));
        return GM_OK;
    }
    const gmVariable& ms = Arg(t, 0);
    const i32 v = ms.IsInt() ? ms.m_int : (ms.IsFloat() ? SaturateToInt(ms.m_float) : 0);
    // The start is moved back by v, so a threadTime read right after gives v. For example, a clock
    // of 5000 and v of 1200 give a start of 3800.
    t->m_startTime = i32(u32(GroupOf(m, t).m_clock) - u32(v));
    return GM_OK;
}

int gmfThreadId(gmThread* t)
{
    t->PushInt(t->GetId());
    return GM_OK;
}

int gmfThreadIsAlive(gmThread* t)
{
    const gmVariable& id = Arg(t, 0);
    // Alive means FindThread finds it; a non-int id is never alive.
    t->PushInt(id.IsInt() && t->GetMachine()->FindThread(id.m_int) ? 1 : 0);
    return GM_OK;
}

// Visit context shared by threadAllIds and threadCount. With a null table it only counts.
struct IdCollector {
    gmMachine* machine;
    gmTableObject* table;
    i32 count;
};

bool CollectId(gmThread* thread, void* context)
{
    IdCollector* c = static_cast<IdCollector*>(context);
    // Ids go under the keys 0, 1, 2 and so on, in the order VisitThreads reaches the threads.
    if (c->table) c->table->Set(c->machine, gmVariable::Int(c->count), gmVariable::Int(thread->GetId()));
    ++c->count;
    // Returning true keeps the visit going over every thread.
    return true;
}

int gmfThreadAllIds(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    gmTableObject* table = m->NewTable();
    t->PushTable(table);  // reachable while it fills
    IdCollector c{m, table, 0};
    m->VisitThreads(&CollectId, &c);
    return GM_OK;
}

int gmfThreadCount(gmThread* t)
{
    // Counting only; no table is allocated.
    IdCollector c{t->GetMachine(), nullptr, 0};
    t->GetMachine()->VisitThreads(&CollectId, &c);
    t->PushInt(c.count);
    return GM_OK;
}

int gmfThreadKill(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // With no argument the caller ends, except a cleanup thread, which keeps running.
    if (NumParams(t) == 0) return IsCleanup(t) ? GM_OK : GM_SYS_KILL;
    const gmVariable& id = Arg(t, 0);
    // Null and the id 0 do nothing, but any other non-int fails the call.
    if (id.IsNull()) return GM_OK;
    if (!id.IsInt()) return GM_EXCEPTION;
    if (id.m_int == 0) return GM_OK;
    // Naming oneself behaves as the no-argument form.
    if (id.m_int == t->GetId()) return IsCleanup(t) ? GM_OK : GM_SYS_KILL;
    gmThread* target = m->FindThread(id.m_int);
    // An unknown id is ignored, and a thread running an exit block is spared.
    if (target && !IsCleanup(target)) m->SetThreadState(target, GM_THREAD_KILLED);
    return GM_OK;
}

int gmfThreadThis(gmThread* t)
{
    // An unknown id pushes null; a known one pushes its bottom stack slot, or null for an empty
    // stack.
    gmThread* target = ThreadArg(t, 0);
    if (target) t->Push(ThisOf(target));
    else t->PushNull();
    return GM_OK;
}

// threadKillAll (user data 0), threadKillMode (1), threadKillGroupMode (3).
struct KillMatch {
    // Never a victim, whatever it matches.
    gmThread* caller;
    int how;  // 0 object, 1 mode mask, 3 group
    // Compared by type and raw bits against each thread's bottom stack slot.
    gmVariable object;
    // Mode bits that a victim must all have; only the low 24 bits count.
    u32 mask;
    i32 group;
    // Fixed buffer for one round. Victims are killed only after the visit ends, never while
    // VisitThreads is walking.
    gmThread* victims[64];
    int count;
    // Set when the buffer filled and the visit stopped early, so the caller runs another round.
    bool more;
};

bool MatchForKill(gmThread* thread, void* context)
{
    KillMatch* k = static_cast<KillMatch*>(context);
    // The caller, exit-block threads and threads that are no longer live are passed over without
    // counting.
    if (thread == k->caller || IsCleanup(thread) || !IsLiveState(thread->GetState())) return true;
    bool match = false;
    switch (k->how) {
        case 0: {
            const gmVariable v = ThisOf(thread);
            // Identity, not equality: type and raw bits must both match. A value is matched only
            // by one with the same bits.
            match = v.m_type == k->object.m_type && v.m_bits == k->object.m_bits;
            break;
        }
        // Every given mode bit in the low 24 must be set on the thread. A mask of 0x5 needs bits 0
        // and 2, and a mask of 0 matches every thread.
        case 1: match = (thread->m_modeMask & k->mask & 0xFFFFFFu) == (k->mask & 0xFFFFFFu); break;
        case 3: match = thread->m_group == k->group; break;
        default: break;
    }
    if (!match) return true;
    // The buffer is full: the visit stops and another round is requested, since the rest may still
    // match.
    if (k->count == 64) {
        k->more = true;
        return false;
    }
    k->victims[k->count++] = thread;
    return true;
}

int gmfThreadKillAll(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // The function's user data, set in the registration table, selects the form: 0 for
    // threadKillAll, 1 for threadKillMode and 3 for threadKillGroupMode.
    const int how = int(reinterpret_cast<uintptr_t>(t->GetFunctionObject()->GetUserData()));
    const gmVariable first = Arg(t, 0);
    KillMatch k{};
    k.caller = t;
    // An int or null first argument chooses the mask or group form; threadKillAll refuses it as an
    // exception. Null gives a mask or group of 0.
    if (first.IsInt() || first.IsNull()) {
        if (how == 0) return GM_EXCEPTION;
        k.how = how;
        k.mask = first.IsInt() ? u32(first.m_int) : 0;
        k.group = first.IsInt() ? first.m_int : 0;
    } else {
        // Any other value switches every form to matching by `this`, whatever the user data said.
        k.how = 0;
        k.object = first;
    }
    // Killing runs exit blocks and may spawn threads: collect, then kill, and
    // go round again until nothing matches.
    do {
        // Each round starts with an empty buffer; victims already killed are no longer live and
        // are skipped.
        k.count = 0;
        k.more = false;
        m->VisitThreads(&MatchForKill, &k);
        // Victims are killed in the order they were found.
        for (int i = 0; i < k.count; ++i) m->SetThreadState(k.victims[i], GM_THREAD_KILLED);
    } while (k.more);
    const gmVariable& self = Arg(t, 1);
    // The caller ends only for a nonzero int killSelf, and never when it runs an exit block.
    if (self.IsInt() && self.m_int != 0 && !IsCleanup(t)) {
        // The mask and group forms end the caller unconditionally; the value form only when the
        // caller's own `this` is that value.
        if (k.how != 0) return GM_SYS_KILL;
        const gmVariable mine = ThisOf(t);
        if (mine.m_type == first.m_type && mine.m_bits == first.m_bits) return GM_SYS_KILL;
    }
    return GM_OK;
}

int gmfThread(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // Copied, since the caller's stack is read after the new thread is made.
    const gmVariable fn = Arg(t, 0);
    if (!fn.IsFunction() || !fn.m_function) return GM_OK;
    i32 id = 0;
    // Arguments after the function; the function check above guarantees at least one parameter, so
    // this is never negative.
    const i32 args = NumParams(t) - 1;
    // The new stack holds this, the function and the arguments, then the
    // call's frame and operands.
    const gmFunctionObject* f = fn.m_function;
    // Slots the call still needs beyond the pushed arguments: maximum operand depth plus
    // parameters and locals, less the arguments already there.
    const i64 frame = i64(f->m_maxStackSize) + f->m_numParamsLocals - args;
    // For script functions, room for this, the function, the arguments and the frame. For example,
    // a max stack of 10, 4 parameters and locals, and 2 arguments give a frame of 12 and 16
    // values. Native functions get the initial size.
    const i64 needed = f->m_native ? gmThread::kInitialStackValues : i64(args) + 2 + (frame > 0 ? frame : 0);
    gmThread* n = m->SpawnThread(&id, t->GetPriority(), gmThread::StackValuesFor(needed));
    // When the stack cannot grow, the new thread is killed and the caller gets nothing.
    if (!n->Touch(args + 2)) {
        m->SetThreadState(n, GM_THREAD_KILLED);
        return GM_OK;
    }
    // The new thread runs with the caller's `this`, not a value chosen by the script.
    n->Push(t->GetThis());
    n->Push(fn);
    for (i32 i = 0; i < args; ++i) n->Push(*t->Param(i + 1));
    // Arguments sit above this and the function, as PushStackFrame expects for the count given.
    const gmThreadState st = n->PushStackFrame(args);
    // A native function runs at once; when it failed or finished, so has the thread.
    if ((st == GM_THREAD_SYS_EXCEPTION || st == GM_THREAD_KILLED) && m->FindThread(id) == n)
        m->SetThreadState(n, GM_THREAD_KILLED);
    // The id is pushed even when the thread already ended inside PushStackFrame.
    t->PushInt(id);
    return GM_OK;
}

// Only the low 8 bits are kept: 300 gives 44 and -1 gives 255. A vector uses its x, and any other
// kind gives priority 0.
int PriorityFrom(const gmVariable& v)
{
    if (v.IsInt()) return v.m_int & 0xFF;
    if (v.IsFloat()) return SaturateToInt(v.m_float) & 0xFF;
    if (v.m_type == GM_VEC3) return SaturateToInt(VectorX(v)) & 0xFF;
    return 0;
}

int gmfSetThreadPriority(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    gmThread* target = t;
    gmVariable value = Arg(t, 0);
    // Two-argument form: the first is the id and the second the priority. With one argument the
    // caller is changed.
    if (NumParams(t) >= 2) {
        target = ThreadArg(t, 0);
        value = Arg(t, 1);
    }
    if (!target) {
        t->LogFormat("Invalid Thread ID specified to setThreadPriority");
        return GM_EXCEPTION;
    }
    // Read before the change so the old priority can be returned.
    const int previous = target->GetPriority();
    m->SetThreadPriority(target, PriorityFrom(value));
    t->PushInt(previous);
    return GM_OK;
}

int gmfGetThreadPriority(gmThread* t)
{
    gmThread* target = ThreadArg(t, 0);
    if (!target) {
        t->LogFormat("Invalid Thread ID specified to getThreadPriority");
        return GM_EXCEPTION;
    }
    t->PushInt(target->GetPriority());
    return GM_OK;
}

int gmfThreadGetMode(gmThread* t)
{
    gmThread* target = ThreadArg(t, 0);
    if (!target) {
        t->LogFormat("Invalid Thread ID specified to threadGetMode");
        return GM_EXCEPTION;
    }
    // Only the 24 mode bits are reported; the upper bits of m_modeMask stay hidden.
    t->PushInt(i32(target->m_modeMask & 0xFFFFFFu));
    return GM_OK;
}

int gmfThreadGetGroupMode(gmThread* t)
{
    gmThread* target = ThreadArg(t, 0);
    if (!target) {
        t->LogFormat("Invalid Thread ID specified to threadGetMode");
        return GM_EXCEPTION;
    }
    t->PushInt(target->m_group);
    return GM_OK;
}

int gmfThreadSetGroupMode(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    gmThread* target = t;
    gmVariable group = Arg(t, 0);
    if (NumParams(t) >= 2) {
        target = ThreadArg(t, 0);
        group = Arg(t, 1);
    }
    if (!target) {
        t->LogFormat("Invalid Thread ID specified to threadGetMode");
        return GM_EXCEPTION;
    }
    // A group that is not an int or is out of range returns quietly, before any change.
    if (!group.IsInt() || group.m_int < 0 || group.m_int >= m->m_groupCount) return GM_OK;
    const i32 callerClock = GroupOf(m, t).m_clock;
    i32 remaining = 0;
    // A sleeping thread is woken first and put back to sleep after the move, so its wait can be
    // rebuilt on the new group's clock.
    const bool wasSleeping = target->GetState() == GM_THREAD_SLEEPING;
    if (wasSleeping) {
        // Time left to sleep, measured against the caller's group clock with wraparound-proof
        // subtraction.
        remaining = i32(u32(target->m_wakeTime) - u32(callerClock));
        m->SetThreadState(target, GM_THREAD_RUNNING);
    }
    // Read before m_group changes, since GroupOf follows m_group.
    const i32 oldClock = GroupOf(m, target).m_clock;
    target->m_group = group.m_int;
    const gmRunGroup& g = m->m_groups[group.m_int];
    // The low 24 mode bits are replaced by the group's mask; the upper bits of m_modeMask are
    // kept.
    target->m_modeMask = (target->m_modeMask & ~0xFFFFFFu) | (g.m_mask & 0xFFFFFFu);
    // Thread time carries over: new start = new clock + (start - old clock). For example, an old
    // clock of 1000, a start of 400 (600 ms run) and a new clock of 50 give a start of -550, and
    // threadTime still reads 600.
    target->m_startTime = i32(u32(g.m_clock) + u32(target->m_startTime) - u32(oldClock));
    // A sleep already over leaves the thread running rather than sleeping for zero.
    if (wasSleeping && remaining > 0) {
        target->m_wakeTime = i32(u32(remaining) + u32(callerClock));
        m->SetThreadState(target, GM_THREAD_SLEEPING);
    }
    return GM_OK;
}

// --- run modes ---------------------------------------------------------------

u32 MaskArg(gmThread* t) { return Arg(t, 0).IsInt() ? u32(Arg(t, 0).m_int) : 0; }

int gmfGetRunMode(gmThread* t)
{
    t->PushInt(i32(t->GetMachine()->m_runMask));
    return GM_OK;
}

int gmfSetRunMode(gmThread* t)
{
    // The always-run bit is forced on, so SetRunMode can never clear it.
    t->GetMachine()->m_runMask = MaskArg(t) | gmMachine::kAlwaysRunBit;
    return GM_OK;
}

int gmfAddRunMode(gmThread* t)
{
    // Bits are only added; the always-run bit is not touched.
    t->GetMachine()->m_runMask |= MaskArg(t);
    return GM_OK;
}

int gmfRemoveRunMode(gmThread* t)
{
    // The complement is OR-ed with the always-run bit, so that bit survives. For example, removing
    // 0x800001 clears only bit 0.
    t->GetMachine()->m_runMask &= ~MaskArg(t) | gmMachine::kAlwaysRunBit;
    return GM_OK;
}

int gmfCreateRunGroup(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // When every group slot is used, nothing is pushed and nothing changes.
    if (m->m_groupCount >= gmMachine::kMaxRunGroups) return GM_OK;
    const u32 mask = MaskArg(t);
    // The new group takes the next free index, which is pushed as its id.
    const int index = m->m_groupCount++;
    m->m_groups[index].m_clock = 0;
    // The group keeps only kGroupMaskBits of the mask, while the run mode gets the whole mask.
    m->m_groups[index].m_mask = mask & gmMachine::kGroupMaskBits;
    m->m_runMask |= mask;
    t->PushInt(index);
    return GM_OK;
}

int gmfThreadParentId(gmThread* t)
{
    gmThread* target = ThreadArg(t, 0);
    // An unknown id gives 0, the same as a thread without a parent.
    t->PushInt(target ? target->m_parentId : 0);
    return GM_OK;
}

int gmfThreadSetParentId(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    gmThread* target = t;
    gmVariable parent = Arg(t, 0);
    if (NumParams(t) >= 2) {
        target = ThreadArg(t, 0);
        parent = Arg(t, 1);
        // Only the two-argument form can name a missing thread, and then nothing happens.
        if (!target) return GM_OK;
    }
    // A non-int parent clears the parent to 0.
    target->m_parentId = parent.IsInt() ? parent.m_int : 0;
    // Only the caller is ended for a parent that is not alive; another thread just keeps the dead
    // id.
    if (target == t && t->m_parentId != 0 && !m->FindThread(t->m_parentId)) return GM_SYS_KILL;
    return GM_OK;
}

int gmfYield(gmThread*) { return GM_SYS_YIELD; }
int gmfExit(gmThread*) { return GM_SYS_KILL; }
// Bound to both assert and print, which therefore do nothing.
int gmfNothing(gmThread*) { return GM_OK; }

int gmfSleep(gmThread* t)
{
    const gmVariable& v = Arg(t, 0);
    i32 ms = 0;
    // Seconds become milliseconds in unsigned arithmetic, so large counts wrap instead of causing
    // signed overflow; 3 gives 3000.
    if (v.IsInt()) ms = i32(u32(v.m_int) * 1000u);
    else if (v.IsFloat()) ms = SaturateToInt(std::floor(f64(v.m_float) * 1000.0));
    // The wake time is on the caller's group clock, the one its threadTime uses.
    t->m_wakeTime = i32(u32(GroupOf(t->GetMachine(), t).m_clock) + u32(ms));
    return GM_SYS_SLEEP;
}


// --- block and signal ----------------------------------------------------------

int gmfSignal(gmThread* t)
{
    // Without a value nothing is signalled.
    if (NumParams(t) < 1) return GM_OK;
    const gmVariable& dest = Arg(t, 1);
    // A missing or non-int destination gives 0, which the reference describes as every waiting
    // thread; the caller's id goes along as the sender.
    t->GetMachine()->Signal(Arg(t, 0), dest.IsInt() ? dest.m_int : 0, t->GetId());
    return GM_OK;
}

int gmfBlock(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    const i32 n = NumParams(t);
    if (n == 0) {
        // With no values, block only drops the caller's pending signals and returns at once.
        m->ReleasePendingSignals(t);
        return GM_OK;
    }
    // Block answers with the index of a value already signalled, -1 when the thread is now
    // waiting, or another negative to yield.
    const int r = m->Block(t, n, t->Param(0));
    if (r >= 0) {
        // A value already signalled is returned at once, without blocking.
        t->Push(*t->Param(r));
        return GM_OK;
    }
    return r == -1 ? GM_SYS_BLOCK : GM_SYS_YIELD;
}

// Blocks another thread on values; it wakes without a value pushed. For the
// caller itself the status to return (block, or yield when nothing was
// registered), else 0.
bool IsMidRun(const gmThread* caller, const gmThread* target);

// The mid-run check comes first, so such a target is left untouched and the call succeeds.
int BlockOther(gmThread* caller, gmThread* target, int count, const gmVariable* values)
{
    gmMachine* m = caller->GetMachine();
    if (IsMidRun(caller, target)) return GM_OK;
    const int r = m->Block(target, count, values);
    if (target == caller) {
        if (r >= 0) return GM_OK;
        // The flag marks the block for a wake with no value, since this path pushes none.
        if (r == -1) target->m_wokenWithoutValue = 1;
        return r == -1 ? GM_SYS_BLOCK : GM_SYS_YIELD;
    }
    if (r == -1) {
        // Another thread is moved into the blocked state here; the caller's own state follows from
        // the status it returns.
        m->SetThreadState(target, GM_THREAD_BLOCKED);
        target->m_wokenWithoutValue = 1;
    }
    return GM_OK;
}

// A thread other than the caller that is in the middle of a run (it called
// native code that ran this script) cannot be blocked or restarted under it.
bool IsMidRun(const gmThread* caller, const gmThread* target) { return target != caller && target->m_executing > 0; }

int gmfBlockThread(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    const gmVariable& id = Arg(t, 0);
    // A non-int id is treated as an unknown thread.
    gmThread* target = id.IsInt() ? m->FindThread(id.m_int) : nullptr;
    if (!target) {
        // An unknown id only logs; the call still succeeds.
        t->LogFormat("Invalid Thread %d specified to blockThread", id.IsInt() ? id.m_int : 0);
        return GM_OK;
    }
    // A thread already blocked fails the call as an exception rather than stacking a second block.
    if (target->GetState() == GM_THREAD_BLOCKED) {
        t->LogFormat("blockThread: Thread is already blocking internally");
        return GM_EXCEPTION;
    }
    // Values follow the id; with none, a null array and a count of 0 go to Block.
    const i32 n = NumParams(t) - 1;
    return BlockOther(t, target, n, n > 0 ? t->Param(1) : nullptr);
}

// Threads are gathered during the visit and blocked only after it ends.
struct ObjectThreads {
    gmThread* caller;
    gmVariable object;
    std::vector<gmThread*> found;
};

bool FindByThis(gmThread* thread, void* context)
{
    ObjectThreads* o = static_cast<ObjectThreads*>(context);
    const gmVariable v = ThisOf(thread);
    // The caller and threads already blocked are left out; the rest must hold the object, compared
    // by type and bits, in their bottom slot.
    if (thread != o->caller && thread->GetState() != GM_THREAD_BLOCKED && v.m_type == o->object.m_type &&
        v.m_bits == o->object.m_bits)
        o->found.push_back(thread);
    return true;
}

int gmfBlockThreadAll(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    const gmVariable object = Arg(t, 0);
    // An int object fails, since it cannot name threads by `this`.
    if (object.IsInt()) return GM_EXCEPTION;
    const i32 n = NumParams(t) - 2;
    std::vector<gmVariable> values;
    // The values are copied once so the same array serves every target and the caller.
    for (i32 i = 0; i < n; ++i) values.push_back(*t->Param(2 + i));
    ObjectThreads o{t, object, {}};
    m->VisitThreads(&FindByThis, &o);
    for (gmThread* other : o.found)
        if (other->GetState() != GM_THREAD_BLOCKED && other->GetState() != GM_THREAD_KILLED)
            BlockOther(t, other, n, values.data());
    const gmVariable& self = Arg(t, 1);
    const gmVariable mine = ThisOf(t);
    // blockSelf is tested on its raw first word. The caller blocks when the object is null or
    // equals its own `this`.
    if (self.m_word0 != 0 && (object.IsNull() || (mine.m_type == object.m_type && mine.m_bits == object.m_bits))) {
        // With no values the caller yields instead of calling Block.
        const int r = n > 0 ? m->Block(t, n, values.data()) : -2;
        if (r >= 0) {
            // The index refers to the copied array, which holds the same values as the arguments.
            t->Push(values[size_t(r)]);
            return GM_OK;
        }
        return r == -1 ? GM_SYS_BLOCK : GM_SYS_YIELD;
    }
    return GM_OK;
}

int gmfChain(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    gmThread* waitFor;
    gmThread* waiter;
    const gmVariable& a = Arg(t, 0);
    // With two ids the first is waited for and the second waits; with one id the caller is waited
    // for.
    if (NumParams(t) >= 2) {
        const gmVariable& b = Arg(t, 1);
        waitFor = a.IsInt() ? m->FindThread(a.m_int) : nullptr;
        waiter = b.IsInt() ? m->FindThread(b.m_int) : nullptr;
    } else {
        waitFor = t;
        waiter = a.IsInt() ? m->FindThread(a.m_int) : nullptr;
    }
    if (!waitFor || !waiter) {
        t->LogFormat("chain passed invalid thread ids");
        return GM_EXCEPTION;
    }
    // A thread that already ended cannot signal its death, so nothing is blocked and the call
    // succeeds.
    if (waitFor->GetState() == GM_THREAD_KILLED || waitFor->GetState() == GM_THREAD_EXCEPTION) return GM_OK;
    if (waiter->GetState() == GM_THREAD_BLOCKED) {
        t->LogFormat("chain passed thread that is already blocking");
        return GM_EXCEPTION;
    }
    // The waiter blocks on the value that the reference says is signalled when waitFor ends.
    const gmVariable key = gmMachine::DeathKey(waitFor);
    return BlockOther(t, waiter, 1, &key);
}

int gmfDeathSignal(gmThread* t)
{
    gmThread* target = t;
    if (NumParams(t) > 0) {
        const gmVariable& v = Arg(t, 0);
        if (v.IsNull()) return GM_OK;
        // The raw first word is used as the id, so a value of another kind is looked up by its
        // bits.
        target = t->GetMachine()->FindThread(i32(v.m_word0));
    }
    // An unknown thread pushes nothing.
    if (target) t->Push(gmMachine::DeathKey(target));
    return GM_OK;
}

// --- gmState -----------------------------------------------------------------

struct StateRecord {
    // The state function before the current one, which stateGetLast returns.
    gmFunctionObject* previous;
    // Set by every state change; stateGet returns it.
    gmFunctionObject* current;
    // Runs once when the thread leaves the current state; EnterState clears it before running it.
    gmFunctionObject* exit;
};

// "gmState" is the first type the machine defines after the built-in ones.
i32 StateType(const gmMachine* m)
{
    // The state type is recognized only if GM_USER is named "gmState"; 0 means there is none, and
    // every caller treats 0 that way.
    return m->IsValidType(GM_USER) && std::strcmp(m->TypeNameOf(GM_USER), "gmState") == 0 ? GM_USER : 0;
}

// Collector callback: it greys the three function pointers so a thread's state functions stay
// alive with its record. Each call reports 4 units of work.
bool StateTrace(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
    if (StateRecord* s = static_cast<StateRecord*>(object->m_user)) {
        gc->GreyObject(s->previous);
        gc->GreyObject(s->current);
        gc->GreyObject(s->exit);
    }
    workDone += 4;
    return true;
}

void StateDestruct(gmMachine* machine, gmUserObject* object)
{
    // Frees the record that EnterState got from Sys_Alloc; the cleared pointer keeps a second call
    // from freeing it again.
    if (object->m_user) machine->Sys_Free(object->m_user);
    object->m_user = nullptr;
}

StateRecord* StateOf(const gmThread* t)
{
    // An empty stack has no bottom slot and so no state.
    if (t->m_top <= 0) return nullptr;
    const gmVariable& v = t->m_stack[0];
    const i32 type = StateType(t->GetMachine());
    // The bottom slot must be a user object of the state type with a user object present.
    if (type == 0 || v.m_type != type || !v.m_user) return nullptr;
    return static_cast<StateRecord*>(v.m_user->m_user);
}

// Drops a thread's frames, block records and pending signals in place; its
// id, user word, priority, group and parent stay.
void ResetInPlace(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    // Blocked and pending threads are first set running; threads in other states keep them.
    if (t->GetState() == GM_THREAD_BLOCKED || t->GetState() == GM_THREAD_SYS_PENDING)
        m->SetThreadState(t, GM_THREAD_RUNNING);
    m->ReleaseBlockRecords(t);
    m->ReleasePendingSignals(t);
    t->ReleaseFrames();
    t->m_instruction = nullptr;
    t->m_wokenWithoutValue = 0;
    // Thread time starts again from zero in the new state.
    t->m_startTime = GroupOf(m, t).m_clock;
}

// Moves to the new state function: the exit function runs, the record is
// updated (or made), and the target's stack is rebuilt as
// [state, this, function, arguments...] with top just above. The arguments
// are copied from `args` first (they may live on the target's own stack).
// False when the target is gone or left its state meanwhile, and with
// `refused` set when the exit function could not run at this native nesting
// ("stack overflow" logged; nothing changed).
bool EnterState(gmThread* caller, gmThread* target, const gmVariable& fn, const gmVariable* args, i32 argCount,
                bool& refused)
{
    refused = false;
    gmMachine* m = caller->GetMachine();
    const i32 stateType = StateType(m);
    std::vector<gmVariable> saved(args, args + argCount);
    // Another thread keeps the this it runs with: below its function, or
    // above its state object when it already has a state.
    gmVariable thisValue = target == caller ? caller->GetThis() : ThisOf(target);
    // A target that already has a state holds [state, this, ...], so its `this` is slot 1, not
    // slot 0.
    if (target != caller && StateOf(target) && target->m_top > 1) thisValue = target->m_stack[1];
    gmVariable stateValue;
    if (StateRecord* s = StateOf(target)) {
        stateValue = target->m_stack[0];
        if (gmFunctionObject* exitFn = s->exit) {
            // When the machine refuses another native nesting level, the exit function cannot run,
            // so nothing at all is changed.
            if (!m->MayNestNative()) {
                refused = true;
                return false;
            }
            // Cleared before the run, so a state change made inside the exit function does not run
            // it a second time.
            s->exit = nullptr;
            const i32 targetId = target->GetId();
            // The exit function runs at once, with the target's `this`, on a new call thread of
            // 128 stack values.
            gmThread* e = m->CreateCallThread(thisValue, gmVariable::Function(exitFn), nullptr, 128);
            if (e) e->Execute();
            // The exit function may have killed the target or changed its state object.
            if (target->GetState() == GM_THREAD_KILLED || m->FindThread(targetId) != target) return false;
            // The record is read again, since the exit function may have replaced the thread's
            // state object.
            s = StateOf(target);
        }
        if (s) {
            // History moves one step: the old current becomes previous and the new function
            // becomes current.
            s->previous = s->current;
            s->current = fn.GetFunctionObjectSafe();
            s->exit = nullptr;
        }
    }
    // A thread without a state gets a new record whose previous is empty.
    if (stateValue.IsNull()) {
        StateRecord* s = static_cast<StateRecord*>(m->Sys_Alloc(sizeof(StateRecord)));
        s->previous = nullptr;
        s->current = fn.GetFunctionObjectSafe();
        s->exit = nullptr;
        // The user object owns the record; StateDestruct frees it when the object is collected.
        gmUserObject* u = m->NewUserObject(s, stateType);
        stateValue.SetUser(u, stateType);
    }
    ResetInPlace(target);
    // Room for state, this, function and every argument; when the stack cannot grow, the move
    // fails after the reset.
    if (!target->Touch(argCount + 3)) return false;
    // The stack is rebuilt from slot 0, dropping everything the thread held.
    target->m_top = 0;
    target->m_base = 0;
    target->Push(stateValue);
    target->Push(thisValue);
    target->Push(fn);
    for (const gmVariable& v : saved) target->Push(v);
    return true;
}

int gmfStateSet(gmThread* t)
{
    const gmVariable fn = Arg(t, 0);
    if (!fn.IsFunction() || !fn.m_function) return GM_OK;
    const i32 args = NumParams(t) - 1;
    bool refused;
    // The arguments are read from the caller's own stack, which is why EnterState copies them
    // before resetting.
    if (!EnterState(t, t, fn, t->Param(1), args, refused)) {
        // Killed by the exit function: the machine sees the state.
        if (!refused && t->GetState() == GM_THREAD_KILLED) return GM_OK;
        return GM_EXCEPTION;
    }
    // The machine calls what is now on the stack in place of this call.
    t->m_base = 3;
    return GM_SYS_STATE;
}

int gmfStateSetOnThread(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    const gmVariable& id = Arg(t, 0);
    // The caller's own id is refused, since this form assumes a target other than the caller.
    if (id.IsInt() && id.m_int == t->GetId()) {
        t->LogFormat("use setstate() on own thread");
        return GM_EXCEPTION;
    }
    gmThread* target = id.IsInt() ? m->FindThread(id.m_int) : nullptr;
    const gmVariable fn = Arg(t, 1);
    // An unknown id, a non-function or a thread in mid-run is ignored without error.
    if (!target || !fn.IsFunction() || !fn.m_function || IsMidRun(t, target)) return GM_OK;
    const i32 args = NumParams(t) - 2;
    bool refused;
    if (!EnterState(t, target, fn, t->Param(2), args, refused)) {
        if (refused) return GM_EXCEPTION;
        // On a failed move the target is killed, if it still exists and is not already killed. Its
        // stack may already have been reset.
        if (m->FindThread(id.m_int) == target && target->GetState() != GM_THREAD_KILLED)
            m->SetThreadState(target, GM_THREAD_KILLED);
        return GM_OK;
    }
    // The call frame is set up at once, so the target starts the state function at its next turn.
    const gmThreadState st = target->PushStackFrame(args);
    // Any state other than running after the frame push ends the target.
    if (st != GM_THREAD_RUNNING) {
        if (m->FindThread(id.m_int) == target && target->GetState() != GM_THREAD_KILLED)
            m->SetThreadState(target, GM_THREAD_KILLED);
        return GM_OK;
    }
    m->SetThreadState(target, GM_THREAD_RUNNING);
    return GM_OK;
}

int gmfStateGet(gmThread* t)
{
    gmThread* target = ThreadArg(t, 0);
    StateRecord* s = target ? StateOf(target) : nullptr;
    // Null is pushed when there is no state or no current function.
    if (s && s->current) t->PushFunction(s->current);
    else t->PushNull();
    return GM_OK;
}

int gmfStateGetLast(gmThread* t)
{
    gmThread* target = ThreadArg(t, 0);
    if (!target) {
        t->PushNull();
        return GM_OK;
    }
    StateRecord* s = StateOf(target);
    // Without a previous state nothing is pushed, unlike stateGet, which pushes null.
    if (s && s->previous) t->PushFunction(s->previous);
    return GM_OK;
}

int gmfStateSetExitFunction(gmThread* t)
{
    // Only a caller with a state keeps an exit function; without one the call does nothing.
    if (StateRecord* s = StateOf(t)) s->exit = Arg(t, 0).GetFunctionObjectSafe();
    return GM_OK;
}

// --- tables ------------------------------------------------------------------

int gmfTableClear(gmThread* t)
{
    // Any value that is not a table is ignored.
    if (gmTableObject* table = Arg(t, 0).GetTableObjectSafe()) table->Clear(t->GetMachine());
    return GM_OK;
}

int gmfTableCount(gmThread* t)
{
    gmTableObject* table = Arg(t, 0).GetTableObjectSafe();
    t->PushInt(table ? table->Count() : 0);
    return GM_OK;
}

int gmfTableFirst(gmThread* t)
{
    // Non-null user data selects the key, so tableFirstKey shares this function.
    const bool key = t->GetFunctionObject()->GetUserData() != nullptr;
    if (gmTableObject* table = Arg(t, 0).GetTableObjectSafe()) {
        i32 it = -2;
        gmVariable k, v;
        // An empty table pushes nothing.
        if (table->NextEntry(it, k, v)) t->Push(key ? k : v);
    }
    return GM_OK;
}

int gmfTableDuplicate(gmThread* t)
{
    // Only the table is new; a non-table pushes nothing.
    if (gmTableObject* table = Arg(t, 0).GetTableObjectSafe()) t->PushTable(table->Duplicate(t->GetMachine()));
    return GM_OK;
}

int gmfIsNull(gmThread* t)
{
    t->PushInt(Arg(t, 0).IsNull() ? 1 : 0);
    return GM_OK;
}

int gmfFormat(gmThread* t)
{
    const gmVariable& f = Arg(t, 0);
    if (!f.IsString()) return GM_OK;
    const i32 args = NumParams(t) - 1;
    // The arguments after the format string are passed in order; with none, a null array and count
    // 0.
    const std::string text = gmFormatText(f.m_string->GetString(), args > 0 ? t->Param(1) : nullptr, args);
    // Text too long for a script string fails the call.
    if (!gmStringLengthFits(t, i64(text.size()), "format")) return GM_EXCEPTION;
    // An empty result pushes nothing rather than an empty string.
    if (!text.empty()) t->PushNewString(text.data(), i32(text.size()));
    return GM_OK;
}

// --- format ------------------------------------------------------------------

enum ArgKind { kKindPercent, kKindInt, kKindFloat, kKindInt64, kKindString, kKindVector, kKindNone };

// Letters that tell a segment's kind, searched in the text after each '%'. 'l' and 'L' alone mean
// a 64-bit int, and 'v' a vector.
ArgKind KindOf(char c)
{
    if (c == '%') return kKindPercent;
    if (std::strchr("BCDIUXbcdiux", c)) return kKindInt;
    if (std::strchr("EFGefg", c)) return kKindFloat;
    if (c == 'L' || c == 'l') return kKindInt64;
    if (c == 'S' || c == 's') return kKindString;
    if (c == 'v') return kKindVector;
    return kKindNone;
}

// A 64-bit int keeps only its low 32 bits, so 0x100000005 gives 5. Floats saturate, and other
// kinds give 0.
i32 IntOf(const gmVariable& v)
{
    switch (v.m_type) {
        case GM_INT: return v.m_int;
        case GM_INT64: return i32(u32(u64(v.m_int64)));
        case GM_FLOAT: return SaturateToInt(v.m_float);
        default: return 0;
    }
}
// Only floats and ints convert; a 64-bit int or any other kind formats as 0.0.
f64 FloatOf(const gmVariable& v)
{
    if (v.IsFloat()) return v.m_float;
    if (v.IsInt()) return f64(v.m_int);
    return 0.0;
}
// Ints widen, floats saturate to the 64-bit range, and other kinds give 0.
i64 Int64Of(const gmVariable& v)
{
    switch (v.m_type) {
        case GM_INT: return v.m_int;
        case GM_INT64: return v.m_int64;
        case GM_FLOAT: return SaturateToInt64(v.m_float);
        default: return 0;
    }
}

// A conversion spec as this parser accepts it: flags, width, precision,
// length modifiers (skipped) and the conversion character.
struct Spec {
    // At most 5 distinct flag characters plus the terminator that BuildSpec copies.
    char flags[6] = {};
    // -1 means no width was given.
    int width = -1;
    // -1 means none was given; a '.' with no digits gives 0, as in printf.
    int precision = -1;
    char conversion = 0;
    const char* end = nullptr;       // after the conversion character
    // Kept so that "%l", "%L" and "%I" on their own can be read as the conversion.
    const char* modifier = nullptr;  // the last length-modifier letter skipped
};

// p points just past the '%' and limit at the segment end. The result is false when no conversion
// character comes before limit, though flags, width, precision and modifier may already be set.
bool ParseSpec(const char* p, const char* limit, Spec& s)
{
    int nf = 0;
    while (p < limit && std::strchr("-+ #0", *p) && *p) {
        // Repeated flags are dropped: "--0" keeps "-0".
        if (nf < 5 && !std::strchr(s.flags, *p)) s.flags[nf++] = *p;
        ++p;
    }
    auto number = [&](int& out) {
        int v = 0;
        bool any = false;
        while (p < limit && *p >= '0' && *p <= '9') {
            // The value stops growing once past 1000 and is capped at 100 afterwards. "%5000d"
            // reaches 5000, and any further digit leaves it there; the width becomes 100.
            v = v > 1000 ? v : v * 10 + (*p - '0');
            any = true;
            ++p;
        }
        if (any) out = v > 100 ? 100 : v;
        return any;
    };
    // '*' (a width or precision taken from the arguments) is dropped.
    while (p < limit && *p == '*') ++p;
    number(s.width);
    if (p < limit && *p == '.') {
        ++p;
        while (p < limit && *p == '*') ++p;
        if (!number(s.precision)) s.precision = 0;
    }
    // Length modifiers are dropped; the kind comes from the letter rule.
    while (p < limit) {
        if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'w') {
            s.modifier = p++;
        } else if (*p == 'I') {
            s.modifier = p++;
            // The digits of "I64" or "I32" are part of the modifier and are skipped with it.
            if (limit - p >= 2 && ((p[0] == '6' && p[1] == '4') || (p[0] == '3' && p[1] == '2'))) p += 2;
        } else {
            break;
        }
    }
    if (p >= limit) return false;
    s.conversion = *p;
    s.end = p + 1;
    return true;
}

// The printf conversion used for a letter of a kind, 0 when the letter is
// none the kind can print.
char PrintfConversion(ArgKind kind, char c)
{
    switch (kind) {
        case kKindInt:
        case kKindInt64:
            switch (c) {
                case 'd':
                case 'i':
                case 'D':
                case 'I':
                case 'l':
                // Every signed letter, including a standalone 'l' or 'L', prints as printf 'd'.
                case 'L': return 'd';
                case 'u':
                case 'U':
                case 'b':
                case 'B': return 'u';
                case 'x': return 'x';
                case 'X': return 'X';
                case 'o': return 'o';
                case 'c':
                // A character conversion is available only for 32-bit ints; a 64-bit value prints
                // as a decimal number.
                case 'C': return kind == kKindInt ? 'c' : 'd';
                default: return 0;
            }
        case kKindFloat:
        // e, f and g letters pass through; 'v' prints each component as 'f'.
        case kKindVector: return std::strchr("eEfFgG", c) ? c : (c == 'v' ? 'f' : 0);
        case kKindString: return (c == 's' || c == 'S') ? 's' : 0;
        default: return 0;
    }
}

// Rebuilds one printf spec from the parsed parts. For example, flags "-", width 8, precision 2 and
// conversion 'f' give "%-8.2f". With at most 5 flags, width and precision capped at 100 and "ll",
// it always fits the 64-byte buffer.
void BuildSpec(const Spec& s, char conversion, const char* length, char* out, size_t size)
{
    char width[16] = "", precision[16] = "";
    if (s.width >= 0) std::snprintf(width, sizeof(width), "%d", s.width);
    if (s.precision >= 0) std::snprintf(precision, sizeof(precision), ".%d", s.precision);
    std::snprintf(out, size, "%%%s%s%s%s%c", s.flags, width, precision, length, conversion);
}

// Upper bound on the bytes of one formatted conversion plus the literal text that follows it.
constexpr int kSegmentMax = 127;

}  // namespace

// Splits the format into segments, each starting at a '%' and running up to the next '%'. Each
// segment is formatted with the next argument and bounded to kSegmentMax bytes; text before the
// first '%' is copied as it is.
std::string gmFormatText(const char* format, const gmVariable* args, int argCount)
{
    std::string out;
    if (!format) return out;
    static const gmVariable kNull;
    int next = 0;
    // Past the last argument a null is read, but the index still advances, so later conversions
    // stay aligned.
    auto take = [&]() -> const gmVariable& { return next < argCount ? args[next++] : (++next, kNull); };
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        const char* segEnd;
        if (p[1] == '%') {
            // A "%%" is its own two-byte segment.
            segEnd = p + 2;
        } else {
            segEnd = p + 1;
            while (*segEnd && *segEnd != '%') ++segEnd;
        }
        const long length = segEnd - p;
        // The first conversion letter after the '%'.
        const char* letter = nullptr;
        // Segments of more than 63 bytes, and a lone '%' at the end, never get a letter. For these
        // the '%' is emitted and the rest is copied as plain text on later passes.
        if (length >= 2 && length <= 63) {
            for (const char* q = p + 1; q < segEnd; ++q)
                if (KindOf(*q) != kKindNone) {
                    letter = q;
                    break;
                }
        }
        if (!letter) {
            out.push_back('%');
            ++p;
            continue;
        }
        const ArgKind kind = KindOf(*letter);
        if (kind == kKindPercent) {
            out.push_back('%');
            p = segEnd;
            continue;
        }
        // The argument is taken before parsing, so a segment later copied as text still uses one.
        const gmVariable& arg = take();
        char piece[kSegmentMax + 1] = "";
        Spec s;
        const bool parsed = ParseSpec(p + 1, segEnd, s);
        char conv = parsed ? PrintfConversion(kind, s.conversion) : 0;
        // "%l", "%I" and "%L" on their own: the letter is the conversion.
        if (!conv && s.modifier && std::strchr("lLI", *s.modifier)) {
            s.conversion = *s.modifier;
            s.end = s.modifier + 1;
            conv = PrintfConversion(kind, s.conversion);
        }
        // A spec this parser does not accept is copied as text.
        if (!conv || (kind == kKindVector) != (s.conversion == 'v')) {
            out.append(p, size_t(length));
            p = segEnd;
            continue;
        }
        char spec[64];
        int n = 0;
        // Literal text starts right after the conversion character, unless a vector consumes its
        // digit.
        const char* tail = s.end;
        switch (kind) {
            case kKindInt:
                BuildSpec(s, conv, "", spec, sizeof(spec));
                // 'd' prints signed; u, x, X, o and c get the same bits as unsigned.
                n = conv == 'd' ? std::snprintf(piece, sizeof(piece), spec, IntOf(arg))
                                : std::snprintf(piece, sizeof(piece), spec, u32(IntOf(arg)));
                break;
            case kKindInt64:
                // The "ll" length matches the long long argument passed below.
                BuildSpec(s, conv, "ll", spec, sizeof(spec));
                n = conv == 'd' ? std::snprintf(piece, sizeof(piece), spec, static_cast<long long>(Int64Of(arg)))
                                : std::snprintf(piece, sizeof(piece), spec,
                                                static_cast<unsigned long long>(Int64Of(arg)));
                break;
            case kKindFloat:
                BuildSpec(s, conv, "", spec, sizeof(spec));
                n = std::snprintf(piece, sizeof(piece), spec, FloatOf(arg));
                break;
            case kKindString: {
                BuildSpec(s, 's', "", spec, sizeof(spec));
                // A non-string argument prints as empty text, still padded to the width.
                const char* text = arg.IsString() ? arg.m_string->GetString() : "";
                n = std::snprintf(piece, sizeof(piece), spec, text);
                break;
            }
            case kKindVector: {
                f32 c[4] = {0, 0, 0, 0};
                // Any other kind goes through gmGetVector4; the zero-filled array stays as the
                // default for components it does not set.
                if (arg.m_type == GM_VEC3) arg.GetVector(c[0], c[1], c[2]);
                else gmGetVector4(arg, c);
                const char digit = s.end < segEnd ? *s.end : 0;
                // A digit after 'v' gives the component count: "%.2v3" prints three components. No
                // digit, or another digit, prints "(ERR,ERR,ERR)".
                const int count = digit == '2' ? 2 : digit == '3' ? 3 : digit == '4' ? 4 : 0;
                // The literal text goes on after the digit.
                tail = digit ? s.end + 1 : s.end;
                if (count == 0) {
                    n = std::snprintf(piece, sizeof(piece), "(ERR,ERR,ERR)");
                    break;
                }
                BuildSpec(s, 'f', "", spec, sizeof(spec));
                n = std::snprintf(piece, sizeof(piece), "(");
                // Stops once the piece is nearly full, so a long vector ends truncated rather than
                // overrunning.
                for (int i = 0; i < count && n >= 0 && n < kSegmentMax; ++i) {
                    const int m = std::snprintf(piece + n, sizeof(piece) - size_t(n), spec, f64(c[i]));
                    if (m < 0) break;
                    n += m;
                    if (n >= kSegmentMax) break;
                    // A comma goes between components and ')' after the last.
                    n += std::snprintf(piece + n, sizeof(piece) - size_t(n), i + 1 < count ? "," : ")");
                }
                break;
            }
            default: break;
        }
        if (n < 0) n = 0;
        // snprintf returns the length it wanted, so n is capped to what the piece holds.
        if (n > kSegmentMax) n = kSegmentMax;
        // The literal text after the conversion shares the segment's bound.
        const long room = kSegmentMax - n;
        // For example, a 120-byte conversion leaves room for 7 bytes of the following literal
        // text, and the rest of the segment is dropped.
        long rest = segEnd - tail;
        if (rest > room) rest = room;
        out.append(piece, size_t(n));
        if (rest > 0) out.append(tail, size_t(rest));
        p = segEnd;
    }
    return out;
}

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Thread times are milliseconds of the thread's run group clock, which
// advances with the game's updates while the group's mode runs. "id" is a
// thread id; where an id is optional the caller is meant without it.

GM_DOC_TABLE_PAGE("globals", "language",
                  "The functions every script can call without a table: values and types, the garbage collector, "
                  "threads (make, sleep, block, signal, kill), run modes, thread states, text formatting, tables "
                  "and numbers, and the game's own global functions and constants.",
                  "language.md");

GM_DOC_TYPE_PAGE("gmState", "language",
                 "The state record of a thread that uses `stateSet`: its current, previous and exit state functions. "
                 "It sits at the bottom of the thread's stack; scripts only pass it on.",
                 "Made by the first `stateSet` or `stateSetOnThread` on a thread; collected with the thread.",
                 "language.md");

// Builds one reference row for a kill form; the three forms share the killSelf parameter and the
// exit-block note.
#define DOC_KILL_BY(name, what, first)                                                                        \
    {name, first "; killSelf: int = 0 -- 1 to end the caller too", "nothing",                  \
     what " Threads of exit blocks are spared; the caller ends too with killSelf (in the value form only when it " \
     "was started with that value)."}
// Each row holds the name, the parameters, what is returned and a description.
const gmDocRow kMachineDocs[] = {
    {"gmVersion", "", "string -- \"1.24\"", "The version of the script language."},
    {"typeId", "value: any -- the value asked about", "int or nothing -- nothing without a value", "The type id of the value's type."},
    {"typeName", "value: any -- the value asked about", "string or nothing -- \"int\", \"float\", \"table\" ...; nothing without a value",
     "The name of the value's type; an empty string for a type without a name."},
    {"typeRegisterOperator",
     "type: int -- a type id; operator: string -- \"add\", \"getdot\", \"eq\" ...; function: function -- the operator, called with the operands",
     "int -- 1 registered, 0 refused",
     "Makes the script function the type's operator of that name. An unknown type or operator name, or a "
     "non-function, registers nothing and gives 0."},
    {"typeRegisterVariable", "type: int -- a type id; name: any -- the key; value: any -- the value stored", "nothing",
     "Stores the value in the type's variables, where `value.name` of every value of the type finds it. An unknown "
     "type or a null name stores nothing."},
    {"sysCollectGarbage", "full: int = 0 -- 1 for a full collection", "int -- 1 when a full collection ran",
     "Runs the garbage collector: one step, or a whole collection with full."},
    {"sysGetMemoryUsage", "", "int -- bytes", "The memory the scripts use now."},
    {"sysSetDesiredMemoryUsageHard", "bytes: int -- other kinds are ignored", "nothing",
     "Sets the hard limit: above it the collector finishes a whole collection at once."},
    {"sysSetDesiredMemoryUsageSoft", "bytes: int -- other kinds are ignored", "nothing",
     "Sets the soft limit: above it the collector starts a cycle."},
    {"sysGetDesiredMemoryUsageHard", "", "int -- bytes", "The hard limit of the collector."},
    {"sysGetDesiredMemoryUsageSoft", "", "int -- bytes", "The soft limit of the collector."},
    {"sysSetDesiredMemoryUsageAuto", "on: int -- 1 on, 0 off", "nothing",
     "Lets the collector set its limits after each full collection from the memory still in use (hard 1.5 "
     "times it, soft 90 % of hard)."},
    {"sysGetStatsGCNumFullCollects", "", "int", "The number of full collections so far."},
    {"sysGetStatsGCNumIncCollects", "", "int", "The number of collection cycles run in steps so far."},
    {"sysGetStatsGCNumWarnings", "", "int",
     "The number of times a collection cycle started within 100 collector steps of the last one: a sign that the "
     "memory limits are too low."},
    {"sysIsGCRunning", "", "int -- 1 or 0", "Whether a collection cycle is under way."},
    {"sysTime", "", "int -- milliseconds", "The clock of the first run group: the game's script time."},
    {"doString",
     "source: string -- script text; runNow: int = 1 -- 0 to start at the next update; "
     "this: any = null -- the value `this` in the script",
     "int or nothing -- the new thread's id",
     "Compiles the text and runs it on a new thread. Text that does not compile logs its errors and the call "
     "fails; a source of another kind does nothing."},
    {"globals", "", "table", "The global table itself."},
    {"threadTime", "id: int = (caller) -- a thread id", "int -- milliseconds",
     "How long the thread has run, on its group's clock; 0 for an id of no live thread."},
    {"setThreadTime", "id: int = (caller) -- given with ms only; ms: int or float -- milliseconds", "nothing",
     "Sets how long the thread counts as having run. An id of no live thread does nothing."},
    {"threadId", "", "int", "The id of the calling thread."},
    {"threadIsAlive", "id: int -- a thread id", "int -- 1 or 0", "Whether the id names a live thread."},
    {"threadAllIds", "", "table -- ids under the keys 0, 1, 2 ...", "The ids of all threads."},
    {"threadCount", "", "int", "The number of threads."},
    {"threadKill", "id: int = (caller) -- 0 or null does nothing", "nothing",
     "Kills the thread (a thread running an exit block is spared); without an id or with its own the caller ends. "
     "An id of another kind is an error and the call fails."},
    {"threadThis", "id: int = (caller) -- a thread id", "any -- null for an unknown id",
     "The value `this` the thread was started with."},
    DOC_KILL_BY("threadKillAll", "Kills every other thread started with the value as `this`.",
                "object: any -- not an int"),
    DOC_KILL_BY("threadKillMode",
                "Kills every other thread whose mode has all bits of the mask (a value that is not an int: every "
                "thread started with it as `this`).",
                "mask: int or any -- mode bits, 0-23"),
    DOC_KILL_BY("threadKillGroupMode",
                "Kills every other thread of the run group (a value that is not an int: every thread started with "
                "it as `this`).",
                "group: int or any -- a run group index"),
    {"thread", "function: function -- what the thread runs; ...: any -- passed to the function", "int or nothing -- the new thread's id",
     "Starts a thread at the caller's priority that calls the function with the caller's `this` and the "
     "arguments; it runs when the scheduler reaches it. A non-function starts nothing."},
    {"setThreadPriority", "id: int = (caller) -- given with priority only; priority: int or float -- 0-255",
     "int -- the previous priority",
     "Sets the thread's priority (lower runs first). An id of no live thread logs \"Invalid Thread ID specified "
     "to setThreadPriority\" and fails."},
    {"getThreadPriority", "id: int = (caller) -- a thread id", "int -- 0-255",
     "The thread's priority. An id of no live thread logs \"Invalid Thread ID specified to getThreadPriority\" "
     "and fails."},
    {"threadGetMode", "id: int = (caller) -- a thread id", "int -- mode bits 0-23",
     "The thread's mode mask: it runs while the run mode has at least one of these bits. An id of no live thread "
     "logs \"Invalid Thread ID specified to threadGetMode\" and fails."},
    {"threadGetGroupMode", "id: int = (caller) -- a thread id", "int -- a run group index",
     "The thread's run group. An id of no live thread logs \"Invalid Thread ID specified to threadGetMode\" and "
     "fails."},
    {"threadSetGroupMode", "id: int = (caller) -- given with group only; group: int -- a run group index",
     "nothing",
     "Moves the thread to the run group, keeping its thread time and its time left to sleep; a group that does not "
     "exist does nothing. An id of no live thread logs \"Invalid Thread ID specified to threadGetMode\" and fails."},
    {"GetRunMode", "", "int -- mode bits",
     "The run mode: a thread runs while the run mode has at least one of its mode bits, and a run group's clock "
     "advances while it has at least one of the group's."},
    {"SetRunMode", "mask: int -- mode bits", "nothing", "Sets the run mode (the always-run bit 0x800000 stays)."},
    {"AddRunMode", "mask: int -- mode bits", "nothing", "Adds the bits to the run mode."},
    {"RemoveRunMode", "mask: int -- mode bits", "nothing",
     "Takes the bits out of the run mode (the always-run bit 0x800000 stays); a thread pauses once the run mode "
     "has none of its mode bits left."},
    {"CreateRunGroup", "mask: int -- mode bits 0-22", "int or nothing -- the new group's index",
     "Adds a run group with its own clock from 0 and the mode bits, and adds the bits to the run mode; nothing "
     "when the 16 groups exist."},
    {"threadParentId", "id: int = (caller) -- a thread id", "int -- 0 for none or an unknown id", "The thread's parent id."},
    {"threadSetParentId", "id: int = (caller) -- given with parent only; parent: int -- a thread id, 0 for none",
     "nothing",
     "Sets the thread's parent; the caller ends when it is given a parent that is not alive. An unknown id does "
     "nothing."},
    {"yield", "", "nothing", "Lets the other threads run; the caller goes on at its next turn."},
    {"exit", "", "nothing", "Ends the calling thread."},
    {"assert", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"sleep", "seconds: float or int -- other kinds sleep 0", "nothing",
     "Pauses the caller for the time on its group's clock (whole milliseconds, rounded down)."},
    {"signal", "value: any -- what the threads block on; id: int = (all) -- only this thread", "nothing",
     "Wakes the threads blocked on the value (or only the thread given), in the order they blocked; a signal no "
     "thread waits for is lost."},
    {"block", "...: any -- the values to wait for", "any -- the value signalled",
     "Waits until one of the values is signalled and gives that value. Without values it drops the caller's "
     "pending signals; with only nulls it yields."},
    {"blockThread", "id: int -- the thread to block; ...: any -- the values to wait for", "nothing",
     "Makes the other thread wait for one of the values. An unknown id logs \"Invalid Thread N specified to "
     "blockThread\" (N the id) and does nothing; a thread already blocked logs \"blockThread: Thread is "
     "already blocking internally\" and the call fails."},
    {"blockThreadAll", "object: any -- not an int; blockSelf: int -- 1 to block the caller too; ...: any -- the values",
     "any or nothing -- with blockSelf, the value signalled",
     "Makes every thread started with the object as `this` wait for one of the values, and with blockSelf the "
     "caller too (when it was started with it, or the object is null). An int object is an error and the call "
     "fails."},
    {"chain", "a: int -- a thread id; b: int = (none) -- a thread id", "nothing",
     "With one id, thread a waits until the caller ends; with two, thread b waits until thread a ends. An unknown "
     "id logs \"chain passed invalid thread ids\", a waiter already blocked \"chain passed thread that is already "
     "blocking\", and the call fails."},
    {"deathSignal", "id: int = (caller) -- a thread id", "int or nothing -- nothing for null or an unknown id",
     "The value signalled when the thread ends; `block( deathSignal( id ) )` waits for it."},
    {"stateSet", "function: function -- the new state; ...: any -- passed to the function", "nothing -- never returns",
     "Moves the caller to a new state: the exit function of the old state runs first, then the thread drops all "
     "it was doing and calls the function as its only call. A non-function does nothing."},
    {"stateSetOnThread", "id: int -- the thread to move; function: function -- the new state; ...: any -- passed to the function", "nothing",
     "Moves another thread to a new state, as `stateSet`; it starts in it at its next turn. An unknown id or a "
     "non-function does nothing; the caller's own id logs \"use setstate() on own thread\" and fails."},
    {"stateGet", "id: int = (caller) -- a thread id", "function or null", "The thread's current state function; null without one."},
    {"stateGetLast", "id: int = (caller) -- a thread id", "function or nothing -- null for an unknown id",
     "The thread's previous state function."},
    {"stateSetExitFunction", "function: function or null -- null clears it", "nothing",
     "Sets the function that runs when the caller leaves its current state; without a state it does nothing."},
    {"tableClear", "table: table -- other kinds are ignored", "nothing", "Removes every entry of the table."},
    {"tableCount", "table: table -- the table counted", "int -- 0 for another kind", "The number of entries of the table."},
    {"tableFirst", "table: table -- the table read", "any or nothing -- nothing when empty",
     "The value of the table's first entry (in the order entries were added)."},
    {"tableFirstKey", "table: table -- the table read", "any or nothing -- nothing when empty",
     "The key of the table's first entry (in the order entries were added)."},
    {"tableDuplicate", "table: table -- the table copied", "table or nothing -- nothing for another kind",
     "A new table with the same entries (the values themselves are shared, not copied)."},
    {"format", "format: string -- printf-like; ...: any -- one per conversion",
     "string or nothing -- nothing when empty",
     "Formats the arguments: %d %i %u %x %c take ints, %f %e %g floats, %l 64-bit ints, %s strings and %.2v3 a "
     "vector as (x,y,z) (v2, v3, v4 components); each conversion with its text makes at most 127 bytes. A format "
     "of another kind gives nothing."},
    {"isNull", "value: any -- the value tested", "int -- 1 or 0", "Whether the value is null."},
};
#undef DOC_KILL_BY
GM_DOC_TABLE("globals", kMachineDocs);

// Gives 0 when the gmState type is missing or not at GM_USER.
i32 gmStateTypeId(const gmMachine* machine) { return StateType(machine); }

void gmMachineLibRegister(gmMachine* machine)
{
    // Each entry holds the name, the function and its user data. Shared functions read the user
    // data to pick their form: the kill forms, and tableFirst against tableFirstKey.
    static const gmFunctionEntry kLib[] = {
        {"gmVersion", gmfVersion, nullptr},
        {"typeId", gmfTypeId, nullptr},
        {"typeName", gmfTypeName, nullptr},
        {"typeRegisterOperator", gmfTypeRegisterOperator, nullptr},
        {"typeRegisterVariable", gmfTypeRegisterVariable, nullptr},
        {"sysCollectGarbage", gmfCollectGarbage, nullptr},
        {"sysGetMemoryUsage", gmfGetMemoryUsage, nullptr},
        {"sysSetDesiredMemoryUsageHard", gmfSetDesiredHard, nullptr},
        {"sysSetDesiredMemoryUsageSoft", gmfSetDesiredSoft, nullptr},
        {"sysGetDesiredMemoryUsageHard", gmfGetDesiredHard, nullptr},
        {"sysGetDesiredMemoryUsageSoft", gmfGetDesiredSoft, nullptr},
        {"sysSetDesiredMemoryUsageAuto", gmfSetDesiredAuto, nullptr},
        {"sysGetStatsGCNumFullCollects", gmfStatFullCollects, nullptr},
        {"sysGetStatsGCNumIncCollects", gmfStatIncCollects, nullptr},
        {"sysGetStatsGCNumWarnings", gmfStatWarnings, nullptr},
        {"sysIsGCRunning", gmfIsGCRunning, nullptr},
        {"sysTime", gmfSysTime, nullptr},
        {"doString", gmfDoString, nullptr},
        {"globals", gmfGlobals, nullptr},
        {"threadTime", gmfThreadTime, nullptr},
        {"setThreadTime", gmfSetThreadTime, nullptr},
        {"threadId", gmfThreadId, nullptr},
        {"threadIsAlive", gmfThreadIsAlive, nullptr},
        {"threadAllIds", gmfThreadAllIds, nullptr},
        {"threadCount", gmfThreadCount, nullptr},
        {"threadKill", gmfThreadKill, nullptr},
        {"threadThis", gmfThreadThis, nullptr},
        {"threadKillAll", gmfThreadKillAll, reinterpret_cast<const void*>(uintptr_t(0))},
        {"threadKillMode", gmfThreadKillAll, reinterpret_cast<const void*>(uintptr_t(1))},
        {"threadKillGroupMode", gmfThreadKillAll, reinterpret_cast<const void*>(uintptr_t(3))},
        {"thread", gmfThread, nullptr},
        {"setThreadPriority", gmfSetThreadPriority, nullptr},
        {"getThreadPriority", gmfGetThreadPriority, nullptr},
        {"threadGetMode", gmfThreadGetMode, nullptr},
        {"threadGetGroupMode", gmfThreadGetGroupMode, nullptr},
        {"threadSetGroupMode", gmfThreadSetGroupMode, nullptr},
        {"GetRunMode", gmfGetRunMode, nullptr},
        {"SetRunMode", gmfSetRunMode, nullptr},
        {"AddRunMode", gmfAddRunMode, nullptr},
        {"RemoveRunMode", gmfRemoveRunMode, nullptr},
        {"CreateRunGroup", gmfCreateRunGroup, nullptr},
        {"threadParentId", gmfThreadParentId, nullptr},
        {"threadSetParentId", gmfThreadSetParentId, nullptr},
        {"yield", gmfYield, nullptr},
        {"exit", gmfExit, nullptr},
        {"assert", gmfNothing, nullptr},
        {"print", gmfNothing, nullptr},
        {"sleep", gmfSleep, nullptr},
        {"signal", gmfSignal, nullptr},
        {"block", gmfBlock, nullptr},
        {"blockThread", gmfBlockThread, nullptr},
        {"blockThreadAll", gmfBlockThreadAll, nullptr},
        {"chain", gmfChain, nullptr},
        {"deathSignal", gmfDeathSignal, nullptr},
        {"stateSet", gmfStateSet, nullptr},
        {"stateSetOnThread", gmfStateSetOnThread, nullptr},
        {"stateGet", gmfStateGet, nullptr},
        {"stateGetLast", gmfStateGetLast, nullptr},
        {"stateSetExitFunction", gmfStateSetExitFunction, nullptr},
        {"tableClear", gmfTableClear, nullptr},
        {"tableCount", gmfTableCount, nullptr},
        {"tableFirst", gmfTableFirst, nullptr},
        {"tableFirstKey", gmfTableFirst, reinterpret_cast<const void*>(uintptr_t(1))},
        {"tableDuplicate", gmfTableDuplicate, nullptr},
        {"format", gmfFormat, nullptr},
        {"isNull", gmfIsNull, nullptr},
    };
    // The count is taken from the array, so adding an entry needs no other change.
    machine->AddFunctionTable(kLib, int(sizeof(kLib) / sizeof(kLib[0])));

    // StateType recognizes this type only when this call yields GM_USER, which requires that no
    // type was defined earlier.
    const i32 type = machine->DefineType("gmState");
    // The trace callback keeps the state functions alive, and the destructor frees the record.
    machine->SetTypeCallbacks(type, &StateTrace, &StateDestruct, nullptr);
    // Array shuffles draw from the process-wide generator.
    gmSetArrayRandomSource(&gmRandomBelow);
}
