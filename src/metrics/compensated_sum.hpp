// A running sum of doubles with a compensation term (Neumaier's variant of Kahan summation).
//
// `value()` is the sum as if accumulated in about twice the precision and rounded once, so it
// hardly depends on the order of the terms: sums of the same terms in another order agree to
// the last bit except in rare ties. This matters for the metrics: a clustering compared with
// itself then gives a mutual information equal to both entropies, and scores of exactly 1.
// Needs strict IEEE evaluation (no -ffast-math, no contraction), which the build guarantees.
#pragma once

#include <cmath>

namespace clusterscore::metrics {

class CompensatedSum {
  public:
    void add(double term) {
        const double total = sum_ + term;
        compensation_ +=
            std::fabs(sum_) >= std::fabs(term) ? (sum_ - total) + term : (term - total) + sum_;
        sum_ = total;
    }
    double value() const { return sum_ + compensation_; }

  private:
    double sum_ = 0.0;
    double compensation_ = 0.0;
};

}  // namespace clusterscore::metrics
