#include "engine/core/engine_state.h"

#include <algorithm>

#include "engine/config/config_system.h"
#include "engine/core/component_system.h"
#include "engine/core/engine.h"
#include "engine/core/interim_sync.h"

namespace orm {

bool State_c::Unlink(State_c* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return false;
    m_children.erase(it);
    return true;
}

void State_c::PushChild(State_c* child) {
    if (!child) return;
    child->m_parent = this;
    if (m_active) OnSuspend(child);
    m_children.push_back(child);
    child->OnEnter(this);
}

void State_c::AddChild(State_c* child) {
    if (!child) return;
    child->m_parent = this;
    m_children.push_back(child);
    child->OnEnter(this);
}

void State_c::RemoveChild(State_c* child) {
    if (!child) return;
    child->OnExit();
    Unlink(child);
    if (!m_active && m_children.empty()) OnResume(child);
}

void State_c::RemoveChildIfNotLast(State_c* child) {
    if (m_children.size() > 1) {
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
    while (!m_children.empty()) {
        const size_t before = m_children.size();
        RemoveChild(m_children.front());
        if (m_children.size() >= before) m_children.erase(m_children.begin());  // never loop for ever
    }
}

void State_c::Update(f32 dt) {
    // A snapshot, so that a child may remove itself or a sibling while updating;
    // a state removed meanwhile is skipped.
    const std::vector<State_c*> children = m_children;
    for (State_c* child : children) {
        if (std::find(m_children.begin(), m_children.end(), child) == m_children.end()) continue;
        child->Update(dt);
    }
}

void State_c::OnEnter(State_c*) { m_active = true; }

void State_c::OnExit() {
    const std::vector<State_c*> children = m_children;
    for (State_c* child : children)
        if (child->m_active) child->OnExit();
}

void State_c::OnSuspend(State_c*) { m_active = false; }

void State_c::OnResume(State_c*) { m_active = true; }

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
    int bestDepth = -1;
    return FindDeepest(0, &bestDepth);
}

u32 EngineState_c::ClassKey(const char* className) { return interim::Fnv1HashString(className); }

void EngineState_c::RegisterFactory(const char* className, Creator creator) {
    if (className && creator) m_factories[ClassKey(className)] = creator;
}

std::string EngineState_c::StateClassName(const std::string& value) {
    if (!value.empty() && (value.back() == '_' || value.back() == 'c')) return value;
    return value + "_c";
}

State_c* EngineState_c::CreateInitialState() {
    ConfigSystem_c* config = GetConfigSystem();
    ConfigVar_c* var = config ? config->FindVar("GameState", "") : nullptr;
    if (!var) return nullptr;
    const std::string className = StateClassName(var->text);
    auto it = m_factories.find(ClassKey(className.c_str()));
    return it == m_factories.end() ? nullptr : it->second();
}

void EngineState_c::Run() {
    Engine_c* engine = GetEngine();
    State_c* initial = CreateInitialState();
    if (initial) PushChild(initial);
    while (!m_children.empty() && engine && !engine->IsQuitRequested()) Tick(engine);
    if (initial) {
        PopAll();
        delete initial;
    }
}

void EngineState_c::Tick(Engine_c* engine) {
    if (!engine) return;
    engine->Update();
    const f32 dt = engine->GetFrameTime();
    if (ComponentSystem_c* components = GetComponentSystem()) components->Update(dt);
    State_c::Update(dt);
    if (!m_children.empty() && !engine->IsQuitRequested()) {
        State_c* top = FindDeepestTopUpdater();
        if (top) top->TopUpdate();
    }
}

}  // namespace orm
