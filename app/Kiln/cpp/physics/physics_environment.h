// The physics environment: the tile world and game object manager that
// interactors and bodies work against, and the gravity the bodies fall by.
#pragma once
#include "app/Kiln/cpp/game/game_object.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace kiln {

constexpr f32 kDefaultGravityStrength = 0.3f;

class PhysicsEnvironment : public common::StrongHandledObject<PhysicsEnvironment> {
public:
    PhysicsEnvironment() = default;

    // The tile world, its update in flight waited for; null without one.
    TileWorldPhysical* GetTileWorld() const
    {
        TileWorldPhysical* world = m_tileWorld.Get();
        if (world) world->SettleUpdate();
        return world;
    }
    void SetTileWorld(TileWorldPhysical* world) { m_tileWorld = world; }
    // Drops the tile world (the manager stays).
    void Release() { m_tileWorld.Release(); }
    GameObjectManager* GetGameObjectManager() const { return m_manager.Get(); }
    void SetGameObjectManager(GameObjectManager* manager) { m_manager = manager; }

    const Float4& GetGravityNormal() const { return m_gravityNormal; }
    void SetGravityNormal(f32 x, f32 y) { m_gravityNormal = {x, y, 0, 0}; }
    f32 GetGravityStrength() const { return m_gravityStrength; }
    void SetGravityStrength(f32 g) { m_gravityStrength = g; }
    // Normal x strength.
    Float4 GetGravity() const { return {m_gravityNormal.x * m_gravityStrength, m_gravityNormal.y * m_gravityStrength, 0, 0}; }
    // Kept for scripts; no step reads it.
    const Float4& GetAirFriction() const { return m_airFriction; }
    void SetAirFriction(f32 x, f32 y) { m_airFriction = {x, y, 0, 0}; }

private:
    common::StrongHandle<TileWorldPhysical> m_tileWorld;
    common::StrongHandle<GameObjectManager> m_manager;
    Float4 m_gravityNormal{0, -1, 0, 0};
    f32 m_gravityStrength = kDefaultGravityStrength;
    Float4 m_airFriction;
};

}  // namespace kiln
