/*
 * Converts colours between RGB and HSV, and exposes both conversions to scripts as RGBtoHSV and
 * HSVtoRGB in the table K. ConvertColour is the one adaptor between script and C++: it reads a
 * single argument, branches on vector or vector4, runs the given conversion and pushes a result of
 * the same kind. SetColourConstants separately installs eleven named colour globals. The doc
 * tables describe the functions and the globals for the script reference.
 */
#include "lib/varrow_display/colour_functions.h"

#include <cmath>

#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {

// Value is the largest channel and saturation the spread over it. Hue is counted in sixths of a
// turn from whichever channel is largest. Example: (1, 0.5, 0) gives h = 30/360 ≈ 0.083, s 1, v 1.
math::v4 RgbToHsv(const math::v4& c) {
    const f32 max = std::fmax(c.x, std::fmax(c.y, c.z));
    const f32 min = std::fmin(c.x, std::fmin(c.y, c.z));
    const f32 delta = max - min;
    f32 h = 0.0f, s = 0.0f;
    // Black (max near 0) and greys (spread near 0) keep hue and saturation 0.
    if (std::fabs(max) > 0.00001f && std::fabs(delta) >= 0.00001f) {
        if (c.x == max) h = (c.y - c.z) / delta;
        else if (c.y != max) h = (c.x - c.y) / delta + 4.0f;
        else h = (c.z - c.x) / delta + 2.0f;
        h *= 60.0f;
        // Magenta (1, 0, 1) gives -60 degrees here, wrapped to 300, so h ≈ 0.833.
        if (h < 0.0f) h += 360.0f;
        h /= 360.0f;
        s = delta / max;
    }
    return {h, s, max, c.w};
}

math::v4 HsvToRgb(const math::v4& c) {
    const f32 h = c.x, s = c.y, v = c.z;
    // Zero saturation is a grey whatever the hue.
    if (s == 0.0f) return {v, v, v, c.w};
    // sector is the sixth of the turn and f the position within it; p, q and t are the lowest, the
    // falling and the rising channel. Example: h ≈ 0.083 with s 1 and v 1 gives sector 0 and f
    // 0.5, so (1, 0.5, 0).
    const f32 x = h * 6.0f;
    const f32 sector = std::floor(x);
    const f32 f = x - sector;
    const f32 p = (1.0f - s) * v;
    const f32 q = (1.0f - f * s) * v;
    const f32 t = (1.0f - (1.0f - f) * s) * v;
    // Compared as floats: a hue far outside [0, 1) (or NaN) is the last sector.
    if (sector == 0.0f) return {v, t, p, c.w};
    if (sector == 1.0f) return {q, v, p, c.w};
    if (sector == 2.0f) return {p, v, t, c.w};
    if (sector == 3.0f) return {p, q, v, c.w};
    if (sector == 4.0f) return {t, p, v, c.w};
    return {v, p, q, c.w};
}

void SetColourConstants(gmMachine* machine) {
    static const struct {
        const char* name;
        f32 r, g, b;
    } kColours[] = {
        {"g_GRAY", 0.5f, 0.5f, 0.5f}, {"g_GREY", 0.5f, 0.5f, 0.5f}, {"g_WHITE", 1, 1, 1},
        {"g_BLACK", 0, 0, 0},         {"g_RED", 1, 0, 0},           {"g_GREEN", 0, 1, 0},
        {"g_BLUE", 0, 0, 1},          {"g_YELLOW", 1, 1, 0},        {"g_MAGENTA", 1, 0, 1},
        {"g_CYAN", 0, 1, 1},          {"g_ORANGE", 1, 0.5f, 0},
    };
    for (const auto& colour : kColours) {
        gmVariable value;
        // Every channel comes from the table, with alpha fixed at 1.
        value.SetUserObject(NewVector4Object(machine, colour.r, colour.g, colour.b, 1.0f));
        machine->GetGlobals()->SetByName(machine, colour.name, value);
    }
}

