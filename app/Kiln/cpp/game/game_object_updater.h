// Game-object updaters: each binds the parts of one moving thing (physics
// body, tile interactor, collision object) and advances them by one frame;
// the updater manager of a world runs its registered updaters once a frame
// in registration order, with the world's tile world and collision grid.
//
// The basic frame: solve the body against the tiles, copy its position,
// velocity and mass into the collision object, enter that into the grid,
// move the sprite hierarchy's root to the body and update it, count the
// frame. An updater lacking a part (or a manager lacking the
// grid) skips the steps that need it and says so once.
//
// The floating updater first samples the tile grid just above and below its
// interactor's box; in a float tile it cancels gravity, pushes the body up
// and brakes its vertical speed.
#pragma once
#include "app/Kiln/cpp/collision/collision_organizer_tiled.h"
#include "app/Kiln/cpp/physics/physics_body.h"
#include "engine/common/intrusive_list.h"
#include "lib/varrow_display/sprite_hierarchy.h"

class gmMachine;
struct gmVariable;

namespace kiln {

class GameObjectUpdaterManager;

class GameObjectUpdater : public common::StrongHandledObject<GameObjectUpdater>, public common::IntrusiveList::Node {
public:
    ~GameObjectUpdater() override = default;  // the node leaves its list
    virtual void Update(GameObjectUpdaterManager& manager) = 0;
};

class GameObjectUpdaterBasic : public GameObjectUpdater {
public:
    void Update(GameObjectUpdaterManager& manager) override;

    void SetPhysicsBody(PhysicsBodyInterface* body) { Set(m_body, body); }
    void SetTileInteractor(PhysicsTileInteractor* interactor) { Set(m_interactor, interactor); }
    void SetCollisionObject(CollisionObject* object) { Set(m_collision, object); }
    void SetSpriteHierarchy(plexa2d::BaseHierarchy* hierarchy) { Set(m_hierarchy, hierarchy); }
    PhysicsBodyInterface* GetPhysicsBody() const { return m_body.Get(); }
    PhysicsTileInteractor* GetTileInteractor() const { return m_interactor.Get(); }
    CollisionObject* GetCollisionObject() const { return m_collision.Get(); }
    plexa2d::BaseHierarchy* GetSpriteHierarchy() const { return m_hierarchy.Get(); }
    i32 GetElapsedFrame() const { return m_elapsedFrames; }

protected:
    // The basic frame's steps.
    void UpdateBasic(GameObjectUpdaterManager& manager);
    // Enters the collision object into the manager's grid.
    void EnterCollisionObject(GameObjectUpdaterManager& manager);
    void CountFrame() { ++m_elapsedFrames; }
    // Logs, once for this updater, that a part is missing.
    void ReportMissing(const char* what);

private:
    template <class T>
    static void Set(common::StrongHandle<T>& held, T* object)
    {
        if (held.Get() != object) held = object;
    }

    common::StrongHandle<PhysicsBodyInterface> m_body;
    common::StrongHandle<PhysicsTileInteractor> m_interactor;
    common::StrongHandle<CollisionObject> m_collision;
    common::StrongHandle<plexa2d::BaseHierarchy> m_hierarchy;
    i32 m_elapsedFrames = 0;
    bool m_reported = false;
};

class GameObjectUpdaterFloater : public GameObjectUpdaterBasic {
public:
    static constexpr u32 kFloatAttribute = 512;

    void Update(GameObjectUpdaterManager& manager) override;

    void SetFloatForce(f32 v) { m_floatForce = v; }
    void SetFloatBrake(f32 v) { m_floatBrake = v; }
    void SetFloatMaxSpeed(f32 v) { m_floatMaxSpeed = v; }
    void SetFloatMargin(f32 upper, f32 lower)
    {
        m_upperMargin = upper;
        m_lowerMargin = lower;
    }
    bool InFloatTile() const { return m_inFloatTile; }

private:
    // Whether a float tile lies at either sample point (outside the grid
    // there is none).
    bool SampleFloat(const TileWorldPhysical& world) const;
    void Float();

    f32 m_floatForce = 0;
    f32 m_floatBrake = 0;
    f32 m_floatMaxSpeed = 0;
    f32 m_upperMargin = 0;
    f32 m_lowerMargin = 0;
    bool m_inFloatTile = false;
};

class GameObjectUpdaterManager : public common::StrongHandledObject<GameObjectUpdaterManager> {
public:
    GameObjectUpdaterManager();
    ~GameObjectUpdaterManager() override;

    // Links the updater after the head (out of any list it was in): it runs
    // last.
    void RegisterUpdater(GameObjectUpdater& updater);
    // Takes the updater out of whatever list holds it.
    static void UnregisterUpdater(GameObjectUpdater& updater) { updater.Unlink(); }
    // Every registered updater, earliest registered first.
    void Update();
    // Unlinks every updater; the services stay.
    void Release();

    void SetTileWorld(TileWorldPhysical* world);
    void SetCollisionOrganizer(CollisionOrganizerTiled* organizer);
    void SetPhysicsEnvironment(PhysicsEnvironment* environment);
    // The tile world, its update in flight waited for; null without one.
    TileWorldPhysical* GetTileWorld() const
    {
        TileWorldPhysical* world = m_tileWorld.Get();
        if (world) world->SettleUpdate();
        return world;
    }
    CollisionOrganizerTiled* GetCollisionOrganizer() const { return m_organizer.Get(); }
    PhysicsEnvironment* GetPhysicsEnvironment() const { return m_environment.Get(); }

private:
    common::IntrusiveList::Node m_head;
    common::StrongHandle<TileWorldPhysical> m_tileWorld;
    common::StrongHandle<CollisionOrganizerTiled> m_organizer;
    common::StrongHandle<PhysicsEnvironment> m_environment;
};

// The script types RegisterUpdater and UnregisterUpdater accept, with how
// each finds the updater inside its wrapper.
using UpdaterFromNative = GameObjectUpdater* (*)(void* native);
void AddGameObjectUpdaterScriptType(i32 type, UpdaterFromNative from);
void ClearGameObjectUpdaterScriptTypes();
// The updater a script value wraps when its type is in the set, else null.
GameObjectUpdater* GetGameObjectUpdaterFromVariable(const gmVariable& value);

}  // namespace kiln
