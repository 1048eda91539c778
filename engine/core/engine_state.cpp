/*
 * Runs the state tree's transitions and the root's frame loop. Entering a state makes it active,
 * pushing a child onto an active state suspends it, and removing the last child of an inactive
 * state resumes it. Update and OnExit walk snapshots of the child list, so a child may unlink
 * itself or a sibling meanwhile. EngineState_c builds its first state from the "GameState"
 * variable through its factory, then ticks until its children are gone or a quit is requested.
 */
#include "engine/core/engine_state.h"

#include "engine/config/config_system.h"
#include "engine/core/component_system.h"
#include "engine/core/engine.h"
#include "engine/core/hashed_name.h"

namespace orm {

bool State_c::Unlink(State_c* child) {
    const i32 index = m_children.Find(child);
    if (index < 0) return false;
    m_children.EraseAt(index);
    return true;
}

void State_c::SnapshotChildren(Array<State_c*>& out) const {
    out.Reserve(m_children.Size());
    for (State_c* child : m_children) out.PushBack(child);
}

void State_c::PushChild(State_c* child) {
    if (!child) return;
    child->m_parent = this;
    if (m_active) OnSuspend(child);
    m_children.PushBack(child);
    child->OnEnter(this);
}

void State_c::AddChild(State_c* child) {
    if (!child) return;
    child->m_parent = this;
    m_children.PushBack(child);
    child->OnEnter(this);
}

void State_c::RemoveChild(State_c* child) {
    if (!child) return;
    child->OnExit();
    Unlink(child);
    // The resume goes only to a state left with no children; it is passed the removed child, which
    // is already unlinked.
    if (!m_active && m_children.IsEmpty()) OnResume(child);
}

void State_c::RemoveChildIfNotLast(State_c* child) {
    // While siblings remain, the parent stays suspended; only removing the last child can resume
    // it.
    if (m_children.Size() > 1) {
        if (child) child->OnExit();
        Unlink(child);
    } else {
        RemoveChild(child);
    }
}

void State_c::RemoveSelf() {
    if (m_parent) m_parent->RemoveChildIfNotLast(this);
}

void State_c::PopAll() {
    if (m_parent) {
        m_parent->RemoveChild(this);
        return;
    }
    while (!m_children.IsEmpty()) {
        const i32 before = m_children.Size();
        RemoveChild(m_children[0]);
        // If an overriding RemoveChild leaves the child linked, it is erased here so each pass
        // shrinks the list: three children take three passes.
        if (m_children.Size() >= before) m_children.EraseAt(0);  // never loop for ever
    }
}

void State_c::Update(f32 dt) {
    // A snapshot, so that a child may remove itself or a sibling while updating;
    // a state removed meanwhile is skipped.
    Array<State_c*> children;
    SnapshotChildren(children);
    for (State_c* child : children) {
        // States added during the loop are not in the snapshot and are first updated next frame.
        if (m_children.Find(child) < 0) continue;
        child->Update(dt);
    }
}

void State_c::OnEnter(State_c*) { m_active = true; }

void State_c::OnExit() {
    Array<State_c*> children;
    SnapshotChildren(children);
    // Suspended children are skipped.
    for (State_c* child : children)
        if (child->m_active) child->OnExit();
}

void State_c::OnSuspend(State_c*) { m_active = false; }

void State_c::OnResume(State_c*) { m_active = true; }

// bestDepth is shared across the whole walk, so ties go to the first state found. If sibling
// children A and B both ask, A sets bestDepth to 1 and B returns null. A parent wins only when
// nothing below it asked.
State_c* State_c::FindDeepest(int depth, int* bestDepth) {
    State_c* best = nullptr;
    for (State_c* child : m_children) {
        State_c* found = child->FindDeepest(depth + 1, bestDepth);
        if (found) best = found;
    }
    if (m_topUpdate && depth > *bestDepth) {
        *bestDepth = depth;
        best = this;
    }
    return best;
}

State_c* State_c::FindDeepestTopUpdater() {
    // Starting at -1 lets the root itself win at depth 0.
    int bestDepth = -1;
    return FindDeepest(0, &bestDepth);
}

// Two names with the same hash share one factory slot, and the later registration replaces the
// earlier.
u32 EngineState_c::ClassKey(const char* className) { return HashedName_c(className).GetHash(); }

void EngineState_c::RegisterFactory(const char* className, Creator creator) {
    if (className && creator) m_factories[ClassKey(className)] = creator;
}

String_c EngineState_c::StateClassName(const char* value) {
    String_c name(value);
    const u32 length = name.Length();
    // "Menu" becomes "Menu_c", "Menu_c" stays, "Logic" stays because it ends in 'c', and an empty
    // value becomes "_c".
    if (length == 0 || (name.CStr()[length - 1] != '_' && name.CStr()[length - 1] != 'c')) name += "_c";
    return name;
}

State_c* EngineState_c::CreateInitialState() {
    ConfigSystem_c* config = GetConfigSystem();
    ConfigVar_c* var = config ? config->FindVar("GameState", "") : nullptr;
    if (!var) return nullptr;
    const String_c value = var->type == kConfigString ? var->text : var->ToString();
    const String_c className = StateClassName(value.CStr());
    Creator* creator = m_factories.Find(ClassKey(className.CStr()));
    return creator ? (*creator)() : nullptr;
}

void EngineState_c::Run() {
    Engine_c* engine = GetEngine();
    State_c* initial = CreateInitialState();
    if (initial) PushChild(initial);
    while (!m_children.IsEmpty() && engine && !engine->IsQuitRequested()) Tick(engine);
    // Only the initial state is deleted; PopAll unlinks any others without freeing them.
    if (initial) {
        PopAll();
        delete initial;
    }
}

void EngineState_c::Tick(Engine_c* engine) {
    if (!engine) return;
    // The engine updates first, so dt is this frame's clamped time.
    engine->Update();
    const f32 dt = engine->GetFrameTime();
    if (ComponentSystem_c* components = GetComponentSystem()) components->Update(dt);
    State_c::Update(dt);
    // No top update runs once this frame's updates emptied the stack or asked to quit.
    if (!m_children.IsEmpty() && !engine->IsQuitRequested()) {
        State_c* top = FindDeepestTopUpdater();
        if (top) top->TopUpdate();
    }
}

}  // namespace orm
