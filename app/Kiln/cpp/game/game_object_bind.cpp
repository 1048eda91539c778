/*
 * Exposes the game-object types to the script machine. Tables of binding records forward each
 * script method to the native member, taking the payload out of the bind argument wrappers (`.v`
 * of an int, string or value, `.p` of an object, `x`/`y` of a vector). The records become binding
 * classes, and each class is paired with a constructor function. RegisterGameObjectLibrary
 * installs the classes, constructors, the "GameObject" function table and one global into a single
 * machine. The updater manager's class also gets a trace callback that walks its collision grid
 * during collection. After the namespace, reference rows describe every type, method, constructor
 * and global for the documentation pages.
 */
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

// Script ints are cast to u32 before they reach the tag calls, so a negative mask keeps its bits:
// -1 becomes 0xFFFFFFFF, a mask with all 32 bits set.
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

// GameObject arguments arrive as bind::Obj and only their native pointer `.p` is passed on. The
// reference rows below state that a value of another kind fails the call.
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
// Widens a script 2D vector to the Float4 that GameBackground::Draw takes, with zero z and w: (3,
// 4) becomes {3, 4, 0, 0}.
kiln::Float4 F4(bind::Vec v) { return {v.x, v.y, 0, 0}; }

// The three setters split script vectors into separate x and y floats, while Draw passes its
// corners through F4.
const gmBindingRecord kBackgroundRecords[] = {
    bind::Method<"Draw", +[](GameBackground& b, bind::Vec p0, bind::Vec p1, bind::OptInt flags) {
        // flags is optional. The reference row gives it the default 0 and the bits 1 and 2, which
        // may be added together.
        b.Draw(F4(p0), F4(p1), flags.v);
    }>(),
    bind::Method<"Release", +[](GameBackground& b) { b.Release(); }>(),
    bind::Method<"SetBgTexture", +[](GameBackground& b, bind::Obj<tyx::TextureObject> t) { b.SetBgTexture(t.p); }>(),
    bind::Method<"SetBgTextureSize", +[](GameBackground& b, bind::Vec v) { b.SetBgTextureSize(v.x, v.y); }>(),
    bind::Method<"SetBgTextureOffset", +[](GameBackground& b, bind::Vec v) { b.SetBgTextureOffset(v.x, v.y); }>(),
};
// The name given here is the type name scripts see and the one the reference page below uses.
const gmBindingClass kBackgroundClass = bind::Class("GameBackground", kBackgroundRecords);

// --- updaters and their manager ---------------------------------------------------------------

constexpr auto kBasicRecords = kiln::updater_bind::UpdaterRecords<GameObjectUpdaterBasic>();
// Both record sets come from the shared updater_bind templates. The floater set carries the float
// methods listed in kFloaterDocs as well as the common updater methods.
constexpr auto kFloaterRecords = kiln::updater_bind::FloaterRecords<GameObjectUpdaterFloater>();

using UpdaterManager = GameObjectUpdaterManager;
// The three setters hand script objects to the manager's strong handles, so the manager keeps the
// tile world, grid and environment alive until they are replaced.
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
                     // A value that is not a user object, or whose type was never added with
                     // AddGameObjectUpdaterScriptType, yields null here, and nothing happens. An
                     // updater that is already registered is relinked after the head, so it moves
                     // to the end of the run order.
                     if (kiln::GameObjectUpdater* u = kiln::GetGameObjectUpdaterFromVariable(v.v)) m.RegisterUpdater(*u);
                 }>(),
    bind::Method<"UnregisterUpdater",
                 +[](UpdaterManager&, bind::Value v) {
                     // UnregisterUpdater is static and simply unlinks the updater, which is why
                     // the manager argument is unused. An updater registered with a different
                     // manager is taken out of that manager.
                     if (kiln::GameObjectUpdater* u = kiln::GetGameObjectUpdaterFromVariable(v.v))
                         UpdaterManager::UnregisterUpdater(*u);
                 }>(),
};

