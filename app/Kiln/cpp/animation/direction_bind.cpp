/*
 * Publishes the four axis directions to a script machine as int globals, plus a "Direction" table
 * of four functions. The functions turn a direction into its x or y sign and turn a signed
 * distance back into a direction. The rest of the file registers documentation rows for them.
 * gmRegisterDirectionLib has to run on a machine before its scripts read the globals or call the
 * table.
 */
#include "app/Kiln/cpp/animation/direction_bind.h"

#include <iterator>

#include "app/Kiln/cpp/script_bind_table.h"

namespace bind = kiln::bind;

namespace {

// The values index the rows of kDirectionSigns, so their order must match the table; kDirInvalid
// lies outside 0-3 and therefore gets sign 0.
enum : i32 { kDirL = 0, kDirR = 1, kDirU = 2, kDirD = 3, kDirInvalid = -1 };
// One {x, y} row per direction, with +y up: row kDirU is {0, 1} and row kDirD is {0, -1}.
constexpr f32 kDirectionSigns[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};

// A direction outside the four answers 0.
f32 DirectionSign(i32 direction, int axis) {
    // The range check keeps a script value such as 7 or -1 from indexing past the table;
    // SignY(kDirD) reads row 3, column 1, giving -1.
    return direction >= kDirL && direction <= kDirD ? kDirectionSigns[direction][axis] : 0.0f;
}

// The unary + turns each captureless lambda into a plain function pointer. In FromSignX and
// FromSignY, 0 and -0.0 compare >= 0 and give right or up, while NaN compares false and gives left
// or down.
const gmFunctionEntry kDirectionFunctions[] = {
    bind::Function<"SignX", +[](bind::Int d) { return DirectionSign(d.v, 0); }>(),
    bind::Function<"SignY", +[](bind::Int d) { return DirectionSign(d.v, 1); }>(),
    bind::Function<"FromSignX", +[](bind::Float x) { return x.v >= 0.0f ? i32(kDirR) : i32(kDirL); }>(),
    bind::Function<"FromSignY", +[](bind::Float y) { return y.v >= 0.0f ? i32(kDirU) : i32(kDirD); }>(),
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
    // The count comes from std::size, so adding an entry above needs no other change.
    machine->AddFunctionTable(kDirectionFunctions, int(std::size(kDirectionFunctions)), "Direction");
}

#include "script/gmDoc.h"

GM_DOC_TABLE_PAGE("Direction", "geometry",
                  "The four axis directions as ints (left, right, up, down, as the tile calls number them) and "
                  "their signs along x and y (+y is up).",
                  "");
// Rows for the table's functions; keep them in step with kDirectionFunctions when a function
// changes.
const gmDocRow kDirectionDocs[] = {
    {"SignX", "d: int -- a direction, g_DIRECTION_*", "float -- -1, 0 or 1",
     "The direction's sign along x: -1 left, 1 right, 0 up, down or any other value."},
    {"SignY", "d: int -- a direction, g_DIRECTION_*", "float -- -1, 0 or 1",
     "The direction's sign along y (+y is up): 1 up, -1 down, 0 left, right or any other value."},
    {"FromSignX", "x: float or int -- a signed x distance", "int -- g_DIRECTION_R or g_DIRECTION_L",
     "Right for x >= 0, else left."},
    {"FromSignY", "y: float or int -- a signed y distance, +y up",
     "int -- g_DIRECTION_U or g_DIRECTION_D", "Up for y >= 0, else down."},
};
GM_DOC_TABLE("Direction", kDirectionDocs);

const gmDocRow kDirectionConstantDocs[] = {
    {"g_DIRECTION_*", "", "int",
     "Directions: g_DIRECTION_L 0 (-x), g_DIRECTION_R 1 (+x), g_DIRECTION_U 2 (+y), g_DIRECTION_D 3 (-y), "
     "g_DIRECTION_INVALID -1."},
};
GM_DOC_TABLE("globals", kDirectionConstantDocs);
