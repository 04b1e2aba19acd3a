"""Turns the raw timings of report_run.sh into Markdown tables: one of every command, one of
the targets.

    report_table.py RAW_TSV GROUPS_TSV

RAW_TSV has one line per run: group, command, run, wall seconds, peak RSS in KiB, exit status;
lines starting with '#' are notes, printed under the tables. GROUPS_TSV has one line per group:
group, its description, the distinct reads that bytes per read divide by.
"""
import statistics
import sys

# Per group: its commands in table order, and the one the others are divided by.
BASE = {"named": "report", "10M": "clusterscore", "many-small": "clusterscore",
        "continue": "convert-first"}
COMMANDS = {
    "named": ["report", "report-detail", "report-4runs", "baseline-report",
              "baseline-report-4runs", "duckdb", "convert+score"],
    "10M": ["clusterscore", "report", "report-detail"],
    "many-small": ["clusterscore", "report", "report-detail"],
    "continue": ["convert-first", "convert-continue", "baseline-first", "baseline-continue"],
}
# (group, command, against, limit): command's median wall ÷ against's at most limit; with
# against None, the command's peak RSS per distinct read at most limit bytes.
TARGETS = [
    ("named", "report", "duckdb", 0.5),
    ("named", "report", "convert+score", 0.25),
    ("named", "report", None, 40),
    ("named", "report-4runs", "report", 1.5),
    ("10M", "report", "clusterscore", 1.5),
    ("many-small", "report", "clusterscore", 1.5),
    ("continue", "convert-continue", "convert-first", 1.3),
    ("continue", "convert-continue", None, 50),
    ("continue", "baseline-continue", "baseline-first", 1.3),  # only with CONVERT_BASELINE_BIN
    # only with REPORT_BASELINE_BIN: the baseline's own ratio, and the report no slower than it
    ("named", "baseline-report-4runs", "baseline-report", 1.5),
    ("named", "report", "baseline-report", 1.0),
    ("named", "report-4runs", "baseline-report-4runs", 1.0),
    ("named", "report-detail", "report", 1.5),
    ("10M", "report-detail", "report", 1.5),
    ("many-small", "report-detail", "report", 1.5),
]
# (group, command, against, limit): command's peak RSS above against's, per distinct read, at
# most limit bytes.
EXTRA_MEMORY = [
    ("named", "report-detail", "report", 8),
    ("10M", "report-detail", "report", 8),
    ("many-small", "report-detail", "report", 8),
]
LABELS = {
    "report": "clusterscore-report",
    "report-4runs": "clusterscore-report, four runs",
    "report-detail": "clusterscore-report --per-cluster --html",
    "duckdb": "DuckDB query",
    "convert+score": "convert then score (`sh -c`, two processes)",
    "clusterscore": "clusterscore",
    "convert-first": "first conversion",
    "convert-continue": "conversion continuing read_ids.tsv",
    "baseline-first": "first conversion, baseline (CONVERT_BASELINE_BIN)",
    "baseline-continue": "conversion continuing read_ids.tsv, baseline",
    "baseline-report": "clusterscore-report, baseline (REPORT_BASELINE_BIN)",
    "baseline-report-4runs": "clusterscore-report, four runs, baseline",
}


