#!/usr/bin/env python3
"""The HTML export of a report, opened in headless Chromium: the rendered grid
is 80 columns wide, the text is the report's, and the PC colours are applied
(checked in the DOM and in a screenshot)."""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

VELMOR, VIEW, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]
CHROMIUM = os.environ.get("CHROMIUM", "chromium")
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars"]

PROBE = """<pre id="result"></pre><script>
const pre = document.querySelector('pre.screen');
const m = document.createElement('span'); m.textContent = 'M'; pre.appendChild(m);
const cw = m.getBoundingClientRect().width; m.remove();
const cs = getComputedStyle(pre);
const inner = pre.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
const title = document.querySelector('pre.screen .f14');
document.getElementById('result').textContent = JSON.stringify({
  cols: Math.round(inner / cw), colour: getComputedStyle(title).color,
  background: getComputedStyle(title).backgroundColor,
  lines: pre.textContent.split('\\n')});
</script>"""


def png_pixels(path):
    """RGB(A) pixels of a non-interlaced 8-bit PNG, as a set of (r, g, b)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks, width = 8, [], 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour_type in (2, 6), "unexpected PNG format"
            channels = 3 if colour_type == 2 else 4
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    colours, prev = set(), bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(0, stride, channels):
            colours.add(tuple(line[x:x + 3]))
        prev = line
    return colours


def main():
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(SOURCE, "examples", "velmor.ctl"), "rb") as src:
            open(os.path.join(work, "velmor.ctl"), "wb").write(src.read())
        subprocess.run([VELMOR, "I", "maint", "USER.BBS", "./", "/x"], cwd=work, check=True)
        html = subprocess.run([VIEW, "--html", "vl_info.bbs"], cwd=work, check=True,
                              capture_output=True, text=True).stdout
        page = os.path.join(work, "page.html")
        open(page, "w").write(html.replace("</body>", PROBE + "</body>"))
        profile = ["--user-data-dir=" + os.path.join(work, "profile")]
        dom = subprocess.run([CHROMIUM, *FLAGS, *profile, "--dump-dom", "file://" + page],
                             capture_output=True, text=True, timeout=120).stdout
        found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
        assert found, "the probe did not run:\n" + dom[-2000:]
        result = json.loads(found.group(1).replace("&amp;", "&").replace("&lt;", "<")
                            .replace("&gt;", ">").replace("&quot;", '"'))
        assert result["cols"] == 80, result["cols"]
        # examples/velmor.ctl: repbbs yellow on blue.
        assert result["colour"] == "rgb(255, 255, 85)", result["colour"]
        assert result["background"] == "rgb(0, 0, 170)", result["background"]
        lines = result["lines"]
        assert "-* Velmor/2 *-" in lines[1] and "Maximus Global System Reports" in lines[1], lines[1]
        assert lines[0].startswith("     \u250c\u2500"), lines[0]

        shot = os.path.join(work, "shot.png")
        subprocess.run([CHROMIUM, *FLAGS, *profile, "--window-size=900,600",
                        "--screenshot=" + shot, "file://" + page],
                       capture_output=True, timeout=120)
        colours = png_pixels(shot)
        for wanted in [(255, 255, 85), (0, 0, 170), (0, 0, 0)]:
            assert wanted in colours, "no pixel of %s in the screenshot" % (wanted,)
    print("browser test: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
