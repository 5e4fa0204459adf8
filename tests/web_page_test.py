#!/usr/bin/env python3
"""The statistics web page (examples/web) showing a vl_stats.json in headless
Chromium, served over HTTP from a temporary folder as a web server would, and
opened from the disk (file://) with the same data as vl_stats.js.

Checks: the JSON validates against docs/vl_stats.schema.json; every list and
table of the JSON is on the page with its rows, and each caller's cells,
exactly as text (a name that looks like markup stays text and runs nothing:
no img element, no alert, no request for its src); the callers lists have the
columns of callers.columns, in its order and under its headings (a JSON
without them: each caller's keys in kind order); the ratios end in ":1";
each hourly chart has its days in its title and values on its y-axis; at 390
and 1280 pixels wide the page does not scroll sideways (screenshots go to
--out), every figure of the statistics table is in sight with its heading,
and a table wider than its box says so and shades the side where more of it
lies, before and after it is scrolled to its end; served, it reads the JSON
and never the script; a JSON that cannot be read, is not JSON or has another
format version, and a missing script from the disk, give a message.

--script FILE is the vl_stats.js of the same run as --json; without it the
test makes one from the JSON as letter J does.

--hidden TEXT (repeatable) names strings that must appear nowhere, neither in
the JSON nor in the rendered page: the real names that the lists withhold.
The fixture stands for a JSON that already withholds them, so it does not
contain them; a test of a real run passes the names that its users file hides.

usage: web_page_test.py [--json FILE] [--script FILE] [--out DIR] [--hidden TEXT]...
"""
import argparse
import functools
import html
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHROMIUM = os.environ.get("CHROMIUM", "chromium")
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars", "--virtual-time-budget=10000"]
# What a served page may ask for: not vl_stats.js, which is for the disk.
PAGE_FILES = {"index.html", "style.css", "stats.js", "probe.js", "frame.html", "vl_stats.json", "favicon.ico"}
SCRIPT_HEAD, SCRIPT_TAIL = b"window.velmorStats = ", b";\n"
# The keys of a caller in kind order: the page's columns for a JSON that
# does not give them.
CALLER_KEYS = ["number", "name", "city", "line", "baud", "baudk", "time", "onfor", "calls", "priv",
               "tdnkb", "dnkb", "tupkb", "baudo"]

# Headless Chromium makes no window narrower than 500 pixels, so the page is
# shown in a frame of the width under test (frame.html?width=W&height=H).
FRAME = """<!doctype html><html><body style="margin:0; background:#333">
<iframe id="page" style="border:0; display:block"></iframe><script>
const size = new URLSearchParams(location.search), frame = document.getElementById('page');
frame.style.width = size.get('width') + 'px';
frame.style.height = size.get('height') + 'px';
frame.src = 'index.html';
</script></body></html>"""

