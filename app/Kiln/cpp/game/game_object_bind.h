// The game-object script library: the types GameObject and
// GameObjectManager, the table "GameObject" (AddObjectType, ClearObjectTypes,
// GetNumsObjectType) and g_GAME_OBJECT_INVALID_ID.
#pragma once

class gmMachine;

void RegisterGameObjectLibrary(gmMachine* machine);