// The grid a manager holds keeps its table's callbacks.
bool TraceUpdaterManager(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
    // Handles a user object without a native pointer and a manager without a grid by doing
    // nothing. Of the manager's three services, only the collision grid is traced here.
    if (const UpdaterManager* m = static_cast<const UpdaterManager*>(object->m_user))
        if (const kiln::CollisionOrganizerTiled* grid = m->GetCollisionOrganizer()) grid->Trace(gc, workDone);
    // The result is true whether or not anything was traced.
    return true;
}

// Script type names for the two updaters and their manager. Registration below uses these with
// their constructors.
const gmBindingClass kBasicClass = bind::Class("GameObjectUpdaterBasic", kBasicRecords);
const gmBindingClass kFloaterClass = bind::Class("GameObjectUpdaterFloater", kFloaterRecords);
const gmBindingClass kUpdaterManagerClass = bind::Class("GameObjectUpdaterManager", kUpdaterManagerRecords);

// The class names "GameObject" and "GameObjectManager" are also the page names of the reference
// rows below.
const gmBindingClass kGameObjectClass = bind::Class("GameObject", kGameObjectRecords);
const gmBindingClass kManagerClass = bind::Class("GameObjectManager", kManagerRecords);

// Installed under the table name "GameObject", so scripts call these as GameObject.AddObjectType
// and so on. The type-name list is program-wide rather than tied to any one manager.
const gmFunctionEntry kGameObjectTable[] = {
    bind::Function<"AddObjectType", +[](bind::Str name) { kiln::AddObjectType(name.v); }>(),
    bind::Function<"ClearObjectTypes", +[]() { kiln::ClearObjectTypes(); }>(),
    bind::Function<"GetNumsObjectType", +[]() { return kiln::GetNumsObjectType(); }>(),
};

// Each constructor allocates with new and hands the object to NewWrapped, which gives the script a
// wrapped value. The reference pages give each object's lifetime: it goes when nothing holds it
// any more.
constexpr gmNativeFunction kNewGameObject =
    bind::FunctionOf<"NewGameObject", +[](bind::Ctx& c) { return bind::NewWrapped(c.Machine(), new GameObject()); }>();
// Builds the same kind of wrapped value as kNewGameObject, for an empty manager.
constexpr gmNativeFunction kNewGameObjectManager =
    bind::FunctionOf<"NewGameObjectManager",
                     +[](bind::Ctx& c) { return bind::NewWrapped(c.Machine(), new GameObjectManager()); }>();

// Generic form of the lambdas above for any default-constructible type, used for the background
// and the updater manager.
template <class T>
gmVariable NewPlain(bind::Ctx& c)
{
    // The new object goes straight into the wrapper; nothing is configured before the script
    // receives it.
    return bind::NewWrapped(c.Machine(), new T());
}
// Instantiates NewPlain for GameBackground as the native function behind NewGameBackground.
constexpr gmNativeFunction kNewGameBackground = bind::FunctionOf<"NewGameBackground", &NewPlain<GameBackground>>();
constexpr gmNativeFunction kNewUpdaterManager =
    bind::FunctionOf<"NewGameObjectUpdaterManager", &NewPlain<UpdaterManager>>();

}  // namespace

