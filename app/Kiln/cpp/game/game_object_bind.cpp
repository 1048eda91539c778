#include "app/Kiln/cpp/game/game_object_bind.h"

#include "app/Kiln/cpp/game/game_object.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "script/gmTableObject.h"

using kiln::GameObject;
using kiln::GameObjectManager;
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

}  // namespace

void RegisterGameObjectLibrary(gmMachine* machine)
{
    StrongWrapper<GameObject>::Register(machine, kGameObjectClass, kNewGameObject);
    StrongWrapper<GameObjectManager>::Register(machine, kManagerClass, kNewGameObjectManager);
    machine->AddFunctionTable(kGameObjectTable, int(std::size(kGameObjectTable)), "GameObject");
    machine->GetGlobals()->SetByName(machine, "g_GAME_OBJECT_INVALID_ID", gmVariable::Int(kiln::kInvalidGameObjectId));
}
