// Collision objects: the world-shape update and the intersection and
// containment tables, cases worked out by hand.
#include <gtest/gtest.h>

#include <numbers>

#include "app/Kiln/cpp/collision/collision_object.h"

namespace {

using namespace kiln;

using Handle = common::StrongHandle<CollisionObject>;

// Bounds are only ready after UpdateWorldShape, so each helper calls it before the static
// Intersect and Inside tests.
Handle Box(f32 x, f32 y, f32 w, f32 h)
{
    Handle o(new CollisionObject());
    o->SetAABB(w, h);
    o->SetPos(x, y);
    o->UpdateWorldShape();
    return o;
}

Handle Circle(f32 x, f32 y, f32 r)
{
    Handle o(new CollisionObject());
    o->SetCircle(r);
    o->SetPos(x, y);
    o->UpdateWorldShape();
    return o;
}

// A segment takes no SetPos; its ends are given directly.
Handle Segment(f32 x0, f32 y0, f32 x1, f32 y1)
{
    Handle o(new CollisionObject());
    o->SetSegment({x0, y0}, {x1, y1});
    o->UpdateWorldShape();
    return o;
}

TEST(CollisionObject, IntersectAndInsideTables)
{
    struct Case {
        const char* name;
        Handle a, b;
        bool intersect, inside;
    };
    // The two tables differ: a segment inside a box that meets no edge is inside but does not
    // intersect, two circles count as inside in either order, and collinear overlapping segments
    // count as neither.
    const Case cases[] = {
        // Touching counts: boxes sharing an edge, circles touching at a point,
        // a circle touching a box edge.
        {"boxes sharing an edge", Box(0, 0, 2, 2), Box(2, 0, 2, 2), true, false},
        {"box in box", Box(0, 0, 4, 4), Box(1, 1, 2, 2), true, true},
        {"apart boxes", Box(0, 0, 2, 2), Box(3, 0, 2, 2), false, false},
        {"box and touching circle", Box(0, 0, 2, 2), Circle(2, 0, 1), true, false},
        {"circle in box, touching inside", Box(0, 0, 4, 4), Circle(1, 0, 1), true, true},
        {"box and short inner segment", Box(0, 0, 4, 4), Segment(-0.5f, 0, 0.5f, 0), false, true},
        {"box and crossing segment", Box(0, 0, 2, 2), Segment(-3, 0, 3, 0), true, false},
        {"circle and touching box", Circle(2, 0, 1), Box(0, 0, 2, 2), true, false},
        {"circles touching at a point", Circle(0, 0, 1), Circle(2, 0, 1), true, false},
        {"small circle in a big one", Circle(0, 0, 3), Circle(1, 0, 1), true, true},
        {"big circle around the first", Circle(1, 0, 1), Circle(0, 0, 3), true, true},
        {"box in circle", Circle(0, 0, 2), Box(0, 0, 2, 2), true, true},
        {"circle and segment touching", Circle(0, 0, 1), Segment(-2, 1, 2, 1), true, false},
        {"segment and box", Segment(-3, 0, 3, 0), Box(0, 0, 2, 2), true, false},
        {"segment and circle", Segment(-2, 1, 2, 1), Circle(0, 0, 1), true, false},
        {"collinear overlapping segments", Segment(0, 0, 2, 0), Segment(1, 0, 3, 0), false, false},
        {"segments end to end at an angle", Segment(0, 0, 1, 0), Segment(1, 0, 1, 1), true, false},
        {"crossing segments", Segment(-1, 0, 1, 0), Segment(0, -1, 0, 1), true, false},
    };
    for (const Case& c : cases) {
        // The name is streamed so a failure shows which case broke.
        EXPECT_EQ(CollisionObject::Intersect(*c.a, *c.b), c.intersect) << c.name;
        EXPECT_EQ(CollisionObject::Inside(*c.a, *c.b), c.inside) << c.name;
    }
    // A shapeless object meets nothing.
    Handle none(new CollisionObject());
    // No shape was set on `none`, in either argument position.
    EXPECT_FALSE(CollisionObject::Intersect(*none, *Box(0, 0, 2, 2)));
    EXPECT_FALSE(CollisionObject::Inside(*Box(0, 0, 2, 2), *none));
}

TEST(CollisionObject, WorldShapeIdsAndLists)
{
    Handle a(new CollisionObject()), b(new CollisionObject());
    // Ids follow creation order and are negative.
    EXPECT_EQ(b->GetUniqueId(), a->GetUniqueId() + 1);
    EXPECT_LT(a->GetUniqueId(), 0);
    a->SetAABB(2, 4);
    a->SetPos(10, 20);
    a->SetOffset(1, 0);
    // Before the first update the world shape is 0 wherever the object is.
    EXPECT_EQ(a->GetWorldShape().z, 0);
    // Offset (1, 0) moves the world position to x 11; the shape reads as minimum and maximum, so x
    // is 11 - 2/2 = 10 and w is 20 + 4/2 = 22.
    a->UpdateWorldShape();
    EXPECT_EQ(a->GetWorldPos().x, 11);
    EXPECT_EQ(a->GetWorldShape().x, 10);
    EXPECT_EQ(a->GetWorldShape().w, 22);
    // At pi/2 the offset (1, 0) turns to about (0, 1).
    a->SetAngle(std::numbers::pi_v<f32> / 2);
    a->UpdateWorldShape();
    // NEAR is used because the float cosine of pi/2 is not exactly 0.
    EXPECT_NEAR(a->GetWorldPos().x, 10, 1e-6);
    EXPECT_NEAR(a->GetWorldPos().y, 21, 1e-6);
    // A segment's ends do not turn; its offset does.
    b->SetSegment({1, 0}, {2, 0});
    b->SetOffset(1, 0);
    b->SetAngle(std::numbers::pi_v<f32> / 2);
    b->UpdateWorldShape();
    // The ends stay at (1, 0) and (2, 0), and the turned offset (0, 1) moves the start to (1, 1)
    // while the maximum x stays 2.
    EXPECT_NEAR(b->GetWorldShape().x, 1, 1e-6);
    EXPECT_NEAR(b->GetWorldShape().y, 1, 1e-6);
    EXPECT_NEAR(b->GetBoundsMax().x, 2, 1e-6);

    // Recording is one-way: only a's list gains b.
    a->AddCollision(*b);
    EXPECT_TRUE(a->HasCollisionWith(*b));
    EXPECT_FALSE(b->HasCollisionWith(*a));
    a->ClearCollisions();
    EXPECT_FALSE(a->HasCollisionWith(*b));
    a->SetIgnoreEntryCount(1);
    a->ConsumeIgnoreEntry();
    // A second consume at zero leaves the count at 0.
    a->ConsumeIgnoreEntry();
    EXPECT_EQ(a->GetIgnoreEntryCount(), 0);
    common::StrongHandle<GameObject> g(new GameObject());
    a->SetGameObject(g.Get());
    // Release drops the game-object link and disables the object.
    a->Release();
    EXPECT_EQ(a->GetGameObject(), nullptr);
    EXPECT_FALSE(a->IsEnabled());
}

}  // namespace
