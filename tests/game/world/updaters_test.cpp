// Game-object updaters on a small tile world: the basic frame's copy into
// the collision object, the floating updater's sampling and braking (the
// expected state before the solve given by hand, then both bodies solved
// alike), item updaters matching the general ones, plants that do not move,
// and updaters or managers lacking a part.
#include <gtest/gtest.h>

#include "app/Kiln/cpp/ecology/ecology_flora_updater.h"
#include "app/Kiln/cpp/item/item_updater.h"
#include "tests/game/physics/tile_fixture.h"

namespace {

using namespace kiln;

// A float tile at picture cell (1, 1): world x 64..96, y 64..96.
const physics_test::TileFixture& FloatWorld()
{
    // The static initialiser builds this fixture once, and every Rig in this file shares it.
    static const physics_test::TileFixture f = physics_test::BuildTileFixture({
        "...",
        "...",
        ".f.",
        "...",
    });
    return f;
}

// Wires one environment, collision grid and updater manager to the float world. Each test, and
// each floater case, builds a fresh Rig, so no updater or grid entry carries over.
struct Rig {
    common::StrongHandle<PhysicsEnvironment> env{new PhysicsEnvironment()};
    common::StrongHandle<CollisionOrganizerTiled> grid;
    common::StrongHandle<GameObjectUpdaterManager> manager{new GameObjectUpdaterManager()};

    Rig()
    {
        const TileWorldPhysical& w = *FloatWorld().world;
        env->SetTileWorld(FloatWorld().world.Get());
        grid = new CollisionOrganizerTiled(w.GetWidth(), w.GetHeight(), 16.0f, nullptr, 2);
        manager->SetTileWorld(FloatWorld().world.Get());
        manager->SetCollisionOrganizer(grid.Get());
        manager->SetPhysicsEnvironment(env.Get());
    }

