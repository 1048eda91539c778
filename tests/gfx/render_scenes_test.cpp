// The render_probe scenes against images drawn independently (ImageMagick) or
// computed from the Direct3D formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gfx_test_util.h"
#include "tools/render_probe/probe_scenes.h"

namespace {

using namespace gfxtest;

// The last argument to ExpectSceneMatches varies between tests (0 here, 1 for the blend grid and
// depth scenes) and is passed as each scene's expectation needs.
TEST(GlRendering, ClearMatchesAnImageMagickFill) {
    ExpectSceneMatches("clear_red", 64, 64, "-size 64x64 xc:'#ff0000' -alpha on", 0);
}

// ImageMagick counts rows from the top, so rows 0 to 31 of the 64-high image are the top half,
// where positive clip-space y must land.
TEST(GlRendering, PositiveClipYIsTheTopHalf) {
    ExpectSceneMatches("top_half", 64, 64, "-size 64x64 xc:black -fill white -draw 'rectangle 0,0 63,31' -alpha on",
                       0);
}

TEST(GlRendering, CullModesKeepTheirWindings) {
    Image img;
    ASSERT_TRUE(RenderScene("cull_clockwise", 64, 48, &img));
    // The clockwise triangle (left, green) is drawn; the counter-clockwise one
    // (right, blue) is culled.
    EXPECT_EQ(img.At(16, 30)[1], 255);
    // Both checks together require the pixel at (48, 30) to stay black: blue must be 0 and so must
    // red plus green.
    EXPECT_EQ(img.At(48, 30)[2], 0);
    EXPECT_EQ(img.At(48, 30)[0] + img.At(48, 30)[1], 0);

    // Rows for cull 0, 1, 2: a clockwise red triangle at the left and a
    // counter-clockwise green one at the right of each.
    ASSERT_TRUE(RenderScene("cull_modes", 64, 48, &img));
    // Indexed by cull mode: mode 0 keeps both windings, mode 1 drops the clockwise triangle and
    // mode 2 drops the counter-clockwise one.
    const struct {
        bool clockwise, counterClockwise;
    } kept[3] = {{true, true}, {false, true}, {true, false}};
    for (int row = 0; row < 3; ++row) {
        // Each mode's row band is 16 pixels high and the probe sits 3 rows into it, so row 2
        // samples y = 35, at x = 4 (left triangle) and x = 36 (right triangle).
        const int y = row * 16 + 3;
        EXPECT_EQ(img.At(4, y)[0], kept[row].clockwise ? 255 : 0) << "cull " << row;
        EXPECT_EQ(img.At(36, y)[1], kept[row].counterClockwise ? 255 : 0) << "cull " << row;
    }
}

TEST(GlRendering, VaryingsMeetBySemanticWhateverTheirOrder) {
    ExpectSceneMatches("varyings_by_name", 64, 48,
                       "-size 64x48 xc:black -fill cyan -draw 'rectangle 0,0 31,47' -alpha on", 0);
}

// Expected picture: rows 0 to 23 red, the lower right quarter blue, and the lower left lime from
// the background.
TEST(GlRendering, Dx9StyleShaderSamplesATexture) {
    ExpectSceneMatches("dx9_texture", 64, 48,
                       "-size 64x48 xc:lime -fill red -draw 'rectangle 0,0 63,23' -fill blue -draw 'rectangle 32,24 "
                       "63,47' -alpha on",
                       0);
}

// The translated quad is expected as a 16x8 white block on the bottom rows, 40 to 47.
TEST(GlRendering, ProjectionTimesTranslationLandsOnItsPixels) {
    ExpectSceneMatches("matrix_transform", 64, 48,
                       "-size 64x48 xc:black -fill white -draw 'rectangle 24,40 39,47' -alpha on", 0);
}

TEST(GlRendering, DepthTestOffComparesAlways) {
    ExpectSceneMatches("depth_test_off", 64, 48,
                       "-size 64x48 xc:black -fill yellow -draw 'rectangle 0,0 31,47' -alpha on", 0);
}

// Direct3D's blend factor of a code for one channel (3 is alpha).
float Factor(u32 code, int ch, const float* s, const float* s1, const float* d, const float* c) {
    // Channel index 3 is alpha; code 6 gives min(source alpha, 1 - destination alpha) on colour
    // channels but 1 on alpha, and an unknown code gives 0.
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return s[ch];
        case 3: return 1 - s[ch];
        case 4: return s[3];
        case 5: return 1 - s[3];
        case 6: return ch == 3 ? 1 : std::min(s[3], 1 - d[3]);
        case 7: return d[ch];
        case 8: return 1 - d[ch];
        case 9: return d[3];
        case 10: return 1 - d[3];
        // Codes 11 and 13 both use the constant colour, and 12 and 14 both use its inverse.
        case 11: case 13: return c[ch];
        case 12: case 14: return 1 - c[ch];
        case 15: return s1[ch];
        case 16: return 1 - s1[ch];
        case 17: return s1[3];
        case 18: return 1 - s1[3];
        default: return 0;
    }
}

