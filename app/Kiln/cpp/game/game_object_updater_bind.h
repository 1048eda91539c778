// Script rows shared by every updater type (the basic, floating, plant and
// item updaters) and their registration into the updater script type set.
#pragma once
#include "app/Kiln/cpp/game/game_object_updater.h"
#include "app/Kiln/cpp/script_bind_table.h"

namespace kiln::updater_bind {

constexpr auto kSetPhysicsBody = +[](GameObjectUpdaterBasic& u, bind::Ctx& c, bind::Value v) {
    u.SetPhysicsBody(GetPhysicsBodyFromVariable(c.Machine(), v.v));
};
constexpr auto kSetTileInteractor = +[](GameObjectUpdaterBasic& u, bind::Obj<PhysicsTileInteractor> i) {
    u.SetTileInteractor(i.p);
};
constexpr auto kSetCollisionObject = +[](GameObjectUpdaterBasic& u, bind::Obj<CollisionObject> o) {
    u.SetCollisionObject(o.p);
};
constexpr auto kSetSpriteHierarchy = +[](GameObjectUpdaterBasic& u, bind::Obj<plexa2d::SpriteHierarchy> h) {
    u.SetSpriteHierarchy(h.p);
};
constexpr auto kGetElapsedFrame = +[](GameObjectUpdaterBasic& u) { return u.GetElapsedFrame(); };

// The methods of every updater type U.
template <class U>
constexpr std::array<gmBindingRecord, 5> UpdaterRecords()
{
    return {
        bind::MethodOf<"SetPhysicsBody", kSetPhysicsBody, U>(),
        bind::MethodOf<"SetTileInteractor", kSetTileInteractor, U>(),
        bind::MethodOf<"SetCollisionObject", kSetCollisionObject, U>(),
        bind::MethodOf<"SetSpriteHierarchy", kSetSpriteHierarchy, U>(),
        bind::MethodOf<"GetElapsedFrame", kGetElapsedFrame, U>(),
    };
}

constexpr auto kInFloatTile = +[](GameObjectUpdaterFloater& u) { return u.InFloatTile(); };
constexpr auto kSetFloatForce = +[](GameObjectUpdaterFloater& u, bind::Number v) { u.SetFloatForce(v.v); };
constexpr auto kSetFloatBrake = +[](GameObjectUpdaterFloater& u, bind::Number v) { u.SetFloatBrake(v.v); };
constexpr auto kSetFloatMaxSpeed = +[](GameObjectUpdaterFloater& u, bind::Number v) { u.SetFloatMaxSpeed(v.v); };
// Both margins are read (and checked) before either changes.
constexpr auto kSetFloatMargin = +[](GameObjectUpdaterFloater& u, bind::NamedNumber<"_Value0"> upper,
                                     bind::NamedNumber<"_Value1"> lower) { u.SetFloatMargin(upper.v, lower.v); };

// The floating methods of every floating updater type U.
template <class U>
constexpr auto FloaterRecords()
{
    return bind::Join(UpdaterRecords<U>(), std::array{
                                               bind::MethodOf<"InFloatTile", kInFloatTile, U>(),
                                               bind::MethodOf<"SetFloatForce", kSetFloatForce, U>(),
                                               bind::MethodOf<"SetFloatBrake", kSetFloatBrake, U>(),
                                               bind::MethodOf<"SetFloatMaxSpeed", kSetFloatMaxSpeed, U>(),
                                               bind::MethodOf<"SetFloatMargin", kSetFloatMargin, U>(),
                                           });
}

template <class U>
GameObjectUpdater* UpdaterOf(void* native)
{
    return static_cast<U*>(native);
}

template <class U>
gmVariable NewUpdater(bind::Ctx& c)
{
    return bind::NewWrapped(c.Machine(), new U());
}

// Registers script type U and adds it to the updater script type set.
template <class U, bind::Name N>
void RegisterUpdaterType(gmMachine* machine, const gmBindingClass& binding)
{
    const i32 type = StrongWrapper<U>::Register(machine, binding, bind::FunctionOf<N, &NewUpdater<U>>());
    AddGameObjectUpdaterScriptType(type, &UpdaterOf<U>);
}

}  // namespace kiln::updater_bind
