#!/usr/bin/python3
"""Makes docs/tuner.png, the tuner guide's picture of the page: the page in headless Chromium,
opened from file:// with the bundled examples at the README's operands, the pointer over a
pixel of the foreground's edge.

    docs/tuner_screenshot.py [PAGE.html]     (default: build/bluekey-tuner.html)

Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import os
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
page = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                       else os.path.join(root, "build", "bluekey-tuner.html"))
options = webdriver.ChromeOptions()
for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--window-size=1366,768", "--hide-scrollbars", "--lang=en",
             "--user-data-dir=" + tempfile.mkdtemp()]:
    options.add_argument(flag)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    # The page at 1366 x 768 CSS pixels, the screen the page is laid out to fit.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 1366, "height": 768, "deviceScaleFactor": 1, "mobile": False})
    driver.get("file://" + page)
    for name, picture in [("inputfile1", "background.bmp"), ("inputfile2", "foreground.bmp")]:
        driver.find_element(By.NAME, name).send_keys(os.path.join(root, "examples", picture))
    for name, value in [("xpos", 150), ("ypos", 80), ("thdmin", 40), ("thdmax", 140)]:
        field = driver.find_element(By.NAME, name)
        field.clear()
        field.send_keys(str(value))
    driver.execute_script("document.activeElement.blur()")
    end = time.time() + 30
    while not driver.execute_script(
            "return typeof bluekeyPage === 'object' && bluekeyPage.settled &&"
            " bluekeyPage.status().files.every((f) => f.size)"):
        if time.time() > end:
            raise SystemExit("the page did not settle")
        time.sleep(0.1)
    # The pointer over the subject's soft edge, so that the line under the message tells of a pixel.
    driver.execute_script(
        "const c = document.getElementById('picture'); const r = c.getBoundingClientRect();"
        "const s = r.width / c.width;"
        "c.dispatchEvent(new PointerEvent('pointermove', {bubbles: true, pointerId: 1,"
        " clientX: r.left + 220.5 * s, clientY: r.top + 180.5 * s}))")
    time.sleep(0.5)
    driver.save_screenshot(os.path.join(root, "docs", "tuner.png"))
finally:
    driver.quit()
