"""Turns the raw timings of run.sh into a Markdown table.

    report.py RAW_TSV DATA_DIR [CHECK_DIR]

RAW_TSV has one line per run: set, command, run, wall seconds, an unused column, peak RSS in
KiB, exit status. Lines starting with '#' are notes and are printed under the table.
CHECK_DIR holds the reports that all implementations agreed on, NAME.clusterscore and so on.
"""
import os
import statistics
import sys

COMMANDS = ["clusterscore", "baseline", "straightforward", "python-peer", "wc -l", "zcat", "cat"]


def meta(data_dir, name):
    values = {}
    try:
        with open(os.path.join(data_dir, name + ".meta")) as handle:
            for line in handle:
                key, value = line.split()
                values[key] = int(value)
    except OSError:
        pass
    return values


def main():
    raw_path, data_dir = sys.argv[1], sys.argv[2]
    runs, notes, order = {}, [], []
    with open(raw_path) as handle:
        for line in handle:
            line = line.rstrip("\n")
            if not line:
                continue
            if line.startswith("#"):
                notes.append(line[1:].strip())
                continue
            name, command, _, wall, _, rss, status = line.split("\t")
            if name not in order:
                order.append(name)
            if status == "0":
                runs.setdefault((name, command), []).append((float(wall), int(rss)))

    print("| data set | command | median s | min–max s | ns/read | peak RSS MB | MB/s "
          "| RSS B/read | time ÷ clusterscore |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for name in order:
        info = meta(data_dir, name)
        size = sum(os.path.getsize(os.path.join(data_dir, f"{name}.{s}")) for s in ("ref", "eval"))
        reads = info.get("distinct_reads", 0)
        base = runs.get((name, "clusterscore"))
        base_median = statistics.median(w for w, _ in base) if base else None
        label = (f"{name} ({size / 1e6:.0f} MB, {reads / 1e6:g}M reads, "
                 f"{info.get('ref_clusters', 0)}/{info.get('eval_clusters', 0)} clusters)")
        for command in COMMANDS:
            samples = runs.get((name, command))
            if not samples:
                continue
            walls = [w for w, _ in samples]
            median = statistics.median(walls)
            rss = statistics.median(r for _, r in samples) * 1024
            ratio = f"{median / base_median:.2f}" if base_median else "–"
            per_read = f"{rss / reads:.1f}" if reads else "–"
            ns_per_read = f"{median / reads * 1e9:.1f}" if reads else "–"
            print(f"| {label} | {command} | {median:.3f} | {min(walls):.3f}–{max(walls):.3f} "
                  f"| {ns_per_read} | {rss / 1e6:.0f} | {size / 1e6 / median:.0f} | {per_read} "
                  f"| {ratio} |")
            label = ""
    print()
    print("Runs per command: " + ", ".join(
        sorted({f"{len(v)}" for v in runs.values()})) + "; wall time from bash's EPOCHREALTIME "
          "around the bare command, peak RSS from one more run under `/usr/bin/time -f %M`; "
          "ns/read is the median time per distinct read.")
    for note in notes:
        print(f"- {note}")
    if len(sys.argv) > 3:
        print_reports(sys.argv[3], order)


def print_reports(check_dir, order):
    print()
    print("| data set | Sensitivity | Precision | F-measure |")
    print("|---|---:|---:|---:|")
    for name in order:
        for who in ("clusterscore", "straightforward", "python-peer"):
            path = os.path.join(check_dir, f"{name}.{who}")
            if os.path.exists(path):
                with open(path) as handle:
                    values = [line.split()[-1] for line in handle if line.strip()]
                print(f"| {name} | " + " | ".join(values) + " |")
                break


if __name__ == "__main__":
    main()
