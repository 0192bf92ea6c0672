// Tail probabilities of the normal and chi-square distributions, each with
// its relative accuracy (about 1e-13) in its own tail, so that a two-sided
// p-value keeps its digits however small it is.
#pragma once

namespace rngscan {

// P(a, x) and Q(a, x) = 1 - P(a, x), the regularized incomplete gamma
// functions. Below x = a + 1, where Q is not small, P is computed directly
// and Q as its complement; from there on the other way round.
struct GammaTails {
    double lower;
    double upper;
};

// a > 0; x <= 0 gives {0, 1}. A NaN x gives NaN tails.
GammaTails regularized_gamma(double a, double x);

// Twice the smaller tail, at most 1; NaN if either tail is.
double two_sided(double lower, double upper);

// P(|Z| >= |z|) for a standard normal Z.
double normal_two_sided(double z);

// Two-sided p-value of a chi-square value with `degrees` degrees of freedom:
// a value too small (counts more even than chance allows) counts as well as
// one too large.
double chi_square_two_sided(double chi_square, double degrees);

}  // namespace rngscan