// Registers one machine's worth of the library. Call it once per machine before any script uses
// these names. Each wrapped type is registered with its binding class and constructor.
void RegisterGameObjectLibrary(gmMachine* machine)
{
    StrongWrapper<GameObject>::Register(machine, kGameObjectClass, kNewGameObject);
    StrongWrapper<GameObjectManager>::Register(machine, kManagerClass, kNewGameObjectManager);
    StrongWrapper<GameBackground>::Register(machine, kBackgroundClass, kNewGameBackground);
    // The two updater types go through the updater_bind helper, which takes the constructor name
    // as a template argument instead of a native function built above.
    kiln::updater_bind::RegisterUpdaterType<GameObjectUpdaterBasic, "NewGameObjectUpdaterBasic">(machine, kBasicClass);
    kiln::updater_bind::RegisterUpdaterType<GameObjectUpdaterFloater, "NewGameObjectUpdaterFloater">(machine,
                                                                                                  kFloaterClass);
    // Only the updater manager is registered with a trace callback, so the collector reaches its
    // collision grid through it.
    StrongWrapper<UpdaterManager>::Register(machine, kUpdaterManagerClass, kNewUpdaterManager, &TraceUpdaterManager);
    // The count is taken from the array with std::size, so adding an entry to kGameObjectTable
    // needs no change here.
    machine->AddFunctionTable(kGameObjectTable, int(std::size(kGameObjectTable)), "GameObject");
    // Publishes kInvalidGameObjectId, which the reference row gives as 0, the id an object has
    // outside any manager.
    machine->GetGlobals()->SetByName(machine, "g_GAME_OBJECT_INVALID_ID", gmVariable::Int(kiln::kInvalidGameObjectId));
}

// --- reference rows -------------------------------------------------------------------------------

#include "script/gmDoc.h"

// Each page gives the type name, its group, what it is, how it is made and when it goes, and a
// related page file. The row arrays that follow give, for each method, its parameters, its result
// and a one-line effect.
GM_DOC_TYPE_PAGE("GameObject", "game",
                 "The identity of one thing in the world: a unique id given by its manager, a type (an index into "
                 "the names `GameObject.AddObjectType` lists) and 32 tag bits whose meaning script chooses. Tile "
                 "objects, collision objects and queries name their owner by its unique id.",
                 "Made by `K.NewGameObject()` with id 0, type -1 and no tags; `AddObject` of a `GameObjectManager` "
                 "gives it an id. It goes when no value, manager or collision object holds it any more.",
                 "physics.md");
// The row names must match the method names in kGameObjectRecords for the pages to describe the
// bound methods.
const gmDocRow kGameObjectDocs[] = {
    {"SetType", "type: int -- object type index", "nothing", "Sets the object's type."},
    {"GetType", "", "int -- object type index, -1 before one is set", "The object's type."},
    {"GetUniqueId", "", "int -- 2 and up; 0 outside a manager", "The id its manager gave it."},
    {"AddTags", "mask: int -- tag bits", "nothing", "Sets the tag bits of the mask."},
    {"RemoveTags", "mask: int -- tag bits", "nothing", "Clears the tag bits of the mask."},
    {"ClearTags", "", "nothing", "Clears every tag bit."},
    {"AnyOfTags", "mask: int -- tag bits", "int -- 1 or 0", "Whether any tag bit of the mask is set."},
    {"AllOfTags", "mask: int -- tag bits", "int -- 1 or 0", "Whether every tag bit of the mask is set."},
    {"GetRawTags", "", "int -- tag bits", "All the tag bits."},
    {"Hide", "", "nothing",
     "Clears the tags and gives the object the hidden type (`GameObject.GetNumsObjectType() - 1`); its id and "
     "its place in the manager stay."},
};
// Attaches kGameObjectDocs to the GameObject page.
GM_DOC_TYPE("GameObject", kGameObjectDocs);

// Page text for GameObjectManager, which states that ids start at 2 and are never reused.
GM_DOC_TYPE_PAGE("GameObjectManager", "game",
                 "The game objects of one world, by unique id: it gives out the ids (2, 3, ... never reused) and "
                 "answers which object has which type for the physics queries.",
                 "Made by `K.NewGameObjectManager()`; `Release` lets go of every object, and it goes when the last "
                 "value or physics environment holding it is collected.",
                 "physics.md");
