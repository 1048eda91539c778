/*
 * Checks GlMatricies, which holds the modelview, projection and texture stacks and routes matrix
 * calls to the stack selected by the current mode. Each stack starts with one identity entry,
 * flagged both identity and translation-only. A push copies the whole top entry, and operations
 * multiply into the top and update its flags.
 */
#include <gtest/gtest.h>

#include "lib/tyx/gl_matricies.h"

namespace {

using tyx::GlMatricies;

// Uses exact comparison, because the values checked come from fresh stacks and pops, with no
// arithmetic.
bool IsIdentity(const math::matrix& m) {
    const math::matrix id = math::matrix::Identity();
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != id.m[i]) return false;
    return true;
}

TEST(MatrixStacks, StartWithOneIdentityEntryAndPushCopiesTheTop) {
    GlMatricies g;
    EXPECT_EQ(g.GetMatrixMode(), GlMatricies::kModelview);
    for (auto* s : {&g.Modelview(), &g.Projection(), &g.Texture()}) {
        EXPECT_EQ(s->GetCount(), 1);
        EXPECT_TRUE(IsIdentity(s->Top().matrix));
        EXPECT_EQ(s->Top().identity, 1);
        EXPECT_EQ(s->Top().translationOnly, 1);
        EXPECT_TRUE(s->GetName().empty());
    }
    g.Translate(1, 2, 3);
    EXPECT_EQ(g.Modelview().Top().index, 0);
    ASSERT_TRUE(g.PushMatrix());
    EXPECT_EQ(g.Modelview().GetCount(), 2);
    // The index field is copied as well. Only the Scale below changes it, to 1.
    EXPECT_EQ(g.Modelview().Top().index, 0);  // copied, not renumbered
    EXPECT_EQ(g.Modelview().Top().matrix.m[13], 2.0f);
    g.Scale(2, 2, 2);
    EXPECT_EQ(g.Modelview().Top().index, 1);
    ASSERT_TRUE(g.PopMatrix());
    EXPECT_EQ(g.Modelview().Top().matrix.m[0], 1.0f);
}

TEST(MatrixStacks, EntryFlags) {
    GlMatricies g;
    g.Translate(5, 0, 0);
    EXPECT_EQ(g.Modelview().Top().translationOnly, 1);
    EXPECT_EQ(g.Modelview().Top().identity, 0);
    g.Scale(2, 1, 1);
    EXPECT_EQ(g.Modelview().Top().translationOnly, 0);
    g.Translate(1, 0, 0);  // a translation does not bring the flag back
    EXPECT_EQ(g.Modelview().Top().translationOnly, 0);
    g.LoadIdentity();
    EXPECT_EQ(g.Modelview().Top().translationOnly, 1);
    EXPECT_EQ(g.Modelview().Top().identity, 1);
    g.LoadMatrix(math::matrix::Identity());
    // LoadMatrix clears both flags even for an identity matrix, so the flags are not worked out
    // from the contents.
    EXPECT_EQ(g.Modelview().Top().identity, 0);
    EXPECT_EQ(g.Modelview().Top().translationOnly, 0);
    // The projection stack is separate.
    g.SelectProjection();
    EXPECT_EQ(g.GetMatrixMode(), GlMatricies::kProjection);
    EXPECT_EQ(g.Projection().Top().identity, 1);
}

TEST(MatrixStacks, ModelviewProjectionIsProjectionTimesModelview) {
    GlMatricies g;
    g.SelectProjection();
    math::matrix p;
    MakeOrthoMatrix(p.m, 0, 320, 0, 180, -1, 1);
    g.LoadMatrix(p);
    g.SelectModelview();
    g.Translate(40, 30, 0);
    const math::matrix mvp = g.ModelviewProjection();
    // The origin lands where the orthographic projection puts (40, 30).
    const float x = mvp.m[12] / mvp.m[15], y = mvp.m[13] / mvp.m[15];
    EXPECT_FLOAT_EQ(x, 2.0f * 40 / 320 - 1);
    EXPECT_FLOAT_EQ(y, 2.0f * 30 / 180 - 1);
    // (320, 180) - (40, 30) lands on the top right corner.
    const float px = 280, py = 150;
    // The point (280, 150) plus the translation (40, 30) is (320, 180), which the ortho maps to
    // (1, 1).
    EXPECT_FLOAT_EQ(mvp.m[0] * px + mvp.m[4] * py + mvp.m[12], 1.0f);
    EXPECT_FLOAT_EQ(mvp.m[1] * px + mvp.m[5] * py + mvp.m[13], 1.0f);
}

}  // namespace
