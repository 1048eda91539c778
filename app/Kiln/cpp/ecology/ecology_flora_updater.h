// The plant updater: plants do not move. Each frame it only enters its
// collision object, where script put it, into the collision grid and counts
// the frame; its body and interactor are only held.
#pragma once
#include "app/Kiln/cpp/game/game_object_updater.h"

namespace kiln {

class EcologyFloraUpdater : public GameObjectUpdaterBasic {
public:
    void Update(GameObjectUpdaterManager& manager) override
    {
        EnterCollisionObject(manager);
        CountFrame();
    }
};

}  // namespace kiln
