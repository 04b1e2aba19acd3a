#!/usr/bin/env python3
"""Renders clusterscore-report's pages in a real browser, headless Chromium.

    page_in_browser.py REPORT_BINARY SOURCE_ROOT WORK_DIR

Makes three pages: the one for the README's example files, one for several runs of named
reads with many clusters, and one for runs with long names. Each is opened from disk, offline,
and must render with no console message (the page has no script, so any message is an error
the browser found: a bad SVG attribute, a blocked resource), with no request the page starts
for anything outside itself, and to a screenshot that is not blank. Then each is laid out
again through the browser's DevTools protocol, at a narrow window and as printed: every column
of the table of runs must be seen, on screen by scrolling the table alone (the page itself
does not scroll sideways), in print within the page's width (nothing cut off); screenshots of
both are left in WORK_DIR. Exits 77 (skipped) where Chromium or PIL is missing, unless
CLUSTERSCORE_REQUIRE_BROWSER is set (as CI sets it): then that is a failure.
"""
import base64
import json
import os
import random
import shutil
import subprocess
import sys
import time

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


class DevTools:
    """Chromium driven over --remote-debugging-pipe: JSON messages ended by a NUL byte, the
    commands on the browser's descriptor 3, the replies and events on its descriptor 4."""

    def __init__(self, url, profile):
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()
        self.browser = subprocess.Popen(
            ["/bin/sh", "-c", f'exec 3<&{commands_read} 4>&{replies_write}; exec "$@"', "sh",
             CHROMIUM, *QUIET_BROWSER, "--user-data-dir=" + profile, "--remote-debugging-pipe",
             url],
            pass_fds=(commands_read, replies_write), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(commands_read)
        os.close(replies_write)
        self.last = 0
        self.pending = b""
        page = next(t for t in self.call("Target.getTargets")["targetInfos"]
                    if t["type"] == "page")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True})["sessionId"]

    def call(self, method, params=None, on_page=False):
        self.last += 1
        message = {"id": self.last, "method": method, "params": params or {}}
        if on_page:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.pending:
                block = os.read(self.replies, 1 << 16)
                if not block:
                    raise RuntimeError(f"chromium ended during {method}")
                self.pending += block
            raw, self.pending = self.pending.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.last:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True}, on_page=True)
        return result["result"].get("value")

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        os.close(self.commands)
        os.close(self.replies)
        self.browser.wait(timeout=60)


# Each header cell of the table of runs is scrolled into view, its right edge at the right of
# the table's box, and must then lie inside that box and inside the window; the cells that do
# not are returned, with the page's own width if it is wider than the window.
SEEN_ON_SCREEN = """(() => {
  const box = document.querySelector('table.runs').parentElement;
  const edge = box.getBoundingClientRect();
  const hidden = [];
  for (const th of document.querySelectorAll('table.runs th')) {
    th.scrollIntoView({block: 'nearest', inline: 'end'});
    const r = th.getBoundingClientRect();
    if (r.left < edge.left - 0.5 || r.right > Math.min(edge.right, innerWidth) + 0.5)
      hidden.push(th.textContent);
  }
  box.scrollLeft = 0;
  const page = document.documentElement.scrollWidth;
  return {hidden: hidden, page: page > innerWidth ? page : 0};
})()"""

# As printed: no cell of the table reaches past the page's width, and its box scrolls nothing.
SEEN_IN_PRINT = """(() => {
  const width = document.documentElement.clientWidth;
  const box = document.querySelector('table.runs').parentElement;
  const cut = [...document.querySelectorAll('table.runs th, table.runs td')]
    .filter(cell => cell.getBoundingClientRect().right > width + 0.5)
    .map(cell => cell.textContent);
  return {hidden: cut, page: box.scrollWidth > box.clientWidth + 0.5 ? box.scrollWidth : 0};
})()"""

# (media, window width): a phone's width, and A4 paper's printable width at 96 pixels an inch
# less Chromium's margins (210 mm is 794 px; Letter leaves a little more).
LAYOUTS = [("screen", 480, SEEN_ON_SCREEN), ("print", 700, SEEN_IN_PRINT)]


def check_layout(page, work, name):
    failures = []
    profile = os.path.join(work, name + ".devtools-profile")
    shutil.rmtree(profile, ignore_errors=True)
    browser = DevTools("file://" + os.path.abspath(page), profile)
    try:
        # The browser starts on about:blank, already complete, and a loaded machine can take it
        # many seconds to load the page itself.
        deadline = time.monotonic() + 60
        loaded = 'document.readyState === "complete" && location.protocol === "file:"'
        while not browser.evaluate(loaded):
            if time.monotonic() > deadline:
                failures.append(f"{name}: the page did not finish loading in 60 s")
                return failures
            time.sleep(0.05)
        for media, width, seen in LAYOUTS:
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": width, "height": 1200, "deviceScaleFactor": 1,
                          "mobile": False}, on_page=True)
            browser.call("Emulation.setEmulatedMedia", {"media": media}, on_page=True)
            found = browser.evaluate(seen)
            where = f"{name}, {media} at {width} px"
            if found is None:
                failures.append(f"{where}: no table of runs")
                continue
            if found["hidden"]:
                failures.append(f"{where}: columns not seen: {found['hidden']}")
            if found["page"]:
                failures.append(f"{where}: {found['page']} px wide, wider than the window")
            shot = browser.call("Page.captureScreenshot", {"format": "png"}, on_page=True)
            with open(os.path.join(work, f"{name}-{media}-{width}.png"), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
    finally:
        browser.close()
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
    inputs = named_inputs(work)
    subprocess.run([report, *inputs, "--html", larger], check=True, capture_output=True)
    # Runs whose names are longer than their cells, one with bytes that are not UTF-8.
    long_names = os.path.join(work, "long-names.html")
    truth = inputs[0].split(":", 1)[1]
    named = [os.fsencode(f"{'assembly-' * 12}{i}=truth:{truth}") for i in range(3)]
    named.append(b"\xff\xfe" + b"x" * 120 + b"=truth:" + os.fsencode(truth))
    subprocess.run([report, inputs[0], *named, "--html", long_names], check=True,
                   capture_output=True)
    pages = [(example, "example"), (larger, "larger"), (long_names, "long-names")]
    failures = []
    for page, name in pages:
        failures += check(page, work, name) + check_layout(page, work, name)
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print("the pages render offline with no console message, no outside request, and ink, "
          "and show every column of the table at a narrow window and in print")


if __name__ == "__main__":
    main()
