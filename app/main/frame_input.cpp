#include "app/main/frame_input.h"

#include "engine/input/controller_manager.h"

void UpdateApplicationInput() { framework::UpdateControllerMappings(); }
