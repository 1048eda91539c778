// The game-object script library: the types GameObject, GameObjectManager,
// GameBackground, GameObjectUpdaterBasic, GameObjectUpdaterFloater and
// GameObjectUpdaterManager, the table "GameObject" (AddObjectType,
// ClearObjectTypes, GetNumsObjectType) and g_GAME_OBJECT_INVALID_ID.
#pragma once

class gmMachine;

void RegisterGameObjectLibrary(gmMachine* machine);
