#include "app/Kiln/cpp/animation/direction_bind.h"

#include <iterator>

#include "app/Kiln/cpp/script_bind_table.h"

namespace bind = kiln::bind;

namespace {

enum : i32 { kDirL = 0, kDirR = 1, kDirU = 2, kDirD = 3, kDirInvalid = -1 };
constexpr f32 kDirectionSigns[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};

// A direction outside the four answers 0.
f32 DirectionSign(i32 direction, int axis) {
    return direction >= kDirL && direction <= kDirD ? kDirectionSigns[direction][axis] : 0.0f;
}

const gmFunctionEntry kDirectionFunctions[] = {
    bind::Function<"SignX", +[](bind::Int d) { return DirectionSign(d.v, 0); }>(),
    bind::Function<"SignY", +[](bind::Int d) { return DirectionSign(d.v, 1); }>(),
    bind::Function<"FromSignX", +[](bind::FloatBits x) { return x.v >= 0.0f ? i32(kDirR) : i32(kDirL); }>(),
    bind::Function<"FromSignY", +[](bind::FloatBits y) { return y.v >= 0.0f ? i32(kDirU) : i32(kDirD); }>(),
};

}  // namespace

void gmRegisterDirectionLib(gmMachine* machine) {
    const struct {
        const char* name;
        i32 value;
    } kConstants[] = {{"g_DIRECTION_L", kDirL},
                      {"g_DIRECTION_R", kDirR},
                      {"g_DIRECTION_U", kDirU},
                      {"g_DIRECTION_D", kDirD},
                      {"g_DIRECTION_INVALID", kDirInvalid}};
    for (const auto& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
    machine->AddFunctionTable(kDirectionFunctions, int(std::size(kDirectionFunctions)), "Direction");
}
