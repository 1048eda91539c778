#!/usr/bin/env python3
"""Reference values of the rating model's correction functions.

For 1,000 random (t, e) pairs (seed 20261214; t in [-8, 8], e in [0, 3]) and a
few very negative differences, prints one line:
  t e  vX wX vW wW  (transcription of the written rules: Clenshaw erfc)
       vX wX vW wW  (the same formulas on math.erfc)
"""
import math
import random

C = [-1.3026537197817094, 0.6419697923564902, 0.019476473204185836, -0.00956151478680863,
     -0.000946595344482036, 0.000366839497852761, 4.2523324806907e-05, -2.0278578112534e-05,
     -1.624290004647e-06, 1.30365583558e-06, 1.5626441722e-08, -8.5238095915e-08, 6.529054439e-09,
     5.059343495e-09, -9.91364156e-10, -2.27365122e-10, 9.6467911e-11, 2.394038e-12, -6.886027e-12,
     8.94487e-13, 3.13092e-13, -1.12708e-13, 3.81e-16, 7.106e-15, -1.523e-15, -9.4e-17, 1.21e-16, -2.8e-17]
THRESHOLD = 2.222758749e-162


def erfc_clenshaw(x):
    z = abs(x)
    t = 2.0 / (2.0 + z)
    y = 4.0 * t - 2.0
    d = dd = 0.0
    for j in range(27, 0, -1):
        d, dd = y * d - dd + C[j], d
    r = t * math.exp(-z * z + 0.5 * (C[0] + y * d) - dd)
    return r if x >= 0 else 2.0 - r


def functions(erfc):
    pdf = lambda x: math.exp(-x * x / 2.0) / math.sqrt(6.283185307179586)
    cdf = lambda x: 0.5 * erfc(-x * 0.7071067811865476)

    def v_ex(t, e):
        den = cdf(t - e)
        return e - t if den < THRESHOLD else pdf(t - e) / den

    def w_ex(t, e):
        den = cdf(t - e)
        if den < THRESHOLD:
            return 1.0 if t < 0 else 0.0
        v = v_ex(t, e)
        return v * (v + t - e)

    def v_in(t, e):
        a = abs(t)
        den = cdf(e - a) - cdf(-e - a)
        if den < THRESHOLD:
            return -t - e if t < 0 else e - t
        n = pdf(-e - a) - pdf(e - a)
        return -n / den if t < 0 else n / den

    def w_in(t, e):
        a = abs(t)
        den = cdf(e - a) - cdf(-e - a)
        if den < THRESHOLD:
            return 1.0
        v = v_in(a, e)
        return v * v + ((e - a) * pdf(e - a) - (-e - a) * pdf(-e - a)) / den

    return v_ex, w_ex, v_in, w_in


ours = functions(erfc_clenshaw)
exact = functions(math.erfc)
rng = random.Random(20261214)
pairs = [(rng.uniform(-8, 8), rng.uniform(0, 3)) for _ in range(1000)] + [(-40.0, 0.5), (-60.0, 1.0)]
for t, e in pairs:
    print(repr(t), repr(e), ' '.join(repr(f(t, e)) for f in ours + exact))
