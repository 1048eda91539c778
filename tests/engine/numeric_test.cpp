/*
 * Tests numeric core code against values computed outside the engine: the random generator's
 * seeded sequences, bounded draws and per-instance starting state, the global noise generator, the
 * timer, and the 4x4 matrix helpers. Matrices are stored column-major, with the translation in
 * elements 12 to 14. The inverse is checked against an adjugate reference in double, and the
 * projection and look-at builders against hand-written layouts. The generator tests depend on the
 * process-wide instance count and noise seed, which each test sets before use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "engine/core/matrix.h"
#include "engine/core/random.h"
#include "engine/core/rectangle.h"
#include "engine/core/timer.h"

// Values computed by tables/make_random_tables.py from the generator's and the
// noise's formulas, independently of the engine.
#include "tables/random_tables.inc"

using orm::RandomGenerator;

// Seeding fully determines the two state words and the sequence that follows, so each case starts
// from a fresh generator.
TEST(RandomGenerator, SeededSequencesMatchIndependentValues) {
    for (const SeedCase& c : kSeedCases) {
        RandomGenerator g;
        g.SetSeed(c.seed);
        EXPECT_EQ(g.GetX(), c.x) << std::hex << c.seed;
        EXPECT_EQ(g.GetY(), c.y) << std::hex << c.seed;
        for (unsigned v : c.values) EXPECT_EQ(g.Next(), v) << std::hex << c.seed;
    }
}

TEST(RandomGenerator, NextBelowMatchesIndependentValues) {
    for (const BelowCase& c : kBelowCases) {
        RandomGenerator g;
        g.SetSeed(kBelowSeed);
        for (unsigned v : c.values) {
            const u32 r = g.NextBelow(c.n);
            EXPECT_EQ(r, v) << "n = " << c.n;
            // A bound of 0 has no value below it, so the range check is skipped and only the table
            // value is compared.
            if (c.n) {
                EXPECT_LT(r, c.n);
            }
        }
    }
    // A power of two takes the step's value masked.
    RandomGenerator a, b;
    a.SetSeed(99);
    b.SetSeed(99);
    // Each masked draw consumes exactly one step, which keeps a and b in lockstep.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.NextBelow(8), b.Next() & 7u);
    // Small ranges reject values from the short last bucket: over many draws each
    // result stays in range.
    for (int i = 0; i < 20000; ++i) {
        EXPECT_LT(a.NextBelow(10), 10u);
        EXPECT_EQ(a.NextBelow(1), 0u);
    }
}

TEST(RandomGenerator, ConstructionAdvancesTheBaseAndOffsetsByInstanceNumber) {
    // The instance count is process-wide, so generators made earlier shift n; the table is indexed
    // by instance number instead of assuming a fresh process.
    RandomGenerator::SetBaseState(kBaseX, kBaseY);
    const u32 n = RandomGenerator::GetInstanceCount();
    ASSERT_LT(n + 1, 128u) << "more generators were made in this process than the table covers";
    RandomGenerator first;
    RandomGenerator second;
    // first is looked up at instance number n and second at n + 1, since each construction raises
    // the count by one.
    EXPECT_EQ(first.GetX(), kConstructed[0][n][0]);
    EXPECT_EQ(first.GetY(), kConstructed[0][n][1]);
    EXPECT_EQ(second.GetX(), kConstructed[1][n + 1][0]);
    EXPECT_EQ(second.GetY(), kConstructed[1][n + 1][1]);
    EXPECT_EQ(RandomGenerator::GetInstanceCount(), n + 2);
    EXPECT_NE(first.Next(), second.Next());
}

TEST(IntegerNoise, MatchesIndependentValuesAndRepeatsPerSeed) {
    for (const NoiseCase& c : kNoiseCases) {
        // The noise seed is process-wide; reseeding restarts the sequence, which the end of this
        // test relies on.
        orm::SetNoiseRandomSeed(c.seed);
        for (double v : c.values) {
            const f32 got = orm::NoiseRandomFloat();
            EXPECT_FLOAT_EQ(got, static_cast<f32>(v)) << "seed " << c.seed;
            EXPECT_GE(got, -1.0f);
            EXPECT_LE(got, 1.0f);
        }
    }
    // Two peers seeded alike draw the same sequence.
    orm::SetNoiseRandomSeed(4242);
    f32 first[50];
    for (f32& v : first) v = orm::NoiseRandomFloat();
    orm::SetNoiseRandomSeed(4242);
    for (f32 v : first) EXPECT_EQ(orm::NoiseRandomFloat(), v);
}

TEST(Timer, CountsOnlyWhileRunning) {
    for (bool highResolution : {true, false}) {
        // Both counter kinds must show the same start, stop and restart behaviour.
        orm::Timer_c t(highResolution);
        EXPECT_FALSE(t.IsRunning());
        EXPECT_EQ(t.GetElapsedSeconds(), 0.0);
        t.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double a = t.GetElapsedSeconds();
        EXPECT_GE(a, 0.015);  // sleeps never end early; no upper bound on a loaded machine
        t.Start();            // already running: the start mark stays
        EXPECT_GE(t.GetElapsedSeconds(), a);
        t.Restart();
        EXPECT_TRUE(t.IsRunning());
        // Only a loose upper bound is checked, since scheduling can delay the read by an arbitrary
        // amount.
        EXPECT_LT(t.GetElapsedSeconds(), a + 10.0);
    }
    orm::Timer_c engineTimer;  // takes the engine's choice of counter
    (void)engineTimer;
}

namespace {

// The inverse by the adjugate (cofactors over the determinant), in double.
bool ReferenceInverse(const f32* m, double* out) {
    // Unpacks the column-major input, where element (r, c) is m[4c + r], into row-major a[r][c].
    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = m[4 * c + r];
    // Determinant of the 3x3 matrix left after dropping one row and one column, expanded along its
    // first row.
    auto minor3 = [&](int skipRow, int skipCol) {
        double s[3][3];
        for (int r = 0, rr = 0; r < 4; ++r) {
            if (r == skipRow) continue;
            for (int c = 0, cc = 0; c < 4; ++c) {
                if (c == skipCol) continue;
                s[rr][cc++] = a[r][c];
            }
            ++rr;
        }
        return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
               s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    };
    double det = 0;
    // Cofactor expansion along row 0, with signs alternating +, -, +, -.
    for (int c = 0; c < 4; ++c) det += ((c & 1) ? -1 : 1) * a[0][c] * minor3(0, c);
    // Near-singular matrices are skipped, because their float inverse is too imprecise to compare.
    if (std::fabs(det) < 1e-3) return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const double cof = (((r + c) & 1) ? -1 : 1) * minor3(r, c);
            out[4 * r + c] = cof / det;  // inverse(c, r) = cofactor(r, c) / det, column-major
        }
    return true;
}

}  // namespace

TEST(Matrix, InverseAgreesWithReferenceOnRandomMatrices) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        f32 m[16], inv[16];
        for (f32& v : m) v = dist(rng);
        double ref[16];
        if (!ReferenceInverse(m, ref)) continue;
        orm::InvertMatrix4x4(inv, m);
        // The tolerance is absolute for small entries and relative once an entry exceeds 1 in
        // magnitude, since inverse entries can be large.
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(inv[k], ref[k], 1e-4 * std::max(1.0, std::fabs(ref[k])));
        ++checked;
    }
    // Guards against the reference skipping so many matrices that the loop checks almost nothing.
    EXPECT_GT(checked, 1900);

    // Pivoting: a permutation matrix has zeros on its diagonal.
    const f32 permutation[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    f32 inv[16];
    // This matrix swaps axes 0 and 1 and axes 2 and 3, so it is its own inverse.
    orm::InvertMatrix4x4(inv, permutation);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(inv[k], permutation[k]);

    // In place.
    f32 scale[16];
    orm::MakeIdentityMatrix(scale);
    scale[0] = 2.0f;
    // Element 13 is column 3, row 1: a y translation of 3. The x scale does not touch it, so the
    // inverse holds -3 there and 0.5 at element 0.
    scale[13] = 3.0f;
    orm::InvertMatrix4x4(scale, scale);
    EXPECT_FLOAT_EQ(scale[0], 0.5f);
    EXPECT_FLOAT_EQ(scale[13], -3.0f);
}

TEST(Matrix, SingularMatricesGiveTheIdentity) {
    const f32 zero[16] = {};
    // Column 1 is twice column 0, so the determinant is 0.
    const f32 rankThree[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 1, 0};
    for (const f32* m : {zero, rankThree}) {
        f32 out[16];
        for (f32& v : out) v = 9.0f;
        orm::InvertMatrix4x4(out, m);
        // Elements 0, 5, 10 and 15 form the diagonal, and every prefilled 9 must be overwritten.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k], (k % 5 == 0) ? 1.0f : 0.0f);
    }
}

TEST(Matrix, MultiplyIsColumnMajor) {
    math::matrix translate = math::matrix::Identity();
    translate.m[12] = 5.0f;  // x translation
    math::matrix scale = math::matrix::Identity();
    scale.m[0] = 2.0f;
    math::matrix out;
    translate.Multiply(scale, out);  // translate x scale: scale first, then translate
    EXPECT_FLOAT_EQ(out.m[0], 2.0f);
    EXPECT_FLOAT_EQ(out.m[12], 5.0f);
    scale.Multiply(translate, out);  // the translation is scaled too
    EXPECT_FLOAT_EQ(out.m[12], 10.0f);

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    math::matrix a, b, c;
    for (int k = 0; k < 16; ++k) {
        a.m[k] = dist(rng);
        b.m[k] = dist(rng);
    }
    a.Multiply(b, c);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            // a(i, k) is a.m[4k + i], so this sum is the row-i, column-j entry of a times b,
            // compared through c(i, j).
            for (int k = 0; k < 4; ++k) sum += double(a.m[4 * k + i]) * b.m[4 * j + k];
            EXPECT_NEAR(c(i, j), sum, 1e-4);
        }
    a.Multiply(b, a);  // out may be an operand
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(a.m[k], c.m[k]);
}

TEST(Matrix, ProjectionBuilders) {
    f32 m[16];
    orm::MakeOrthoMatrix(m, 0.0f, 1920.0f, 1080.0f, 0.0f, -1.0f, 1.0f);
    // Row `row` of the matrix times (x, y, z, 1), reading column-major storage.
    auto apply = [&](f32 x, f32 y, f32 z, int row) { return m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row]; };
    EXPECT_FLOAT_EQ(apply(0, 0, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(apply(1920, 0, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(apply(0, 0, 0, 1), 1.0f);  // top row at y = +1
    EXPECT_FLOAT_EQ(apply(0, 1080, 0, 1), -1.0f);
    EXPECT_FLOAT_EQ(apply(0, 0, 1, 2), 0.0f);  // z = 1 maps to depth 0
    EXPECT_FLOAT_EQ(apply(0, 0, -1, 2), 1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(m[3], 0.0f);

    const f32 l = -2, r = 3, b = -1, t = 4, n = 0.5f, f = 100;
    orm::MakeFrustumMatrix(m, l, r, b, t, n, f);
    // The layout of OpenGL's glFrustum, written column by column.
    const f32 expected[16] = {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0,
                              (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
                              0, 0, -2 * f * n / (f - n), 0};
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m[k], expected[k]) << k;
}

TEST(Matrix, LookAt) {
    f32 m[16];
    const f32 eye[4] = {0, 0, 5, 1}, target[4] = {0, 0, 0, 1}, up[4] = {0, 1, 0, 0};
    orm::MakeLookAtMatrix(m, eye, target, up);
    // An eye at z = 5 looking at the origin gives identity axes, with the eye position held as the
    // translation in elements 12 to 14.
    const f32 expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], expected[k], 1e-6) << k;

    // A general case: the three axes are orthonormal and forward points from target to eye.
    const f32 eye2[4] = {3, 4, -2, 1}, target2[4] = {-1, 0.5f, 2, 1}, up2[4] = {0.2f, 1, 0.1f, 0};
    orm::MakeLookAtMatrix(m, eye2, target2, up2);
    // Dot product of the first three entries of two columns; columns 0, 1 and 2 are the side, up
    // and forward axes.
    auto dot = [&](int c1, int c2) { return m[4 * c1] * m[4 * c2] + m[4 * c1 + 1] * m[4 * c2 + 1] + m[4 * c1 + 2] * m[4 * c2 + 2]; };
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dot(c, c), 1.0f, 1e-5);
    EXPECT_NEAR(dot(0, 1), 0.0f, 1e-5);
    EXPECT_NEAR(dot(0, 2), 0.0f, 1e-5);
    EXPECT_NEAR(dot(1, 2), 0.0f, 1e-5);
    EXPECT_GT(m[4] * up2[0] + m[5] * up2[1] + m[6] * up2[2], 0.0f);  // up stays on the given side
    const f32 d[3] = {eye2[0] - target2[0], eye2[1] - target2[1], eye2[2] - target2[2]};
    const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[8 + i], d[i] / len, 1e-6);
    EXPECT_EQ(m[12], 3.0f);

    // Up along the view direction: a perpendicular up is chosen.
    const f32 upAlong[4] = {0, 0, 1, 0};
    orm::MakeLookAtMatrix(m, eye, target, upAlong);
    // An up vector along the view direction would give a zero side axis. The builder picks a
    // perpendicular up instead, here giving side (0, 1, 0) and up (-1, 0, 0).
    const f32 expectedAlong[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], expectedAlong[k], 1e-6) << k;

    // Eye on the target: the given up is kept and a side is built from it.
    orm::MakeLookAtMatrix(m, eye, eye, up);
    const f32 expectedSame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], expectedSame[k], 1e-6) << k;

    // A zero up vector gives finite axes.
    const f32 zeroUp[4] = {0, 0, 0, 0};
    orm::MakeLookAtMatrix(m, eye2, target2, zeroUp);
    for (f32 v : m) EXPECT_TRUE(std::isfinite(v));
}

TEST(Rectangle, ContainsPointWithInclusiveBounds) {
    // The constructor takes the centre (10, 20), then width 4 and height 6, so the bounds are x 8
    // to 12 and y 17 to 23, with both ends included.
    const orm::Rectangle_c r(10, 20, 4, 6);
    EXPECT_TRUE(r.ContainsPoint(10, 20));
    EXPECT_TRUE(r.ContainsPoint(8, 17));
    EXPECT_TRUE(r.ContainsPoint(12, 23));
    EXPECT_FALSE(r.ContainsPoint(12.01f, 20));
    EXPECT_FALSE(r.ContainsPoint(10, 16.99f));
    const orm::Rectangle_c copy(r);
    EXPECT_EQ(copy.width, 4.0f);
    const orm::Shape_c& shape = copy;
    // The same check also works through a Shape_c reference.
    EXPECT_TRUE(shape.ContainsPoint(11, 21));
    const orm::Rectangle_c zero;
    // A default rectangle has zero size at the origin: it contains the origin itself but not a
    // point 0.1 away.
    EXPECT_TRUE(zero.ContainsPoint(0, 0));
    EXPECT_FALSE(zero.ContainsPoint(0.1f, 0));
}