// Rows for the five kManagerRecords methods, in the same order.
const gmDocRow kManagerDocs[] = {
    {"Release", "", "nothing", "Lets go of every object; the objects keep their ids and new ids go on counting."},
    {"AddObject", "object: GameObject -- the object to hold", "nothing",
     "Gives the object the next unique id and keeps it under that id. A value of another kind is an error and "
     "the call fails."},
    {"RemoveObject", "object: GameObject -- the object to let go", "nothing",
     "Lets go of the object and resets it: id 0, no tags, the hidden type (also when this manager did not hold "
     "it). A value of another kind is an error and the call fails."},
    {"IsObjectType", "id: int -- unique id; type: int -- object type index", "int -- 1 or 0",
     "Whether the manager holds an object under the id and it has that type; 0 for an unknown id."},
    {"IsRemovedObject", "object: GameObject -- the object asked about", "int -- 1 or 0",
     "Whether the manager holds no object under the object's id. A value of another kind is an error and the "
     "call fails."},
};
// Attaches kManagerDocs to the GameObjectManager page.
GM_DOC_TYPE("GameObjectManager", kManagerDocs);

// The page for GameBackground is grouped under drawing rather than game.
GM_DOC_TYPE_PAGE("GameBackground", "drawing",
                 "A texture repeated across a rectangle of the world behind the tiles: its repetition size and "
                 "offset are in world units, and flags can stop the repetition below or above the texture.",
                 "Made by `K.NewGameBackground()`; `Release` lets go of its texture, and it goes when the last value "
                 "holding it is collected.",
                 "drawing.md");
// Draw's flags row spells out the two bit values and the default 0 that the OptInt parameter
// takes.
const gmDocRow kBackgroundDocs[] = {
    {"Draw",
     "p0: vector -- lower-left corner, world units; p1: vector -- upper-right corner, world units; flags: int = 0 -- "
     "1 nothing below the texture, 2 nothing above it (added)",
     "nothing",
     "Draws the rectangle with the texture repeated, using the shader, texture and state bound now (the "
     "background binds none of its own)."},
    {"Release", "", "nothing", "Lets go of the texture."},
    {"SetBgTexture", "texture: Texture -- the repeated picture", "nothing",
     "Sets the texture and takes its size in texels as the repetition size. A value of another kind is an error "
     "and the call fails."},
    {"SetBgTextureSize", "size: vector -- (width, height) in world units", "nothing",
     "Sets the size of one repetition of the texture."},
    {"SetBgTextureOffset", "offset: vector -- world units", "nothing", "Sets the offset added to positions before "
     "they are divided by the size."},
};
// Attaches kBackgroundDocs to the GameBackground page.
GM_DOC_TYPE("GameBackground", kBackgroundDocs);

// Builds an updater page by string-literal concatenation. `what` is appended after the shared
// description, and "K.New" type "()" becomes, for example, "K.NewGameObjectUpdaterBasic()".
#define UPDATER_PAGE(type, what)                                                                               \
    GM_DOC_TYPE_PAGE(type, "game",                                                                             \
                     "Binds the four parts of a moving thing (physics body, tile interactor, collision object, " \
                     "sprite hierarchy) and advances them by one frame when its manager updates: the body is "  \
                     "solved, the collision object follows it and is entered into the grid, and the sprites "   \
                     "follow it. " what,                                                                        \
                     "Made by `K.New" type "()` with no parts; register it with "                                 \
                     "`GameObjectUpdaterManager.RegisterUpdater`. It goes when no value holds it any more (the " \
                     "manager does not keep it alive).",                                                        \
                     "physics.md")
// Passes an empty `what`, so the basic page carries only the shared text.
UPDATER_PAGE("GameObjectUpdaterBasic", "");
// The floater page adds the float step that runs before the shared frame.
UPDATER_PAGE("GameObjectUpdaterFloater",
             "Before that, a body in a float tile is lifted: gravity is cancelled, the float force pushes it up "
             "and the brake holds it at the float speed.");
// RegisterGameObjectLibrary does not register the item updaters or EcologyFloraUpdater; only their
// pages are written here.
UPDATER_PAGE("ItemUpdaterBasic", "The updater of an item; it moves as `GameObjectUpdaterBasic` does.");
UPDATER_PAGE("ItemUpdaterFloater", "The updater of an item that floats; it moves as `GameObjectUpdaterFloater` "
                                   "does.");
