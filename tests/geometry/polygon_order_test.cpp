// The triangulator, its strip cut and the walker give, on shapes of every
// kind (among them runs of collinear points, many identical points, combs
// and lattice cuts of long strips), the output the straightforward
// implementations gave, word for word: the digests below were taken from
// them. The faster lookups (convex corners by an index, ear tests through a
// tree that drops runs of the ring which cannot fail them, strips by the
// edges that reach them, chain points by a binary search) must not change
// which ear is cut when, nor what a walker reads after its polygons were
// edited.
#include <gtest/gtest.h>

#include "tests/geometry/polygon_order_cases.h"

namespace {

// Holds the two digests for one case. The walker digest comes from WalkerDigest, which reads only
// shape, n and seed and never the lattice, so the three lattice entries of each shape and size
// share one walker value.
struct Recorded {
    // Hashes the triangles in order, the corner list, the outline, the crossing flag and vertices
    // of the polygon after triangulating, and the pieces of ten strip cuts.
    u64 triangulator;
    // Hashes the walker's state after each push and each of 60 steps, with one looked-up point per
    // step, for both the looped and the unlooped walker.
    u64 walker;
};

// One per polygon_order::Cases(), in that order.
const Recorded kRecorded[] = {
        {0xe525f4772902ca5full, 0x6ed99d5f3bb7d6f1ull},
        {0x2705bce76644fff4ull, 0x6ed99d5f3bb7d6f1ull},
        {0x902ec40bab4cd1ffull, 0x6ed99d5f3bb7d6f1ull},
        {0x737242c5413aed8cull, 0x809a471482fe8e2eull},
        {0x098fbe12c19de4bcull, 0x809a471482fe8e2eull},
        {0xaea7128367fd0d3cull, 0x809a471482fe8e2eull},
        {0x0edb9b830ad3db03ull, 0x4fbdd2fd7c4708baull},
        {0x18605ec77e888723ull, 0x4fbdd2fd7c4708baull},
        {0x18605ec77e888723ull, 0x4fbdd2fd7c4708baull},
        {0x1c8d92d96e3844cbull, 0x661422827cf39df9ull},
        {0x38e78eb77c7473dcull, 0x661422827cf39df9ull},
        {0x287fd24731c5e1f7ull, 0x661422827cf39df9ull},
        {0xe11d39bd42f19c85ull, 0x08a28b538d27924bull},
        {0x198609808d762539ull, 0x08a28b538d27924bull},
        {0x6658c56a685fdd3eull, 0x08a28b538d27924bull},
        {0x56afe8468336d45eull, 0x5a60460f27ffb2a4ull},
        {0x25a3d54228a64764ull, 0x5a60460f27ffb2a4ull},
        {0x0a3ef7a73131bca7ull, 0x5a60460f27ffb2a4ull},
        {0x8c8a0166e6274d51ull, 0xb8ef7f2be1202690ull},
        {0xefc00731d483e471ull, 0xb8ef7f2be1202690ull},
        {0xefc00731d483e471ull, 0xb8ef7f2be1202690ull},
        {0xd52b2c99799cbe8aull, 0xff83f8714a1511c3ull},
        {0xfb80ae6984df7727ull, 0xff83f8714a1511c3ull},
        {0xa33286ec58d09db4ull, 0xff83f8714a1511c3ull},
        {0x95059556b4aacaafull, 0xc12333b243e88c5full},
        {0xecc1e90d7fc8e0abull, 0xc12333b243e88c5full},
        {0xf2a07e74fcaa56f7ull, 0xc12333b243e88c5full},
        {0x834cd08e58ed3868ull, 0x06715d72f3501854ull},
        {0x2a0a48d17599cb46ull, 0x06715d72f3501854ull},
        {0x734b52e39d30063aull, 0x06715d72f3501854ull},
        {0x2cd2faccaa4567bfull, 0xba27a8d24ec5a09aull},
        {0x9cd9816a795e09c3ull, 0xba27a8d24ec5a09aull},
        {0x9cd9816a795e09c3ull, 0xba27a8d24ec5a09aull},
        {0x96fb2dc619fd2ffbull, 0x9cc8b12938404643ull},
        {0x21a2dcbe4849ee60ull, 0x9cc8b12938404643ull},
        {0xd3f2adbcf00c046cull, 0x9cc8b12938404643ull},
        {0x34f39531f47549dbull, 0x1e53d84d5d2c5219ull},
        {0x862e5e649b178c18ull, 0x1e53d84d5d2c5219ull},
        {0xef40cd87c01a9dc3ull, 0x1e53d84d5d2c5219ull},
        {0xff36d711a2d2a1daull, 0x488b42c8b799301cull},
        {0xcb28c2020d8a51a6ull, 0x488b42c8b799301cull},
        {0xbcdc1d615b7b9ec7ull, 0x488b42c8b799301cull},
        {0x8d9287a7f9599018ull, 0xe12751a96b142c90ull},
        {0xde8735d7bb85bc7cull, 0xe12751a96b142c90ull},
        {0xde8735d7bb85bc7cull, 0xe12751a96b142c90ull},
        {0x11c046cfe1a9a93aull, 0x7ec9b335ac956c1aull},
        {0x2a009e9e7cb05cbbull, 0x7ec9b335ac956c1aull},
        {0x8890dc4065a5932bull, 0x7ec9b335ac956c1aull},
        {0x066435ed5f9e46c8ull, 0xca8d1b3de27f5260ull},
        {0x4c9b4831e55f3aa9ull, 0xca8d1b3de27f5260ull},
        {0xd52a6172715479e7ull, 0xca8d1b3de27f5260ull},
        {0x45779169c4237fe4ull, 0x94051b2f44ecc092ull},
        {0x12dcec5a0bb3e611ull, 0x94051b2f44ecc092ull},
        {0x8ab600f7d20cbb44ull, 0x94051b2f44ecc092ull},
        {0x587493d0e309ad63ull, 0xb4d23d8c26f35bb9ull},
        {0x90c2d7007a707623ull, 0xb4d23d8c26f35bb9ull},
        {0x90c2d7007a707623ull, 0xb4d23d8c26f35bb9ull},
        {0x17422ae2fd48e067ull, 0x55f0ef3f06e8b49full},
        {0x15bffbd4928c1171ull, 0x55f0ef3f06e8b49full},
        {0xfdaeb390f02b6852ull, 0x55f0ef3f06e8b49full},
        {0x4583c9e6e7710844ull, 0x2ab472b2f1d5741bull},
        {0x381ad7b25954b70bull, 0x2ab472b2f1d5741bull},
        {0x23d6a907cf078901ull, 0x2ab472b2f1d5741bull},
        {0x303e73b03b96f0baull, 0x847e895fb7b587fcull},
        {0x63765d443fd93ffbull, 0x847e895fb7b587fcull},
        {0xa977de184beaed92ull, 0x847e895fb7b587fcull},
        {0x49be4307212466eaull, 0x3f88680c48da3a18ull},
        {0x3e74b52c560814aaull, 0x3f88680c48da3a18ull},
        {0x3e74b52c560814aaull, 0x3f88680c48da3a18ull},
        {0x8120d7544062cd62ull, 0x156b36f7bb20b7b6ull},
        {0x12d6cb7f0992b0f8ull, 0x156b36f7bb20b7b6ull},
        {0x00a6e752bcf019ecull, 0x156b36f7bb20b7b6ull},
        {0x59ef91cbab62c72bull, 0x2e2fb12abf202000ull},
        {0x2cda07b550db05c4ull, 0x2e2fb12abf202000ull},
        {0xd14fc01ff4c2f524ull, 0x2e2fb12abf202000ull},
        {0x962df168a1ef8c73ull, 0xe394118ff1990248ull},
        {0xed31a44b38553fffull, 0xe394118ff1990248ull},
        {0x36152dc5c40f7b52ull, 0xe394118ff1990248ull},
        {0x0dbbc12e60786a68ull, 0x3910f4706352877bull},
        {0xbc15e3df96423c23ull, 0x3910f4706352877bull},
        {0xbc15e3df96423c23ull, 0x3910f4706352877bull},
        {0x07c2bb08a11cfae1ull, 0xdc7d2fd449135ed2ull},
        {0x433e47cb4503021eull, 0xdc7d2fd449135ed2ull},
        {0xc7396eb73fa2971full, 0xdc7d2fd449135ed2ull},
        {0x04bb77d1481cdfbcull, 0xcb3fbe3da3bbd2a8ull},
        {0xbafc7bb8f2be0c84ull, 0xcb3fbe3da3bbd2a8ull},
        {0x09ee00193e46eb67ull, 0xcb3fbe3da3bbd2a8ull},
        {0xb16490dfae371783ull, 0xb02cb87733df17ffull},
        {0x95d9c44256d3e856ull, 0xb02cb87733df17ffull},
        {0x68401af4cd9a7d44ull, 0xb02cb87733df17ffull},
        {0xa7afee9f29fcc56dull, 0xbd8d01c94f31e58bull},
        {0x2f7ae019429d108aull, 0xbd8d01c94f31e58bull},
        {0xf00573b53ea34de6ull, 0xbd8d01c94f31e58bull},
        {0x8a7113f7cd65d305ull, 0xc83a47a1e30a025dull},
        {0xb869d5593c06d4dcull, 0xc83a47a1e30a025dull},
        {0x662df6e86399505bull, 0xc83a47a1e30a025dull},
        {0x78a064e1ec17f2fcull, 0x5c0c95f87030d0e1ull},
        {0xb9573f6de9f2714aull, 0x5c0c95f87030d0e1ull},
        {0x551c3b2c6568ecbeull, 0x5c0c95f87030d0e1ull},
        {0xdcb26b92ca2b6e91ull, 0xeff75084d1139b0bull},
        {0x1c623aca6f9acafcull, 0xeff75084d1139b0bull},
        {0xe7508b74a1c34408ull, 0xeff75084d1139b0bull},
        {0x75419005f1f8a661ull, 0xacf7c7a32ebb0f98ull},
        {0x19325b879bb36ce3ull, 0xacf7c7a32ebb0f98ull},
        {0x19325b879bb36ce3ull, 0xacf7c7a32ebb0f98ull},
        {0x43ea8ab028836291ull, 0xbc0cc93402bef779ull},
        {0xd184a8f22dc0c5e2ull, 0xbc0cc93402bef779ull},
        {0xfbe8da697f28338bull, 0xbc0cc93402bef779ull},
        {0xbc4590dfc692c5d8ull, 0xc1cf5b1ee35d2116ull},
        {0x2536ca4c7ef750aeull, 0xc1cf5b1ee35d2116ull},
        {0x06a25361a1e9a7feull, 0xc1cf5b1ee35d2116ull},
        {0xf3832b50965bf026ull, 0xb6ea0e2b7024b9b3ull},
        {0x9c408ac29ce2a24cull, 0xb6ea0e2b7024b9b3ull},
        {0xc5a8bbee2e4e4e46ull, 0xb6ea0e2b7024b9b3ull},
        {0xe9404426ca642efbull, 0x9b4a37cef253e9f5ull},
        {0x1a2df8b518c21d3dull, 0x9b4a37cef253e9f5ull},
        {0x1a2df8b518c21d3dull, 0x9b4a37cef253e9f5ull},
        {0xc76e29701ff6d865ull, 0x98ebc96ab3cea4f2ull},
        {0x1c4f94cf9681fe4eull, 0x98ebc96ab3cea4f2ull},
        {0xf574d1749fa4bf84ull, 0x98ebc96ab3cea4f2ull},
        {0xa987add9ecb9e81dull, 0xf410168fdc7c90bdull},
        {0x188b5f30d8fcff6aull, 0xf410168fdc7c90bdull},
        {0xd9790b0d3c9fe13bull, 0xf410168fdc7c90bdull},
        {0xb2f067c69ee0cbacull, 0x8affcc230753570full},
        {0xd31e8ba941c8836full, 0x8affcc230753570full},
        {0xd759d913463c036full, 0x8affcc230753570full},
        {0xe75d333403f4f045ull, 0xe3738f4bd66efcf6ull},
        {0x54515e176acb7a23ull, 0xe3738f4bd66efcf6ull},
        {0x54515e176acb7a23ull, 0xe3738f4bd66efcf6ull},
        {0x1100ba1db946561full, 0x90454902a63e976bull},
        {0xd6e377452aa6e5fdull, 0x90454902a63e976bull},
        {0xd7387ed59da0006full, 0x90454902a63e976bull},
        {0x18540243e78528b7ull, 0x46c024f54750e248ull},
        {0x565a72ba1b42aa4cull, 0x46c024f54750e248ull},
        {0xf87444472517b7dcull, 0x46c024f54750e248ull},
        {0x67314122871d42eaull, 0x8e86a1bcb6dbe5c3ull},
        {0xdcbdfeb40d23d32dull, 0x8e86a1bcb6dbe5c3ull},
        {0xc6884c924373ab88ull, 0x8e86a1bcb6dbe5c3ull},
        {0x73a8735c9e3d4583ull, 0x0e046df42aa290c2ull},
        {0xac8a9b03fa36d9caull, 0x0e046df42aa290c2ull},
        {0x44c1b1cfe809f60dull, 0x0e046df42aa290c2ull},
        {0x1b4cd796368c4e35ull, 0x9d4b3a1082d338ddull},
        {0xebd32b3fbefdd82aull, 0x9d4b3a1082d338ddull},
        {0x2938348686cb3039ull, 0x9d4b3a1082d338ddull},
        {0x06c56cf0e5efe242ull, 0x11fdccf0ed240422ull},
        {0xf594ba891d532995ull, 0x11fdccf0ed240422ull},
        {0xf10a51a6e20205ceull, 0x11fdccf0ed240422ull},
        {0xb502ff74ed84a10dull, 0x5fc6bdd62846559dull},
        {0x5b4ae310109be3d1ull, 0x5fc6bdd62846559dull},
        {0x5075db4185fa2abfull, 0x5fc6bdd62846559dull},
        {0x832e21c04445a547ull, 0x754cef4227fca2cdull},
        {0xc8246cf66378d1e1ull, 0x754cef4227fca2cdull},
        {0x95a6ceccff1e8d63ull, 0x754cef4227fca2cdull},
        {0x380f2036e301a5f7ull, 0x1c0727eea19aa37bull},
        {0xca7ed59252abed78ull, 0x1c0727eea19aa37bull},
        {0x816bc7322f875bdeull, 0x1c0727eea19aa37bull},
        {0xb495fde436d13df1ull, 0xae7336b9319f8cd5ull},
        {0xcead8ee22f95c4abull, 0xae7336b9319f8cd5ull},
        {0xc4df3811899f30fcull, 0xae7336b9319f8cd5ull},
        {0x1772fd43f3796d83ull, 0x3738453382d0eb0eull},
        {0x0269867f79930656ull, 0x3738453382d0eb0eull},
        {0x0269867f79930656ull, 0x3738453382d0eb0eull},
        {0xf56d7ac39ff0432bull, 0x3346e55af7d59aa2ull},
        {0x4da198a230ac1adcull, 0x3346e55af7d59aa2ull},
        {0xd5eed2006b49820full, 0x3346e55af7d59aa2ull},
};

// Entry k of kRecorded belongs to entry k of Cases(), so a case added to or moved within Cases()
// needs its row added or moved at the same index here.
TEST(PolygonOutputOrder, MatchesTheRecordedOutput) {
    const std::vector<polygon_order::Case> cases = polygon_order::Cases();
    // Cases() gives 7 sizes × 8 shapes × 3 lattices = 168, less the 3 lattices of shape 2 at 1000
    // points: 165 rows. ASSERT rather than EXPECT stops the loop before kRecorded[k] could run
    // past a shorter table.
    ASSERT_EQ(cases.size(), std::size(kRecorded));
    for (size_t k = 0; k < cases.size(); ++k) {
        const polygon_order::Case& c = cases[k];
        // The index k alone does not name a case, so each failure carries its shape, size and
        // lattice. The seed is not printed because Cases() derives it as n * 31 + shape.
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", " << c.n << " points, lattice " << c.lattice);
        // EXPECT keeps the loop going, so every mismatching case is reported in one run, not just
        // the first.
        EXPECT_EQ(polygon_order::TriangulatorDigest(c), kRecorded[k].triangulator);
        // Both digests of a row are checked, so a change that alters only the walker still fails
        // here.
        EXPECT_EQ(polygon_order::WalkerDigest(c), kRecorded[k].walker);
    }
}

