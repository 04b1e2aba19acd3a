#!/usr/bin/env python3
"""Renders clusterscore-report's pages in a real browser, headless Chromium.

    page_in_browser.py REPORT_BINARY SOURCE_ROOT WORK_DIR

Makes two pages: the one for the README's example files, and one for several runs of named
reads with many clusters. Each is opened from disk, offline, and must render with no console
message (the page has no script, so any message is an error the browser found: a bad SVG
attribute, a blocked resource), with no request the page starts for anything outside itself,
and to a screenshot that is not blank. Exits 77 (skipped) where Chromium or PIL is missing,
unless CLUSTERSCORE_REQUIRE_BROWSER is set (as CI sets it): then that is a failure.
"""
import json
import os
import random
import shutil
import subprocess
import sys

MISSING = 1 if os.environ.get("CLUSTERSCORE_REQUIRE_BROWSER") else 77
try:
    from PIL import Image
except ImportError:
    print("python3-pil is not installed (Debian: apt-get install python3-pil)")
    sys.exit(MISSING)

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
if CHROMIUM is None:
    print("chromium is not installed (Debian: apt-get install chromium)")
    sys.exit(MISSING)

# What the browser itself would fetch (updates, accounts, time) is switched off; requests it
# still makes of its own carry no origin and are told apart from the page's below.
QUIET_BROWSER = [
    "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-domain-reliability", "--no-pings",
    "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication",
    "--enable-logging=stderr", "--v=0",
]
LOCAL_SCHEMES = ("file:", "data:", "about:", "blob:", "chrome:")


def page_requests(net_log):
    """The URLs of the requests that a page started, from Chromium's net log."""
    with open(net_log) as f:
        log = json.load(f)
    start = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    urls = []
    for event in log["events"]:
        params = event.get("params", {})
        if event.get("type") != start or "url" not in params:
            continue
        # The browser's own requests have no origin; a page's carry its own.
        if params.get("initiator") == "not an origin":
            continue
        urls.append(params["url"])
    return urls


def check(page, work, name):
    failures = []
    shot = os.path.join(work, name + ".png")
    net_log = os.path.join(work, name + ".netlog.json")
    profile = os.path.join(work, name + ".profile")
    shutil.rmtree(profile, ignore_errors=True)
    run = subprocess.run(
        [CHROMIUM, *QUIET_BROWSER, "--user-data-dir=" + profile, "--log-net-log=" + net_log,
         "--window-size=1200,2400", "--screenshot=" + shot, "file://" + os.path.abspath(page)],
        capture_output=True, text=True, timeout=120)
    if run.returncode != 0 or not os.path.exists(shot):
        return [f"{name}: chromium failed ({run.returncode}): {run.stderr[-2000:]}"]
    console = [line for line in run.stderr.splitlines() if ":CONSOLE" in line]
    failures += [f"{name}: console: {line}" for line in console]
    outside = [url for url in page_requests(net_log) if not url.startswith(LOCAL_SCHEMES)]
    failures += [f"{name}: requested {url}" for url in outside]
    image = Image.open(shot).convert("L")
    histogram = image.histogram()
    pixels = image.width * image.height
    inked = pixels - histogram[255]  # anything not pure white
    if inked < pixels // 100:
        failures.append(f"{name}: the screenshot is blank ({inked} of {pixels} pixels drawn)")
    shutil.rmtree(profile, ignore_errors=True)
    return failures


def named_inputs(work):
    """A truth table and three runs of it, as an MMseqs2 TSV, with many clusters."""
    rng = random.Random(11)
    reads = [f"read{i}" for i in range(20000)]
    label = {read: f"gene{int(rng.paretovariate(1.2)) % 3000}" for read in reads}
    with open(os.path.join(work, "truth.tsv"), "w") as f:
        f.write("read\tgene\n")
        for read in reads:
            f.write(f"{read}\t{label[read]}\n")
    paths = []
    for run in range(3):
        members = {}
        for read in reads:
            if rng.random() < 0.02:
                continue
            key = label[read] if rng.random() > 0.1 * (run + 1) else f"x{rng.randrange(500)}"
            members.setdefault(key, []).append(read)
        path = os.path.join(work, f"run{run}.tsv")
        with open(path, "w") as f:
            for group in members.values():
                for read in group:
                    f.write(f"{group[0]}\t{read}\n")
        paths.append(f"tool{run}=mmseqs:{path}")
    return ["truth:" + os.path.join(work, "truth.tsv")] + paths


def main():
    report, root, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    example = os.path.join(work, "example.html")
    subprocess.run([report, "examples/reference.txt", "examples/clusters.txt", "--html", example],
                   cwd=root, check=True, capture_output=True)
    larger = os.path.join(work, "larger.html")
    subprocess.run([report, *named_inputs(work), "--html", larger], check=True,
                   capture_output=True)
    failures = check(example, work, "example") + check(larger, work, "larger")
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print("both pages render offline with no console message, no outside request, and ink")


if __name__ == "__main__":
    main()
