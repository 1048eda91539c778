// Item updaters: items move exactly as other things do, with updater types
// of their own (the basic and the floating frame).
#pragma once
#include "app/Kiln/cpp/game/game_object_updater.h"

namespace kiln {

class ItemUpdaterBasic : public GameObjectUpdaterBasic {};
class ItemUpdaterFloater : public GameObjectUpdaterFloater {};

}  // namespace kiln
