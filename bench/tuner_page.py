#!/usr/bin/python3
"""The tuner page's update time in headless Chromium, from a control's change to its drawn result:
the position field changes (as a drag or a key press changes it), the engine in its worker checks
the operands and redraws the canvas, and the page shows the result. Alternates two positions so
that no update repeats the one before. Prints the median and the 95th percentile in milliseconds
for an HD background with an HD foreground and for a 4K background with the same foreground. Then
Suggest on a 4K foreground, from the press to the pair said under the picture, each time on the
foreground just opened (the suggestion reads a foreground once, on the first press).

    bench/tuner_page.py [PAGE.html] [RUNS]      (default: build/bluekey-tuner.html, 200)

Needs Debian's chromium, chromium-driver, python3-selenium and python3-pil. A benchmark, not a
test: it prints figures and fails on nothing but a broken page.
"""
import os
import sys
import tempfile
import time

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
page = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                       else os.path.join(root, "build", "bluekey-tuner.html"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
work = tempfile.mkdtemp(prefix="bluekey-bench-")


def picture(name, size, which):
    path = os.path.join(work, name)
    Image.open(os.path.join(root, "examples", f"{which}.bmp")).convert("RGB").resize(size).save(path)
    return path


foreground = picture("fg-hd.bmp", (1920, 1080), "foreground")
# Two files of it, opened in turn: the page takes a file it has just opened as no change.
foregrounds4k = [picture(f"fg-4k-{i}.bmp", (3840, 2160), "foreground") for i in (1, 2)]
cases = [("HD background, HD foreground", picture("bg-hd.bmp", (1920, 1080), "background")),
         ("4K background, HD foreground", picture("bg-4k.bmp", (3840, 2160), "background"))]

options = webdriver.ChromeOptions()
for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--window-size=1366,768", "--user-data-dir=" + tempfile.mkdtemp(dir=work)]:
    options.add_argument(flag)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.set_script_timeout(600)
try:
    driver.get("file://" + page)
    for label, background in cases:
        driver.find_element(By.NAME, "inputfile1").send_keys(background)
        driver.find_element(By.NAME, "inputfile2").send_keys(foreground)
        end = time.time() + 60
        while not driver.execute_script(
                "return typeof bluekeyPage === 'object' && bluekeyPage.settled &&"
                " bluekeyPage.status().files.every((f) => f.size)"):
            if time.time() > end:
                raise SystemExit("the pictures did not open")
            time.sleep(0.1)
        # Each update: the field changes, then the result of the latest request is drawn on the
        # canvas (the updater's idle).
        times = driver.execute_async_script("""
            const [runs, done] = arguments;
            const field = document.getElementById('xpos');
            const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
            (async () => {
              const times = [];
              for (let i = 0; i < runs + 10; ++i) {
                await frame();
                const start = performance.now();
                field.value = String(100 + (i % 2) * 7);
                field.dispatchEvent(new Event('input'));
                await bluekeyPage.idle();
                const { result } = bluekeyPage.status();
                if (result.outcome !== 'composited') throw new Error(result.outcome);
                times.push(performance.now() - start);
              }
              done(times.slice(10));
            })();""", runs)
        times.sort()
        median = times[len(times) // 2]
        p95 = times[min(len(times) - 1, int(len(times) * 0.95))]
        print(f"{label}: median {median:.1f} ms, 95th percentile {p95:.1f} ms ({runs} updates)")
    # Suggest: the foreground opened again (which forgets what the suggestion read of it), then
    # the press, and the time until the message says the pair.
    presses = []
    for i in range(max(3, min(runs, 15))):
        driver.find_element(By.NAME, "inputfile2").send_keys(foregrounds4k[i % 2])
        end = time.time() + 60
        while not driver.execute_script(
                "return bluekeyPage.settled && bluekeyPage.status().files.every((f) => f.size) &&"
                " !document.getElementById('message').textContent.startsWith('Suggested')"):
            if time.time() > end:
                raise SystemExit("the 4K foreground did not open: " + str(driver.execute_script(
                    "return [bluekeyPage.settled, JSON.stringify(bluekeyPage.status().files),"
                    " document.getElementById('message').textContent]")))
            time.sleep(0.1)
        presses.append(driver.execute_async_script("""
            const done = arguments[0];
            const message = document.getElementById('message');
            const said = () => message.textContent.startsWith('Suggested');
            const start = performance.now();
            const watch = new MutationObserver(() => {
              if (said()) {
                watch.disconnect();
                done(performance.now() - start);
              }
            });
            watch.observe(message, { childList: true, subtree: true, characterData: true });
            document.getElementById('suggest').click();""", ))
    presses.sort()
    print(f"Suggest, 4K foreground: median {presses[len(presses) // 2]:.1f} ms, fastest"
          f" {presses[0]:.1f} ms ({len(presses)} presses, each on the foreground just opened)")
finally:
    driver.quit()
