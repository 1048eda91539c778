// The script type "VirtualMouseReader": a mouse reader that nothing moves; its
// one method Pos() gives (0, 0, 0).
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"

class gmMachine;

namespace framework {

// Base of virtual mouse readers: positions, button states and a growable
// sample vector, all zero at construction.
class VirtualMouseReaderBase : public common::StrongHandledObject<VirtualMouseReaderBase> {
public:
    i32 x = 0;
    i32 y = 0;
    u8 buttons[5] = {0, 0, 0, 0, 0};
    std::vector<i32> samples;
};

class VirtualMouseReader : public VirtualMouseReaderBase {};

}  // namespace framework

void gmRegisterVirtualMouseReaderLib(gmMachine* machine);
