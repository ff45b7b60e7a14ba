#pragma once

#include <cstdint>

// ln Γ(x) for x > 0 by the six-term Lanczos series. Not std::lgamma: the figures must be the same on
// every platform and library the register runs on.
double lanczosLnGamma(double x);

// P(X ≥ k) for X beta-binomial with n trials and shapes α = a + 0.5 and β = b − a + 19.5: the store's
// usual void rate (a voids in b sales) with half a void in twenty sales added as a prior. Clamped to
// [0, 1]; 0 when k is above n.
double betaBinomialTail(std::int64_t k, std::int64_t n, double a, double b);