def main():
    raw_path, groups_path = sys.argv[1], sys.argv[2]
    groups = {}
    with open(groups_path) as handle:
        for line in handle:
            group, description, reads = line.rstrip("\n").split("\t")
            groups[group] = (description, int(reads))
    runs, notes = {}, []
    with open(raw_path) as handle:
        for line in handle:
            line = line.rstrip("\n")
            if not line:
                continue
            if line.startswith("#"):
                notes.append(line[1:].strip())
                continue
            group, command, run, wall, rss, status = line.split("\t")
            if status == "0":
                runs.setdefault((group, command), []).append((int(run), float(wall), int(rss)))

    def median(group, command):
        samples = runs.get((group, command))
        return statistics.median(w for _, w, _ in samples) if samples else None

    def bytes_per_read(group, command):
        samples = runs.get((group, command))
        return samples[0][2] * 1024 / groups[group][1] if samples else None

    def round_ratios(group, command, against):  # the ratio within each round
        mine = {r: w for r, w, _ in runs.get((group, command), [])}
        theirs = {r: w for r, w, _ in runs.get((group, against), [])}
        return [mine[r] / theirs[r] for r in sorted(mine) if r in theirs]

    print("| data | command | runs | median s | min–max s | peak RSS MB | RSS B/read "
          "| time ÷ base |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for group, (description, reads) in groups.items():
        label = f"{description}, {reads / 1e6:g}M distinct reads"
        commands = COMMANDS.get(group, [])
        base = median(group, BASE.get(group, ""))
        for command in commands:
            samples = runs.get((group, command))
            if not samples:
                continue
            walls = [w for _, w, _ in samples]
            rss = samples[0][2] * 1024
            print(f"| {label} | {LABELS.get(command, command)} | {len(walls)} "
                  f"| {statistics.median(walls):.3f} | {min(walls):.3f}–{max(walls):.3f} "
                  f"| {rss / 1e6:.0f} | {rss / reads:.1f} "
                  f"| {f'{statistics.median(walls) / base:.2f}' if base else '–'} |")
            label = ""
    print()
    print("Wall time from bash's EPOCHREALTIME around the bare command, rounds round-robin "
          "within each data set; peak RSS from one more run of each command under "
          "`/usr/bin/time -f %M`; bytes per read divide it by the distinct reads. The base of "
          "the last column: clusterscore-report on named reads, clusterscore on integer files, "
          "the first conversion for the continued one.")
    print()
    print("| target | measured | measured against | per-round ratios | |")
    print("|---|---|---|---|---|")
    for group, command, against, limit in TARGETS:
        baselines = [c for c in (command, against) if c and c.startswith("baseline")]
        if group not in groups or any((group, c) not in runs for c in baselines):
            continue
        name = LABELS.get(command, command)
        if against is None:
            value = bytes_per_read(group, command)
            target = f"{group}: {name}, peak RSS ≤ {limit:g} B/read"
            if value is None:
                print(f"| {target} | not measured | – | – | – |")
                continue
            size = runs[(group, command)][0][2] * 1024 / 1e6
            print(f"| {target} | {value:.1f} B/read ({size:.0f} MB) "
                  f"| {groups[group][1] / 1e6:g}M distinct reads | – "
                  f"| {'met' if value <= limit else 'missed'} |")
            continue
        target = f"{group}: {name} ≤ {limit:g}× {LABELS.get(against, against)}"
        mine, theirs = median(group, command), median(group, against)
        if mine is None or theirs is None:
            print(f"| {target} | not measured | "
                  f"{f'{theirs:.3f} s' if theirs else '–'} | – | – |")
            continue
        ratios = round_ratios(group, command, against)
        spread = f"{min(ratios):.2f}–{max(ratios):.2f}" if ratios else "–"
        print(f"| {target} | {mine / theirs:.2f}× ({mine:.3f} s) | {theirs:.3f} s | {spread} "
              f"| {'met' if mine / theirs <= limit else 'missed'} |")
    for group, command, against, limit in EXTRA_MEMORY:
        if group not in groups:
            continue
        target = (f"{group}: {LABELS.get(command, command)}, peak RSS ≤ "
                  f"{LABELS.get(against, against)}'s + {limit:g} B/read")
        mine, theirs = runs.get((group, command)), runs.get((group, against))
        if not mine or not theirs:
            print(f"| {target} | not measured | – | – | – |")
            continue
        extra = (mine[0][2] - theirs[0][2]) * 1024 / groups[group][1]
        print(f"| {target} | {extra:+.1f} B/read ({mine[0][2] * 1024 / 1e6:.0f} MB) "
              f"| {theirs[0][2] * 1024 / 1e6:.0f} MB | – | {'met' if extra <= limit else 'missed'} |")
    for note in notes:
        print(f"- {note}")


if __name__ == "__main__":
    main()