// Long strips with collinear sides (also turned and moved off the origin)
// and combs, whose ears are long thin triangles over many vertices and
// edges: the same triangles, corners and outline as the straightforward
// implementation gave.
TEST(PolygonOutputOrder, LongStripsAndCombsMatchTheRecordedOutput) {
    // Only the triangulator is digested for these sizes, with seed 5 and lattice 0 fixed at the
    // call.
    struct Long {
        int shape, n;
        u64 triangulator;
    };
    // At 8192 points the strip has 4096 collinear points on each long side. The comb has 2048
    // teeth: its 2 base points, 2 per tooth top and 2 per gap between teeth give 2 + 2 × 2048 + 2
    // × 2047 = 8192 points.
    const Long kLong[] = {
            {0, 8192, 0xe70deec079670d72ull},  {3, 8192, 0xc226fa925cded909ull},  {7, 8192, 0x3930b5de5cac3ffaull},
            {0, 16384, 0x2e0d03671d12345bull}, {3, 16384, 0xd38d2fd12428e105ull}, {7, 16384, 0x7f9749189a400bcaull},
    };
    for (const Long& c : kLong) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", " << c.n << " points");
        // The braces fill Case in member order: shape, n, seed 5, lattice 0. Shapes 0, 3 and 7
        // never draw from Random, so the seed does not change their points.
        EXPECT_EQ(polygon_order::TriangulatorDigest({c.shape, c.n, 5u, 0.0f}), c.triangulator);
    }
}