namespace {

// A vector converts with alpha 1 and comes back as a vector; a vector4 comes
// back as a vector4.
int ConvertColour(gmThread* thread, const gmBindSite& site, const char* name, math::v4 (*convert)(const math::v4&)) {
    gmBindArgs args(thread, site);
    const gmVariable value = args.Arg(0);
    math::v4 in;
    f32 c4[4];
    // A vector result drops the converted alpha, so alpha only survives the vector4 path.
    if (value.m_type == GM_VEC3) {
        value.GetVector(in.x, in.y, in.z);
        in.w = 1.0f;
        const math::v4 out = convert(in);
        thread->PushVector3(out.x, out.y, out.z);
    } else if (gmGetVector4(value, c4)) {
        const math::v4 out = convert({c4[0], c4[1], c4[2], c4[3]});
        gmVariable result;
        result.SetUserObject(NewVector4ObjectOnThread(thread, out.x, out.y, out.z, out.w));
        thread->Push(result);
    } else {
        // Only parameter 0 is ever read; extra arguments are ignored.
        return args.Error("Expecting param %d (%s) as v3 or v4", 0, name);
    }
    return GM_OK;
}

int gmfRGBtoHSV(gmThread* thread) {
    return ConvertColour(thread, GM_BIND_SITE("RGBtoHSV(rgba)"), "rgba", &RgbToHsv);
}

int gmfHSVtoRGB(gmThread* thread) {
    return ConvertColour(thread, GM_BIND_SITE("HSVtoRGB(hsv_value)"), "hsv_value", &HsvToRgb);
}


// The reference (script/gmDoc.h).
const gmDocRow kHsvDocs[] = {
    {"RGBtoHSV", "rgba: vector or vector4 -- 0-1 red, green, blue (and alpha)",
     "vector or vector4 -- hue 0-1, saturation 0-1, value 0-1 (alpha kept)",
     "Converts a colour from RGB to HSV; a vector gives a vector, a vector4 a vector4. Another kind is an error and "
     "the call fails."},
    {"HSVtoRGB", "hsv_value: vector or vector4 -- hue 0-1, saturation 0-1, value 0-1 (and alpha)",
     "vector or vector4 -- 0-1 red, green, blue (alpha kept)",
     "Converts a colour from HSV to RGB; a vector gives a vector, a vector4 a vector4. Another kind is an error and "
     "the call fails."},
};
// Attaches the two rows to the table K in the script reference.
GM_DOC_TABLE("K", kHsvDocs);

const gmDocRow kColourConstantDocs[] = {
    {"g_GRAY", "", "vector4", "(0.5, 0.5, 0.5, 1)."},
    {"g_GREY", "", "vector4", "(0.5, 0.5, 0.5, 1)."},
    {"g_WHITE", "", "vector4", "(1, 1, 1, 1)."},
    {"g_BLACK", "", "vector4", "(0, 0, 0, 1)."},
    {"g_RED", "", "vector4", "(1, 0, 0, 1)."},
    {"g_GREEN", "", "vector4", "(0, 1, 0, 1)."},
    {"g_BLUE", "", "vector4", "(0, 0, 1, 1)."},
    {"g_YELLOW", "", "vector4", "(1, 1, 0, 1)."},
    {"g_MAGENTA", "", "vector4", "(1, 0, 1, 1)."},
    {"g_CYAN", "", "vector4", "(0, 1, 1, 1)."},
    {"g_ORANGE", "", "vector4", "(1, 0.5, 0, 1)."},
};
GM_DOC_TABLE("globals", kColourConstantDocs);

}  // namespace

// Must run before scripts call either conversion; the constants are a separate call,
// SetColourConstants.
void RegisterHsvFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"RGBtoHSV", &gmfRGBtoHSV, nullptr},
        {"HSVtoRGB", &gmfHSVtoRGB, nullptr},
    };
    // Each entry is added to K on its own, one per call.
    for (const gmFunctionEntry& entry : kFunctions) machine->AddFunctionTable(&entry, 1, "K");
}

}  // namespace plexa2d