float Operate(u32 op, float a, float b, float src, float dst) {
    // Ops 2 and 3 subtract the weighted terms in either order, while 4 and 5 take the min or max
    // of the raw source and destination and ignore the factors; any other op adds.
    switch (op) {
        case 2: return a - b;
        case 3: return b - a;
        case 4: return std::min(src, dst);
        case 5: return std::max(src, dst);
        default: return a + b;
    }
}

TEST(GlRendering, BlendFactorsAndOperationsFollowTheFormula) {
    using namespace orm;
    const std::vector<BlendProbeCase> cases = BlendProbeCases();
    const int w = kBlendCellsPerRow * kBlendCell;
    // The row count rounds up: with 10 cases and 4 cells a row, (10 + 3) / 4 gives 3 rows.
    const int h = static_cast<int>((cases.size() + kBlendCellsPerRow - 1) / kBlendCellsPerRow) * kBlendCell;
    // The destination as the 8-bit target holds it.
    float d[4];
    // Blending reads the 8-bit stored destination, so it is rounded first: 0.3 becomes round(76.5)
    // / 255 = 77 / 255.
    for (int ch = 0; ch < 4; ++ch) d[ch] = std::round(kBlendDestination[ch] * 255) / 255;
    auto hex = [](const float* rgba) {
        char text[16];
        int b[4];
        // Results are clamped before rounding, so a subtraction below 0 writes 00 rather than
        // wrapping.
        for (int ch = 0; ch < 4; ++ch) b[ch] = static_cast<int>(std::lround(std::clamp(rgba[ch], 0.0f, 1.0f) * 255));
        std::snprintf(text, sizeof(text), "#%02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
        return std::string(text);
    };
    // Cells of solid colour put together row by row (drawing with a
    // translucent fill would composite it).
    std::string args;
    const size_t rows = (cases.size() + kBlendCellsPerRow - 1) / kBlendCellsPerRow;
    // Iterating over whole rows adds padding cells after the last case; they keep the destination
    // colour.
    for (size_t i = 0; i < rows * kBlendCellsPerRow; ++i) {
        float out[4] = {d[0], d[1], d[2], d[3]};
        if (i < cases.size()) {
            const BlendProbeCase& k = cases[i];
            const float* s = kBlendSource;
            // Add with a source factor of one and a destination factor of zero reduces to the
            // source, just as op 0 does.
            const bool plainColour = k.colourOp == 0 || (k.colourOp == 1 && k.srcColour == 1 && k.dstColour == 0);
            const bool plainAlpha = k.alphaOp == 0 || (k.alphaOp == 1 && k.srcAlpha == 1 && k.dstAlpha == 0);
            for (int ch = 0; ch < 4; ++ch) {
                const bool alpha = ch == 3;
                const u32 op = alpha ? k.alphaOp : k.colourOp;
                // When blending is disabled, both equations reduce to the source, or this
                // channel's op is 0, the source value is written unchanged.
                if (!k.enable || (plainColour && plainAlpha) || op == 0) {
                    out[ch] = s[ch];
                    continue;
                }
                const float fs = Factor(alpha ? k.srcAlpha : k.srcColour, ch, s, kBlendSecond, d, kBlendConstant);
                const float fd = Factor(alpha ? k.dstAlpha : k.dstColour, ch, s, kBlendSecond, d, kBlendConstant);
                out[ch] = Operate(op, s[ch] * fs, d[ch] * fd, s[ch], d[ch]);
            }
        }
        // Each row is a parenthesised ImageMagick group, with the parentheses escaped for the
        // shell: +append joins its cells left to right, and the final -append stacks the rows.
        if (i % kBlendCellsPerRow == 0) args += " \\(";
        args += " -size 8x8 xc:'" + hex(out) + "'";
        if (i % kBlendCellsPerRow == kBlendCellsPerRow - 1) args += " +append \\)";
    }
    args += " -append";
    ExpectSceneMatches("blend_grid", w, h, args, 1);
}

// In the expected image, #bf is 191 (about 0.75 x 255) and #40 is 64 (about 0.25 x 255); the
// 256-wide canvas holds the four 64-wide targets side by side.
TEST(GlRendering, DualSourceBlendingWritesTargetZeroOnly) {
    // Target 0: source + second source x destination = (0.25 + 0.5, 0.25, 0, 1);
    // targets 1 to 3 keep the clear grey.
    ExpectSceneMatches("dual_source_targets", 64, 48,
                       "-size 256x48 xc:'#808080ff' -fill '#bf4000ff' -draw 'rectangle 0,0 63,47'", 1);
}

}  // namespace

