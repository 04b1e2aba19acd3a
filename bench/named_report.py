"""Turns the raw timings of named_run.sh into Markdown tables.

    named_report.py RAW_TSV DATA_DIR

RAW_TSV has one line per run: format, command, run, wall seconds, %e of /usr/bin/time, peak
RSS in KiB, exit status. DATA_DIR holds the data set and its meta file. The first table gives
each command's median wall time, spread and median peak RSS per format; the second the ratios
the converter is judged by: pandas ÷ whole path, conversion ÷ scoring, conversion bytes per read.
"""
import os
import statistics
import sys

COMMANDS = ["convert", "score", "whole", "pandas"]
RUN_FILES = {"mmseqs": "clu.tsv", "cdhit": "run.clstr", "uc": "run.uc"}


def meta(data_dir):
    values = {}
    with open(os.path.join(data_dir, "meta")) as handle:
        for line in handle:
            key, value = line.split()
            values[key] = int(value)
    return values


def input_bytes(data_dir, format_name):
    suffix = ".gz" if format_name.endswith("-gz") else ""
    run = RUN_FILES[format_name.removesuffix("-gz")]
    return sum(os.path.getsize(os.path.join(data_dir, name + suffix))
               for name in ("truth.tsv", run))


def main():
    raw_path, data_dir = sys.argv[1], sys.argv[2]
    runs, order = {}, []
    with open(raw_path) as handle:
        for line in handle:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 7 or fields[6] != "0":
                continue
            format_name, command, _, wall, _, rss, _ = fields
            if format_name not in order:
                order.append(format_name)
            runs.setdefault((format_name, command), []).append((float(wall), int(rss) * 1024))
    info = meta(data_dir)
    reads = info["distinct_reads"]

    def median_of(format_name, command, index):
        samples = runs.get((format_name, command))
        return statistics.median(s[index] for s in samples) if samples else None

    print(f"{info['reads'] / 1e6:g}M truth reads, {reads / 1e6:g}M distinct reads over truth "
          f"and run, {info['ref_clusters']} truth / {info['eval_clusters']} run clusters.")
    print()
    print("| format | command | runs | median s | min–max s | peak RSS MB | RSS B/read |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for format_name in order:
        label = f"{format_name} ({input_bytes(data_dir, format_name) / 1e6:.0f} MB)"
        for command in COMMANDS:
            samples = runs.get((format_name, command))
            if not samples:
                continue
            walls = [w for w, _ in samples]
            rss = statistics.median(r for _, r in samples)
            print(f"| {label} | {command} | {len(samples)} | {statistics.median(walls):.3f} "
                  f"| {min(walls):.3f}–{max(walls):.3f} | {rss / 1e6:.0f} | {rss / reads:.1f} |")
            label = ""
    print()
    print("| format | pandas ÷ whole (target ≥ 30) | convert ÷ score (target ≤ 3) "
          "| convert B/read (target ≤ 50) |")
    print("|---|---:|---:|---:|")
    for format_name in order:
        convert = median_of(format_name, "convert", 0)
        score = median_of(format_name, "score", 0)
        whole = median_of(format_name, "whole", 0)
        pandas = median_of(format_name, "pandas", 0)
        convert_rss = median_of(format_name, "convert", 1)
        speedup = f"{pandas / whole:.1f}" if pandas and whole else "–"
        share = f"{convert / score:.1f}" if convert and score else "–"
        per_read = f"{convert_rss / reads:.1f}" if convert_rss else "–"
        print(f"| {format_name} | {speedup} | {share} | {per_read} |")
    print()
    print("Wall time from bash's EPOCHREALTIME around `/usr/bin/time -f '%e %M'`, peak RSS from "
          "its %M (medians); bytes per read divide by the distinct reads over truth and run.")


if __name__ == "__main__":
    main()
