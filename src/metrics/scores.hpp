// The seven clustering metrics that papers report, for one run against the reference, with
// scikit-learn's definitions and its values in the degenerate cases (labels_true = reference,
// labels_pred = run; natural logs; arithmetic means for NMI and AMI; beta = 1).
//
//   ari           adjusted_rand_score: 1 when no pair is together on one side only (n <= 1,
//                 identical clusterings, all singletons on both sides)
//   homogeneity   MI / H(reference), 1 when the reference has one cluster or n = 0
//   completeness  MI / H(run), 1 when the run has one cluster or n = 0
//   vMeasure      2 h c / (h + c), 0 when h + c = 0
//   nmi           MI / mean(H), 1 when both sides have one cluster (or none), 0 when MI = 0
//   ami           (MI - EMI) / (mean(H) - EMI), the denominator kept at least 2^-52 away from 0
//                 with its sign; 1 when both sides have one cluster (or none); 0 when a side
//                 has one cluster and the other more, or a side is all singletons and the other
//                 not (there MI = EMI exactly, where scikit-learn returns its rounding, about
//                 1e-16); 1 when both sides are all singletons (n >= 2), as scikit-learn's
//                 tests require (its arithmetic gives 0/0 there and returns 1 for most n, 0
//                 for n = 2 and 4)
//   fmi           fowlkes_mallows_score: sqrt(TP / (TP + FP)) sqrt(TP / (TP + FN)), 0 when
//                 no pair is together on both sides (n <= 1 and all singletons included)
//
// See pair_counts.hpp, information.hpp and expected_mutual_information.hpp for how each is
// computed. `score` checks the table first (checkTable) and throws std::invalid_argument.
// `threads` > 1 shares a large table's work among that many threads: at once the table's
// check, the sums over each side's clusters and over blocks of the cells, then the expected
// mutual information's reference sizes. The scores and the errors are the same for any number
// of threads: the integer sums are exact, every compensated sum adds its terms in the order of
// one thread, and a table that fails is checked again by checkTable.
#pragma once

#include "metrics/contingency_table.hpp"
#include "metrics/expected_mutual_information.hpp"

namespace clusterscore::metrics {

struct Scores {
    double ari = 0;
    double homogeneity = 0;
    double completeness = 0;
    double vMeasure = 0;
    double nmi = 0;
    double ami = 0;
    double fmi = 0;
};

// `early`, when given, is the expected mutual information computed from the sides' sizes before
// the table was complete: it is used where its histograms and items are the table's, and the
// AMI is then the same bits as without it.
Scores score(const ContingencyTable& table, unsigned threads = 1,
             const Expectation* early = nullptr);

}  // namespace clusterscore::metrics
