// The physics script library: the types PhysicsEnvironment,
// PhysicsTileInteractor, PhysicsBody, PhysicsBodyMinimal, PhysicsBodyFixed
// and SteeringModel (in that order), g_DEFAULT_GRAVITY_STRENGTH and the
// table "PhysicsTileInteractor" (SetVisDebugChannel).
#pragma once
#include "engine/core/types.h"

class gmMachine;

void RegisterPhysicsLibrary(gmMachine* machine);
// The channel SetVisDebugChannel stored (nothing reads it).
i32 GetPhysicsDebugChannel();
