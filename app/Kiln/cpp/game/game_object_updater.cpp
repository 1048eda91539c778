/*
 * Runs the per-frame updaters and the manager that drives them. The manager keeps updaters in an
 * intrusive list headed by m_head: RegisterUpdater links each one right after the head, and Update
 * walks from the tail back, so the run order is the registration order. Each updater reads the
 * shared tile world and collision grid from the manager during its Update. The floating updater
 * samples float tiles and adjusts the body, then runs the basic frame. A process-wide list maps
 * script type ids to functions that find the updater inside a wrapper, and
 * GetGameObjectUpdaterFromVariable consults it.
 */
#include "app/Kiln/cpp/game/game_object_updater.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include <cstdio>
#include <cstring>

#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "script/gmVariable.h"
#include "script/gmUserObject.h"

namespace kiln {

// --- basic updater -----------------------------------------------------------------------------------

void GameObjectUpdaterBasic::ReportMissing(const char* what)
{
    // One flag covers every part, so only the first missing part is ever logged; a part missing
    // later is not reported.
    if (m_reported) return;
    m_reported = true;
    const std::string text =
        orm::FormatWhole("game-object updater without %s: its steps that need it are skipped\n", what);
    orm::WriteDebugOutput(text.data(), text.size());
}

void GameObjectUpdaterBasic::EnterCollisionObject(GameObjectUpdaterManager& manager)
{
    // A missing collision object is reported ahead of a missing grid, and the object is entered
    // only when both exist.
    CollisionOrganizerTiled* grid = manager.GetCollisionOrganizer();
    if (!m_collision)
        ReportMissing("a collision object");
    else if (!grid)
        ReportMissing("a collision organizer in its manager");
    else
        grid->Entry(*m_collision);
}

void GameObjectUpdaterBasic::UpdateBasic(GameObjectUpdaterManager& manager)
{
    // Read once, after the solve: the collision object and the hierarchy
    // take the same position.
    Float4 pos{}, vel{};
    // Without a body, pos and vel stay zero, and the collision object keeps whatever position it
    // already had.
    if (!m_body) {
        ReportMissing("a physics body");
    } else {
        // Without an interactor, the body is not solved, but its current position, velocity and
        // mass are still copied below.
        if (m_interactor)
            m_body->Solve(m_interactor);
        else
            ReportMissing("a tile interactor");
        pos = m_body->GetPos();
        vel = m_body->GetVel();
        if (m_collision) {
            m_collision->SetPos(pos.x, pos.y);
            m_collision->SetVel(vel.x, vel.y);
            m_collision->SetMass(m_body->GetMass());
        }
    }
    // Runs even without a body, so a collision object placed by script is still entered into the
    // grid each frame.
    EnterCollisionObject(manager);
    // A thing without a sprite draws nothing: no hierarchy is no fault.
    if (m_body && m_hierarchy) {
        m_hierarchy->position[0] = pos.x;
        m_hierarchy->position[1] = pos.y;
        // Depth is reset to 0 every frame, so a depth set on the root by other code does not last
        // past the next update.
        m_hierarchy->depth = 0.0f;
        m_hierarchy->Update();
    }
    // Counts the frame even when parts are missing.
    CountFrame();
}

void GameObjectUpdaterBasic::Update(GameObjectUpdaterManager& manager) { UpdateBasic(manager); }

// --- floating updater --------------------------------------------------------------------------------

bool GameObjectUpdaterFloater::SampleFloat(const TileWorldPhysical& world) const
{
    PhysicsBodyInterface* body = GetPhysicsBody();
    PhysicsTileInteractor* interactor = GetTileInteractor();
    if (!body || !interactor) return false;
    // Converts world units to tile indices. With a tile size of 16, s is 0.0625; p.x = 40 gives
    // column 2, and with p.y = 100, oy = 0, h = 8 and margins of 2, the upper row is trunc(110 *
    // 0.0625) = 6 and the lower row is trunc(90 * 0.0625) = 5.
    const f32 s = world.GetInverseTileSize();
    const Float4& p = body->GetPos();
    const f32 oy = interactor->GetOffset().y, h = interactor->GetHalfSize().y;
    const i32 column = TruncToInt(p.x * s);
    const i32 upper = TruncToInt((p.y + oy + h + m_upperMargin) * s);
    const i32 lower = TruncToInt((p.y + oy - h - m_lowerMargin) * s);
    // IsInside is tested first, so a sample outside the grid counts as no float tile instead of
    // being looked up.
    const auto floats = [&](i32 row) {
        return world.IsInside(column, row) && world.AnyTileAttributeOf(column, row, kFloatAttribute);
    };
    return floats(upper) || floats(lower);
}

void GameObjectUpdaterFloater::Float()
{
    // Float is reached only after SampleFloat returned true, which requires a body, so this
    // dereference has a body to use.
    PhysicsBodyInterface& body = *GetPhysicsBody();
    body.OffsetGravity();
    const f32 vy = body.GetVel().y;
    // Below the max speed, the force pushes up, and a falling body loses part of its downward
    // speed: vy = -4 with brake 0.25 gives -3. At or above the max, vy moves toward it: vy = 6,
    // max 4, brake 0.5 gives 5.
    if (m_floatMaxSpeed > vy) {
        body.AddForce(0.0f, m_floatForce);
        if (vy < 0.0f) body.SetVelY(vy + (0.0f - vy) * m_floatBrake);
    } else {
        body.SetVelY(vy + (m_floatMaxSpeed - vy) * m_floatBrake);
    }
}

void GameObjectUpdaterFloater::Update(GameObjectUpdaterManager& manager)
{
    // GetTileWorld waits for the world's update in flight, and the strong handle keeps the world
    // alive while it is sampled.
    const common::StrongHandle<TileWorldPhysical> world(manager.GetTileWorld());
    if (!world) ReportMissing("a tile world in its manager");
    m_inFloatTile = world && SampleFloat(*world);
    // m_inFloatTile implies an interactor, so GetTileInteractor is non-null here. On escalator
    // ground, InFloatTile still reports true, but the body is not lifted.
    if (m_inFloatTile && !(GetTileInteractor()->GetFlags() & PhysicsTileInteractor::kEscalatorGround)) Float();
    UpdateBasic(manager);
}

// --- manager -----------------------------------------------------------------------------------------

GameObjectUpdaterManager::GameObjectUpdaterManager() { common::IntrusiveList::InitHead(m_head); }

// Unlinks every updater still registered, so none is left pointing at the destroyed head.
GameObjectUpdaterManager::~GameObjectUpdaterManager() { common::IntrusiveList::Clear(m_head); }

void GameObjectUpdaterManager::RegisterUpdater(GameObjectUpdater& updater)
{
    // The newest updater sits next to the head; per the header, linking first takes it out of any
    // list it was in.
    common::IntrusiveList::InsertAfter(m_head, updater);
}

void GameObjectUpdaterManager::Update()
{
    // From the tail (registered earliest) towards the head; the next one is
    // taken after the current one has run.
    common::IntrusiveList::Node* node = m_head.Prev();
    // Registering A, B, then C gives the list head, C, B, A; walking back from the tail runs A, B,
    // C.
    while (node && node != &m_head) {
        static_cast<GameObjectUpdater*>(node)->Update(*this);
        node = node->Prev();
    }
}

void GameObjectUpdaterManager::Release()
{
    common::IntrusiveList::Clear(m_head);
    // The head is re-initialised after clearing, so later registrations start from an empty list.
    common::IntrusiveList::InitHead(m_head);
}

void GameObjectUpdaterManager::SetTileWorld(TileWorldPhysical* world)
{
    // The handle is reassigned only when the pointer differs; the other two setters follow the
    // same rule.
    if (m_tileWorld.Get() != world) m_tileWorld = world;
}

void GameObjectUpdaterManager::SetCollisionOrganizer(CollisionOrganizerTiled* organizer)
{
    if (m_organizer.Get() != organizer) m_organizer = organizer;
}

void GameObjectUpdaterManager::SetPhysicsEnvironment(PhysicsEnvironment* environment)
{
    if (m_environment.Get() != environment) m_environment = environment;
}

// --- the updater script types ------------------------------------------------------------------------

namespace {

std::vector<std::pair<i32, UpdaterFromNative>>& UpdaterTypes()
{
    // A function-local static, built on first use and shared by every manager and machine.
    static std::vector<std::pair<i32, UpdaterFromNative>> types;
    return types;
}

}  // namespace

void AddGameObjectUpdaterScriptType(i32 type, UpdaterFromNative from)
{
    // Adding a type id that is already present replaces its function, so each id has at most one
    // entry.
    auto& types = UpdaterTypes();
    for (auto& t : types)
        if (t.first == type) {
            t.second = from;
            return;
        }
    types.emplace_back(type, from);
}

void ClearGameObjectUpdaterScriptTypes() { UpdaterTypes().clear(); }

GameObjectUpdater* GetGameObjectUpdaterFromVariable(const gmVariable& value)
{
    // Built-in value types lie below GM_USER. A user value also needs its user object and native
    // pointer before any lookup.
    if (value.m_type < GM_USER || !value.m_user || !value.m_user->m_user) return nullptr;
    for (const auto& t : UpdaterTypes())
        if (t.first == value.m_type) return t.second(value.m_user->m_user);
    return nullptr;
}

}  // namespace kiln
