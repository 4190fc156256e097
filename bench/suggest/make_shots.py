#!/usr/bin/python3
"""Makes blue-screen shots with a known matte, for scoring the threshold suggestion.

Each shot is a real photograph (scikit-image's sample pictures) cut by a soft mask (a feathered
outline with a wavy border and hair-like strands of partial opacity) and laid over a lit blue
backdrop (falloff towards the corners, wrinkles, several blues and brightnesses), with the
backdrop's blue spilled on the subject's edge and sensor noise over all. It writes, for each shot,
NAME.bmp (24 bits, as the tool reads it) and NAME.pgm (the true matte, 255 = subject, top row
first), and lists the names on standard output.

    make_shots.py FOLDER [SEED]

Another SEED makes other masks, strands, lights and noise on the same photographs.
"""
import sys
from pathlib import Path

import numpy as np
from PIL import Image
from scipy import ndimage
from skimage import data, draw, transform

SCALE = 3  # the mask is drawn at 3x and averaged down, so strands cover parts of pixels


def photo(name):
    if name == "motorcycle":
        return data.stereo_motorcycle()[0]
    if name == "retina":
        return (transform.resize(data.retina(), (512, 512), anti_aliasing=True) * 255).astype(np.uint8)
    return getattr(data, name)()


def outline(h, w, rng, cx, cy, rx, ry, wobble):
    """A closed blob at SCALE x: an ellipse whose radius wavers with the angle."""
    yy, xx = np.mgrid[0 : h * SCALE, 0 : w * SCALE].astype(np.float64) / SCALE
    dx, dy = (xx - cx * w) / (rx * w), (yy - cy * h) / (ry * h)
    angle = np.arctan2(dy, dx)
    radius = np.ones_like(angle)
    for k in range(2, 7):
        radius += wobble / k * np.sin(k * angle + rng.uniform(0, 2 * np.pi))
    return np.hypot(dx, dy) < radius


def strands(inside, rng, count, reach, opacity):
    """Hair: thin curved strands from the blob's border outwards, each of its own opacity."""
    h, w = inside.shape
    hair = np.zeros(inside.shape, np.float64)
    border = np.argwhere(inside & ~ndimage.binary_erosion(inside, iterations=2))
    cy, cx = np.argwhere(inside).mean(0)
    for _ in range(count):
        y, x = border[rng.integers(len(border))]
        heading = np.arctan2(y - cy, x - cx) + rng.normal(0, 0.5)
        length = rng.uniform(0.3, 1.0) * reach * SCALE
        bend = rng.normal(0, 0.6)
        ys = y + np.array([0, 0.5, 1.0]) * length * np.sin(heading) + [0, bend * length * 0.3, 0]
        xs = x + np.array([0, 0.5, 1.0]) * length * np.cos(heading) + [0, -bend * length * 0.3, 0]
        # Start inside the blob, so that the strand grows out of it.
        ys[0] -= 4 * SCALE * np.sin(heading)
        xs[0] -= 4 * SCALE * np.cos(heading)
        rr, cc = draw.bezier_curve(*[int(round(v)) for v in (ys[0], xs[0], ys[1], xs[1], ys[2], xs[2])],
                                   weight=1, shape=(h, w))
        alpha = rng.uniform(*opacity)
        hair[rr, cc] = np.maximum(hair[rr, cc], alpha)
    return hair


def matte_of(h, w, rng, shape):
    inside = outline(h, w, rng, *shape["blob"])
    hi = inside.astype(np.float64)
    hi = ndimage.gaussian_filter(hi, shape["feather"] * SCALE)  # the feathered edge
    hi = np.maximum(hi, strands(inside, rng, shape["strands"], shape["reach"], (0.35, 1.0)))
    # Averaged down: a strand one fine pixel wide covers a third of a pixel.
    lo = hi.reshape(h, SCALE, w, SCALE).mean(axis=(1, 3))
    return np.clip(np.round(lo * 255), 0, 255).astype(np.uint8)


def backdrop(h, w, rng, blue, falloff, wrinkles):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    cx, cy = rng.uniform(0.3, 0.7) * w, rng.uniform(0.2, 0.6) * h
    r2 = (xx - cx) ** 2 + (yy - cy) ** 2
    light = 1.0 - falloff * r2 / r2.max()  # the farthest corner gets 1 - falloff of the light
    folds = np.zeros_like(light)
    for _ in range(6):
        a = rng.uniform(0, np.pi)
        period = rng.uniform(0.08, 0.3) * w
        folds += np.sin((xx * np.cos(a) + yy * np.sin(a)) * 2 * np.pi / period + rng.uniform(0, 6))
    light *= 1.0 + wrinkles * folds / 3.0
    return np.asarray(blue, np.float64)[None, None, :] * light[:, :, None]