    // An updater of type U with a full body at (x, y), a 12 x 24 interactor
    // standing on its position and a collision box.
    template <class U>
    common::StrongHandle<U> Thing(f32 x, f32 y, f32 vy = 0)
    {
        // Only the updater handle is returned. Tests reach the body, interactor and collision
        // object through the updater's getters.
        common::StrongHandle<U> u(new U());
        common::StrongHandle<PhysicsBody> body(new PhysicsBody(env.Get()));
        body->SetPos(x, y);
        body->SetVel(0, vy);
        common::StrongHandle<PhysicsTileInteractor> it(new PhysicsTileInteractor(env.Get()));
        it->SetSize(12, 24);
        it->SetOffset(0, 12);
        common::StrongHandle<CollisionObject> co(new CollisionObject());
        co->SetAABB(12, 24);
        u->SetPhysicsBody(body.Get());
        u->SetTileInteractor(it.Get());
        u->SetCollisionObject(co.Get());
        return u;
    }
};

TEST(Updaters, BasicFrameCopiesTheBodyIntoTheCollisionObject)
{
    Rig r;
    // After one Update the body has moved, so the equalities below compare solved values, not the
    // starting ones.
    auto u = r.Thing<GameObjectUpdaterBasic>(40, 140, 1.5f);
    static_cast<PhysicsBody*>(u->GetPhysicsBody())->SetMass(2.0f);
    static_cast<PhysicsBody*>(u->GetPhysicsBody())->SetCarryingMass(0.5f);
    u->GetCollisionObject()->SetOffset(3, 4);
    r.manager->RegisterUpdater(*u);
    r.manager->Update();
    const PhysicsBodyInterface& b = *u->GetPhysicsBody();
    const CollisionObject& co = *u->GetCollisionObject();
    EXPECT_NE(b.GetPos().y, 140.0f);
    EXPECT_EQ(co.GetPos().x, b.GetPos().x);
    EXPECT_EQ(co.GetPos().y, b.GetPos().y);
    EXPECT_EQ(co.GetVel().x, b.GetVel().x);
    EXPECT_EQ(co.GetVel().y, b.GetVel().y);
    // The collision object's mass is the body's mass plus its carrying mass: 2.0 + 0.5 = 2.5.
    EXPECT_EQ(co.GetMass(), 2.5f);
    EXPECT_EQ(co.GetOffset().x, 3.0f);
    // The world position adds the collision object's own offset to the body's position: body y
    // plus 4.
    EXPECT_EQ(co.GetWorldPos().y, b.GetPos().y + 4.0f);
    EXPECT_EQ(u->GetElapsedFrame(), 1);
    // Entered into the grid at the body's place.
    EXPECT_FALSE(r.grid->GetEntryMap().touched.empty());
}

// Each case pairs a floater with a basic twin that is given, by hand, the velocity and force the
// floater should leave before the solve. Equal position and velocity after one Update show that
// the floater prepared exactly that state.
TEST(Updaters, FloaterSamplesBrakesAndPushes)
{
    struct Case {
        const char* name;
        f32 y, vy;
        f32 force, brake, maxSpeed, upper, lower;
        bool escalator;
        // By hand: floating, and the state the solve starts from.
        bool floats;
        f32 expectVy, expectForceY;  // force before gravity is offset
    };
    // Reading the table: with brake 1 while sinking, vy -1 becomes 0 and a force of +0.5 is added.
    // With brake 0.5 inside the lower margin, vy -1 becomes -0.5 with the same force. Rising at 3
    // past a maximum of 2 is cut to 2 with no force, and at exactly 2 the braking branch leaves 2
    // as it is.
    const Case cases[] = {
        {"defaults cancel gravity only", 70, -2, 0, 0, 0, 0, 0, false, true, -2, 0},
        {"below the tile: not floating", 30, -2, 0.5f, 1, 2, 0, 0, false, false, -2, 0},
        {"tile within the lower margin", 100, -1, 0.5f, 0.5f, 2, 0, 8, false, true, -0.5f, 0.5f},
        {"tile beyond the lower margin", 100, -1, 0.5f, 0.5f, 2, 0, 2, false, false, -1, 0},
        {"tile within the upper margin", 36, 0, 0.5f, 0, 2, 8, 0, false, true, 0, 0.5f},
        {"brake 1 rising past the maximum", 70, 3, 0.5f, 1, 2, 0, 0, false, true, 2, 0},
        {"brake 1 sinking", 70, -1, 0.5f, 1, 2, 0, 0, false, true, 0, 0.5f},
        {"at the maximum: braking branch", 70, 2, 0.5f, 0.5f, 2, 0, 0, false, true, 2, 0},
        {"escalator ground suppresses", 70, -2, 0.5f, 1, 2, 0, 0, true, true, -2, 0},
        {"sample above the grid", 10000, -2, 0.5f, 1, 2, 0, 0, false, false, -2, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        // x 80 puts the body inside the float tile's columns 64..96, and the case's y decides
        // whether the sample lands in the tile: 30 lies below it and 10000 beyond the grid.
        auto u = r.Thing<GameObjectUpdaterFloater>(80, c.y, c.vy);
        u->SetFloatForce(c.force);
        u->SetFloatBrake(c.brake);
        u->SetFloatMaxSpeed(c.maxSpeed);
        u->SetFloatMargin(c.upper, c.lower);
        u->GetTileInteractor()->SetCollidedEscalatorGround(c.escalator);
        // Before the first Update the floater has not sampled any tile.
        EXPECT_FALSE(u->InFloatTile());
        // The twin starts where the hand says the floater leaves the body.
        auto twin = r.Thing<GameObjectUpdaterBasic>(80, c.y, c.expectVy);
        twin->GetTileInteractor()->SetCollidedEscalatorGround(c.escalator);
        twin->GetPhysicsBody()->AddForce(0, c.expectForceY);
        // Gravity is offset only for a body that floats and is off escalator ground. So the
        // escalator case expects floating but a twin that still falls.
        if (c.floats && !c.escalator) twin->GetPhysicsBody()->OffsetGravity();
        r.manager->RegisterUpdater(*u);
        r.manager->RegisterUpdater(*twin);
        r.manager->Update();
        EXPECT_EQ(u->InFloatTile(), c.floats) << c.name;
        EXPECT_EQ(u->GetPhysicsBody()->GetPos().y, twin->GetPhysicsBody()->GetPos().y) << c.name;
        EXPECT_EQ(u->GetPhysicsBody()->GetVel().y, twin->GetPhysicsBody()->GetVel().y) << c.name;
    }
}

// Item updaters are compared frame by frame with general updaters set up the same way. The floated
// flag makes sure the 90 frames actually reach the float tile, so the comparison covers the
// floating branch.
TEST(Updaters, ItemsMoveAsTheGeneralUpdatersAndPlantsStay)
{
    Rig r;
    auto general = r.Thing<GameObjectUpdaterFloater>(80, 110, -3);
    auto item = r.Thing<ItemUpdaterFloater>(80, 110, -3);
    auto basic = r.Thing<GameObjectUpdaterBasic>(40, 150);
    auto itemBasic = r.Thing<ItemUpdaterBasic>(40, 150);
    for (GameObjectUpdaterFloater* f : {static_cast<GameObjectUpdaterFloater*>(general.Get()),
                                        static_cast<GameObjectUpdaterFloater*>(item.Get())}) {
        f->SetFloatForce(0.4f);
        f->SetFloatBrake(0.2f);
        f->SetFloatMaxSpeed(1.0f);
        f->SetFloatMargin(2, 6);
        r.manager->RegisterUpdater(*f);
    }
    r.manager->RegisterUpdater(*basic);
    r.manager->RegisterUpdater(*itemBasic);
    bool floated = false;
    // ASSERT stops at the first frame that diverges and reports its number.
    for (int frame = 0; frame < 90; ++frame) {
        r.manager->Update();
        floated |= item->InFloatTile();
        ASSERT_EQ(item->InFloatTile(), general->InFloatTile()) << frame;
        ASSERT_EQ(item->GetPhysicsBody()->GetPos().y, general->GetPhysicsBody()->GetPos().y) << frame;
        ASSERT_EQ(item->GetPhysicsBody()->GetVel().y, general->GetPhysicsBody()->GetVel().y) << frame;
        ASSERT_EQ(itemBasic->GetPhysicsBody()->GetPos().y, basic->GetPhysicsBody()->GetPos().y) << frame;
    }
    EXPECT_TRUE(floated);

    // A plant enters its collision object where script put it; its body
    // stays.
    auto plant = r.Thing<EcologyFloraUpdater>(40, 150);
    // The collision object is placed away from the body at (40, 150). The plant's update must
    // enter it at (120, 40) rather than copy the body's position, as the basic updater does.
    plant->GetCollisionObject()->SetPos(120, 40);
    common::StrongHandle<GameObject> g(new GameObject());
    g->AddTags(1);
    plant->GetCollisionObject()->SetGameObject(g.Get());
    r.manager->RegisterUpdater(*plant);
    // Clearing the entry map first means only this Update's entries reach Execute.
    r.grid->ClearEntryMap();
    r.manager->Update();
    r.grid->Execute(nullptr);
    // One object is found within radius 1 of (120, 40) when searching for tag 1, the tag added to
    // its game object.
    EXPECT_EQ(r.grid->FindByCircle({120, 40}, 1.0f, 1), 1);
    EXPECT_EQ(plant->GetPhysicsBody()->GetPos().y, 150.0f);
    EXPECT_EQ(plant->GetElapsedFrame(), 1);
}

// Updaters that lack a body, an interactor or a collision object still count frames. So does a
// manager that lacks a grid and a tile world.
TEST(Updaters, MissingPartsAreSkipped)
{
    Rig r;
    common::StrongHandle<GameObjectUpdaterFloater> bare(new GameObjectUpdaterFloater());
    auto noInteractor = r.Thing<GameObjectUpdaterFloater>(80, 70);
    noInteractor->SetTileInteractor(nullptr);
    auto noCollision = r.Thing<GameObjectUpdaterBasic>(40, 150);
    noCollision->SetCollisionObject(nullptr);
    auto plant = r.Thing<EcologyFloraUpdater>(40, 150);
    for (GameObjectUpdater* u : {static_cast<GameObjectUpdater*>(bare.Get()), static_cast<GameObjectUpdater*>(noInteractor.Get()),
                                 static_cast<GameObjectUpdater*>(noCollision.Get()), static_cast<GameObjectUpdater*>(plant.Get())})
        r.manager->RegisterUpdater(*u);
    r.manager->Update();
    // A manager without a grid or tile world.
    common::StrongHandle<GameObjectUpdaterManager> empty(new GameObjectUpdaterManager());
    auto floater = r.Thing<GameObjectUpdaterFloater>(80, 70);
    empty->RegisterUpdater(*floater);
    empty->RegisterUpdater(*plant);
    empty->Update();
    EXPECT_EQ(bare->GetElapsedFrame(), 1);
    EXPECT_EQ(noInteractor->GetElapsedFrame(), 1);
    // Without an interactor, the floater's body stays at y 70.
    EXPECT_EQ(noInteractor->GetPhysicsBody()->GetPos().y, 70.0f);
    EXPECT_FALSE(floater->InFloatTile());
    // With no tile world the floater cannot float, yet its body still moves under the environment
    // it was made with.
    EXPECT_NE(floater->GetPhysicsBody()->GetPos().y, 70.0f);
    // The plant is registered with both managers, so the two Updates count 2 frames.
    EXPECT_EQ(plant->GetElapsedFrame(), 2);
    // A destroyed updater leaves its list.
    noCollision.Release();
    r.manager->Update();
    // The remaining updaters still run after the release: bare reaches frame 2.
    EXPECT_EQ(bare->GetElapsedFrame(), 2);
}

}  // namespace
