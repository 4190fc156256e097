#!/usr/bin/python3
"""The tuner page in headless Chromium, opened from file:// and driven through its controls.

    browser_test.py [--if-present] PAGE.html BLUEKEY

PAGE.html is the built page, BLUEKEY the built tool, whose output the page's saved composite must
equal byte for byte. Every state the tests bring the page to is checked with axe-core's
accessibility rules too, where `npm ci` in this folder (package.json) has installed it; without it
the rest runs and the end says that the rules were skipped. With --if-present, exits 77 (skipped)
when Chromium, chromedriver, Selenium or Pillow is missing. Needs Debian's chromium,
chromium-driver, python3-selenium and python3-pil. BLUEKEY_PAGE_TESTS="test_a test_b" runs only
those tests. Where BLUEKEY_TEST_NOTE names a file (as CTest's run does), a skip, or rules left
out, are said there too, for CTest to print after the tests.

The tests wait on the page's own signals, never on time: bluekeyPage.settled (nothing asked of
the page still under way or waiting to be said aloud) and the record of what its live region
said, in order (bluekeyPage.said()).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--window-size=1400,900"]

# The frames recipe's filter that writes a clip's frames in square pixels as players show them (the
# tests hold the page's recipe to hold it).
SQUARE_PIXELS = "format=bgr24,scale='max(iw,round(iw*sar))':'max(ih,round(ih/sar))':flags=bilinear,setsar=1"


# Installed before the page's own scripts by the tests that need them (with_hooks): the engine's
# answers held back on their way from its worker until released (window.answers), and a clip's
# playing held until released (window.plays). Neither knows anything of what the answers say.
HOOKS = """
(() => {
  const Real = window.Worker;
  const held = [];
  let holding = false;
  const workers = [];
  window.answers = {
    hold() { holding = true; },
    get held() { return held.length; },
    release() {
      holding = false;
      for (const [worker, data] of held.splice(0)) {
        worker.dispatchEvent(new MessageEvent('message', { data }));
      }
    },
  };
  if (Real) {
    window.Worker = class extends Real {
      constructor(...args) {
        super(...args);
        workers.push(this);
        this.addEventListener('message', (event) => {
          if (holding) {
            event.stopImmediatePropagation();
            held.push([this, event.data]);
          }
        });
      }
    };
  }
  const play = HTMLMediaElement.prototype.play;
  let gate = null;
  let open = null;
  window.plays = {
    asked: 0,
    hold() { gate = new Promise((resolve) => { open = resolve; }); },
    release() { gate = null; open(); },
  };
  HTMLMediaElement.prototype.play = function () {
    ++window.plays.asked;
    return gate ? gate.then(() => play.call(this)) : play.call(this);
  };
})();
"""


def with_hooks(page, test):
    """Runs test() on the page opened afresh with HOOKS installed, then opens it again without."""
    added = page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": HOOKS})
    try:
        page.reopen()
        test()
    finally:
        page.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                    {"identifier": added["identifier"]})
    page.reopen()


def on_screen(page):
    """What the picture shows on the screen, as the browser drew it (not what the engine holds),
    at the canvas's own size."""
    import io
    from PIL import Image
    size = page.js("const c = document.getElementById('picture'); return [c.width, c.height]")
    shot = Image.open(io.BytesIO(page.by_id("picture").screenshot_as_png)).convert("RGB")
    return shot.resize(tuple(size))


def nearer(picture, candidates):
    """The name of the candidate picture (name -> path of a bitmap) nearest to `picture`, by the
    mean difference of their levels, with every candidate's difference."""
    from PIL import Image, ImageChops, ImageStat
    means = {name: sum(ImageStat.Stat(ImageChops.difference(
        picture, Image.open(path).convert("RGB").resize(picture.size))).mean) / 3
        for name, path in candidates.items()}
    return min(means, key=means.get), means


def missing():
    if not shutil.which("chromium") or not shutil.which("chromedriver"):
        return "chromium or chromedriver"
    try:
        import selenium  # noqa: F401
        import PIL  # noqa: F401
    except ImportError:
        return "python3-selenium or python3-pil"
    return None


AXE_RUNS = []     # the states axe-core checked, for the summary
AXE_SKIPPED = []  # the states it would have checked, where it is not installed


