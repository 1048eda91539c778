#include "engine/input/input_system.h"

namespace orm {

InputSystem_c* InputSystem_c::Create() {
    if (InputSystem_c* existing = GetInstance()) return existing;
    auto* system = new InputSystem_c();
    system->Register(true);
    return system;
}

}  // namespace orm