#undef UPDATER_PAGE
// Written out in full rather than through UPDATER_PAGE, because its frame differs from the shared
// description.
GM_DOC_TYPE_PAGE("EcologyFloraUpdater", "game",
                 "The updater of a plant: each frame its manager updates it, it enters its collision object into "
                 "the collision grid where script put it and counts the frame; body and sprites are only held, "
                 "never moved.",
                 "Made by `K.NewEcologyFloraUpdater()` with no parts; register it with "
                 "`GameObjectUpdaterManager.RegisterUpdater`. It goes when no value holds it any more (the manager "
                 "does not keep it alive).",
                 "physics.md");

// The methods every updater type has (see game_object_updater_bind.h).
const gmDocRow kUpdaterDocs[] = {
    {"SetPhysicsBody", "body: PhysicsBody or PhysicsBodyMinimal or PhysicsBodyFixed or any -- the body to move", "nothing",
     "Sets the body solved each frame; any other value leaves the updater without a body."},
    {"SetTileInteractor", "interactor: PhysicsTileInteractor -- the body's box in the tile world", "nothing",
     "Sets the interactor the body is solved with. A value of another kind is an error and the call fails."},
    {"SetCollisionObject", "object: CollisionObject -- the object's collision shape", "nothing",
     "Sets the collision object that takes the body's position, velocity and mass and is entered into the "
     "manager's grid. A value of another kind is an error and the call fails."},
    {"SetSpriteHierarchy", "hierarchy: SpriteHierarchy -- the sprites to move", "nothing",
     "Sets the sprites whose root moves to the body's position each frame. A value of another kind is an error "
     "and the call fails."},
    {"GetElapsedFrame", "", "int -- frames", "The number of frames the updater has run."},
};
// The space-separated names share one set of rows, so all five updater types list the same common
// methods.
GM_DOC_TYPE("GameObjectUpdaterBasic GameObjectUpdaterFloater ItemUpdaterBasic ItemUpdaterFloater "
            "EcologyFloraUpdater",
            kUpdaterDocs);

// The floating methods of the floating updater types.
const gmDocRow kFloaterDocs[] = {
    {"InFloatTile", "", "int -- 1 or 0", "Whether the last frame found the body in a float tile."},
    {"SetFloatForce", "val: float or int -- world units a step squared", "nothing",
     "Sets the upward push in a float tile. Another kind is an error and the call fails."},
    {"SetFloatBrake", "val: float or int -- 0-1", "nothing",
     "Sets how much of the difference to the float speed the vertical speed loses each floating frame (0 none, "
     "1 all). Another kind is an error and the call fails."},
    {"SetFloatMaxSpeed", "val: float or int -- world units a step", "nothing",
     "Sets the rising speed up to which the float force pushes; faster rising is braked. Another kind is an "
     "error and the call fails."},
    {"SetFloatMargin", "_Value0: float or int -- world units above the box; _Value1: float or int -- world units below "
     "the box", "nothing",
     "Sets where above and below the interactor's box the float tiles are sampled. Another kind for either is "
     "an error, the call fails and neither changes."},
};
// Only the two floating types get the float rows.
GM_DOC_TYPE("GameObjectUpdaterFloater ItemUpdaterFloater", kFloaterDocs);

// Page text for GameObjectUpdaterManager, which updates its updaters in registration order.
GM_DOC_TYPE_PAGE("GameObjectUpdaterManager", "game",
                 "The updaters of one world, updated in the order they were registered, with the services they "
                 "share: the tile world, the collision grid and the physics environment.",
                 "Made by `K.NewGameObjectUpdaterManager()`; `Release` empties its list (the services stay), and "
                 "it goes when the last value holding it is collected.",
                 "physics.md");