class Page:
    """One browser with the page open, downloads going to a folder of their own. Tests take turns
    in it, each on the page opened afresh (reopen): a browser costs seconds to start."""

    def __init__(self, url, work, lang="en"):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        for flag in CHROMIUM_FLAGS + [f"--lang={lang}"]:
            options.add_argument(flag)
        self.profile = tempfile.mkdtemp(dir=work)
        options.add_argument(f"--user-data-dir={self.profile}")
        options.add_experimental_option("prefs", {"intl.accept_languages": lang})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.downloads = tempfile.mkdtemp(dir=work)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})
        self.url = url
        self.driver.get(url)
        self.wait(lambda: self.js("return document.getElementById('command').textContent") != "",
                  "the page's first command line")

    def reopen(self):
        """The page opened again as a new user finds it: nothing kept of the last test's settings,
        screen size or console."""
        self.driver.get_log("browser")
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.js("localStorage.clear()")
        self.driver.get(self.url)
        self.wait(lambda: self.js("return document.getElementById('command').textContent") != "",
                  "the page's first command line")

    def viewport(self, width, height, mobile=False):
        """Makes the page's viewport width x height CSS pixels, as a screen of that size shows it."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        self.wait(lambda: self.js("return [innerWidth, innerHeight]") == [width, height],
                  f"a viewport of {width} x {height}", held=lambda: self.js("return [innerWidth, innerHeight]"))
        self.settle()

    def rect(self, id_):
        return self.js("return document.getElementById(arguments[0]).getBoundingClientRect().toJSON()",
                       id_)

    def stale(self):
        """Whether the page shows no result: the canvas greyed with the reason over it, Save off."""
        return self.js("return document.getElementById('picture').classList.contains('stale') &&"
                       " !document.getElementById('overlay').hidden") and \
            not self.by_id("save").is_enabled()

    def invalid(self):
        return [name for name in ("inputfile1", "inputfile2", "xpos", "ypos", "thdmin", "thdmax")
                if self.by_id(name).get_attribute("aria-invalid") == "true"]

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, condition, what, seconds=120, held=None):
        """Polls until `condition` holds. The bound is no measure of speed, only a way out of a
        page that never gets there: the failure says what was expected and what the page held
        (what `held` returns, or the page's status and the last things it said)."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.05)
        try:
            state = held() if held else self.describe()
        except Exception as error:  # the page may be gone: say so rather than hide the wait
            state = f"(the page could not be read: {error!r})"
        raise AssertionError(f"waited {seconds} s for {what}; the page held: {state}")

    def describe(self):
        """What the page holds, for a failure's message."""
        return self.js("return typeof bluekeyPage === 'object' ? {settled: bluekeyPage.settled,"
                       " status: bluekeyPage.status(), said: bluekeyPage.said().slice(-3),"
                       " message: document.getElementById('message').textContent}"
                       " : 'no handle yet (' + document.readyState + ')'")

    def by_name(self, name):
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.NAME, name)

    def by_id(self, id_):
        from selenium.webdriver.common.by import By
        return self.driver.find_element(By.ID, id_)

    def text(self, id_):
        return self.js("return document.getElementById(arguments[0]).textContent", id_)

    def open(self, background, foreground):
        self.by_name("inputfile1").send_keys(background)
        self.by_name("inputfile2").send_keys(foreground)
        # A picture the page converts (a PNG) is named as the bitmap it becomes.
        stems = [os.path.splitext(os.path.basename(path))[0] for path in (background, foreground)]
        self.wait(lambda: [f["name"] and os.path.splitext(f["name"])[0] for f in self.status()["files"]]
                  == stems, f"the files {stems} to open")
        self.settle()

    def set(self, **operands):
        """Types the operands into their fields, as a user would, and waits for the command line."""
        for name, value in operands.items():
            field = self.by_name(name)
            field.clear()
            field.send_keys(str(value))
        self.settle()

    def zoom(self, level):
        """Chooses a zoom level ('fit', '1', '2', '4' or '8') as the zoom list does."""
        self.js("const z = document.getElementById('zoom'); z.value = arguments[0];"
                "z.dispatchEvent(new Event('change'))", level)

    def settle(self):
        """Waits until everything asked of the page is shown and said: first until the browser
        has drawn a frame and run the tasks queued before it (the events of the last action
        among them), then until the page's handle says it is settled."""
        self.driver.set_script_timeout(120)
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => setTimeout(done, 0))")
        self.wait(lambda: self.js(
            "return document.readyState === 'complete' && typeof bluekeyPage === 'object' &&"
            " bluekeyPage.settled"),
            "the page to settle")

    def status(self):
        """What the page holds, as its handle for tests tells it (busy, files, clip, ...)."""
        self.wait(lambda: self.js("return typeof bluekeyPage === 'object'"), "the page's handle")
        return self.js("return bluekeyPage.status()")

    def operands(self):
        return [self.by_name(n).get_attribute("value") for n in ("xpos", "ypos", "thdmin", "thdmax")]

    def save(self, button="save"):
        """Clicks a save button; returns the name and bytes of the file it downloads."""
        before = set(os.listdir(self.downloads))
        self.by_id(button).click()
        found = []

        def arrived():
            new = set(os.listdir(self.downloads)) - before
            found[:] = [f for f in new if not f.endswith(".crdownload")]
            return bool(found)
        # Chromium writes a download under a .crdownload name and gives it its own name when done.
        self.wait(arrived, "the download", held=lambda: os.listdir(self.downloads))
        path = os.path.join(self.downloads, found[0])
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        return found[0], data

    def axe(self, state):
        """Checks the page as it stands with axe-core's rules (WCAG 2.2 A and AA and best
        practice); every violation fails, named with the elements it is found on. Without
        axe-core, the state is counted as one the rules were skipped in."""
        if not os.path.exists(AXE):
            AXE_SKIPPED.append(state)
            return
        if not self.js("return typeof axe === 'object'"):
            with open(AXE, encoding="utf-8") as f:
                self.js(f.read())
        self.driver.set_script_timeout(60)
        found = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {resultTypes: ['violations'], runOnly: {type: 'tag', values: ["
            "  'wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice']}}).then("
            "  (r) => done(r.violations.map((v) => v.id + ': ' + v.help + ' at ' +"
            "    v.nodes.map((n) => n.target.join(' ')).join(', '))),"
            "  (e) => done(['axe failed: ' + e]));")
        AXE_RUNS.append(state)
        assert not found, f"axe-core, {state}: {found}"

    def picture_box(self):
        """Where the picture lies on the screen: its bounding box, rounded to the pixel."""
        return {k: round(v) for k, v in self.rect("picture").items() if k in ("x", "y", "width", "height")}

    def view(self, name):
        self.js(f"document.querySelector('input[name=view][value=\"{name}\"]').click()")
        self.settle()

    def language(self, lang):
        self.js("const l = document.getElementById('lang'); l.value = arguments[0];"
                "l.dispatchEvent(new Event('change'))", lang)
        self.settle()

    def mark(self):
        """The number of the last thing the page has said aloud: what comes after it is new."""
        said = self.js("return bluekeyPage.said()")
        return said[-1]["n"] if said else 0

    def said(self, since):
        """Once the page is settled, each text its live region was given after `since` (a mark),
        as the list of the parts it joined: news on several channels at once is said together."""
        self.settle()
        return [entry["parts"] for entry in self.js("return bluekeyPage.said()") if entry["n"] > since]

    def assert_said(self, sentence, since):
        """That `sentence` was said aloud after the mark `since`, whatever was said with it."""
        heard = self.said(since)
        assert any(sentence in parts for parts in heard), \
            f"expected {sentence!r} said aloud; the page said {heard}"

    def errors(self):
        return [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def close(self):
        self.driver.quit()


def canvas_picture(page):
    """What the picture canvas holds, at its own size, as an RGB image (the page's engine draws it,
    in a worker, so the engine is asked for it)."""
    import base64
    import io
    from PIL import Image
    page.driver.set_script_timeout(30)
    encoded = page.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "bluekeyPage.snapshot().then((png) => {"
        "  let text = ''; for (const byte of png) text += String.fromCharCode(byte);"
        "  done(btoa(text)); });")
    return Image.open(io.BytesIO(base64.b64decode(encoded))).convert("RGB")


def key_matte(foreground, size, at, thdmin, thdmax, tint=False):
    """The key matte of a foreground placed at `at` on a black picture of `size`, by the formula:
    white opaque, black transparent, grey between; with `tint`, red to yellow between."""
    from PIL import Image
    picture = Image.open(foreground).convert("RGB")
    matte = Image.new("RGB", size, (0, 0, 0))
    for (x, y), (r, g, b) in zip(((x, y) for y in range(picture.height) for x in range(picture.width)),
                                 picture.getdata()):
        m = max(0, min(255, (thdmax - (b - (r + g) // 2)) * 255 // (thdmax - thdmin)))
        matte.putpixel((at[0] + x, at[1] + y), (255, m, 0) if tint and 0 < m < 255 else (m, m, m))
    return matte


def run_tool(tool, work, background, foreground, operands):
    out = os.path.join(work, "tool-out.bmp")
    result = subprocess.run([tool, background, foreground, out, *map(str, operands)],
                            capture_output=True)
    data = open(out, "rb").read() if os.path.exists(out) else b""
    return result.returncode, result.stdout, result.stderr.decode(), data


def bitmap_with_bit_count(path, source, bits):
    data = bytearray(open(source, "rb").read())
    struct.pack_into("<H", data, 28, bits)
    open(path, "wb").write(bytes(data))


def check_focus_ring(page, id_, key_from=None):
    """The element's focus ring shows when the keyboard brings it focus (Tab from `key_from`, or
    typing in a field), and whatever marks its state stays beside it, unfocused or focused."""
    from selenium.webdriver.common.keys import Keys
    style = ("const s = getComputedStyle(document.getElementById(arguments[0]));"
             "return [s.outlineStyle, parseFloat(s.outlineWidth), s.boxShadow, s.backgroundColor]")
    page.js("document.activeElement.blur()")
    unfocused = page.js(style, id_)
    if key_from:
        page.js("document.getElementById(arguments[0]).focus()", key_from)
        page.driver.switch_to.active_element.send_keys(Keys.TAB)
    else:
        page.js("document.getElementById(arguments[0]).focus()", id_)
    assert page.js("return document.activeElement.id") == id_
    focused = page.js(style, id_)
    assert unfocused[0] == "none" and focused[0] == "solid" and focused[1] >= 2, (unfocused, focused)
    assert focused[2:] == unfocused[2:], "the state's mark changed with the focus"
    page.js("document.activeElement.blur()")


def check_help(page, words):
    """The refusal names a section of the documents: a link that opens it on the page, offline,
    in the page's language, and Escape closes it, back on the link."""
    from selenium.webdriver.common.keys import Keys
    link = page.driver.find_element("css selector", "#message a.help-link")
    assert link.text == "Preparing pictures" and "(see \"Preparing pictures\")" in page.text("message")
    link.send_keys(Keys.ENTER)
    page.wait(lambda: page.js("return document.getElementById('help').open"), "the help")
    shown = page.js("return [...document.querySelectorAll('#help .help-text')]"
                    ".filter((s) => !s.hidden).map((s) => s.textContent).join('')")
    assert words in shown, shown[:300]
    page.axe("the help open")
    page.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    page.wait(lambda: not page.js("return document.getElementById('help').open"), "the help to close")
    assert page.js("return document.activeElement.classList.contains('help-link')")


def test_examples(page, tool, work):
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    assert page.status()["worker"], "the run is not in a worker"
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    assert page.text("command") == \
        "bluekey background.bmp foreground.bmp composite.bmp 150 80 40 140", page.text("command")
    assert page.text("command-cmd") == \
        "bluekey.exe background.bmp foreground.bmp composite.bmp 150 80 40 140"
    assert page.text("command-powershell") == \
        ".\\bluekey.exe background.bmp foreground.bmp composite.bmp 150 80 40 140"
    # A still foreground has no frames to choose; only the foreground's picker offers clips.
    assert not page.by_id("clip").is_displayed()
    accepts = [page.by_name(n).get_attribute("accept").split(",") for n in ("inputfile1", "inputfile2")]
    assert ".webm" not in accepts[0] and ".webm" in accepts[1] and "video/mp4" in accepts[1], accepts
    name, data = page.save()
    status, _, _, expected = run_tool(tool, work, bg, fg, [150, 80, 40, 140])
    assert status == 0 and name == "composite.bmp"
    assert data == expected, "the saved composite differs from the tool's output"
    # What the canvas shows: the composite, and the key matte where the foreground lands.
    from PIL import Image
    out = os.path.join(work, "composite.bmp")
    open(out, "wb").write(data)
    assert canvas_picture(page).tobytes() == Image.open(out).convert("RGB").tobytes()
    page.axe("the examples composited")
    # The histogram's markers read without their colours: named beside the chart and in its label,
    # and wider than a hairline (4 of the chart's pixels, about 3 on the screen).
    assert page.by_id("histogram").get_attribute("aria-label").endswith("thdmin 40, thdmax 140")
    for name, value, colour in [("thdmin", 40, (10, 125, 44)), ("thdmax", 140, (192, 57, 43))]:
        assert page.by_id(f"marker-{name}").is_displayed() and page.text(f"marker-{name}") == name
        columns = page.js("const g = document.getElementById('histogram').getContext('2d');"
                          "return [...g.getImageData(arguments[0] - 3, 50, 6, 1).data]", 255 + value)
        pixels = [tuple(columns[i:i + 3]) for i in range(0, 24, 4)]
        assert pixels[1:5] == [colour] * 4 and colour not in (pixels[0], pixels[5]), (name, pixels)
    page.view("matte")
    matte = key_matte(fg, (320, 240), (150, 80), 40, 140)
    assert canvas_picture(page).tobytes() == matte.tobytes(), "the key matte"
    page.axe("the key matte")
    # Suggest, on the bundled foreground (docs/tuner.md gives these figures).
    page.by_id("suggest").click()
    page.settle()
    assert page.operands()[2:] == ["0", "155"], page.operands()
    assert page.text("message") == "Suggested from the foreground: thdmin 0, thdmax 155.", page.text("message")
    # A pick after the suggestion: what the pick set is said, and once the pick modes are left the
    # suggestion is not said again: the thresholds are no longer its.
    from selenium.webdriver.common.keys import Keys
    page.by_id("pick-backdrop").click()
    pointer_at(page, "pointerdown", 155, 85)  # the foreground's pixel (5, 5): blueness 176
    assert page.operands()[2:] == ["0", "176"], page.operands()
    assert page.text("message").startswith("thdmax set to 176"), page.text("message")
    page.by_id("pick-subject").click()
    page.settle()
    page.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    page.settle()
    assert page.text("message") == "Composited: 320 × 240, the foreground at 150, 80.", page.text("message")


def test_drag_and_keys(page, tool, work):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    page.zoom("2")
    canvas = page.by_id("picture")
    # At 2:1, 40 screen pixels right and 30 up move the foreground 20 right and 15 up.
    ActionChains(page.driver).move_to_element(canvas).click_and_hold() \
        .move_by_offset(20, -10).move_by_offset(20, -20).release().perform()
    page.settle()
    assert page.operands()[:2] == ["170", "65"], page.operands()
    canvas.send_keys(Keys.ARROW_RIGHT)
    canvas.send_keys(Keys.SHIFT, Keys.ARROW_DOWN)
    page.settle()
    assert page.operands()[:2] == ["171", "75"], page.operands()
    assert page.text("command").endswith(" 171 75 40 140"), page.text("command")
    _, data = page.save()
    assert data == run_tool(tool, work, bg, fg, [171, 75, 40, 140])[3]


def test_messages(page, tool, work):
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    page.open(bg, fg)
    cases = [  # thresholds, and the message the tool prints for them, decoded from Shift_JIS
        ((140, 40), 4), ((-3, 40), 2), ((40, 256), 3), ((40, 40), 4)]
    for (thdmin, thdmax), _ in cases:
        page.set(xpos=150, ypos=80, thdmin=thdmin, thdmax=thdmax)
        status, stdout, _, _ = run_tool(tool, work, bg, fg, [150, 80, thdmin, thdmax])
        printed = stdout.decode("cp932").rstrip("\n")
        assert status == 1 and printed
        assert printed in page.text("message"), (printed, page.text("message"))
        assert not page.by_id("save").is_enabled()
    # The tool's line is Japanese on the English page, and marked so; the fields at fault are tied
    # to the message, and keep their focus ring when focused, beside the mark of their state.
    assert page.js("return document.querySelector('#message .tool').lang") == "ja"
    assert page.invalid() == ["thdmin", "thdmax"]
    assert page.by_id("thdmin").get_attribute("aria-describedby") == "message"
    assert page.by_id("xpos").get_attribute("aria-describedby") is None
    check_focus_ring(page, "thdmin")
    page.axe("a threshold message")
    page.set(xpos=320, ypos=80, thdmin=40, thdmax=140)  # just past the right edge
    assert "does not overlap" in page.text("message"), page.text("message")
    assert not page.by_id("save").is_enabled()
    page.set(xpos=319)
    assert page.by_id("save").is_enabled()


def test_refused_bitmap(page, tool, work):
    bg32 = os.path.join(work, "bg32.bmp")
    bitmap_with_bit_count(bg32, os.path.join(EXAMPLES, "background.bmp"), 32)
    fg = os.path.join(EXAMPLES, "foreground.bmp")
    page.open(bg32, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    _, _, stderr, _ = run_tool(tool, work, bg32, fg, [150, 80, 40, 140])
    line = stderr.strip()
    assert line.startswith("bluekey: ") and "bit count 32 is not supported" in line, line
    assert line.replace(bg32, "bg32.bmp") in page.text("message"), page.text("message")
    assert not page.by_id("save").is_enabled()
    # The picker at fault is tied to the message, and its note says where the reason is.
    assert page.by_id("inputfile1").get_attribute("aria-describedby") == "note1 message"
    assert "the message under the picture says why" in page.text("note1"), page.text("note1")
    assert page.by_id("inputfile2").get_attribute("aria-describedby") == "note2"
    page.axe("a refused background")
    check_help(page, "convert picture.png -type TrueColor picture.bmp")
    # A header that asks for more than the page takes is refused from its first bytes, at once.
    huge = os.path.join(work, "huge.bmp")
    header = bytearray(open(fg, "rb").read()[:54])
    struct.pack_into("<ii", header, 18, 30000, 30000)
    open(huge, "wb").write(bytes(header))
    page.by_name("inputfile1").send_keys(os.path.join(EXAMPLES, "background.bmp"))
    page.by_name("inputfile2").send_keys(huge)
    page.wait(lambda: "huge.bmp" in page.text("message"), "the refusal")
    assert "30000 x 30000 pixels is more than the page takes" in page.text("message")
    assert not page.by_id("save").is_enabled()
    # Garbage under either name: the tool's own reason for a bitmap, the browser's word for a PNG.
    for name in ["noise.bmp", "noise.png"]:
        path = os.path.join(work, name)
        open(path, "wb").write(bytes((i * 7919) % 251 for i in range(5000)))
        page.by_name("inputfile2").send_keys(path)
        page.wait(lambda: name in page.text("message"), f"the refusal of {name}")
        if name.endswith(".bmp"):
            bg = os.path.join(EXAMPLES, "background.bmp")
            expected = run_tool(tool, work, bg, path, [150, 80, 40, 140])[2].strip()
            expected = expected.replace(path, name)
        else:
            expected = "cannot decode"
        assert expected in page.text("message"), (expected, page.text("message"))


def test_png_foreground(page, tool, work):
    from PIL import Image
    source = Image.open(os.path.join(EXAMPLES, "foreground.bmp")).convert("RGBA")
    # A transparent corner and a partly transparent band: the page flattens them onto white.
    pixels = source.load()
    for y in range(20):
        for x in range(30):
            pixels[x, y] = (x * 8, y * 12, 90, 0)
    for y in range(20, 40):
        for x in range(source.width):
            r, g, b, _ = pixels[x, y]
            pixels[x, y] = (r, g, b, (x * 37 + y * 11) % 256)
    png = os.path.join(work, "the subject's.png")  # a name that needs quoting in both shells
    source.save(png)
    bg = os.path.join(EXAMPLES, "background.bmp")
    page.open(bg, png)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    assert page.text("command") == "bluekey background.bmp 'the subject'\\''s.bmp' " \
        "composite.bmp 150 80 40 140", page.text("command")
    assert page.text("command-cmd") == 'bluekey.exe background.bmp "the subject\'s.bmp" ' \
        "composite.bmp 150 80 40 140", page.text("command-cmd")
    assert page.text("command-powershell") == ".\\bluekey.exe background.bmp 'the subject''s.bmp' " \
        "composite.bmp 150 80 40 140", page.text("command-powershell")
    assert "transparent" in page.text("note2") and "white" in page.text("note2"), page.text("note2")
    name, bmp = page.save("save-fg")
    assert name == "the subject's.bmp", name
    # Over white, rounded: (c * a + 255 * (255 - a) + 127) // 255 for each colour.
    flattened = Image.new("RGB", source.size)
    flattened.putdata([tuple((c * a + 255 * (255 - a) + 127) // 255 for c in p[:3])
                       for p in source.getdata() for a in [p[3]]])
    saved = os.path.join(work, name)
    open(saved, "wb").write(bmp)
    assert Image.open(saved).tobytes() == flattened.tobytes(), "the PNG did not decode exactly"
    _, composite = page.save()
    assert composite == run_tool(tool, work, bg, saved, [150, 80, 40, 140])[3]


def test_slow_then_quick_foreground(page, tool, work):
    """A large PNG opened as the foreground, slow to read and decode, and at once a small bitmap:
    the page ends showing the bitmap, and what it shows, names and saves is the tool's composite of
    the bitmap, never of the PNG, whichever of the two the browser finishes first."""
    from PIL import Image
    bg = os.path.join(EXAMPLES, "background.bmp")
    slow = os.path.join(work, "slow.png")
    # Noise does not compress: 4000 x 3000 pixels take the browser a while to read and decode.
    Image.merge("RGB", [Image.effect_noise((4000, 3000), sigma) for sigma in (40, 60, 80)]) \
        .save(slow, compress_level=1)
    quick = os.path.join(work, "quick.bmp")
    shutil.copy(os.path.join(EXAMPLES, "foreground.bmp"), quick)
    page.by_name("inputfile1").send_keys(bg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    page.by_name("inputfile2").send_keys(slow)
    page.by_name("inputfile2").send_keys(quick)
    page.wait(lambda: page.status()["files"][1]["name"] == "quick.bmp", "the bitmap")
    page.settle()
    assert page.status()["files"][1] == {"name": "quick.bmp", "size": [160, 160]}, page.status()["files"]
    assert page.text("command") == "bluekey background.bmp quick.bmp composite.bmp 150 80 40 140", \
        page.text("command")
    _, data = page.save()
    status, _, _, expected = run_tool(tool, work, bg, quick, [150, 80, 40, 140])
    assert status == 0 and data == expected, "Save wrote another foreground than the one shown"
    out = os.path.join(work, "quick-composite.bmp")
    open(out, "wb").write(expected)
    assert canvas_picture(page).tobytes() == Image.open(out).convert("RGB").tobytes(), \
        "the picture shows another foreground than the one named"


def test_engine_cannot_run(page, tool, work):
    """A worker that fails to start, and a browser without WebAssembly SIMD: the page says which,
    in both languages, never as a lack of memory; nothing waits for an engine that will not answer
    (the page settles, files opened after it too), and nothing is offered to save or copy."""
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    broken = {
        "a worker that fails to start": (
            "const Real = Worker; window.Worker = function () { return new Real(URL.createObjectURL("
            "new Blob(['throw new Error(\"the worker was stopped\")'], {type: 'text/javascript'}))); };",
            "engine", ["The page's engine could not start", "the worker was stopped"],
            ["ページのエンジンを起動できないか"]),
        "no WebAssembly SIMD": (
            "const validate = WebAssembly.validate; WebAssembly.validate = (bytes) =>"
            " !new Uint8Array(bytes).includes(253) && validate(bytes);",
            "simd", ["lacks WebAssembly SIMD"], ["WebAssembly SIMD に対応していない"]),
    }
    for case, (script, kind, english, japanese) in broken.items():
        added = page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})
        try:
            page.reopen()
            page.settle()
            assert (page.status()["failure"] or {}).get("kind") == kind, (case, page.status())
            page.by_name("inputfile1").send_keys(bg)
            page.by_name("inputfile2").send_keys(fg)
            page.settle()
            message = page.text("message")
            assert all(words in message for words in english), (case, message)
            assert "memory" not in message, (case, message)
            assert page.stale() and not page.by_id("save").is_enabled(), case
            page.axe(case)
            page.language("ja")
            message = page.text("message")
            assert all(words in message for words in japanese), (case, message)
            assert "メモリー" not in message, (case, message)
            page.language("en")
        finally:
            page.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": added["identifier"]})
    page.reopen()
    page.driver.get_log("browser")  # the failed worker's own report


def drop(page, *drops):
    """Drops files on the stage, each drop (a list of (name, path)) dispatched at once after the
    one before, as quick hands can; then waits for the page to settle."""
    page.js("for (const files of arguments[0]) {"
            "  const transfer = new DataTransfer();"
            "  for (const [name, bytes] of files) transfer.items.add(new File([new Uint8Array(bytes)], name));"
            "  document.getElementById('stage').dispatchEvent("
            "    new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));"
            "}", [[[name, list(open(path, "rb").read())] for name, path in files] for files in drops])
    page.settle()


def test_drop(page, tool, work):
    """Files dropped on the page land where the user put them: two at once as the background and
    the foreground, in that order; two dropped one after the other at once the same; one dropped
    after a background is open becomes the foreground."""
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    named = [("dropped-background.bmp", bg), ("dropped-foreground.bmp", fg)]
    for case, drops, picked in [("two files in one drop", [named], []),
                                ("two drops at once", [named[:1], named[1:]], []),
                                ("one drop after the background was picked", [named[1:]], [bg])]:
        page.reopen()
        if picked:
            page.by_name("inputfile1").send_keys(picked[0])
            page.settle()
        drop(page, *drops)
        names = ["background.bmp" if picked else "dropped-background.bmp", "dropped-foreground.bmp"]
        assert [f["name"] for f in page.status()["files"]] == names, (case, page.status()["files"])
        # The pickers show the files' names.
        assert page.js("return [1, 2].map((n) => document.getElementById('inputfile' + n).files[0].name)") \
            == names, case
        page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
        assert page.text("command") == f"bluekey {names[0]} {names[1]} composite.bmp 150 80 40 140", \
            (case, page.text("command"))

def test_save_while_a_foreground_opens(page, tool, work):
    """Save pressed while a new foreground is being opened (the engine has taken it, the page
    still shows the old one) writes the composite of what the page showed when it was pressed,
    or nothing and says so; never the new foreground's composite under the old one's names."""
    from PIL import Image
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    large = os.path.join(work, "large.png")
    Image.open(fg).convert("RGB").resize((3000, 2000)).save(large, compress_level=1)

    def test():
        page.open(bg, fg)
        page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
        mark = page.mark()
        before = set(os.listdir(page.downloads))
        page.js("answers.hold()")
        page.by_name("inputfile2").send_keys(large)
        page.wait(lambda: page.js("return answers.held") >= 1, "the engine's answer to the opening")
        assert page.status()["files"][1]["name"] == "foreground.bmp"
        page.by_id("save").click()
        page.js("answers.release()")
        said = "The pictures changed before the composite was saved: nothing was saved."
        found = []

        def saved_or_said():
            found[:] = [f for f in set(os.listdir(page.downloads)) - before if not f.endswith(".crdownload")]
            return found or any(said in " ".join(parts) for parts in page.said(mark))
        page.wait(saved_or_said, "a composite saved, or words that say why not")
        page.settle()
        assert page.status()["files"][1]["name"] == "large.bmp", page.status()["files"]
        if found:
            data = open(os.path.join(page.downloads, found[0]), "rb").read()
            assert data == run_tool(tool, work, bg, fg, [150, 80, 40, 140])[3], \
                "Save wrote another foreground's composite than the one shown as it was pressed"
        # And Save again, now: what the page shows.
        _, data = page.save()
        assert data == run_tool(tool, work, bg, large_bmp(large, work), [150, 80, 40, 140])[3]
    with_hooks(page, test)


def large_bmp(png, work):
    """A PNG as the 24-bit bitmap the page makes of it (opaque: its pixels as they are)."""
    from PIL import Image
    path = os.path.join(work, os.path.splitext(os.path.basename(png))[0] + "-as.bmp")
    Image.open(png).convert("RGB").save(path)
    return path


def test_stale_result_never_drawn(page, tool, work):
    """An update whose answer comes after a newer request was made is never drawn, not even for a
    moment: with the engine's answers held back, the screen still shows the result the page
    holds; once they come, the newest request's result."""
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    candidates = {}
    for x in (150, 100, 40):
        path = os.path.join(work, f"stale-{x}.bmp")
        open(path, "wb").write(run_tool(tool, work, bg, fg, [x, 80, 40, 140])[3])
        candidates[x] = path

    def test():
        page.open(bg, fg)
        page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
        shown, means = nearer(on_screen(page), candidates)
        assert shown == 150 and means[150] < 3, means
        page.js("answers.hold()")
        for x in (100, 40):
            page.js("const f = document.getElementById('xpos'); f.value = arguments[0];"
                    "f.dispatchEvent(new Event('input'))", str(x))
            if x == 100:
                page.wait(lambda: page.js("return answers.held") >= 1, "the engine's answer")
        shown, means = nearer(on_screen(page), candidates)
        assert shown == 150, f"the screen shows a result the page does not hold: {means}"
        assert page.text("command").endswith(" 150 80 40 140"), page.text("command")
        page.js("answers.release()")
        page.settle()
        shown, means = nearer(on_screen(page), candidates)
        assert shown == 40 and means[40] < 3, means
        assert page.text("command").endswith(" 40 80 40 140"), page.text("command")
    with_hooks(page, test)


def chromium_memory(page):
    """The memory the browser's processes hold, in bytes (their resident sets, summed)."""
    root = str(page.driver.service.process.pid)
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    children.setdefault(f.read().rsplit(")", 1)[1].split()[1], []).append(pid)
            except OSError:
                pass
    total, todo = 0, list(children.get(root, []))
    while todo:
        pid = todo.pop()
        todo += children.get(pid, [])
        try:
            with open(f"/proc/{pid}/status") as f:
                total += next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmRSS:"))
        except (OSError, StopIteration):
            pass
    return total


def test_huge_picture_refused_first(page, tool, work):
    """A 16500 x 16500 PNG (small on disk, mostly flat) is refused from its size before its pixels
    are decoded or read back: the browser's memory grows by less than 100 MB while it is opened,
    and the page says why, as the tool's rules for the page say it."""
    import threading
    from PIL import Image
    huge = os.path.join(work, "huge.png")
    picture = Image.new("1", (16500, 16500), 1)
    picture.paste(0, (8000, 8000, 8500, 8500))
    picture.save(huge)
    page.open(os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp"))
    base = chromium_memory(page)
    peak = [base]
    done = threading.Event()

    def watch():
        while not done.is_set():
            peak[0] = max(peak[0], chromium_memory(page))
            done.wait(0.01)
    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        page.by_name("inputfile2").send_keys(huge)
        page.wait(lambda: page.status()["files"][1]["name"] == "huge.bmp"
                  or "huge" in (page.status()["files"][1]["name"] or ""), "the PNG to be refused")
        page.settle()
    finally:
        done.set()
        watcher.join()
    grown = (peak[0] - base) / 2**20
    print(f"     the browser's memory grew by {grown:.0f} MB opening a 16500 x 16500 PNG")
    message = page.text("message")
    assert "16500 x 16500 pixels is more than the page takes" in message, message
    assert page.invalid() == ["inputfile2"], page.invalid()
    assert grown < 100, f"the browser's memory grew by {grown:.0f} MB"


def make_pictures(work, name, size_bg, size_fg):
    """The bundled examples scaled to these sizes, as 24-bit bitmaps in `work`."""
    from PIL import Image
    paths = []
    for which, size in [("background", size_bg), ("foreground", size_fg)]:
        path = os.path.join(work, f"{name}-{which}.bmp")
        if not os.path.exists(path):
            Image.open(os.path.join(EXAMPLES, f"{which}.bmp")).convert("RGB").resize(size).save(path)
        paths.append(path)
    return paths


def test_no_stale_result(page, tool, work):
    """A refused picture or bad thresholds leave nothing of the last good result on show."""
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    fg32, bg32 = os.path.join(work, "fg32.bmp"), os.path.join(work, "bg32.bmp")
    bitmap_with_bit_count(fg32, fg, 32)
    bitmap_with_bit_count(bg32, bg, 32)
    short = os.path.join(work, "short.bmp")
    open(short, "wb").write(open(fg, "rb").read()[:5000])
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    assert not page.stale() and page.text("size") == "320 × 240"
    page.by_id("suggest").click()
    page.settle()
    assert page.text("message").startswith("Suggested"), page.text("message")
    for slot, path in [(2, fg32), (1, bg32), (2, short), (2, fg32)]:
        if path == short:  # a good pair again, then a foreground cut short: taken, as the tool
            page.by_name("inputfile1").send_keys(bg)
        page.by_name(f"inputfile{slot}").send_keys(path)
        page.settle()
        if path == short:
            assert not page.stale() and page.by_id("save").is_enabled()
            # New pictures: what was said of the old ones (the suggestion) is not said again.
            assert page.text("message") == "Composited: 320 × 240, the foreground at 150, 80.", \
                page.text("message")
            continue
        name = os.path.basename(path)
        assert f"bluekey: {name}: bit count 32" in page.text("message"), page.text("message")
        assert page.stale(), f"{name}: the last composite is on show as if it were one"
        assert name in page.text("overlay") and page.text("size") == ""
        assert page.invalid() == [f"inputfile{slot}"], page.invalid()
        if slot == 2:
            assert not page.status()["histogram"]
    # Bad thresholds in the key-matte view: no old matte.
    page.by_name("inputfile2").send_keys(fg)
    page.js("document.querySelector('input[name=view][value=\"matte\"]').click()")
    page.set(thdmin=40, thdmax=140)
    assert not page.stale()
    page.set(thdmin=200, thdmax=100)
    assert page.stale() and "thdmin は thminより" in page.text("overlay")
    assert page.invalid() == ["thdmin", "thdmax"], page.invalid()
    # No overlap: the position is what is wrong.
    page.js("document.querySelector('input[name=view][value=\"composite\"]').click()")
    page.set(thdmin=40, thdmax=140, xpos=400)
    assert page.stale() and page.invalid() == ["xpos", "ypos"]
    # The foreground view still shows the foreground, which is the input as it stands.
    page.js("document.querySelector('input[name=view][value=\"foreground\"]').click()")
    page.settle()
    assert not page.js("return document.getElementById('picture').classList.contains('stale')")
    assert page.text("size") == "160 × 160"


def test_quick_keys(page, tool, work):
    """Ten quick presses of an arrow move ten pixels, on the examples and on a 4K background."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    cases = [[os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")],
             make_pictures(work, "uhd", (3840, 2160), (1920, 1080))]
    for bg, fg in cases:
        page.open(bg, fg)
        page.set(xpos=100, ypos=50, thdmin=40, thdmax=140)
        canvas = page.by_id("picture")
        canvas.click()
        page.settle()
        page.set(xpos=100, ypos=50)
        page.js("document.getElementById('picture').focus()")
        page.settle()
        mark = page.mark()
        actions = ActionChains(page.driver)
        for _ in range(10):
            actions.send_keys(Keys.ARROW_RIGHT)
        actions.send_keys(Keys.ARROW_DOWN).send_keys(Keys.ARROW_RIGHT)
        actions.perform()
        page.settle()
        assert page.operands()[:2] == ["111", "51"], (bg, page.operands())
        size = "320 × 240" if bg == cases[0][0] else "3840 × 2160"
        # What a screen reader hears: the position the keys end on, once, when they stop. A
        # burst is said once where the presses come quicker than the announcer's quiet (the node
        # test holds it to that with its own clock); a busy machine may pause within the burst,
        # and then a position passed on the way is said too, in order, never twice.
        path = [(x, 50) for x in range(101, 111)] + [(110, 51), (111, 51)]
        said = [path.index(tuple(map(int, parts[0].rsplit(" at ", 1)[1].rstrip(".").split(", "))))
                for parts in page.said(mark)
                if len(parts) == 1 and parts[0].startswith(f"Composited: {size}, the foreground at ")]
        assert len(said) == len(page.said(mark)) and said == sorted(set(said)) and \
            said[-1] == len(path) - 1, page.said(mark)
        assert "the foreground at 111, 51" in page.by_id("picture").get_attribute("aria-label")
        assert page.text("command").endswith(" 111 51 40 140"), page.text("command")
        _, data = page.save()
        assert data == run_tool(tool, work, bg, fg, [111, 51, 40, 140])[3], bg
        from PIL import Image
        if bg.endswith("background.bmp"):  # what is drawn is that composite
            out = os.path.join(work, "keys.bmp")
            open(out, "wb").write(data)
            assert canvas_picture(page).tobytes() == Image.open(out).convert("RGB").tobytes()


def test_command_lines_run(page, tool, work):
    """A background named composite.bmp and a foreground whose name every shell reads its own way:
    the output gets a free name, Save uses it, and the POSIX line runs as shown."""
    folder = os.path.join(work, "files")
    os.makedirs(folder, exist_ok=True)
    bg = os.path.join(folder, "composite.bmp")
    fg = os.path.join(folder, "fg,v2 $HOME's (1) & 100%.bmp")
    shutil.copy(os.path.join(EXAMPLES, "background.bmp"), bg)
    shutil.copy(os.path.join(EXAMPLES, "foreground.bmp"), fg)
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    posix = page.text("command")
    assert posix == ("bluekey composite.bmp 'fg,v2 $HOME'\\''s (1) & 100%.bmp' composite-1.bmp "
                     "150 80 40 140"), posix
    assert page.text("command-cmd") == ('bluekey.exe composite.bmp "fg,v2 $HOME\'s (1) & 100%.bmp" '
                                        'composite-1.bmp 150 80 40 140'), page.text("command-cmd")
    assert page.text("command-powershell") == (".\\bluekey.exe composite.bmp "
                                               "'fg,v2 $HOME''s (1) & 100%.bmp' composite-1.bmp "
                                               "150 80 40 140"), page.text("command-powershell")
    name, data = page.save()
    assert name == "composite-1.bmp", name
    assert posix.startswith("bluekey "), posix
    result = subprocess.run(["sh", "-c", "bluekey() { \"$TOOL\" \"$@\"; }\n" + posix], cwd=folder,
                            env={"TOOL": tool, "HOME": "/nowhere", "PATH": os.environ["PATH"]},
                            capture_output=True)
    assert result.returncode == 0, result
    assert open(os.path.join(folder, "composite-1.bmp"), "rb").read() == data, "Save differs from the line's run"
    assert open(bg, "rb").read() == open(os.path.join(EXAMPLES, "background.bmp"), "rb").read(), \
        "the line overwrote the background"
    # A name cmd.exe would expand: a sentence in that line's place, and its Copy button is off.
    fg2 = os.path.join(folder, "%PATH%.bmp")
    shutil.copy(os.path.join(EXAMPLES, "foreground.bmp"), fg2)
    page.by_name("inputfile2").send_keys(fg2)
    page.settle()
    assert "cmd.exe cannot carry the name %PATH%.bmp" in page.text("command-cmd")
    assert page.text("command-powershell").endswith("'%PATH%.bmp' composite-1.bmp 150 80 40 140")
    # Each Copy button is named for its shell.
    labels = page.js("return [...document.querySelectorAll('.copy')].map((b) => b.getAttribute('aria-label'))")
    assert len(set(labels)) == 3 and all(shell in " ".join(labels) for shell in
                                         ["POSIX", "cmd.exe", "PowerShell"]), labels
    # A copy says so aloud, twice when done twice; the button shows "Copied" for a moment (seen
    # through a record of its words, however short the moment) and keeps its name.
    copy = page.driver.find_element("css selector", ".copy[data-copy=command-powershell]")
    page.js("window.shown = []; new MutationObserver(() => shown.push(arguments[0].textContent))"
            ".observe(arguments[0], {childList: true, characterData: true, subtree: true})", copy)
    for _ in range(2):
        mark = page.mark()
        copy.click()
        page.assert_said("Copied the PowerShell command line.", mark)
    assert "Copied" in page.js("return shown"), page.js("return shown")
    assert copy.get_attribute("aria-label") == labels[2], copy.get_attribute("aria-label")


def tab_order(page):
    """Tab from the language list through the page: for each stop, its id (or tag), which column
    it is in, and its top and middle in the page's coordinates."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    page.js("document.getElementById('lang').focus()")
    stops = []
    for _ in range(80):
        stop = page.js(
            "const e = document.activeElement; const r = e.getBoundingClientRect();"
            "return [e.id || e.tagName, e.closest('.viewer') ? 'viewer' : e.closest('.controls') ?"
            " 'controls' : 'header', r.top + scrollY, r.top + r.height / 2 + scrollY]")
        if stop[0] == "BODY" or (stops and stop[0] == stops[0][0]):
            break
        stops.append(stop)
        ActionChains(page.driver).send_keys(Keys.TAB).perform()
    return stops


def test_screens(page, tool, work):
    """At 1366 x 768 the picture, the reason, Save and the command lines are on the first screen;
    on a 390 x 844 phone the fitted picture spans the width and the controls follow below it. At
    both the picture holds still (a three-line reason, or the Split view's slider, leaves its box as
    it was), and Tab goes through the page in the order it shows."""
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    for width, height in [(1366, 768), (390, 844)]:
        phone = width < 760
        page.viewport(width, height, mobile=phone)
        if not phone:
            page.open(bg, fg)
        page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
        page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
        box, toolbar = page.picture_box(), page.rect("views")["top"]
        assert box["width"] >= (340 if phone else 450), box
        page.set(thdmin=140, thdmax=40)
        page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
        lines = page.js("const r = document.createRange();"
                        "r.selectNodeContents(document.getElementById('message'));"
                        "return new Set([...r.getClientRects()].map((b) => Math.round(b.top))).size")
        assert lines >= 3, lines
        assert page.picture_box() == box, (width, "the reason moved the picture", box, page.picture_box())
        if not phone:
            ids = ["picture", "message", "save", "overlay", "command", "command-cmd", "command-powershell"]
            for id_ in ids:
                r = page.rect(id_)
                assert r["height"] > 0 and r["top"] >= 0 and r["bottom"] <= 768 and r["right"] <= 1366, \
                    (id_, r)
            assert page.js("return document.scrollingElement.scrollHeight") <= 768
        else:
            controls = page.js("return document.querySelector('.controls').getBoundingClientRect().toJSON()")
            assert controls["top"] >= box["y"] + box["height"] - 1, (box, controls)
            assert page.js("return document.scrollingElement.scrollWidth") <= 390
        page.axe(f"a reason at {width} x {height}")
        page.set(thdmin=40, thdmax=140)
        page.view("split")
        page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
        assert page.by_id("split").is_displayed()
        assert page.picture_box() == box and page.rect("views")["top"] == toolbar, \
            (width, "Split moved the picture", box, page.picture_box())
        page.view("composite")
        # Tab: the picture's column, then the controls' (on a phone, the one under the other); in
        # each, no stop above the one before it.
        stops = tab_order(page)
        columns = [column for _, column, _, _ in stops]
        assert columns == sorted(columns, key=["header", "viewer", "controls"].index), stops
        assert {"picture", "xpos", "thdmax", "suggest"} <= {s[0] for s in stops}, stops
        for before, after in zip(stops, stops[1:]):
            if before[1] == after[1]:
                assert after[3] >= before[2] - 1, ("Tab goes up", width, before, after)


def test_zoom_and_pan(page, tool, work):
    """Zooming keeps the foreground in view; Alt with the arrows, the hand and Space-drag scroll."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    bg, fg = make_pictures(work, "zoom", (3840, 2160), (400, 300))
    page.viewport(1366, 768)
    page.open(bg, fg)
    page.set(xpos=3000, ypos=1700, thdmin=40, thdmax=140)

    def foreground_in_view():
        canvas, stage = page.rect("picture"), page.rect("stage")
        scale = canvas["width"] / 3840
        x, y = canvas["left"] + (3000 + 200) * scale, canvas["top"] + (1700 + 150) * scale
        return stage["left"] <= x <= stage["right"] and stage["top"] <= y <= stage["bottom"]
    for zoom in ["1", "4", "8", "2"]:
        page.zoom(zoom)
        assert foreground_in_view(), zoom
    scroll = lambda: page.js("const s = document.getElementById('stage'); return [s.scrollLeft, s.scrollTop]")
    before = scroll()
    page.js("document.getElementById('picture').focus()")
    ActionChains(page.driver).key_down(Keys.ALT).send_keys(Keys.ARROW_LEFT).key_up(Keys.ALT).perform()
    assert scroll()[0] < before[0] and page.operands()[0] == "3000", (before, scroll())
    page.by_id("hand").click()
    before = scroll()
    canvas = page.by_id("picture")
    ActionChains(page.driver).move_to_element(canvas).click_and_hold().move_by_offset(60, 40) \
        .release().perform()
    assert scroll()[0] == before[0] - 60 and scroll()[1] == before[1] - 40, (before, scroll())
    assert page.operands()[:2] == ["3000", "1700"]
    page.by_id("hand").click()
    page.js("document.getElementById('picture').focus()")
    before = scroll()
    ActionChains(page.driver).move_to_element(canvas).key_down(" ").click_and_hold() \
        .move_by_offset(-30, -20).release().key_up(" ").perform()
    assert scroll()[0] == before[0] + 30 and page.operands()[:2] == ["3000", "1700"], scroll()
    # At 8:1 the view follows the keyboard: a foreground moved by keys, and the pick cursor.
    page.zoom("8")
    page.settle()
    in_view = ("const b = document.getElementById(arguments[0]).getBoundingClientRect();"
               "const s = document.getElementById('stage').getBoundingClientRect();"
               "return b.left >= s.left && b.right <= s.right && b.top >= s.top && b.bottom <= s.bottom")
    page.js("document.getElementById('picture').focus()")
    for _ in range(4):
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(*[Keys.ARROW_RIGHT] * 10) \
            .key_up(Keys.SHIFT).perform()
        page.settle()
        x, y = map(int, page.operands()[:2])
        canvas_box, stage = page.rect("picture"), page.rect("stage")
        middle = canvas_box["left"] + (x + 200) * 8, canvas_box["top"] + (y + 150) * 8
        assert stage["left"] <= middle[0] <= stage["right"] and stage["top"] <= middle[1] <= stage["bottom"], \
            ("the moved foreground is out of view", x, y)
    assert page.operands()[:2] == ["3400", "1700"], page.operands()
    # The pressed pick button and the picture keep a focus ring that the keyboard can see: the
    # picture's round the stage, which stays in view however far the picture is zoomed.
    mark = page.mark()
    page.by_id("pick-backdrop").click()
    assert page.by_id("pick-backdrop").get_attribute("aria-pressed") == "true"
    assert "click a pixel of the backdrop" in page.text("message"), page.text("message")
    page.assert_said(page.text("message"), mark)
    # The cursor starts on the foreground's middle, in view, as the button is pressed.
    page.settle()
    assert page.js(in_view, "cursor"), "the cursor starts out of view"
    assert page.text("probe").startswith("background 3600, 1850 · foreground 200, 150:"), page.text("probe")
    check_focus_ring(page, "pick-backdrop", key_from="hand")
    page.js("document.getElementById('picture').focus()")
    ActionChains(page.driver).send_keys(Keys.ARROW_LEFT).perform()
    assert page.js("return getComputedStyle(document.querySelector('.frame'), '::after').outlineStyle") == "solid"
    page.settle()
    assert page.text("probe").startswith("background 3599, 1850 · foreground 199, 150:"), page.text("probe")
    for _ in range(25):
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.ARROW_DOWN).key_up(Keys.SHIFT) \
            .perform()
        assert page.js(in_view, "cursor"), "the cursor left the view"
    page.settle()
    assert page.text("probe").startswith("background 3599, 2100 ·"), page.text("probe")
    page.axe("a pick mode at 8:1")
    # Escape leaves the pick mode, and says so.
    mark = page.mark()
    ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
    page.settle()
    assert page.by_id("pick-backdrop").get_attribute("aria-pressed") == "false"
    assert not page.by_id("cursor").is_displayed() and "backdrop" not in page.text("message")
    page.assert_said("The pick mode is off.", mark)


def pointer_at(page, kind, x, y):
    """A pointer event of `kind` over pixel (x, y) of the picture, at the middle of its square."""
    page.js("const c = document.getElementById('picture'); const r = c.getBoundingClientRect();"
            "const s = r.width / c.width;"
            "c.dispatchEvent(new PointerEvent(arguments[0], {bubbles: true, pointerId: 1,"
            " clientX: r.left + (arguments[1] + 0.5) * s, clientY: r.top + (arguments[2] + 0.5) * s}))",
            kind, x, y)
    page.settle()


def test_probe_and_pick(page, tool, work):
    from PIL import Image
    from selenium.webdriver.common.keys import Keys
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    page.zoom("1")
    page.settle()
    picture = Image.open(fg).convert("RGB")

    def told(x, y, thdmin, thdmax, at=(150, 80), source=picture):
        r, g, b = source.getpixel((x, y))
        blueness = b - (r + g) // 2
        opacity = max(0, min(255, (thdmax - blueness) * 255 // (thdmax - thdmin)))
        return (f"background {at[0] + x}, {at[1] + y} · foreground {x}, {y}: B G R {b} {g} {r}, "
                f"blueness {blueness}, opacity {opacity}"), blueness

    # At 1:1 the probe tells a backdrop pixel and a subject pixel, and the background alone.
    backdrop, backdrop_blueness = told(5, 5, 40, 140)
    pointer_at(page, "pointermove", 155, 85)
    assert page.text("probe") == backdrop, page.text("probe")
    assert backdrop_blueness == 176 and backdrop.endswith("opacity 0")
    subject, subject_blueness = told(29, 70, 40, 140)
    pointer_at(page, "pointermove", 179, 150)
    assert page.text("probe") == subject, page.text("probe")
    assert subject.endswith("opacity 255")
    pointer_at(page, "pointermove", 10, 10)
    assert page.text("probe") == "background 10, 10 · not on the foreground", page.text("probe")
    # The probe is told again after every change: new thresholds, and a move by the keys (the
    # pointer's pixel of the picture then lies on another of the foreground's).
    pointer_at(page, "pointermove", 155, 85)
    page.set(thdmax=200)
    assert page.text("probe") == told(5, 5, 40, 200)[0], page.text("probe")
    page.set(thdmax=140)
    page.by_id("picture").send_keys(Keys.ARROW_RIGHT)
    page.settle()
    assert page.text("probe") == told(4, 5, 40, 140, at=(151, 80))[0], page.text("probe")
    page.by_id("picture").send_keys(Keys.ARROW_LEFT)
    page.settle()
    # Picking: the backdrop pixel's blueness becomes thdmax, the subject pixel's thdmin; each pick
    # mode first says what to click, and the probe tells the picked pixel at the new thresholds.
    page.by_id("pick-backdrop").click()
    page.settle()
    assert page.text("message").startswith("Pick thdmax: click a pixel of the backdrop"), page.text("message")
    pointer_at(page, "pointerdown", 155, 85)
    assert page.operands()[2:] == ["40", str(backdrop_blueness)], page.operands()
    assert "thdmax set to 176" in page.text("message"), page.text("message")
    assert page.text("probe") == told(5, 5, 40, 176)[0], page.text("probe")
    page.by_id("pick-subject").click()
    page.settle()
    assert page.text("message").startswith("Pick thdmin: click a pixel of the subject"), page.text("message")
    assert page.by_id("pick-subject").get_attribute("aria-pressed") == "true"
    assert page.by_id("pick-backdrop").get_attribute("aria-pressed") == "false"
    pointer_at(page, "pointerdown", 179, 150)
    assert page.operands()[2:] == [str(subject_blueness), "176"], page.operands()
    assert page.text("probe") == told(29, 70, subject_blueness, 176)[0], page.text("probe")
    # A subject pixel picked as thdmax would put it below thdmin: said, and nothing changes.
    page.by_id("pick-backdrop").click()
    pointer_at(page, "pointerdown", 150 + 80, 80 + 80)  # blueness -67
    assert page.operands()[2:] == [str(subject_blueness), "176"], page.operands()
    assert "thdmax stays as it is" in page.text("message"), page.text("message")
    assert page.by_id("message").get_attribute("class") == "error"
    # Picked as thdmin, the same pixel means "it and every less blue pixel opaque": thdmin 0.
    page.by_id("pick-subject").click()
    pointer_at(page, "pointerdown", 150 + 80, 80 + 80)
    assert page.operands()[2:] == ["0", "176"], page.operands()
    assert page.text("message").startswith("thdmin set to 0: the pixel at 80, 80 of the foreground has "
                                           "blueness -67"), page.text("message")
    # Off the foreground nothing is picked.
    pointer_at(page, "pointerdown", 10, 10)
    assert "not on the foreground" in page.text("message")
    assert page.operands()[2:] == ["0", "176"], page.operands()
    # From the keyboard: the first arrow puts the pick cursor on the foreground's middle, the next
    # move it, Enter picks; what it points at is said aloud.
    canvas = page.by_id("picture")
    page.settle()
    mark = page.mark()
    canvas.send_keys(Keys.ARROW_DOWN)
    page.settle()
    assert page.text("probe").startswith("background 230, 160 · foreground 80, 80:"), page.text("probe")
    for key in (Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN, Keys.ARROW_DOWN):
        canvas.send_keys(Keys.SHIFT, key)
    page.settle()
    expected, blueness = told(100, 100, 0, 176)
    assert page.text("probe") == expected, page.text("probe")
    page.assert_said(expected, mark)
    assert page.operands()[:2] == ["150", "80"], "the arrows moved the foreground in the pick mode"
    canvas.send_keys(Keys.ENTER)
    page.settle()
    assert 0 <= blueness < 176
    assert page.operands()[2:] == [str(blueness), "176"], page.operands()
    # New pictures: the probe tells of the new foreground's pixel.
    canvas.send_keys(Keys.ESCAPE)
    pointer_at(page, "pointermove", 179, 150)
    before = page.text("probe")
    other = make_pictures(work, "probe", (320, 240), (100, 90))[1]
    page.by_name("inputfile2").send_keys(other)
    page.wait(lambda: (page.status()["files"][1]["size"] or [0])[0] == 100, "the new foreground")
    page.settle()
    after = told(29, 70, blueness, 176, source=Image.open(other).convert("RGB"))[0]
    assert after != before and page.text("probe") == after, (before, page.text("probe"))


def probe_under(page, point, foreground, at, thdmin, thdmax):
    """What the probe must say of the pixel under client point `point` as the picture is drawn
    now, in a view of the background's size or, where the canvas has the foreground's, of the
    foreground's: the foreground `foreground` (a Pillow image) at `at` on the background."""
    width, height, left, top, shown = page.js(
        "const c = document.getElementById('picture'); const r = c.getBoundingClientRect();"
        "return [c.width, c.height, r.left, r.top, r.width]")
    scale = shown / width
    px, py = int((point[0] - left) // scale), int((point[1] - top) // scale)
    if not (0 <= px < width and 0 <= py < height):
        return "Point at the picture to see a pixel here."
    in_foreground_view = (width, height) == foreground.size
    fx, fy = (px, py) if in_foreground_view else (px - at[0], py - at[1])
    bx, by = (px + at[0], py + at[1]) if in_foreground_view else (px, py)
    background = page.status()["files"][0]["size"]
    place = f"background {bx}, {by}" if 0 <= bx < background[0] and 0 <= by < background[1] \
        else "off the background"
    if not (0 <= fx < foreground.width and 0 <= fy < foreground.height):
        return f"{place} · not on the foreground"
    r, g, b = foreground.getpixel((fx, fy))
    blueness = b - (r + g) // 2
    opacity = max(0, min(255, (thdmax - blueness) * 255 // (thdmax - thdmin)))
    return f"{place} · foreground {fx}, {fy}: B G R {b} {g} {r}, blueness {blueness}, opacity {opacity}"


def test_probe_with_the_pointer_still(page, tool, work):
    """With the pointer resting on the picture, the probe tells of the pixel under it after every
    change that puts another pixel there, or something else on it: a zoom chosen from the
    keyboard, a change of view (to the foreground's size), a new background."""
    from PIL import Image
    from selenium.webdriver.common.keys import Keys
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    foreground = Image.open(fg).convert("RGB")
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)

    def rest_on(x, y):
        """The pointer comes to rest over the foreground's pixel (x, y) as the view draws it."""
        at = (0, 0) if page.js("return document.getElementById('picture').width") == 160 else (150, 80)
        point = page.js("const c = document.getElementById('picture'); const r = c.getBoundingClientRect();"
                        "const s = r.width / c.width;"
                        "const p = [r.left + (arguments[0] + 0.5) * s, r.top + (arguments[1] + 0.5) * s];"
                        "c.dispatchEvent(new PointerEvent('pointermove', {bubbles: true, pointerId: 1,"
                        " clientX: p[0], clientY: p[1]})); return p", at[0] + x, at[1] + y)
        page.settle()
        assert page.text("probe") == probe_under(page, point, foreground, (150, 80), 40, 140)
        return point

    changes = [
        ("1:1, chosen from the keyboard", (60, 50), lambda: page.by_id("zoom").send_keys(Keys.DOWN)),
        ("the foreground's view", (20, 30), lambda: page.view("foreground")),
        ("the composite's view again", (20, 120), lambda: page.view("composite")),
        ("a new background", (60, 50), lambda: page.by_name("inputfile1").send_keys(
            make_pictures(work, "still", (480, 200), (160, 160))[0])),
    ]
    on_foreground = 0
    for change, (x, y), make in changes:
        point = rest_on(x, y)
        before = page.text("probe")
        assert f"foreground {x}, {y}:" in before, (change, before)
        make()
        page.settle()
        if change.startswith("1:1"):
            assert page.js("return document.getElementById('zoom').value") == "1", change
        if change == "a new background":
            page.wait(lambda: page.status()["files"][0]["size"] == [480, 200], "the new background")
            page.settle()
        expected = probe_under(page, point, foreground, (150, 80), 40, 140)
        assert page.text("probe") == expected, (change, before, page.text("probe"), expected)
        on_foreground += "foreground" in expected and expected != before
    assert on_foreground >= 2, "the changes left the pointer on the foreground too seldom to tell"


def test_refused_command_lines(page, tool, work):
    """While bluekey would refuse the inputs as they stand, the command lines say why in their
    place, in both languages, and no Copy button offers them (none is seen, none takes the focus);
    Save is off. Inputs it takes bring the lines and their buttons back."""
    from selenium.webdriver.common.keys import Keys
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    notes = os.path.join(work, "notes.bmp")
    open(notes, "wb").write(b"These are notes, not a picture.\n" * 40)
    page.open(bg, notes)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)

    def offered():
        """The Copy buttons one can see, and the command-line places Tab stops at."""
        visible = page.js("return [...document.querySelectorAll('.copy')].filter((b) => b.checkVisibility("
                          "{visibilityProperty: true})).map((b) => b.dataset.copy)")
        page.js("document.getElementById('commands-title').scrollIntoView();"
                "document.getElementById('save').focus()")
        stops = []
        for _ in range(12):
            ActionChains(page.driver).send_keys(Keys.TAB).perform()
            stops.append(page.js("const e = document.activeElement;"
                                 " return e.closest('.commands') ? e.className || e.id : null"))
        return visible, [stop for stop in stops if stop and "copy" in stop]

    from selenium.webdriver.common.action_chains import ActionChains
    cases = [
        ("a text file as the foreground", {}, ["bluekey cannot take this foreground", "bluekey: notes.bmp: not a BMP file"]),
        ("thresholds bluekey refuses", {"thdmin": 200, "thdmax": 100}, ["bluekey prints this message and stops"]),
        ("no overlap", {"thdmin": 40, "thdmax": 140, "xpos": 999}, ["does not overlap"]),
    ]
    for case, operands, words in cases:
        if case == "thresholds bluekey refuses":
            page.by_name("inputfile2").send_keys(fg)
            page.wait(lambda: page.status()["files"][1]["name"] == "foreground.bmp", "the foreground")
        if operands:
            page.set(**operands)
        page.settle()
        lines = [page.text(id_) for id_ in ("command", "command-cmd", "command-powershell")]
        assert lines[0].startswith("No command line: ") and all(w in lines[0] for w in words), (case, lines)
        assert not any("composite.bmp" in line for line in lines), (case, lines)
        assert page.js("return [...document.querySelectorAll('.command-list code')]"
                       ".every((c) => c.classList.contains('cannot'))"), case
        assert offered() == ([], []), (case, offered())
        assert not page.by_id("save").is_enabled(), case
        page.axe(f"no command line: {case}")
    page.language("ja")
    assert page.text("command").startswith("コマンドラインはありません: "), page.text("command")
    page.language("en")
    page.set(xpos=150)
    assert page.text("command") == "bluekey background.bmp foreground.bmp composite.bmp 150 80 40 140"
    assert offered() == (["command", "command-cmd", "command-powershell"], ["copy"] * 3), offered()


def test_keyboard_pick(page, tool, work):
    """From the keyboard alone: Enter on Pick thdmax puts the focus on the picture with the cursor
    on the foreground's middle, the arrow keys move it at once, Enter picks, and Escape gives the
    focus back to the button."""
    from PIL import Image
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    foreground = Image.open(fg).convert("RGB")
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    page.js("document.getElementById('hand').focus()")
    ActionChains(page.driver).send_keys(Keys.TAB).perform()
    assert page.js("return document.activeElement.id") == "pick-backdrop"
    ActionChains(page.driver).send_keys(Keys.ENTER).perform()
    page.settle()
    assert page.js("return document.activeElement.id") == "picture"
    assert page.by_id("cursor").is_displayed()
    assert page.text("probe").startswith("background 230, 160 · foreground 80, 80:"), page.text("probe")
    for key in (Keys.ARROW_UP, Keys.ARROW_LEFT, Keys.ARROW_LEFT):
        ActionChains(page.driver).send_keys(key).perform()
    page.settle()
    assert page.text("probe").startswith("background 228, 159 · foreground 78, 79:"), page.text("probe")
    assert page.operands()[:2] == ["150", "80"], "the arrows moved the foreground in the pick mode"
    r, g, b = foreground.getpixel((78, 79))
    blueness = b - (r + g) // 2
    ActionChains(page.driver).send_keys(Keys.ENTER).perform()
    page.settle()
    message = page.text("message")
    if 40 < blueness <= 255:
        assert page.operands()[3] == str(blueness) and message.startswith(f"thdmax set to {blueness}"), message
    else:  # a pixel of the subject: the tool would refuse it as thdmax
        assert "thdmax stays as it is" in message, message
    page.axe("a pick from the keyboard")
    ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
    page.settle()
    assert page.js("return document.activeElement.id") == "pick-backdrop"
    assert page.by_id("pick-backdrop").get_attribute("aria-pressed") == "false"
    assert not page.by_id("cursor").is_displayed()


def test_close_up_views(page, tool, work):
    """The split, the partly transparent pixels tinted, and the keyed foreground over black, white
    and checks: each pixel as the tool makes it."""
    from PIL import Image
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    page.open(bg, fg)
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)

    def show(view):
        page.js(f"document.querySelector('input[name=view][value=\"{view}\"]').click()")
        page.settle()
        return canvas_picture(page)

    status, _, _, data = run_tool(tool, work, bg, fg, [150, 80, 40, 140])
    assert status == 0
    out = os.path.join(work, "composite.bmp")
    open(out, "wb").write(data)
    composite = Image.open(out).convert("RGB")
    background = Image.open(bg).convert("RGB")
    # Split at the middle: the composite left of column 160, the background from it on; then at
    # a quarter, by the slider.
    assert not page.by_id("split-control").is_displayed()
    show("split")
    assert page.by_id("split-control").is_displayed()
    for thousandths, column in [(500, 160), (250, 80)]:
        page.js("const s = document.getElementById('split'); s.value = arguments[0];"
                "s.dispatchEvent(new Event('input'))", thousandths)
        page.settle()
        shown = show("split")
        expected = background.copy()
        expected.paste(composite.crop((0, 0, column, 240)), (0, 0))
        assert shown.tobytes() == expected.tobytes(), f"the split at {column}"
    page.axe("the split view")
    # The matte, with partly transparent pixels red to yellow by their opacity, which a legend
    # beside the views says in words (shown in this view only).
    assert not page.by_id("tint-legend").is_displayed()
    tint = key_matte(fg, (320, 240), (150, 80), 40, 140, tint=True)
    assert show("tint").tobytes() == tint.tobytes(), "the tinted matte"
    legend = page.by_id("tint-legend")
    assert legend.is_displayed() and not page.by_id("split-control").is_displayed()
    assert all(word in legend.text for word in ["nearly transparent", "nearly opaque"]), legend.text
    # Its ramp runs from red, nearly transparent, to yellow, nearly opaque, as the picture does.
    assert page.js("return getComputedStyle(document.querySelector('#tint-legend .ramp')).backgroundImage") \
        == "linear-gradient(to right, rgb(255, 0, 0), rgb(255, 255, 0))"
    page.axe("the partial view")
    # The keyed foreground over black, white and checks is the tool's composite onto them.
    checks = Image.new("RGB", (160, 160))
    checks.putdata([(0x99,) * 3 if (x // 8 + y // 8) % 2 == 0 else (0x66,) * 3
                    for y in range(160) for x in range(160)])
    for view, plain in [("over-black", Image.new("RGB", (160, 160), (0, 0, 0))),
                        ("over-white", Image.new("RGB", (160, 160), (255, 255, 255))),
                        ("over-checker", checks)]:
        under = os.path.join(work, f"{view}.bmp")
        plain.save(under)
        status, _, _, data = run_tool(tool, work, under, fg, [0, 0, 40, 140])
        assert status == 0
        open(out, "wb").write(data)
        assert show(view).tobytes() == Image.open(out).convert("RGB").tobytes(), view
    # The probe counts in the foreground's pixels there.
    pointer_at(page, "pointermove", 5, 5)
    assert page.text("probe").startswith("background 155, 85 · foreground 5, 5:"), page.text("probe")
    # Thresholds the tool refuses leave no keyed picture on show.
    page.set(thdmin=200, thdmax=100)
    assert page.stale()


def pressed(page, id_):
    """Clicks the control `id_` from the page's own script and tells whether the page called
    itself settled right then, in the same task as the click."""
    return page.js("document.getElementById(arguments[0]).click(); return bluekeyPage.settled", id_)


def test_settled_until_shown(page, tool, work):
    """The handle calls the page settled only once what a request changes is shown: pressed on a
    4K foreground, Suggest leaves it unsettled until the fields, the command line and the picture
    hold the new pair; so does a pick, and a copy until its words are said."""
    bg, fg = make_pictures(work, "settled", (3840, 2160), (3840, 2160))
    page.open(bg, fg)
    page.set(xpos=0, ypos=0, thdmin=0, thdmax=255)
    assert pressed(page, "suggest") is False, "settled as Suggest was pressed"
    page.settle()
    message = page.text("message")
    assert message.startswith("Suggested from the foreground: thdmin "), message
    pair = [int(word.rstrip(".,:;")) for word in message.split("thdmin ", 1)[1].split()[:3:2]]
    assert page.operands()[2:] == [str(v) for v in pair] != ["0", "255"], (page.operands(), message)
    assert page.text("command").endswith(f" 0 0 {pair[0]} {pair[1]}"), page.text("command")
    _, data = page.save()
    assert data == run_tool(tool, work, bg, fg, [0, 0, *pair])[3], "the picture saved is not the pair's"
    # A pick on a pixel of the backdrop (the example's top-left corner).
    page.by_id("pick-backdrop").click()
    page.settle()
    page.js("const c = document.getElementById('picture'); const r = c.getBoundingClientRect();"
            "c.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, pointerId: 1,"
            " clientX: r.left + 2, clientY: r.top + 2}));"
            "window.settledAtPick = bluekeyPage.settled")
    assert page.js("return settledAtPick") is False, "settled as the pick was made"
    page.settle()
    assert "thdmax set to" in page.text("message"), page.text("message")
    value = page.text("message").split("thdmax set to ", 1)[1].split()[0].rstrip(":.,")
    assert page.operands()[3] == value and page.text("command").endswith(f" {value}"), \
        (page.operands(), page.text("command"))
    # A copy: unsettled until its words are said.
    mark = page.mark()
    assert page.js("document.querySelector('.copy[data-copy=command]').click();"
                   " return bluekeyPage.settled") is False, "settled as Copy was pressed"
    page.assert_said("Copied the POSIX shell command line.", mark)


def overlap_view(foreground, marked):
    """The overlap view of a foreground: its pixels in grey, dimmed, and those for which `marked`
    (x, y) is true in magenta."""
    from PIL import Image
    picture = Image.open(foreground).convert("RGB")
    view = Image.new("RGB", picture.size)
    view.putdata([(255, 0, 255) if marked(i % picture.width, i // picture.width) else
                  (40 + (r + g + b) // 6,) * 3 for i, (r, g, b) in enumerate(picture.getdata())])
    return view


def shot_with_blue_in_subject(path):
    """A 160 x 120 shot: a lit, noisy blue backdrop (darker to the corners) and a subject of skin
    and cloth, soft at its edge, which holds a 24 x 16 patch of the backdrop's own blue, as a shirt
    printed in the backdrop's colour would. Returns the patch's box (left, top, right, bottom)."""
    import random
    from PIL import Image, ImageDraw, ImageFilter
    rng = random.Random(24)
    width, height = 160, 120
    backdrop = Image.new("RGB", (width, height))
    backdrop.putdata([tuple(max(0, min(255, round(c * (1 - 0.25 * ((x - 80) ** 2 + (y - 60) ** 2) / 10000))
                                          + rng.randint(-3, 3))) for c in (35, 70, 205))
                      for y in range(height) for x in range(width)])
    subject = Image.new("RGB", (width, height))
    subject.putdata([(190 - y // 2 + rng.randint(-3, 3), 150 - y // 2 + rng.randint(-3, 3),
                      120 - y // 3 + rng.randint(-3, 3)) for y in range(height) for x in range(width)])
    patch = (68, 62, 92, 78)
    ImageDraw.Draw(subject).rectangle((patch[0], patch[1], patch[2] - 1, patch[3] - 1), fill=(35, 70, 205))
    mask = Image.new("L", (width, height), 0)
    ImageDraw.Draw(mask).ellipse((40, 20, 120, 112), fill=255)
    shot = Image.composite(subject, backdrop, mask.filter(ImageFilter.GaussianBlur(1.5)))
    shot.save(path)
    return patch


def test_overlap_warning(page, tool, work):
    """A subject that holds the backdrop's blue: the suggestion says how much of it no pair can key,
    in both languages, to a screen reader too, and shows where by keyboard; a hand edit, a new
    foreground and the examples say nothing of it."""
    from selenium.webdriver.common.keys import Keys
    bg = os.path.join(EXAMPLES, "background.bmp")
    fg = os.path.join(work, "blue-shirt.bmp")
    left, top, right, bottom = shot_with_blue_in_subject(fg)
    page.open(bg, fg)
    page.set(xpos=0, ypos=0, thdmin=40, thdmax=140)
    mark = page.mark()
    page.by_id("suggest").click()
    page.settle()
    message = page.text("message")
    assert message.startswith("Suggested from the foreground: thdmin ") and \
        "of the subject is as blue as the backdrop" in message, message
    assert page.by_id("message").get_attribute("class") == "warning"
    share = int(message.split(" of the subject")[0].rsplit(" ", 1)[1].rstrip("%"))
    assert 3 <= share <= 12, message  # the patch is 384 of the subject's 5,700 or so pixels
    heard = [part for parts in page.said(mark) for part in parts]
    assert any("as blue as the backdrop" in part for part in heard), heard
    assert not any("Show where" in part for part in heard), heard
    # Beside Suggest too, where a phone shows it, with the same share.
    assert page.text("suggest-note").startswith(f"{share}% of the subject is as blue as the backdrop")
    page.axe("the suggestion's warning")
    # The button beside the words, reached from the keyboard, shows the view that marks them.
    button = page.driver.find_element("css selector", "#message .show-view")
    assert button.text == "Show where they are"
    button.send_keys(Keys.ENTER)
    page.settle()
    assert page.js("return document.querySelector('input[name=view]:checked').value") == "overlap"
    assert page.js("return document.activeElement.id") == "picture"
    assert page.by_id("overlap-legend").is_displayed() and not page.by_id("tint-legend").is_displayed()
    assert "as blue as the backdrop" in page.text("overlap-legend")
    assert page.by_id("picture").get_attribute("aria-label") == "Picture, Blue in subject"
    shown = canvas_picture(page)
    marked = {(x, y) for y in range(120) for x in range(160) if shown.getpixel((x, y)) == (255, 0, 255)}
    inside = {(x, y) for y in range(top, bottom) for x in range(left, right)}
    assert marked <= inside and len(marked) >= 0.9 * len(inside), (len(marked), len(inside))
    assert shown.tobytes() == overlap_view(fg, lambda x, y: (x, y) in marked).tobytes()
    # The warning stays while its pair does, and no longer offers what shows already.
    assert "as blue as the backdrop" in page.text("message") and page.by_id("suggest-note").is_displayed()
    assert not page.driver.find_elements("css selector", ".show-view")
    page.axe("the overlap view")
    # In Japanese, with its share.
    page.language("ja")
    message = page.text("message")
    assert f"被写体の {share}% の画素がブルーバックと同じくらい青い" in message, message
    assert page.text("suggest-note").startswith(f"被写体の {share}% の画素はブルーバックと同じくらい青く")
    assert "「被写体内の青」" in message and "ブルーバックと同じくらい青い" in page.text("overlap-legend")
    page.axe("the suggestion's warning in Japanese")
    page.language("en")
    # On a phone the message lies far above Suggest: the note right under the button says it, and
    # its button shows the view, the picture scrolled into sight.
    page.viewport(390, 844, mobile=True)
    page.view("composite")
    page.js("document.getElementById('suggest').scrollIntoView({block: 'center'})")
    note, suggest = page.rect("suggest-note"), page.rect("suggest")
    assert 0 <= note["top"] - suggest["bottom"] < 24 and note["bottom"] <= 844, (suggest, note)
    assert page.rect("message")["bottom"] < 0, "the message is in sight: the note is not needed"
    page.driver.find_element("css selector", "#suggest-note .show-view").send_keys(Keys.ENTER)
    page.settle()
    assert page.js("return document.querySelector('input[name=view]:checked').value") == "overlap"
    picture = page.rect("picture")
    assert picture["top"] < 844 and picture["bottom"] > 0, picture
    page.axe("the suggestion's warning on a phone")
    page.viewport(1400, 900)
    # A hand edit of a threshold: the pair is the user's now, and so is what it keys.
    page.set(thdmin=int(page.operands()[2]) + 1)
    assert "as blue as" not in page.text("message") and page.by_id("message").get_attribute("class") == ""
    assert not page.by_id("suggest-note").is_displayed()
    # Suggest again, then a new foreground: the examples', whose subject holds no backdrop blue.
    page.by_id("suggest").click()
    page.settle()
    assert "as blue as the backdrop" in page.text("message")
    page.by_name("inputfile2").send_keys(os.path.join(EXAMPLES, "foreground.bmp"))
    page.settle()
    assert "as blue as" not in page.text("message") and not page.by_id("suggest-note").is_displayed()
    assert canvas_picture(page).tobytes() == \
        overlap_view(os.path.join(EXAMPLES, "foreground.bmp"), lambda x, y: False).tobytes()
    page.by_id("suggest").click()
    page.settle()
    message = page.text("message")
    assert message.startswith("Suggested from the foreground: thdmin ") and "as blue as" not in message, message
    assert page.by_id("message").get_attribute("class") == "" and not page.by_id("suggest-note").is_displayed()


def test_clip(page, tool, work):
    """A WebM clip made by ffmpeg opens as the foreground; frame 7 is the one shown and saved, within
    a few levels of the frames recipe's frame 7; the command lines are the frames recipe. Its pixels
    are not square (stored 160 x 120, 4:3): the page, the saved frame, the strip and the recipe's
    frames all have the size a player stretches it to, 213 x 120."""
    from PIL import Image, ImageChops, ImageStat
    from selenium.webdriver.common.keys import Keys
    clip = os.path.join(work, "shot.webm")
    frames = os.path.join(work, "ffmpeg-frames")
    os.makedirs(frames, exist_ok=True)
    make_clip(clip, "testsrc=size=160x120:rate=10,setsar=4/3,format=yuv420p", 12)
    subprocess.run(["ffmpeg", "-v", "error", "-i", clip, "-vf", SQUARE_PIXELS, "-pix_fmt", "bgr24",
                    os.path.join(frames, "%05d.bmp")], check=True)
    bg = os.path.join(EXAMPLES, "background.bmp")
    page.by_name("inputfile1").send_keys(bg)
    open_clip(page, clip)
    assert page.by_id("clip").is_displayed()
    assert page.by_id("frame").get_attribute("max") == "12"
    page.set(xpos=20, ypos=30, thdmin=40, thdmax=140)
    page.js("const f = document.getElementById('frame'); f.value = '7';"
            "f.dispatchEvent(new Event('change'))")
    page.wait(lambda: page.status()["clip"]["frame"] == 7 and page.status()["files"][1]["name"] == "00007.bmp",
              "frame 7")
    page.settle()
    assert "Frame 7 of 12" in page.text("note2"), page.text("note2")
    assert page.status()["files"][1]["size"] == [213, 120]
    assert "213 × 120" in page.text("note2") and "not square: it is stored at 160 × 120" in page.text("note2"), \
        page.text("note2")
    assert page.status()["clip"]["shownWidth"] > 160, \
        "the browser does not stretch this clip: the test shows nothing"
    name, data = page.save("save-fg")
    assert name == "00007.bmp", name
    shown = os.path.join(work, name)
    open(shown, "wb").write(data)
    assert Image.open(shown).size == (213, 120) == Image.open(os.path.join(frames, "00007.bmp")).size
    # The frame is the seventh: nearer the recipe's seventh than its neighbours, by a level or two.
    decoded = Image.open(shown).convert("RGB")
    means = {n: ImageStat.Stat(ImageChops.difference(
        decoded, Image.open(os.path.join(frames, f"{n:05d}.bmp")).convert("RGB"))).mean
        for n in (6, 7, 8)}
    worst = max(ImageChops.difference(decoded, Image.open(
        os.path.join(frames, "00007.bmp")).convert("RGB")).getextrema(), key=lambda e: e[1])[1]
    print(f"     frame 7 against the recipe's: mean {sum(means[7]) / 3:.2f} levels, "
          f"largest {worst}")
    assert sum(means[7]) < min(sum(means[6]), sum(means[8])), means
    assert sum(means[7]) / 3 < 2 and worst <= 8, (means[7], worst)
    # The composite saved is the tool's of the saved frame.
    name, data = page.save()
    status, _, _, expected = run_tool(tool, work, bg, shown, [20, 30, 40, 140])
    assert status == 0 and data == expected
    # The command lines: the frames recipe with the numbers and the names chosen.
    posix = page.text("command")
    assert posix.splitlines()[2] == \
        f'ffmpeg -i shot.webm -r "$rate" -vf "{SQUARE_PIXELS}" -pix_fmt bgr24 frames/%05d.bmp', posix
    assert posix.splitlines()[3] == \
        'ls frames | xargs -P "$(nproc)" -I{} bluekey background.bmp frames/{} out/{} 20 30 40 140'
    assert "bluekey.exe $using:plate $_.FullName (Join-Path $using:out $_.Name) 20 30 40 140" in \
        page.text("command-powershell")
    assert "PowerShell 7" in page.text("command-cmd")
    # The POSIX recipe runs as shown, with this tool, in a folder of its own.
    folder = os.path.join(work, "recipe")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(clip, folder)
    shutil.copy(bg, folder)
    os.symlink(tool, os.path.join(folder, "bluekey"))
    result = subprocess.run(["sh", "-c", posix], cwd=folder, capture_output=True, text=True,
                            env={**os.environ, "PATH": folder + os.pathsep + os.environ["PATH"]})
    assert result.returncode == 0, result.stderr
    assert len(os.listdir(os.path.join(folder, "out"))) == 12
    assert os.path.getsize(os.path.join(folder, "composite.mp4")) > 0
    assert Image.open(os.path.join(folder, "frames", "00007.bmp")).size == (213, 120)
    recipe_frame = os.path.join(folder, "frames", "00007.bmp")
    assert open(os.path.join(folder, "out", "00007.bmp"), "rb").read() == \
        run_tool(tool, work, bg, recipe_frame, [20, 30, 40, 140])[3]
    # Another frame by the buttons: the page is not settled until it is shown.
    assert pressed(page, "frame-next") is False, "settled as the next frame was asked for"
    page.wait(lambda: page.status()["files"][1]["name"] == "00008.bmp", "frame 8")
    page.settle()
    eighth = os.path.join(work, "frame8.bmp")
    open(eighth, "wb").write(page.save("save-fg")[1])
    # The strip: frames spread through the clip, each the tool's composite of that frame, and
    # frame 8 the foreground again after it.
    assert pressed(page, "strip-run") is False, "settled as the strip was asked for"
    page.wait(lambda: not page.status()["strip"]["busy"] and page.js("return document.querySelectorAll("
                              "'#strip img').length === 6 && [...document.querySelectorAll("
                              "'#strip img')].every((i) => i.complete && i.naturalWidth === 320)"),
              "the strip")
    page.settle()
    assert page.js("return [...document.querySelectorAll('#strip img')].map((i) => +i.dataset.frame)") \
        == [1, 3, 5, 8, 10, 12]
    assert page.status()["files"][1]["name"] == "00008.bmp"
    # Frame 8 of the strip is the tool's composite of frame 8 as saved, at the stored size.
    strip8 = page.js(
        "const i = document.querySelector('#strip img[data-frame=\"8\"]');"
        "const c = document.createElement('canvas'); c.width = i.naturalWidth; c.height = i.naturalHeight;"
        "const g = c.getContext('2d'); g.drawImage(i, 0, 0);"
        "return [...g.getImageData(0, 0, c.width, c.height).data].filter((_, k) => k % 4 !== 3)")
    out8 = os.path.join(work, "strip8.bmp")
    open(out8, "wb").write(run_tool(tool, work, bg, eighth, [20, 30, 40, 140])[3])
    assert bytes(strip8) == Image.open(out8).convert("RGB").tobytes(), "the strip's frame 8"
    # Large enough to see: three to a row.
    assert page.js("return document.querySelector('#strip img').clientWidth") >= 100
    # Other numbers: the strip says it was made with others, until they are the same again.
    assert not page.by_id("strip-note").is_displayed()
    page.set(thdmax=150)
    assert page.by_id("strip-note").is_displayed() and "other numbers" in page.text("strip-note")
    assert page.js("return document.getElementById('strip').classList.contains('stale')")
    labels = page.js("return [...document.querySelectorAll('#strip button')].map((b) => b.getAttribute('aria-label'))")
    assert labels[1] == "Frame 3, made with other numbers", labels
    page.axe("a clip, its strip out of date")
    page.language("ja")
    assert "もう一度合成" in page.text("strip-note"), page.text("strip-note")
    assert page.js("return document.querySelector('#strip button').getAttribute('aria-label')") == \
        "1 フレーム目 (別の値で合成)"
    page.language("en")
    page.set(thdmax=140)
    assert not page.by_id("strip-note").is_displayed()
    # A frame of the strip is shown large by the keyboard as by a click.
    page.js("document.querySelector('#strip button[data-frame=\"3\"]').focus()")
    page.driver.switch_to.active_element.send_keys(Keys.ENTER)
    page.wait(lambda: page.status()["files"][1]["name"] == "00003.bmp", "frame 3")
    page.js("document.querySelector('#strip img[data-frame=\"5\"]').click()")
    page.wait(lambda: page.status()["files"][1]["name"] == "00005.bmp", "frame 5")


def test_clip_overtaken(page, tool, work):
    """A clip chosen as the foreground, and a bitmap chosen after it while the clip is still being
    measured: the bitmap stays the foreground once the clip's measuring ends."""
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    clip = os.path.join(work, "overtaken.webm")
    make_clip(clip, "testsrc=size=160x120:rate=10,format=yuv420p", 6)

    def test():
        page.by_name("inputfile1").send_keys(bg)
        page.settle()
        page.js("plays.hold()")
        page.by_name("inputfile2").send_keys(clip)
        page.wait(lambda: page.js("return plays.asked") >= 1, "the clip to be played")
        page.by_name("inputfile2").send_keys(fg)
        page.wait(lambda: page.status()["files"][1]["name"] == "foreground.bmp", "the bitmap")
        page.js("plays.release()")
        page.settle()
        status = page.status()
        assert status["files"][1] == {"name": "foreground.bmp", "size": [160, 160]}, status["files"]
        assert status["clip"] is None, status["clip"]
    with_hooks(page, test)


def test_clip_ends(page, tool, work):
    """The clip's last frame can be shown, by the field, the slider and Next, and no frame past
    it; a clip of one frame shows frame 1."""
    bg = os.path.join(EXAMPLES, "background.bmp")
    three, one = os.path.join(work, "three.webm"), os.path.join(work, "one.mp4")
    make_clip(three, "testsrc=size=160x120:rate=10,format=yuv420p", 3)
    make_clip(one, "testsrc=size=160x120:rate=10,format=yuv420p", 1)
    page.by_name("inputfile1").send_keys(bg)
    open_clip(page, three)
    assert page.status()["clip"]["frames"] == 3, page.status()["clip"]

    def shown():
        page.settle()
        return page.status()["clip"]["frame"], page.status()["files"][1]["name"]
    for how in ["frame", "frame-slider"]:
        page.js("const f = document.getElementById(arguments[0]); f.value = '1';"
                "f.dispatchEvent(new Event('change')); f.dispatchEvent(new Event('input'))", how)
        assert shown() == (1, "00001.bmp"), how
        page.js("const f = document.getElementById(arguments[0]); f.value = '3';"
                "f.dispatchEvent(new Event(arguments[0] === 'frame' ? 'change' : 'input'))", how)
        assert shown() == (3, "00003.bmp"), how
    page.by_id("frame-next").click()
    assert shown() == (3, "00003.bmp")
    page.by_id("frame-prev").click()
    page.by_id("frame-next").click()
    assert shown() == (3, "00003.bmp")
    assert "Frame 3 of 3" in page.text("note2"), page.text("note2")
    open_clip(page, one)
    assert page.status()["clip"]["frames"] == 1, page.status()["clip"]
    assert shown() == (1, "00001.bmp")
    assert "Frame 1 of 1" in page.text("note2"), page.text("note2")


def open_clip(page, clip):
    """Opens a clip as the foreground and waits for its first frame."""
    page.by_name("inputfile2").send_keys(clip)
    page.wait(lambda: page.status()["clip"] is not None and page.status()["files"][1]["size"] is not None,
              "the clip to open")
    page.settle()


def make_clip(path, source, frames, *options):
    """A clip made by ffmpeg from a lavfi source, as H.264 in MP4 unless the name says WebM."""
    codec = ["-c:v", "libvpx", "-b:v", "2M"] if path.endswith(".webm") else ["-c:v", "libx264"]
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", str(frames),
                    *codec, *options, path], check=True)


def test_clip_as_shown(page, tool, work):
    """A clip stored turned, with a display matrix as phones write it (and one with pixels that are
    not square as well): the page takes its frames upright at the size players show them, as the
    frames recipe it gives writes them, to the pixel in size and within the decoders' few levels in
    colour; the note under the picker says how the clip is stored."""
    from PIL import Image, ImageChops, ImageStat
    bg = os.path.join(EXAMPLES, "background.bmp")
    page.by_name("inputfile1").send_keys(bg)
    # The stored size, the pixels' aspect, the display matrix's turn, the size it is shown at.
    cases = [((160, 120), "1", 90, (120, 160), "It is stored turned, at 160 × 120, and players turn it"),
             ((160, 120), "4/3", 270, (120, 213), "It is stored turned, at 160 × 120, in pixels that are "
                                                  "not square")]
    for n, (stored, aspect, turn, shown, note) in enumerate(cases):
        folder = os.path.join(work, f"turned{n}")
        os.makedirs(folder)
        made = os.path.join(folder, "made.mp4")
        make_clip(made, f"testsrc=size={stored[0]}x{stored[1]}:rate=10,setsar={aspect},format=yuv420p", 8)
        clip = os.path.join(folder, "phone.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-i", made, "-c", "copy", "-metadata:s:v:0", f"rotate={turn}",
                        clip], check=True)
        os.remove(made)
        open_clip(page, clip)
        page.set(xpos=0, ypos=0, thdmin=40, thdmax=140)
        page.js("const f = document.getElementById('frame'); f.value = '4';"
                "f.dispatchEvent(new Event('change'))")
        page.wait(lambda: page.status()["files"][1]["name"] == "00004.bmp", "frame 4")
        page.settle()
        assert page.status()["files"][1]["size"] == list(shown), (turn, page.status()["files"][1])
        assert note in page.text("note2") and f"{shown[0]} × {shown[1]}" in page.text("note2"), page.text("note2")
        page.axe(f"a clip turned {turn} degrees")
        _, data = page.save("save-fg")
        saved = os.path.join(folder, "page.bmp")
        open(saved, "wb").write(data)
        # The page's recipe, run as shown: its frames are the page's.
        posix = page.text("command")
        assert SQUARE_PIXELS in posix, posix
        os.symlink(tool, os.path.join(folder, "bluekey"))
        shutil.copy(bg, folder)
        result = subprocess.run(["sh", "-c", posix], cwd=folder, capture_output=True, text=True,
                                env={**os.environ, "PATH": folder + os.pathsep + os.environ["PATH"]})
        assert result.returncode == 0, result.stderr
        decoded = Image.open(saved).convert("RGB")
        recipe = {k: Image.open(os.path.join(folder, "frames", f"{k:05d}.bmp")).convert("RGB") for k in (3, 4, 5)}
        assert decoded.size == recipe[4].size == shown, (decoded.size, recipe[4].size)
        means = {k: sum(ImageStat.Stat(ImageChops.difference(decoded, f)).mean) / 3 for k, f in recipe.items()}
        worst = max(e[1] for e in ImageChops.difference(decoded, recipe[4]).getextrema())
        print(f"     turned {turn}, {aspect} pixels: the page's frame 4 against the recipe's: "
              f"mean {means[4]:.2f} levels, largest {worst}")
        assert means[4] < min(means[3], means[5]) and means[4] < 2 and worst <= 8, (means, worst)


def in_sight(page, ids, height):
    """The boxes of the elements, each of which must show whole within the screen's height (to the
    pixel: a box scrolled into view may end a fraction past it)."""
    boxes = {id_: page.rect(id_) for id_ in ids}
    for id_, r in boxes.items():
        assert r["height"] > 0 and r["top"] >= -0.5 and r["bottom"] <= height + 0.5, (id_, r)
    return boxes


def test_clip_screens(page, tool, work):
    """With a clip open, in both languages: at 1366 x 768 the picture keeps at least 90% of the width
    it has with a still foreground, and every command line or recipe with bluekey in it that shows
    ends on the first screen: the recipes fold behind a button, and unfolded lie over the picture
    within the screen until the button or Escape folds them again. On a 390 x 844 phone the
    picture stays in sight beside the frame number and both thresholds wherever the page is
    scrolled to them, and nothing covers those."""
    from selenium.webdriver.common.keys import Keys
    bg, fg = os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp")
    # As the clip a phone or a camera might give: 480 x 360 stored, 4:3 pixels, shown 640 x 360.
    clip = os.path.join(work, "wide.webm")
    make_clip(clip, "testsrc=size=480x360:rate=12,setsar=4/3,format=yuv420p", 12)
    codes = ["command", "command-cmd", "command-powershell"]
    for lang in ["en", "ja"]:
        page.language(lang)
        for width, height in [(1366, 768), (390, 844)]:
            phone = width < 760
            page.viewport(width, height, mobile=phone)
            page.open(bg, fg)
            page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
            page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
            still = page.picture_box()
            open_clip(page, clip)
            assert page.status()["files"][1]["size"] == [640, 360]
            page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
            box = page.picture_box()
            fold = page.by_id("recipe-fold")
            assert fold.get_attribute("aria-expanded") == "false"
            assert not any(page.by_id(id_).is_displayed() for id_ in codes)
            if not phone:
                print(f"     {lang}, {width} x {height}: the picture {box['width']} px wide with a clip, "
                      f"{still['width']} px with a still")
                assert box["width"] >= 0.9 * still["width"], (still, box)
                in_sight(page, ["picture", "recipe-fold", "frame", "thdmin", "thdmax"], height)
                page.axe(f"{lang}, a clip at {width} x {height}, the recipes folded")
                fold.click()
                assert fold.get_attribute("aria-expanded") == "true"
                boxes = in_sight(page, codes + ["recipe-fold"], height)
                assert "bluekey" in page.text("command") and "bluekey.exe" in page.text("command-powershell")
                assert page.js("return document.scrollingElement.scrollHeight") <= height
                print(f"     {lang}, unfolded: the recipes from {round(boxes['command']['top'])} to "
                      f"{round(boxes['command-powershell']['bottom'])} px")
                page.axe(f"{lang}, a clip at {width} x {height}, the recipes unfolded")
                page.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
                assert fold.get_attribute("aria-expanded") == "false"
                assert page.js("return document.activeElement.id") == "recipe-fold"
                assert not page.by_id("command").is_displayed()
                assert page.picture_box() == box
            else:
                assert box["width"] >= 0.9 * still["width"], (still, box)
                assert page.js("return document.scrollingElement.scrollWidth") <= width
                # Scrolled down to the thresholds, and then the frame number taken by the keyboard:
                # the picture in sight above them, none of them under it.
                page.js("document.getElementById('thdmax').scrollIntoView({block: 'end'})")
                boxes = in_sight(page, ["picture", "frame", "thdmin", "thdmax"], height)
                picture = boxes["picture"]
                for id_ in ["frame", "thdmin", "thdmax"]:
                    assert boxes[id_]["top"] >= picture["bottom"], (id_, boxes[id_], picture)
                print(f"     {lang}, {width} x {height}, scrolled to the thresholds: the picture "
                      f"{round(picture['top'])} to {round(picture['bottom'])} px, the frame number at "
                      f"{round(boxes['frame']['top'])}, the thresholds at {round(boxes['thdmin']['top'])} "
                      f"and {round(boxes['thdmax']['top'])}")
                page.js("window.scrollTo(0, document.scrollingElement.scrollHeight)")
                page.js("document.getElementById('frame').focus()")
                boxes = in_sight(page, ["picture", "frame"], height)
                assert boxes["frame"]["top"] >= boxes["picture"]["bottom"], boxes
                page.js("document.activeElement.blur(); window.scrollTo(0, 0)")
                fold.click()
                assert fold.get_attribute("aria-expanded") == "true"
                assert all(page.by_id(id_).is_displayed() for id_ in codes)
                page.axe(f"{lang}, a clip at {width} x {height}, the recipes unfolded")
                page.js("document.getElementById('recipe-fold').click()")
    page.language("en")


def test_still_views(page, tool, work):
    """In the foreground and background views nothing moves: no grab cursor, arrows scroll."""
    from selenium.webdriver.common.keys import Keys
    page.open(os.path.join(EXAMPLES, "background.bmp"), os.path.join(EXAMPLES, "foreground.bmp"))
    page.set(xpos=150, ypos=80, thdmin=40, thdmax=140)
    assert page.js("return getComputedStyle(document.getElementById('picture')).cursor") == "grab"
    for view in ["foreground", "background"]:
        page.js(f"document.querySelector('input[name=view][value=\"{view}\"]').click()")
        page.settle()
        assert page.js("return getComputedStyle(document.getElementById('picture')).cursor") != "grab"
        page.by_id("picture").send_keys(Keys.ARROW_RIGHT)
        page.settle()
        assert page.operands()[:2] == ["150", "80"], view


def test_offline(page, tool, work):
    """The page's policy forbids any network: a fetch from it is refused. (And the page as a new
    user first sees it, nothing opened, passes axe-core's rules.)"""
    page.axe("the empty page")
    policy = page.js("return document.querySelector('meta[http-equiv=Content-Security-Policy]')"
                     "?.content")
    assert policy and policy.startswith("default-src 'none'"), policy
    for part in ["connect-src", "script-src", "worker-src blob:"]:
        assert part in policy, policy
    assert "http" not in policy and "*" not in policy, policy
    page.driver.set_script_timeout(10)
    outcome = page.driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; let seen = null;"
        "document.addEventListener('securitypolicyviolation', (e) => { seen = e.violatedDirective; });"
        "fetch('http://127.0.0.1:9/').then(() => done('fetched'), () => setTimeout(() => done(seen), 100));")
    assert outcome == "connect-src", outcome
    page.driver.get_log("browser")  # the refusal's own report


def test_japanese(url, work):
    page = Page(url, work, lang="ja")
    try:
        assert page.js("return document.documentElement.lang") == "ja"
        label = page.js("return document.querySelector('label[for=inputfile1]').textContent")
        assert label == "背景画像 (inputfile1)", label
        page.set(thdmin=300)
        message = page.text("message")
        assert "thdminは0～255　の値を入力" in message and "指定してください" in message, message
        page.js("const l = document.getElementById('lang'); l.value = 'en';"
                "l.dispatchEvent(new Event('change'))")
        assert page.js("return document.documentElement.lang") == "en"
        assert "thdmin must be from 0 to 255" in page.text("message")
        # A text file renamed .bmp, refused: said in Japanese, the tool's line beside it.
        page.js("const l = document.getElementById('lang'); l.value = 'ja';"
                "l.dispatchEvent(new Event('change'))")
        noise = os.path.join(work, "notes.bmp")
        open(noise, "wb").write(b"These are notes, not a picture.\n" * 40)
        page.by_name("inputfile1").send_keys(os.path.join(EXAMPLES, "background.bmp"))
        page.by_name("inputfile2").send_keys(noise)
        page.set(thdmin=40, thdmax=140, xpos=150, ypos=80)
        message = page.text("message")
        assert "BMP ファイルではありません" in message and "bluekey: notes.bmp: not a BMP file" in message, \
            message
        # The tool's English line is marked so on the Japanese page.
        assert page.js("return document.querySelector('#message .tool').lang") == "en"
        page.axe("Japanese, a refused foreground")
        # On a phone: a good foreground, said with its place; the pick modes and the Partial view's
        # legend in Japanese; a refused background's link to the help, in Japanese.
        page.viewport(390, 844, mobile=True)
        page.by_name("inputfile2").send_keys(os.path.join(EXAMPLES, "foreground.bmp"))
        page.settle()
        assert page.text("message") == "合成しました: 320 × 240、前景画像の位置は 150, 80 です。", \
            page.text("message")
        page.by_id("pick-backdrop").click()
        page.settle()
        assert page.text("message").startswith("thdmax のスポイト: ブルーバックの画素をクリックしてください"), \
            page.text("message")
        page.by_id("pick-subject").click()
        pointer_at(page, "pointerdown", 150 + 80, 80 + 80)  # blueness -67
        assert page.operands()[2:] == ["0", "140"], page.operands()
        assert page.text("message").startswith("thdmin を 0 にしました。前景画像の 80, 80 の画素の青みは -67"), \
            page.text("message")
        page.axe("Japanese, a pick on a phone")
        page.by_id("pick-subject").click()
        page.view("tint")
        assert "透明に近い" in page.text("tint-legend"), page.text("tint-legend")
        page.view("composite")
        bg32 = os.path.join(work, "bg32.bmp")
        bitmap_with_bit_count(bg32, os.path.join(EXAMPLES, "background.bmp"), 32)
        page.by_name("inputfile1").send_keys(bg32)
        page.settle()
        assert "24 ビット以外のビットマップには対応していません" in page.text("message")
        check_help(page, "画像の準備")
        page.axe("Japanese, a refused background on a phone")
        # The language and the operands are remembered, the pictures are not.
        page.js("const l = document.getElementById('lang'); l.value = 'en';"
                "l.dispatchEvent(new Event('change'))")
        page.set(xpos=123)
        page.driver.refresh()
        page.wait(lambda: page.js("return document.getElementById('command').textContent") != "",
                  "the page's first command line")
        page.settle()
        assert page.js("return document.documentElement.lang") == "en"
        assert page.operands() == ["123", "80", "0", "140"], page.operands()
        assert all(f["name"] is None for f in page.status()["files"])
        kept = page.js("return Object.entries(localStorage).map(([k, v]) => k + v).join('')")
        assert "BM" not in kept and len(kept) < 200, kept
        errors = page.errors()
        assert not errors, errors
    finally:
        page.close()


def note(words):
    """Says `words` where CTest prints them after the tests (BLUEKEY_TEST_NOTE), if it asks."""
    if os.environ.get("BLUEKEY_TEST_NOTE"):
        with open(os.environ["BLUEKEY_TEST_NOTE"], "w", encoding="utf-8") as f:
            f.write(words + "\n")


def main():
    args = sys.argv[1:]
    if_present = args[:1] == ["--if-present"]
    args = args[1:] if if_present else args
    if len(args) != 2:
        print(__doc__)
        return 2
    reason = missing()
    if reason:
        print(f"{reason} is not installed")
        if if_present:
            note(f"skipped: {reason} is not installed (Debian: chromium chromium-driver "
                 "python3-selenium python3-pil)")
            return 77
        return 1
    url = "file://" + os.path.abspath(args[0])
    tool = os.path.abspath(args[1])
    work = tempfile.mkdtemp(prefix="bluekey-page-")
    passed = failed = 0
    try:
        only = os.environ.get("BLUEKEY_PAGE_TESTS", "").split()
        tests = [test_examples, test_drag_and_keys, test_messages, test_refused_bitmap,
                 test_png_foreground, test_slow_then_quick_foreground, test_engine_cannot_run,
                 test_drop, test_save_while_a_foreground_opens, test_stale_result_never_drawn,
                 test_huge_picture_refused_first, test_no_stale_result, test_quick_keys,
                 test_command_lines_run, test_refused_command_lines, test_screens, test_zoom_and_pan,
                 test_probe_and_pick, test_probe_with_the_pointer_still, test_keyboard_pick,
                 test_close_up_views, test_settled_until_shown, test_overlap_warning, test_clip,
                 test_clip_overtaken, test_clip_ends, test_clip_as_shown, test_clip_screens, test_still_views,
                 test_offline]
        page = None
        for test in tests:
            if only and test.__name__ not in only:
                continue
            started = time.time()
            try:
                if page is None:
                    page = Page(url, work)
                else:
                    page.reopen()
                test(page, tool, work)
                errors = page.errors()
                assert not errors, f"console errors: {errors}"
                passed += 1
                print(f"ok   {test.__name__} ({time.time() - started:.1f} s)")
            except Exception as error:  # one failing test must not hide the others
                failed += 1
                print(f"FAIL {test.__name__}: {error!r}")
                traceback.print_exc(file=sys.stdout)  # where it failed, for the log
                if page is not None:  # a failure may leave the browser in any state
                    page.close()
                    page = None
        if page is not None:
            page.close()
        try:
            started = time.time()
            test_japanese(url, work)
            passed += 1
            print(f"ok   test_japanese ({time.time() - started:.1f} s)")
        except Exception as error:
            failed += 1
            print(f"FAIL test_japanese: {error!r}")
            traceback.print_exc(file=sys.stdout)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if AXE_RUNS:
        print(f"axe-core: no violation in {len(AXE_RUNS)} states")
    if AXE_SKIPPED:
        skipped = (f"the accessibility rules were skipped in {len(AXE_SKIPPED)} states: axe-core is "
                   "not installed (npm ci --prefix tests/web installs it)")
        print(skipped)
        note(skipped)
    print(f"page: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