// Shapes met outside the cases: the comb turned by 90 degrees (its bar
// upright) and cut on a lattice of many rows, where most of its column
// pieces lie in one row; the spiral band on a lattice; a short strip; a
// ring of random points crossing itself; and a circle with three holes
// joined to it by slits. The digests were recorded from the triangulator as
// these shapes were first measured.
TEST(PolygonOutputOrder, ShapesMetOutsideTheCasesMatchTheRecordedOutput) {
    // Each shape here carries its own lattice, and the seed is fixed at 1 at the call.
    struct Met {
        int shape, n;
        f32 lattice;
        u64 triangulator;
    };
    // For shape 10 at 12000 points, quarter = 3000, and holes sit at i = 0, 1000 and 2000, where i
    // % 1000 is 0 and i / 1000 < 3. That gives 3000 circle points plus 3 × (3000 + 1) hole and
    // return points, 12003 in all. Shape 9 at 98 points has 49 points on each side of the band,
    // and shape 8 at 800 points has 200 teeth.
    const Met kMet[] = {
            {8, 800, 2.0f, 0xaf7ffccd0b66a967ull}, {8, 4000, 2.0f, 0xd5c2222b0136539eull},
            {9, 98, 2.5f, 0xf5f4c924a6f3fda5ull},  {0, 202, 0.0f, 0x98e7ddb47a0a4d9bull},
            {5, 364, 0.0f, 0x3e1536efd9398f10ull}, {10, 12000, 0.0f, 0xa569341185916924ull},
    };
    for (const Met& c : kMet) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", " << c.n << " points, lattice " << c.lattice);
        // Of these shapes only 5 draws from Random, so changing this seed changes only its points.
        EXPECT_EQ(polygon_order::TriangulatorDigest({c.shape, c.n, 1u, c.lattice}), c.triangulator);
    }
}

}  // namespace