def shot(shot_kind, rng):
    subject = photo(shot_kind["photo"]).astype(np.float64)
    h, w = subject.shape[:2]
    truth = matte_of(h, w, rng, shot_kind)
    a = truth.astype(np.float64)[:, :, None] / 255.0
    back = backdrop(h, w, rng, shot_kind["blue"], shot_kind["falloff"], shot_kind["wrinkles"])
    # Spill: the backdrop's light on the subject, strongest at its edge, fading inwards.
    depth = ndimage.distance_transform_edt(truth > 0)
    spill = shot_kind["spill"] * np.exp(-depth / shot_kind["spill_reach"])[:, :, None]
    subject = subject * (1 - spill) + back * spill
    pixels = a * subject + (1 - a) * back
    pixels += rng.normal(0, shot_kind["noise"], pixels.shape)
    pixels = np.clip(np.round(pixels), 0, 255).astype(np.uint8)
    return pixels, truth


# blob: centre x, centre y, radius x, radius y (fractions of the width and height), wobble.
SHOTS = [
    dict(name="astronaut", photo="astronaut", blob=(0.5, 0.55, 0.36, 0.42, 0.10), feather=1.5,
         strands=120, reach=25, blue=(20, 60, 190), falloff=0.35, wrinkles=0.06, spill=0.25,
         spill_reach=3, noise=4),
    dict(name="coffee", photo="coffee", blob=(0.5, 0.5, 0.33, 0.36, 0.05), feather=1.0,
         strands=40, reach=15, blue=(40, 90, 235), falloff=0.25, wrinkles=0.08, spill=0.2,
         spill_reach=4, noise=3),
    dict(name="chelsea", photo="chelsea", blob=(0.45, 0.5, 0.34, 0.38, 0.15), feather=2.0,
         strands=300, reach=20, blue=(15, 45, 170), falloff=0.3, wrinkles=0.05, spill=0.35,
         spill_reach=3, noise=5),
    dict(name="rocket-sky", photo="rocket", blob=(0.5, 0.5, 0.3, 0.38, 0.08), feather=1.0,
         strands=30, reach=12, blue=(10, 40, 210), falloff=0.3, wrinkles=0.05, spill=0.2,
         spill_reach=3, noise=4),
    dict(name="chelsea-dim", photo="chelsea", blob=(0.5, 0.45, 0.36, 0.38, 0.12), feather=1.5,
         strands=200, reach=18, blue=(10, 25, 80), falloff=0.35, wrinkles=0.08, spill=0.3,
         spill_reach=3, noise=3),
    dict(name="motorcycle", photo="motorcycle", blob=(0.5, 0.55, 0.38, 0.36, 0.08), feather=1.2,
         strands=60, reach=15, blue=(60, 110, 230), falloff=0.2, wrinkles=0.06, spill=0.25,
         spill_reach=3, noise=4),
    dict(name="coffee-dim", photo="coffee", blob=(0.45, 0.5, 0.3, 0.4, 0.1), feather=2.5,
         strands=80, reach=20, blue=(5, 30, 110), falloff=0.45, wrinkles=0.1, spill=0.3,
         spill_reach=4, noise=6),
    dict(name="astronaut-cyan", photo="astronaut", blob=(0.5, 0.5, 0.4, 0.4, 0.06), feather=1.0,
         strands=150, reach=30, blue=(0, 100, 220), falloff=0.3, wrinkles=0.05, spill=0.3,
         spill_reach=2, noise=5),
    dict(name="retina", photo="retina", blob=(0.5, 0.5, 0.42, 0.42, 0.04), feather=3.0,
         strands=60, reach=15, blue=(25, 55, 200), falloff=0.4, wrinkles=0.07, spill=0.2,
         spill_reach=5, noise=4),
    dict(name="rocket-pale", photo="rocket", blob=(0.55, 0.5, 0.35, 0.42, 0.1), feather=1.5,
         strands=80, reach=15, blue=(70, 120, 235), falloff=0.25, wrinkles=0.06, spill=0.25,
         spill_reach=3, noise=3),
]


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    for i, shot_kind in enumerate(SHOTS):
        rng = np.random.default_rng(seed + i)
        pixels, truth = shot(shot_kind, rng)
        Image.fromarray(pixels, "RGB").save(folder / f"{shot_kind['name']}.bmp")
        Image.fromarray(truth, "L").save(folder / f"{shot_kind['name']}.pgm")
        print(shot_kind["name"])


if __name__ == "__main__":
    main()
