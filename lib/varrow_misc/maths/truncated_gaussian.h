// The truncated-Gaussian correction functions of the skill-rating model: the
// v and w functions that update ratings after a win (exceeds margin) or a draw
// (within margin). Everything is in double precision.
#pragma once

namespace varrow_misc::TruncatedGaussian {

double Erfc(double x);
double Pdf(double x);
double Cdf(double x);
// t = team performance difference / c, e = draw margin / c.
double VExceedsMargin(double t, double e);
double WExceedsMargin(double t, double e);
double VWithinMargin(double t, double e);
double WWithinMargin(double t, double e);

}  // namespace varrow_misc::TruncatedGaussian