# Loaded before the page's script: counts dialogs (what an injected onerror
# would open), then waits for the page to finish and reports what it shows
# into the frame's parent, whose DOM Chromium dumps (or, with no frame, into
# the page itself). The scroll boxes are reported as laid out, then once more
# after each is scrolled to its end.
PROBE = r"""
window.probeAlerts = 0;
for (const name of ['alert', 'confirm', 'prompt']) window[name] = () => { window.probeAlerts++; };
const shown = (e) => !!e && getComputedStyle(e).display !== 'none' && e.getClientRects().length > 0;
function scrollBoxes(list) {
  return [...list.querySelectorAll('.wide')].map((w) => {
    const box = w.querySelector('.scroll');
    return {overflows: box.scrollWidth > box.clientWidth + 1, hint: shown(w.querySelector('.scroll-hint')),
            left: getComputedStyle(w.querySelector('.shaded'), '::before').opacity === '1',
            right: getComputedStyle(w.querySelector('.shaded'), '::after').opacity === '1'};
  });
}
function probeReport() {
  const root = document.documentElement;
  if (!root.dataset.stats && (window.probeTries = (window.probeTries || 0) + 1) < 200) {
    setTimeout(probeReport, 25);
    return;
  }
  const cells = (list, name) => [...list.querySelectorAll('tbody tr')].map(
      (tr) => { const td = tr.querySelector('td.' + name); return td && td.textContent; });
  const lists = {};
  for (const list of document.querySelectorAll('[data-list]')) {
    lists[list.dataset.list] = {
      rows: list.querySelectorAll('tbody tr, .entry').length, empty: !!list.querySelector('.empty'),
      names: cells(list, 'name'), cities: cells(list, 'city'),
      headings: [...list.querySelectorAll('thead th')].map((th) => th.textContent),
      values: [...list.querySelectorAll('tbody tr')].map(
          (tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
      scroll: scrollBoxes(list)};
  }
  // Each figure of the statistics: where it is, and the heading over it or
  // the name before it.
  const system = document.getElementById('system');
  const systemCells = [...system.querySelectorAll('tbody td')].map((td) => {
    const box = td.getBoundingClientRect(), scroller = td.closest('.scroll');
    return {text: td.textContent, label: td.dataset.label || null, shown: shown(td),
            left: box.left, right: box.right,
            hiddenByScroll: !!scroller && scroller.scrollWidth > scroller.clientWidth + 1,
            before: getComputedStyle(td, '::before').content};
  });
  const systemHeadings = [...system.querySelectorAll('thead th')].filter(shown).map((th) => {
    const box = th.getBoundingClientRect();
    return {text: th.textContent, left: box.left, right: box.right};
  });
  // Headless Chromium under virtual time sends no scroll event of its own.
  for (const box of document.querySelectorAll('.scroll')) {
    box.scrollLeft = box.scrollWidth;
    box.dispatchEvent(new Event('scroll'));
  }
  for (const list of document.querySelectorAll('[data-list]')) {
    lists[list.dataset.list].scrolled = scrollBoxes(list);
  }
  const hours = (box) => [...box.querySelectorAll('.chart')].map((c) => c.querySelectorAll('.hour').length);
  const charts = [...document.querySelectorAll('.chart')].map((c) => ({
      title: c.querySelector('.title').textContent,
      levels: [...c.querySelectorAll('.level')].map((l) => l.textContent)}));
  const attributes = [...document.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.value));
  const result = {
    state: root.dataset.stats || null, message: document.getElementById('message').textContent,
    innerWidth: window.innerWidth, scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight,
    images: document.querySelectorAll('img').length, alerts: window.probeAlerts, title: document.title,
    heading: document.getElementById('bbs').textContent,
    systemRows: document.querySelectorAll('#system tbody tr').length,
    systemCharts: hours(document.querySelector('#usage > .charts') || document.createElement('div')),
    nodeCharts: Object.fromEntries([...document.querySelectorAll('details[data-node]')].map(
        (d) => [d.dataset.node, hours(d)])),
    lists, charts, systemCells, systemHeadings, text: root.textContent + '\n' + attributes.join('\n')};
  const out = document.createElement('pre');
  out.id = 'probe';
  out.hidden = true;
  out.textContent = JSON.stringify(result);
  (window.top === window ? document : window.top.document).body.appendChild(out);
}
window.addEventListener('load', probeReport);
"""


class Server:
    """The folder served on a free localhost port; remembers every path asked for."""

    def __init__(self, folder):
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                server.requests.append(self.path)

        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def put_page(folder, json_bytes, script_bytes=None):
    """The page with the probe and, unless None, json_bytes as vl_stats.json
    and script_bytes as vl_stats.js."""
    os.makedirs(folder)
    for name in ("index.html", "style.css", "stats.js"):
        shutil.copy(os.path.join(SOURCE, "examples", "web", name), folder)
    index = os.path.join(folder, "index.html")
    text = open(index, encoding="utf-8").read()
    assert '<script src="stats.js"' in text, "index.html no longer loads stats.js"
    open(index, "w", encoding="utf-8").write(
        text.replace('<script src="stats.js"', '<script src="probe.js"></script>\n<script src="stats.js"'))
    open(os.path.join(folder, "probe.js"), "w").write(PROBE)
    open(os.path.join(folder, "frame.html"), "w").write(FRAME)
    if json_bytes is not None:
        open(os.path.join(folder, "vl_stats.json"), "wb").write(json_bytes)
    if script_bytes is not None:
        open(os.path.join(folder, "vl_stats.js"), "wb").write(script_bytes)


def chromium(work, folder_url, width, height, extra):
    """The page of that folder in a frame width x height pixels; one from the
    disk (file://) alone in the window, whose frame could not report."""
    profile = tempfile.mkdtemp(dir=work)
    url = folder_url + "frame.html?width=%d&height=%d" % (width, height)
    if folder_url.startswith("file:"):
        url = folder_url + "index.html"
    return subprocess.run([CHROMIUM, *FLAGS, "--user-data-dir=" + profile,
                           "--window-size=%d,%d" % (max(width, 500), height), *extra, url],
                          capture_output=True, text=True, timeout=120)


def probe(work, folder_url, width, height=900):
    dom = chromium(work, folder_url, width, height, ["--dump-dom"]).stdout
    found = re.search(r'<pre id="probe" hidden="">(.*?)</pre>', dom, re.S)
    assert found, "the probe did not report:\n" + dom[-2000:]
    return json.loads(html.unescape(found.group(1)))