namespace {

using namespace gfxtest;

// #40 is 64/255, about 0.25, and #bf is about 0.75; the white columns 32 to 47 are the cleared
// depth of 1.
TEST(GlRendering, ReadableDepthSurfaceReturnsTheDepthDrawn) {
    // Depth 0.25 on the left half, 0.75 on the right quarter, 1 between.
    ExpectSceneMatches("readable_depth", 64, 48,
                       "-size 64x48 xc:white -fill '#404040' -draw 'rectangle 0,0 31,47' -fill '#bfbfbf' -draw "
                       "'rectangle 48,0 63,47' -alpha on",
                       1);
}

TEST(GlRendering, MultisampledTargetsResolveAtTheSectionEndOrStayReadable) {
    Image img;
    ASSERT_TRUE(RenderScene("multisample_resolve", 64, 48, &img));
    // The image holds three 64-wide panels side by side; its width is checked before any panel is
    // indexed.
    ASSERT_EQ(img.w, 192);
    auto channel = [&](int panel, int x, int y, int ch) { return int(img.At(panel * 64 + x, y)[ch]); };
    int partial = 0, compared = 0;
    // The one-pixel border is skipped so that each 3x3 neighbourhood stays inside its panel.
    for (int y = 1; y < 47; ++y)
        for (int x = 1; x < 63; ++x) {
            // Target 1, averaged from its samples by a shader, covers as the
            // resolve of target 0 does.
            EXPECT_NEAR(channel(1, x, y, 1), channel(0, x, y, 0), 1) << x << "," << y;
            // Red strictly between 0 and 255 in panel 0 marks an edge pixel with partial sample
            // coverage.
            if (channel(0, x, y, 0) > 0 && channel(0, x, y, 0) < 255) ++partial;
            // Off the edges (a single-sample neighbourhood all alike) the
            // resolved target equals the single-sample render.
            bool alike = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) alike &= channel(2, x + dx, y + dy, 0) == channel(2, x, y, 0);
            if (!alike) continue;
            ++compared;
            // All four channels must match exactly wherever panel 2 is uniform around the pixel.
            for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(channel(0, x, y, ch), channel(2, x, y, ch)) << x << "," << y;
        }
    EXPECT_GT(partial, 20) << "edges are antialiased";
    // This lower bound keeps the comparison from passing when few interior pixels are checked.
    EXPECT_GT(compared, 2000);
}

}  // namespace
