// The rating model's correction functions against a Python transcription of
// their rules (1e-12) and against the same formulas on math.erfc (1e-9).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "lib/varrow_misc/maths/truncated_gaussian.h"

namespace {

namespace tg = varrow_misc::TruncatedGaussian;

TEST(TruncatedGaussian, KnownValues) {
    EXPECT_NEAR(tg::VExceedsMargin(0, 0), 0.7978845608028654, 1e-12);
    EXPECT_NEAR(tg::WExceedsMargin(0, 0), 0.6366197723675814, 1e-12);
    EXPECT_NEAR(tg::Erfc(0.5), std::erfc(0.5), 1e-12);
    EXPECT_NEAR(tg::Erfc(-1.5), std::erfc(-1.5), 1e-12);
    // Far below the threshold: the asymptotic branches.
    EXPECT_EQ(tg::VExceedsMargin(-40.0, 0.5), 40.5);
    EXPECT_EQ(tg::WExceedsMargin(-40.0, 0.5), 1.0);
    // v within the margin is odd in t, w even.
    EXPECT_NEAR(tg::VWithinMargin(0.7, 0.4), -tg::VWithinMargin(-0.7, 0.4), 1e-15);
    EXPECT_NEAR(tg::WWithinMargin(0.7, 0.4), tg::WWithinMargin(-0.7, 0.4), 1e-15);
}

TEST(TruncatedGaussian, MatchesThePythonReferences) {
    FILE* p = popen("python3 " TEST_SOURCE_DIR "/tests/varrow_misc/truncated_gaussian_reference.py", "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
    std::istringstream lines(text);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        double t, e, v[8];
        in >> t >> e;
        for (double& x : v) in >> x;
        ASSERT_FALSE(in.fail()) << line;
        const double got[4] = {tg::VExceedsMargin(t, e), tg::WExceedsMargin(t, e), tg::VWithinMargin(t, e),
                               tg::WWithinMargin(t, e)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k], v[k], 1e-12 * std::max(1.0, std::fabs(v[k]))) << "t " << t << " e " << e << " f " << k;
            EXPECT_NEAR(got[k], v[4 + k], 1e-9 * std::max(1.0, std::fabs(v[4 + k]))) << "t " << t << " e " << e << " f " << k;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 1002);
}

}  // namespace