def strings(value):
    """Every string of a parsed JSON value, keys included."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from strings(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings(item)


def validate(doc):
    try:
        import jsonschema
    except ImportError:
        sys.exit("web page test: needs Python's jsonschema (Debian: python3-jsonschema)")
    schema = json.load(open(os.path.join(SOURCE, "docs", "vl_stats.schema.json"), encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    # best_match goes down into a oneOf to the error that matters.
    errors = [jsonschema.exceptions.best_match([e])
              for e in jsonschema.Draft202012Validator(schema).iter_errors(doc)]
    assert not errors, "the JSON does not match the schema:\n" + "\n".join(
        "  %s: %s" % ("/".join(map(str, e.absolute_path)), e.message[:300]) for e in errors[:10])


def check_shown(doc, page, width, hidden, wide_lists=False):
    """wide_lists: some table is wider than the window (the sample's callers
    lists at 390 pixels)."""
    where = "at %d px: " % width
    assert page["state"] == "shown", where + "not shown: " + page["message"]
    assert page["innerWidth"] == width, where + "window is %d px wide" % page["innerWidth"]
    assert page["scrollWidth"] <= page["innerWidth"], \
        where + "the page is %d px wide, it scrolls sideways" % page["scrollWidth"]
    assert page["images"] == 0 and page["alerts"] == 0, \
        where + "markup from the JSON ran: %d img, %d alerts" % (page["images"], page["alerts"])
    assert page["title"] == doc["bbs"] + ": statistics", where + "title " + repr(page["title"])
    assert page["heading"] == doc["bbs"], where + "heading " + repr(page["heading"])
    lists = page["lists"]

    assert page["systemRows"] == (5 if doc["statistics"] else 0), where + "system table rows"
    top = doc["top"] or {}
    assert {k for k in lists if k.startswith("top.")} == {"top." + k for k in top}, where + "top lists"
    for key, entries in top.items():
        shown = lists["top." + key]
        assert shown["rows"] == len(entries) and shown["empty"] == (not entries), where + "top." + key
        assert shown["names"] == [e["name"] for e in entries], where + "names of top." + key
        if key.endswith("_ratio"):
            assert all(row[-1].endswith(":1") for row in shown["values"]), where + "ratios of " + key
    for key in ("today", "yesterday", "last"):
        shown, wanted = lists["callers." + key], doc["callers"][key]
        callers = wanted["callers"] if wanted else []
        assert shown["rows"] == len(callers) and shown["empty"] == (not callers), where + "callers." + key
        if not callers:
            continue
        # The BBS's columns in its order under the sysop's headings, each
        # cell as the JSON has it.
        columns = doc["callers"].get("columns")
        if columns is None:
            columns = [{"key": k} for k in CALLER_KEYS if any(k in c for c in callers)]
        else:
            assert shown["headings"] == [c["label"] for c in columns], \
                where + "headings of callers.%s: %s" % (key, shown["headings"])
        assert shown["values"] == [[str(c[col["key"]]) for col in columns] for c in callers], \
            where + "cells of callers.%s: %s" % (key, shown["values"])

    # A table wider than its box says so and is shaded where more of it
    # lies: on the right as laid out, on the left once scrolled to its end.
    boxes = 0
    for name, shown in lists.items():
        for laid_out, scrolled in zip(shown.get("scroll", []), shown.get("scrolled", [])):
            wide = laid_out["overflows"]
            boxes += wide
            assert laid_out == {"overflows": wide, "hint": wide, "left": False, "right": wide}, \
                where + "scroll box of %s as laid out: %s" % (name, laid_out)
            assert scrolled == {"overflows": wide, "hint": wide, "left": wide, "right": False}, \
                where + "scroll box of %s scrolled to its end: %s" % (name, scrolled)
    if wide_lists:
        assert boxes > 0, where + "no table is wider than its box: the hint is not tried"

    # Every figure of the statistics in the window, none behind a scroll,
    # under its heading or named before it.
    for cell in page["systemCells"]:
        assert cell["shown"] and not cell["hiddenByScroll"] and \
            0 <= cell["left"] and cell["right"] <= page["innerWidth"], \
            where + "statistics figure %r is out of sight: %s" % (cell["text"], cell)
        middle = (cell["left"] + cell["right"]) / 2
        if cell["label"]:
            assert cell["before"] == '"%s"' % cell["label"] or any(
                h["text"] == cell["label"] and h["left"] <= middle <= h["right"]
                for h in page["systemHeadings"]), \
                where + "statistics figure %r is not under its heading: %s" % (cell["text"], cell)

    for chart in page["charts"]:
        assert re.search(r", last \d+ days?$", chart["title"]), where + "chart title " + chart["title"]
        assert len(chart["levels"]) == 6 and chart["levels"][0] == "0%", where + "y-axis %s" % chart["levels"]

    assert page["systemCharts"] == [24] * len(doc["usage"]), where + "system charts"
    per_node = {}
    for period in doc["usage"]:
        for node in period["nodes"]:
            per_node.setdefault(str(node["node"]), []).append(24)
    assert page["nodeCharts"] == per_node, where + "node charts %s" % page["nodeCharts"]
    assert lists["nodes"]["rows"] == len(doc["nodes"]["nodes"]) + 1, where + "node report rows"

    for text in hidden:
        assert text not in page["text"], where + "the hidden %r is on the page" % text


def main():
    parser = argparse.ArgumentParser()
    sample_json = os.path.join(SOURCE, "tests", "fixtures", "vl_stats_sample.json")
    parser.add_argument("--json", default=sample_json)
    parser.add_argument("--script", help="the vl_stats.js of the same run as --json")
    parser.add_argument("--out", help="folder for the screenshots")
    parser.add_argument("--hidden", action="append", default=[], help="a text that must appear nowhere")
    args = parser.parse_args()

    json_bytes = open(args.json, "rb").read()
    # The sample's lists are known to be wider than a phone.
    sample = os.path.samefile(args.json, sample_json)
    doc = json.loads(json_bytes)
    validate(doc)
    for text in args.hidden:
        assert not any(text in s for s in strings(doc)), "the hidden %r is in %s" % (text, args.json)
    if args.script:
        script_bytes = open(args.script, "rb").read()
        assert script_bytes.startswith(SCRIPT_HEAD) and script_bytes.endswith(SCRIPT_TAIL), \
            "%s does not set window.velmorStats" % args.script
        assert json.loads(script_bytes[len(SCRIPT_HEAD):-len(SCRIPT_TAIL)]) == doc, \
            "%s does not hold the data of %s" % (args.script, args.json)
    else:
        script_bytes = SCRIPT_HEAD + json_bytes.rstrip(b"\n") + SCRIPT_TAIL

    with tempfile.TemporaryDirectory() as work:
        served = os.path.join(work, "www")
        put_page(os.path.join(served, "page"), json_bytes, script_bytes)
        # What a new BBS has: no user statistics, no callers, no usage.
        sparse = dict(doc, statistics=None, top=None, usage=[],
                      callers={"columns": [], "last": None, "today": None,
                               "yesterday": {"title": "Yesterday", "callers": []}},
                      nodes={"days": 0, "nodes": [], "system": {"average_percent": 0, "peak_percent": 0}})
        validate(sparse)
        put_page(os.path.join(served, "sparse"), json.dumps(sparse).encode())
        # A JSON that does not give the lists' columns.
        no_columns = dict(doc, callers={k: v for k, v in doc["callers"].items() if k != "columns"})
        validate(no_columns)
        put_page(os.path.join(served, "no-columns"), json.dumps(no_columns).encode())
        not_json = json_bytes.replace(b"{", b"", 1)
        other_version = json.dumps(dict(doc, version=1)).encode()
        failures = [("missing", None, "Could not read vl_stats.json"),
                    ("not-json", not_json, "vl_stats.json is not valid JSON"),
                    ("version-1", other_version, "vl_stats.json has format version 1")]
        for name, body, _ in failures:
            put_page(os.path.join(served, name), body)
        server = Server(served)
        try:
            for width in (390, 1280):
                page = probe(work, server.url + "page/", width)
                check_shown(doc, page, width, args.hidden, wide_lists=width == 390 and sample)
                if args.out:
                    os.makedirs(args.out, exist_ok=True)
                    shot = os.path.join(args.out, "web_page_%d.png" % width)
                    chromium(work, server.url + "page/", width, min(page["scrollHeight"], 16000),
                             ["--screenshot=" + shot])
                    assert os.path.getsize(shot) > 0, "no screenshot " + shot
            check_shown(sparse, probe(work, server.url + "sparse/", 1280), 1280, [])
            check_shown(no_columns, probe(work, server.url + "no-columns/", 1280), 1280, args.hidden)
            for name, _, wanted in failures:
                page = probe(work, server.url + name + "/", 1280)
                assert page["state"] == "failed" and page["message"].startswith(wanted), \
                    "%s: %r, %r" % (name, page["state"], page["message"])
        finally:
            server.close()
        asked = {path.split("?")[0].rsplit("/", 1)[-1] for path in server.requests}
        assert asked <= PAGE_FILES, "the page asked for more than its files: %s" % sorted(asked - PAGE_FILES)

        # Opened from the disk: the same page from vl_stats.js; without it, a message.
        disk = os.path.join(work, "disk")
        put_page(os.path.join(disk, "page"), None, script_bytes)
        put_page(os.path.join(disk, "missing"), json_bytes)
        page = probe(work, "file://" + os.path.join(disk, "page") + "/", 1280)
        check_shown(doc, page, 1280, args.hidden)
        page = probe(work, "file://" + os.path.join(disk, "missing") + "/", 1280)
        assert page["state"] == "failed" and page["message"].startswith("Could not read vl_stats.js"), \
            "missing vl_stats.js: %r, %r" % (page["state"], page["message"])
    print("web page test: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
