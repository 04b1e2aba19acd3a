#!/usr/bin/env python3
"""Checks src/metrics against scikit-learn on generated cluster files.

    sklearn_check.py METRICS_DRIVER

Writes seeded pairs of cluster files (small and medium, degenerate ones included) to a
temporary folder, runs the driver on each, computes scikit-learn's metrics on the same labels
(a read's label is its line, first occurrence, reads in both files only), and fails when they
differ by more than the tolerances below. Exits 77 (skipped) when scikit-learn is missing.

Tolerances. ARI, homogeneity, completeness, V-measure, NMI and FMI are sums of n log terms
or exact integer ratios on both sides: 1e-12 relative, or 1e-14 absolute near 0. scikit-learn's
EMI adds hypergeometric terms exp(gammaln(...) sums), whose log-factorials of size n log n keep
about 1e-16 n log n absolute: about 1e-11 of each term at n = 20,000; the AMI divides
MI - EMI by mean(H) - EMI, which magnifies that most where AMI is near 0. Its tolerance is 1e-9
relative, or 1e-11 absolute for |AMI| < 1e-2; the largest differences seen are printed (about
1e-10 relative, 1e-12 absolute), while our EMI agrees with 50-digit sums to about 1e-16. Where both
sides are all singletons (n >= 2) AMI is 0/0 in exact arithmetic: scikit-learn's rounding
returns 1 for most n and 0 for n = 2 and 4, its tests ask for 1, and so do we; there only our
1.0 is checked.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from sklearn import metrics as skm
except ImportError:
    print("sklearn_check: scikit-learn is not installed; skipped")
    sys.exit(77)

NAMES = ["ari", "homogeneity", "completeness", "v_measure", "nmi", "ami", "fmi"]
TOLERANCE = {name: (1e-12, 1e-14) for name in NAMES}
TOLERANCE["ami"] = (1e-9, 1e-11)


def write(path, clusters):
    with open(path, "w") as f:
        for cluster in clusters:
            f.write(" ".join(str(read) for read in cluster) + "\n")


def labels_of(clusters):
    labels = {}
    for number, cluster in enumerate(c for c in clusters if c):
        for read in cluster:
            labels.setdefault(read, number)
    return labels


def sklearn_scores(ref, run):
    a, b = labels_of(ref), labels_of(run)
    common = [read for read in a if read in b]
    t = np.array([a[r] for r in common], dtype=np.int64)
    p = np.array([b[r] for r in common], dtype=np.int64)
    h, c, v = skm.homogeneity_completeness_v_measure(t, p)
    return {
        "ari": skm.adjusted_rand_score(t, p),
        "homogeneity": h,
        "completeness": c,
        "v_measure": v,
        "nmi": skm.normalized_mutual_info_score(t, p),
        "ami": skm.adjusted_mutual_info_score(t, p),
        "fmi": skm.fowlkes_mallows_score(t, p),
    }, len(common), len(set(t.tolist())), len(set(p.tolist()))


def clusters_from_labels(labels, reads):
    clusters = {}
    for read, label in zip(reads, labels):
        clusters.setdefault(int(label), []).append(int(read))
    return list(clusters.values())


def generated(rng):
    cases = [
        ("no reads", [], []),
        ("one read", [[5]], [[5]]),
        ("one cluster a side", [[1, 2, 3, 4]], [[4, 3, 2, 1]]),
        ("one cluster, singletons", [[1, 2, 3, 4, 5]], [[1], [2], [3], [4], [5]]),
        ("singletons, one cluster", [[1], [2], [3], [4], [5]], [[1, 2, 3, 4, 5]]),
        ("independent halves", [[0, 1], [2, 3]], [[0, 2], [1, 3]]),
        ("refinement", [[0, 1], [2, 3]], [[0, 1], [2], [3]]),
        ("reads in one file only", [[0, 1, 2, 9], [3, 4]], [[0, 1], [2, 3, 4, 8]]),
        ("a read listed twice", [[0, 1, 2], [3, 4, 1]], [[0, 1], [2, 3, 4]]),
        ("negative identifiers", [[-1, -2, 7], [8, 9]], [[-1, 8], [-2, 7, 9]]),
        ("reference singletons, run not", [[r] for r in range(40)],
         [list(range(0, 20)), list(range(20, 35)), list(range(35, 40))]),
    ]
    for n in (2, 3, 4, 7, 50):
        cases.append((f"singletons, n = {n}", [[r] for r in range(n)], [[r] for r in range(n)[::-1]]))
    for n in (5, 60, 700):
        ref = clusters_from_labels(rng.integers(0, max(2, n // 8), n), range(n))
        cases.append((f"identical, n = {n}", ref, [list(reversed(c)) for c in reversed(ref)]))
    for i in range(40):  # small random pairs
        n = int(rng.integers(2, 300))
        k = int(rng.integers(1, n + 1)) if i % 4 == 0 else int(rng.integers(1, 25))
        t = np.minimum((rng.random(n) ** 2 * k).astype(int), k - 1)
        noise = rng.random(n) < (i % 5) / 4
        p = np.where(noise, rng.integers(0, k, n), t // 2 if i % 3 == 0 else t)
        cases.append((f"small random {i}", clusters_from_labels(t, range(n)), clusters_from_labels(p, range(n))))
    for i in range(6):  # medium: a reference and a perturbed run
        n = int(rng.integers(2000, 20000))
        k = int(rng.integers(20, 300))
        t = np.minimum((rng.random(n) ** 3 * k).astype(int), k - 1)
        p = np.where(rng.random(n) < 0.1 + 0.15 * i, rng.integers(0, 2 * k, n), t)
        reads = rng.permutation(n * 3)[:n]
        cases.append((f"medium random {i}", clusters_from_labels(t, reads), clusters_from_labels(p, reads)))
    for i in range(2):  # medium and unrelated: AMI near 0, where its rounding shows most
        n = int(rng.integers(5000, 20000))
        t, p = rng.integers(0, 40 + 100 * i, n), rng.integers(0, 60, n)
        cases.append((f"medium unrelated {i}", clusters_from_labels(t, range(n)), clusters_from_labels(p, range(n))))
    return cases


def main():
    driver = sys.argv[1]
    rng = np.random.default_rng(20261222)
    worst = {name: (0.0, "") for name in NAMES}
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        ref_path, run_path = os.path.join(folder, "ref.txt"), os.path.join(folder, "run.txt")
        for name, ref, run in generated(rng):
            write(ref_path, ref)
            write(run_path, run)
            out = subprocess.run([driver, ref_path, run_path], check=True, capture_output=True, text=True).stdout
            ours = {key: float(value) for key, value in (line.split() for line in out.splitlines())}
            theirs, n, rows, columns = sklearn_scores(ref, run)
            for metric in NAMES:
                if metric == "ami" and n >= 2 and rows == n and columns == n:
                    if ours["ami"] != 1.0:
                        failures.append(f"{name}: ami {ours['ami']!r}, expected 1.0")
                    continue
                relative, absolute = TOLERANCE[metric]
                difference = abs(ours[metric] - theirs[metric])
                scale = abs(theirs[metric])
                allowed = relative * scale if scale >= absolute / relative else absolute
                measured = difference / scale if scale >= absolute / relative else difference
                if measured > worst[metric][0]:
                    worst[metric] = (measured, f"{name}: ours {ours[metric]!r}, scikit-learn {theirs[metric]!r}")
                if difference > allowed:
                    failures.append(f"{name}: {metric} ours {ours[metric]!r}, scikit-learn {theirs[metric]!r}")
    for metric in NAMES:
        print(f"sklearn_check: {metric:12s} largest difference {worst[metric][0]:.3g} ({worst[metric][1]})")
    for failure in failures:
        print("sklearn_check: FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
