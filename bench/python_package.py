#!/usr/bin/python3
"""The Python package against its peers, side by side in one run: scikit-learn's metrics,
igraph's compare_communities, pandas.factorize, and clusterscore-report itself.

    bench/python_package.py BUILD [--rounds 5] [--skip-slow]

BUILD is a CMake build folder of this repository with the Python module (BUILD/python) and the
bench target's generator (BUILD/bench/generate, `cmake --build BUILD --target bench`). Writes
its data to bench/data/python/ once. Each contender runs --rounds times, the contenders of a
measurement alternating, and the median of each is printed with its ratio to the peer; a
contender that gives a value the peer disagrees with stops the run. Memory is the peak RSS of
a child process that loads the arrays and then makes one call, less its RSS before the call.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "bench" / "data" / "python"


def median_time(call, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def side_by_side(rounds, contenders):
    """Median seconds of each contender, alternating them round by round."""
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, call in contenders.items():
            start = time.perf_counter()
            call()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(values) for name, values in times.items()}


def generated_pair(build, reads, mode="realistic"):
    """Label arrays of the generator's pair (dense identifiers), -1 where a side lacks a read."""
    cache = DATA / f"{mode}-{reads}.npz"
    if cache.exists():
        saved = np.load(cache)
        return saved["reference"], saved["run"]
    DATA.mkdir(parents=True, exist_ok=True)
    ref, run = DATA / f"{mode}-{reads}-ref.txt", DATA / f"{mode}-{reads}-run.txt"
    subprocess.run([str(build / "bench" / "generate"), "--reads", str(reads), "--mode", mode,
                    "--ids", "dense", "--seed", "1", "--ref", str(ref), "--eval", str(run)],
                   check=True)
    sides = []
    for path in (ref, run):
        ids_and_lines = []
        with open(path, "rb") as handle:
            for number, line in enumerate(handle):
                ids = np.array(line.split(), dtype=np.int64)
                ids_and_lines.append((ids, number))
        top = max(int(ids.max()) for ids, _ in ids_and_lines if ids.size) + 1
        sides.append((ids_and_lines, top))
    size = max(top for _, top in sides)
    out = []
    for ids_and_lines, _ in sides:
        labels = np.full(size, -1, dtype=np.int64)
        # The first occurrence of a read decides its cluster, as the scorer places it.
        for ids, number in reversed(ids_and_lines):
            labels[ids] = number
        out.append(labels)
    np.savez(cache, reference=out[0], run=out[1])
    return out[0], out[1]


def peak_memory(build_py, arrays, call):
    """Peak resident memory that `call` adds, in bytes, in a child that has loaded `arrays`
    (an .npz file) as `true` and `pred` first."""
    script = f"""
import sys
sys.path.insert(0, {str(build_py)!r})
import numpy as np
import clusterscore
from clusterscore import metrics as cm
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key):
            return int(line.split()[1]) * 1024
saved = np.load({str(arrays)!r})
true, pred = saved["reference"], saved["run"]
before = status("VmRSS:")
{call}
print(status("VmHWM:") - before, len(true))
"""
    out = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True,
                         text=True).stdout.split()
    return int(out[0]) / int(out[1])


