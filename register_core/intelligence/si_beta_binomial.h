#pragma once

#include <cstdint>

// ln Γ(x) for x above 0 by the six-term Lanczos series, the same figures on every library.
double lanczosLnGamma(double x);

// P(X ≥ k) for X beta-binomial with n trials and shapes a + 0.5 and b − a + 19.5: how unlikely k
// voids in n sales are for a cashier who voids like a shop with a voids in b sales (half a void and
// twenty sales added as prior). 0 when k is above n; clamped to [0, 1].
double betaBinomialTail(std::int64_t k, std::int64_t n, double a, double b);
