#include "app/Kiln/cpp/game/game_object_bind.h"

#include "app/Kiln/cpp/game/game_background.h"
#include "app/Kiln/cpp/game/game_object.h"
#include "app/Kiln/cpp/game/game_object_updater_bind.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "script/gmTableObject.h"

using kiln::GameObject;
using kiln::GameObjectManager;
using kiln::GameObjectUpdaterBasic;
using kiln::GameObjectUpdaterFloater;
using kiln::GameObjectUpdaterManager;
namespace bind = kiln::bind;

namespace {

const gmBindingRecord kGameObjectRecords[] = {
    bind::Method<"SetType", +[](GameObject& o, bind::Int type) { o.SetType(type.v); }>(),
    bind::Method<"GetType", +[](GameObject& o) { return o.GetType(); }>(),
    bind::Method<"GetUniqueId", +[](GameObject& o) { return o.GetUniqueId(); }>(),
    bind::Method<"AddTags", +[](GameObject& o, bind::Int mask) { o.AddTags(u32(mask.v)); }>(),
    bind::Method<"RemoveTags", +[](GameObject& o, bind::Int mask) { o.RemoveTags(u32(mask.v)); }>(),
    bind::Method<"ClearTags", +[](GameObject& o) { o.ClearTags(); }>(),
    bind::Method<"AnyOfTags", +[](GameObject& o, bind::Int mask) { return o.AnyOfTags(u32(mask.v)); }>(),
    bind::Method<"AllOfTags", +[](GameObject& o, bind::Int mask) { return o.AllOfTags(u32(mask.v)); }>(),
    bind::Method<"GetRawTags", +[](GameObject& o) { return o.GetRawTags(); }>(),
    bind::Method<"Hide", +[](GameObject& o) { o.Hide(); }>(),
};

const gmBindingRecord kManagerRecords[] = {
    bind::Method<"Release", +[](GameObjectManager& m) { m.Release(); }>(),
    bind::Method<"AddObject", +[](GameObjectManager& m, bind::Obj<GameObject> o) { m.AddObject(o.p); }>(),
    bind::Method<"RemoveObject", +[](GameObjectManager& m, bind::Obj<GameObject> o) { m.RemoveObject(o.p); }>(),
    bind::Method<"IsObjectType",
                 +[](GameObjectManager& m, bind::Int id, bind::Int type) { return m.IsObjectType(id.v, type.v); }>(),
    bind::Method<"IsRemovedObject",
                 +[](GameObjectManager& m, bind::Obj<GameObject> o) { return m.IsRemovedObject(o.p); }>(),
};

// --- background --------------------------------------------------------------------------------

using kiln::GameBackground;
kiln::Float4 F4(bind::Vec v) { return {v.x, v.y, 0, 0}; }

const gmBindingRecord kBackgroundRecords[] = {
    bind::Method<"Draw", +[](GameBackground& b, bind::Vec p0, bind::Vec p1, bind::OptInt flags) {
        b.Draw(F4(p0), F4(p1), flags.v);
    }>(),
    bind::Method<"Release", +[](GameBackground& b) { b.Release(); }>(),
    bind::Method<"SetBgTexture", +[](GameBackground& b, bind::Obj<tyx::TextureObject> t) { b.SetBgTexture(t.p); }>(),
    bind::Method<"SetBgTextureSize", +[](GameBackground& b, bind::Vec v) { b.SetBgTextureSize(v.x, v.y); }>(),
    bind::Method<"SetBgTextureOffset", +[](GameBackground& b, bind::Vec v) { b.SetBgTextureOffset(v.x, v.y); }>(),
};
const gmBindingClass kBackgroundClass = bind::Class("GameBackground", kBackgroundRecords);

// --- updaters and their manager ---------------------------------------------------------------

constexpr auto kBasicRecords = kiln::updater_bind::UpdaterRecords<GameObjectUpdaterBasic>();
constexpr auto kFloaterRecords = kiln::updater_bind::FloaterRecords<GameObjectUpdaterFloater>();

using UpdaterManager = GameObjectUpdaterManager;
const gmBindingRecord kUpdaterManagerRecords[] = {
    bind::Method<"Release", +[](UpdaterManager& m) { m.Release(); }>(),
    bind::Method<"Update", +[](UpdaterManager& m) { m.Update(); }>(),
    bind::Method<"SetTileWorld", +[](UpdaterManager& m, bind::Obj<kiln::TileWorldPhysical> w) { m.SetTileWorld(w.p); }>(),
    bind::Method<"SetPhysicsEnvironment",
                 +[](UpdaterManager& m, bind::Obj<kiln::PhysicsEnvironment> e) { m.SetPhysicsEnvironment(e.p); }>(),
    bind::Method<"SetCollisionOrganizer",
                 +[](UpdaterManager& m, bind::Obj<kiln::CollisionOrganizerTiled> o) { m.SetCollisionOrganizer(o.p); }>(),
    // Values of other types name no updater and change nothing.
    bind::Method<"RegisterUpdater",
                 +[](UpdaterManager& m, bind::Value v) {
                     if (kiln::GameObjectUpdater* u = kiln::GetGameObjectUpdaterFromVariable(v.v)) m.RegisterUpdater(*u);
                 }>(),
    bind::Method<"UnregisterUpdater",
                 +[](UpdaterManager&, bind::Value v) {
                     if (kiln::GameObjectUpdater* u = kiln::GetGameObjectUpdaterFromVariable(v.v))
                         UpdaterManager::UnregisterUpdater(*u);
                 }>(),
};

// The grid a manager holds keeps its table's callbacks.
bool TraceUpdaterManager(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
    if (const UpdaterManager* m = static_cast<const UpdaterManager*>(object->m_user))
        if (const kiln::CollisionOrganizerTiled* grid = m->GetCollisionOrganizer()) grid->Trace(gc, workDone);
    return true;
}

const gmBindingClass kBasicClass = bind::Class("GameObjectUpdaterBasic", kBasicRecords);
const gmBindingClass kFloaterClass = bind::Class("GameObjectUpdaterFloater", kFloaterRecords);
const gmBindingClass kUpdaterManagerClass = bind::Class("GameObjectUpdaterManager", kUpdaterManagerRecords);

const gmBindingClass kGameObjectClass = bind::Class("GameObject", kGameObjectRecords);
const gmBindingClass kManagerClass = bind::Class("GameObjectManager", kManagerRecords);

const gmFunctionEntry kGameObjectTable[] = {
    bind::Function<"AddObjectType", +[](bind::Str name) { kiln::AddObjectType(name.v); }>(),
    bind::Function<"ClearObjectTypes", +[]() { kiln::ClearObjectTypes(); }>(),
    bind::Function<"GetNumsObjectType", +[]() { return kiln::GetNumsObjectType(); }>(),
};

constexpr gmNativeFunction kNewGameObject =
    bind::FunctionOf<"NewGameObject", +[](bind::Ctx& c) { return bind::NewWrapped(c.Machine(), new GameObject()); }>();
constexpr gmNativeFunction kNewGameObjectManager =
    bind::FunctionOf<"NewGameObjectManager",
                     +[](bind::Ctx& c) { return bind::NewWrapped(c.Machine(), new GameObjectManager()); }>();

template <class T>
gmVariable NewPlain(bind::Ctx& c)
{
    return bind::NewWrapped(c.Machine(), new T());
}
constexpr gmNativeFunction kNewGameBackground = bind::FunctionOf<"NewGameBackground", &NewPlain<GameBackground>>();
constexpr gmNativeFunction kNewUpdaterManager =
    bind::FunctionOf<"NewGameObjectUpdaterManager", &NewPlain<UpdaterManager>>();

}  // namespace

void RegisterGameObjectLibrary(gmMachine* machine)
{
    StrongWrapper<GameObject>::Register(machine, kGameObjectClass, kNewGameObject);
    StrongWrapper<GameObjectManager>::Register(machine, kManagerClass, kNewGameObjectManager);
    StrongWrapper<GameBackground>::Register(machine, kBackgroundClass, kNewGameBackground);
    kiln::updater_bind::RegisterUpdaterType<GameObjectUpdaterBasic, "NewGameObjectUpdaterBasic">(machine, kBasicClass);
    kiln::updater_bind::RegisterUpdaterType<GameObjectUpdaterFloater, "NewGameObjectUpdaterFloater">(machine,
                                                                                                  kFloaterClass);
    StrongWrapper<UpdaterManager>::Register(machine, kUpdaterManagerClass, kNewUpdaterManager, &TraceUpdaterManager);
    machine->AddFunctionTable(kGameObjectTable, int(std::size(kGameObjectTable)), "GameObject");
    machine->GetGlobals()->SetByName(machine, "g_GAME_OBJECT_INVALID_ID", gmVariable::Int(kiln::kInvalidGameObjectId));
}