def named_labels(folder):
    """String labels of the named 10M benchmark's reads, the truth's gene and the run's
    representative (a UUID), for the reads that both name."""
    import pandas as pd
    cache = DATA / "named-labels.pkl"
    if cache.exists():
        return pd.read_pickle(cache)
    truth = pd.read_csv(folder / "truth.tsv", sep="\t", header=None, names=["read", "gene"])
    run = pd.read_csv(folder / "clu.tsv", sep="\t", header=None, names=["rep", "read"])
    both = truth.merge(run, on="read")
    DATA.mkdir(parents=True, exist_ok=True)
    both[["gene", "rep"]].to_pickle(cache)
    return both[["gene", "rep"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--skip-slow", action="store_true")
    args = parser.parse_args()
    global BUILD_PY
    BUILD_PY = args.build.resolve() / "python"
    sys.path.insert(0, str(BUILD_PY))
    import clusterscore
    from clusterscore import metrics as cm
    from sklearn import metrics as skm

    try:
        import igraph
    except ImportError:
        igraph = None
    rows = []
    memory = []

    def row(what, ours, peer_name, peer, target):
        ratio = peer / ours
        rows.append((what, ours, peer_name, peer, ratio, target))
        print(f"{what}: {ours:.4f} s; {peer_name} {peer:.4f} s; ratio {ratio:.1f}x ({target})",
              flush=True)

    reference, run = generated_pair(args.build, 10_000_000)
    both = (reference >= 0) & (run >= 0)
    true, pred = reference[both], run[both]
    print(f"10M pair: {both.sum()} reads in both, {len(np.unique(true))} and "
          f"{len(np.unique(pred))} clusters", flush=True)

    # ARI on 10M integer labels.
    assert cm.adjusted_rand_score(true, pred) == skm.adjusted_rand_score(true, pred)
    times = side_by_side(3 if args.skip_slow else args.rounds, {
        "ours": lambda: cm.adjusted_rand_score(true, pred),
        "sklearn": lambda: skm.adjusted_rand_score(true, pred),
    })
    row("adjusted_rand_score, 10M", times["ours"], "scikit-learn", times["sklearn"], ">= 50x")

    if igraph is not None:
        # igraph takes lists (its conversion is left out of its time).
        ig_true, ig_pred = true.tolist(), pred.tolist()
        times = side_by_side(args.rounds, {
            "ours": lambda: clusterscore.compare(reference, run),
            "igraph": lambda: igraph.compare_communities(ig_true, ig_pred, method="ari"),
        })
        row("compare (every metric), 10M", times["ours"], "igraph ARI alone", times["igraph"],
            "<= 0.5x igraph's time, i.e. ratio >= 2")

    # Memory beyond the input arrays, per read.
    arrays = DATA / "realistic-10000000.npz"
    for what, call in [("compare", "clusterscore.compare(true, pred)"),
                       ("adjusted_rand_score", "cm.adjusted_rand_score(true[(true >= 0) & (pred >= 0)], pred[(true >= 0) & (pred >= 0)])")]:
        per_read = peak_memory(BUILD_PY, arrays, call)
        print(f"{what}, 10M: {per_read:.1f} bytes a read beyond the arrays (target <= 40; "
              "the adjusted_rand_score figure includes the masked copies)", flush=True)
        memory.append((what, per_read))

    # AMI on 1M labels, 3,000 clusters a side.
    rng = np.random.default_rng(3)
    a = rng.integers(0, 3000, 1_000_000)
    b = np.where(rng.random(a.size) < 0.5, a, rng.integers(0, 3000, a.size))
    ours = median_time(lambda: cm.adjusted_mutual_info_score(a, b), args.rounds)
    if args.skip_slow:
        print(f"adjusted_mutual_info_score, 1M, 3000 clusters: {ours:.4f} s (target <= 0.1 s; "
              "scikit-learn skipped)")
    else:
        start = time.perf_counter()
        theirs_value = skm.adjusted_mutual_info_score(a, b)
        theirs = time.perf_counter() - start
        assert abs(cm.adjusted_mutual_info_score(a, b) - theirs_value) < 1e-10
        row("adjusted_mutual_info_score, 1M, 3000 clusters", ours, "scikit-learn (once)",
            theirs, "<= 0.1 s")

    # 10M string labels: the named benchmark's genes and representatives.
    named = ROOT / "bench" / "data" / "summary-names-10000000"
    if (named / "truth.tsv").exists():
        import pandas as pd
        labels = named_labels(named)
        genes, reps = labels["gene"].to_numpy(object), labels["rep"].to_numpy(object)
        times = side_by_side(args.rounds, {
            "ours": lambda: clusterscore.compare(genes, reps),
            "factorize": lambda: (pd.factorize(genes), pd.factorize(reps)),
        })
        row("compare, 10M string labels (objects)", times["ours"], "pandas.factorize of both",
            times["factorize"], "ratio >= 1")
        gcat, rcat = pd.Categorical(genes), pd.Categorical(reps)
        times = side_by_side(args.rounds, {
            "ours": lambda: clusterscore.compare(gcat, rcat),
            "factorize": lambda: (pd.factorize(genes), pd.factorize(reps)),
        })
        row("compare, 10M Categoricals", times["ours"], "pandas.factorize of both (objects)",
            times["factorize"], "ratio >= 1")
        # report() against the command line's whole process, on the same files.
        inputs = [f"truth:{named / 'truth.tsv'}", f"mmseqs:{named / 'clu.tsv'}"]
        binary = str(args.build / "src" / "clusterscore-report")
        times = side_by_side(args.rounds, {
            "ours": lambda: clusterscore.report(*inputs),
            "cli": lambda: subprocess.run([binary, *inputs], check=True, capture_output=True),
        })
        row("report, named 10M files", times["ours"], "clusterscore-report (whole process)",
            times["cli"], "ratio >= 1/1.1 = 0.91")
    else:
        print(f"no named 10M files in {named}: run bench/summary_names.sh first to make them")

    print("\n| measurement | ours (s) | peer | peer (s) | ratio | target |")
    print("|---|---|---|---|---|---|")
    for what, ours, peer_name, peer, ratio, target in rows:
        print(f"| {what} | {ours:.4f} | {peer_name} | {peer:.4f} | {ratio:.2f}x | {target} |")
    for what, per_read in memory:
        print(f"| {what}, memory beyond the arrays | {per_read:.1f} bytes a read | | | | <= 40 |")


if __name__ == "__main__":
    main()
