// The collision script library: the types CollisionObject, CollisionTable
// and CollisionOrganizerTiled, and the table "CollisionObject"
// (SetVisDebugChannel, Inside, Intersect, RegisterGameObjectFromId).
#pragma once

class gmMachine;

void RegisterCollisionLibrary(gmMachine* machine);
