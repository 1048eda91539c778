/*
 * Standard-normal helpers and the v and w correction functions, all in double precision. Erfc is
 * built from a fixed coefficient series, and Cdf and Pdf rest on it. Each v or w divides by a Cdf
 * value; when that value drops under kThreshold, a closed fallback is returned instead of
 * dividing.
 */
#include "lib/varrow_misc/maths/truncated_gaussian.h"

#include <cmath>

namespace varrow_misc::TruncatedGaussian {
namespace {

constexpr double kCoefficients[28] = {
    -1.3026537197817094,  0.6419697923564902,  0.019476473204185836, -0.00956151478680863, -0.000946595344482036,
    0.000366839497852761, 4.2523324806907e-05, -2.0278578112534e-05, -1.624290004647e-06, 1.30365583558e-06,
    1.5626441722e-08,     -8.5238095915e-08,   6.529054439e-09,      5.059343495e-09,      -9.91364156e-10,
    -2.27365122e-10,      9.6467911e-11,       2.394038e-12,         -6.886027e-12,        8.94487e-13,
    3.13092e-13,          -1.12708e-13,        3.81e-16,             7.106e-15,            -1.523e-15,
    -9.4e-17,             1.21e-16,            -2.8e-17};

constexpr double kThreshold = 2.222758749e-162;

}  // namespace

// Sums the coefficient series by a backward recurrence in y, which runs from 2 down toward -2 as
// |x| grows from 0. Negative x uses erfc(-x) = 2 - erfc(x).
double Erfc(double x) {
    const double z = std::fabs(x);
    const double t = 2.0 / (2.0 + z);
    const double y = 4.0 * t - 2.0;
    double d = 0.0, dd = 0.0;
    for (int j = 27; j >= 1; --j) {
        const double previous = d;
        d = y * d - dd + kCoefficients[j];
        dd = previous;
    }
    const double r = t * std::exp(-z * z + 0.5 * (kCoefficients[0] + y * d) - dd);
    return x >= 0.0 ? r : 2.0 - r;
}

double Pdf(double x) { return std::exp(-x * x / 2.0) / std::sqrt(6.283185307179586); }

double Cdf(double x) { return 0.5 * Erfc(-x * 0.7071067811865476); }

double VExceedsMargin(double t, double e) {
    const double denominator = Cdf(t - e);
    if (denominator < kThreshold) return e - t;
    return Pdf(t - e) / denominator;
}

double WExceedsMargin(double t, double e) {
    const double denominator = Cdf(t - e);
    if (denominator < kThreshold) return t < 0.0 ? 1.0 : 0.0;
    const double v = VExceedsMargin(t, e);
    return v * (v + t - e);
}

// Works on |t| so both signs share one denominator, then negates the result for negative t.
// WWithinMargin passes |t| itself, and the sign drops out when v is squared.
double VWithinMargin(double t, double e) {
    const double a = std::fabs(t);
    const double denominator = Cdf(e - a) - Cdf(-e - a);
    if (denominator < kThreshold) return t < 0.0 ? -t - e : e - t;
    const double n = Pdf(-e - a) - Pdf(e - a);
    return t < 0.0 ? -n / denominator : n / denominator;
}

double WWithinMargin(double t, double e) {
    const double a = std::fabs(t);
    const double denominator = Cdf(e - a) - Cdf(-e - a);
    if (denominator < kThreshold) return 1.0;
    const double v = VWithinMargin(a, e);
    return v * v + ((e - a) * Pdf(e - a) - (-e - a) * Pdf(-e - a)) / denominator;
}

}  // namespace varrow_misc::TruncatedGaussian