// The RegisterUpdater and UnregisterUpdater rows repeat the behaviour of the lambdas above: a
// value that is not an updater changes nothing.
const gmDocRow kUpdaterManagerDocs[] = {
    {"Release", "", "nothing", "Unregisters every updater; the services stay set."},
    {"Update", "", "nothing", "Runs one frame of every registered updater, the earliest registered first."},
    {"SetTileWorld", "world: TileWorldPhysical -- the world the updaters sample", "nothing",
     "Sets the tile world the floating updaters sample. A value of another kind is an error and the call fails."},
    {"SetPhysicsEnvironment", "environment: PhysicsEnvironment -- the bodies' environment", "nothing",
     "Keeps the physics environment for script; no updater reads it. A value of another kind is an error and "
     "the call fails."},
    {"SetCollisionOrganizer", "grid: CollisionOrganizerTiled -- the collision grid", "nothing",
     "Sets the collision grid the updaters enter their collision objects into. A value of another kind is an "
     "error and the call fails."},
    {"RegisterUpdater", "updater: any -- an updater", "nothing",
     "Adds the updater at the end of the update order (moving it there when already registered); a value that "
     "is no updater changes nothing. The manager does not keep it alive."},
    {"UnregisterUpdater", "updater: any -- an updater", "nothing",
     "Takes the updater out of whichever manager has it; a value that is no updater changes nothing."},
};
// Attaches kUpdaterManagerDocs to the GameObjectUpdaterManager page.
GM_DOC_TYPE("GameObjectUpdaterManager", kUpdaterManagerDocs);

// Documents the function table installed under "GameObject", separate from the GameObject type
// page.
GM_DOC_TABLE_PAGE("GameObject", "game", "The program-wide list of game-object type names.", "physics.md");
// GetNumsObjectType reports one more than the number of names; that last index is the hidden type
// used by Hide and RemoveObject.
const gmDocRow kGameObjectTableDocs[] = {
    {"AddObjectType", "name: string -- the type's name", "nothing",
     "Adds a type name; types are numbered from 0 in the order added. Another kind is an error and the call fails."},
    {"ClearObjectTypes", "", "nothing", "Empties the type name list."},
    {"GetNumsObjectType", "", "int -- names plus one",
     "The number of type names plus one: the last number is the hidden type of hidden and removed objects."},
};
// Attaches kGameObjectTableDocs to the "GameObject" table page.
GM_DOC_TABLE("GameObject", kGameObjectTableDocs);

// Constructor rows for the "K" table, including the item and plant updaters that are not
// registered in this file.
const gmDocRow kGameObjectConstructorDocs[] = {
    {"NewGameObject", "", "GameObject", "A new game object: id 0, type -1, no tags."},
    {"NewGameObjectManager", "", "GameObjectManager", "A new empty manager; its first id is 2."},
    {"NewGameBackground", "", "GameBackground", "A new background without a texture."},
    {"NewGameObjectUpdaterBasic", "", "GameObjectUpdaterBasic", "A new updater without parts."},
    {"NewGameObjectUpdaterFloater", "", "GameObjectUpdaterFloater", "A new floating updater without parts."},
    {"NewGameObjectUpdaterManager", "", "GameObjectUpdaterManager", "A new manager without updaters or services."},
    {"NewItemUpdaterBasic", "", "ItemUpdaterBasic", "A new item updater without parts."},
    {"NewItemUpdaterFloater", "", "ItemUpdaterFloater", "A new floating item updater without parts, its float settings 0."},
    {"NewEcologyFloraUpdater", "", "EcologyFloraUpdater", "A new plant updater without parts."},
};
// Attaches the constructor rows to the "K" table.
GM_DOC_TABLE("K", kGameObjectConstructorDocs);

// Describes the one global set at the end of RegisterGameObjectLibrary.
const gmDocRow kGameObjectGlobalDocs[] = {
    {"g_GAME_OBJECT_INVALID_ID", "", "int -- 0", "The unique id of a game object outside any manager."},
};
// Attaches kGameObjectGlobalDocs to the "globals" page.
GM_DOC_TABLE("globals", kGameObjectGlobalDocs);
