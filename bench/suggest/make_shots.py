#!/usr/bin/python3
"""Makes blue-screen shots with a known matte, for scoring the threshold suggestion.

Each shot is a real picture (scikit-image's sample pictures) cut by a soft mask (a feathered
outline with a wavy border and hair-like strands of partial opacity) and laid over a lit blue
backdrop (falloff towards the corners, wrinkles, several blues and brightnesses), with the
backdrop's blue spilled on the subject's edge and sensor noise over all. It writes, for each shot,
NAME.bmp (24 bits, as the tool reads it) and NAME.pgm (the true matte, 255 = subject, top row
first), and FOLDER/shots.tsv: a line per shot with its name, its set, its kind and what it shows.

    make_shots.py FOLDER [SEED [tune|all]]

The shots are of three sets. The hand-made ones (set "hand") are a few photographs, each with its
own mask, light and backdrop. The drawn ones have every parameter drawn at random over a wide
range: the backdrop's blue (royal to cyan-leaning) and brightness (dim to bright), falloff,
wrinkles, noise and spill; the subject from every picture that scikit-image ships without a
download (colour photographs, grey pictures as grey subjects, silhouettes filled with a texture),
one or several of them, from a few percent of the frame to most of it, feathered, with none to
hundreds of strands of hair, some holding blue patches or thin blue lines.

- The first 300 drawn shots (seeds SEED + 1000 + i) are of that kind alone ("plain"); all of them
  belong to the set "tune".
- The fresh drawn shots (seeds SEED + 20000 + i) are each of a kind drawn at random: plain, or one
  of the kinds of soft matter and blue that users bring: dense short fur, long faint flyaway hair,
  curls, an edge smeared by motion, a veil (translucent matter over a large area, opacity 0.2 to
  0.7), a small hairy subject, or stickers of the backdrop's own blue (0.2% to 10% of the subject
  each, within a few levels of the backdrop's colour). All of them belong to the set "tune": the
  odd ones were a test set once, and have been looked at since.
- The drawn shots of seeds SEED + 40000 + i (named spent-NNN) are of the same kinds, drawn the
  same way; they were the test set of the round before, have been looked at, and so belong to the
  set "tune" too.
- The held-out drawn shots (seeds SEED + 60000 + i) are of the same kinds, drawn the same way, and
  make the set "test".

Choices about the suggestion are made looking at the tune set only (with "tune", the test set is
not even drawn), and the test set says how it does on shots it was never fitted to.

Another SEED makes other shots of the same kinds.
"""
import functools
import multiprocessing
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


def strands(inside, rng, count, reach, opacity, start=4):
    """Hair: thin curved strands from the blob's border outwards, each of its own opacity, each
    starting `start` pixels inside the blob."""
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
        ys[0] -= start * SCALE * np.sin(heading)
        xs[0] -= start * SCALE * np.cos(heading)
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


# The drawn shots' pictures: colour photographs, grey pictures (grey subjects) and textures.
COLOUR = ["astronaut", "cat", "chelsea", "coffee", "colorwheel", "hubble_deep_field",
          "immunohistochemistry", "logo", "retina", "rocket", "motorcycle"]
GREY = ["brick", "camera", "cell", "checkerboard", "clock", "coins", "grass", "gravel",
        "microaneurysms", "moon", "page", "text", "shepp_logan_phantom"]
# Silhouettes: a shape cut from these, filled with one of the pictures above.
SILHOUETTES = ["horse", "binary_blobs"]
SIZES = [(160, 120), (200, 150), (240, 180), (320, 240), (240, 240), (180, 240)]


@functools.lru_cache(maxsize=None)
def picture(name):
    """A picture as RGB floats 0..255; grey ones as grey RGB."""
    if name == "motorcycle":
        a = data.stereo_motorcycle()[0]
    elif name == "logo":
        a = data.logo()[:, :, :3]
    else:
        a = getattr(data, name)()
    a = np.asarray(a, np.float64)
    if name == "shepp_logan_phantom":
        a = a * 255
    if a.ndim == 2:
        a = np.repeat(a[:, :, None], 3, axis=2)
    return a


def fitted(a, h, w):
    """`a` cropped to the shape of h x w and resized to it."""
    ah, aw = a.shape[:2]
    if ah * w > aw * h:
        ch = aw * h // w
        top = (ah - ch) // 2
        a = a[top : top + ch]
    else:
        cw = ah * w // h
        left = (aw - cw) // 2
        a = a[:, left : left + cw]
    return transform.resize(a, (h, w), order=1, anti_aliasing=True, preserve_range=True)


def silhouette(name, h, w, rng):
    """A shape from a picture of one, at SCALE x, over the whole h x w frame."""
    if name == "horse":
        shape = ~data.horse()
    else:
        shape = data.binary_blobs(length=256, blob_size_fraction=rng.uniform(0.08, 0.2),
                                  volume_fraction=0.3, seed=int(rng.integers(1 << 30)))
        labels, count = ndimage.label(shape)
        sizes = ndimage.sum(shape, labels, range(1, count + 1))
        shape = labels == 1 + int(np.argmax(sizes))  # the largest blob, in one piece
    ys, xs = np.nonzero(shape)
    shape = shape[ys.min() : ys.max() + 1, xs.min() : xs.max() + 1]
    return shape


def drawn_matte(h, w, rng, p):
    """The hi-res coverage (SCALE x) of the drawn shot's subjects, before feathering."""
    inside = np.zeros((h * SCALE, w * SCALE), bool)
    share = p["share"] / p["subjects"]
    for _ in range(p["subjects"]):
        aspect = rng.uniform(0.6, 1.6)
        # Radii (fractions of w and h) that cover `share` of the frame as an ellipse.
        ry = np.sqrt(share / np.pi / aspect)
        rx = ry * aspect
        if p["fills"]:
            cx, cy = rng.uniform(0.35, 0.65), rng.uniform(0.4, 0.8)  # may run off the frame
        else:
            cx = rng.uniform(min(rx + 0.05, 0.5), max(0.95 - rx, 0.5))
            cy = rng.uniform(min(ry + 0.05, 0.5), max(0.95 - ry, 0.5))
        if p["shape"] == "blob":
            inside |= outline(h, w, rng, cx, cy, rx, ry, rng.uniform(0.0, 0.2))
        else:
            shape = silhouette(p["shape"], h, w, rng)
            sh, sw = shape.shape
            # Scaled so that its box covers about 1.4x the share.
            bh = int(np.clip(np.sqrt(1.4 * share * h * w * sh / sw), 4, 4 * h)) * SCALE
            bw = max(4, int(bh * sw / sh))
            box = transform.resize(shape.astype(np.float64), (bh, bw), order=0) > 0.5
            top = int(cy * h * SCALE - bh / 2)
            left = int(cx * w * SCALE - bw / 2)
            y0, x0 = max(top, 0), max(left, 0)
            y1, x1 = min(top + bh, h * SCALE), min(left + bw, w * SCALE)
            if y1 > y0 and x1 > x0:
                inside[y0:y1, x0:x1] |= box[y0 - top : y1 - top, x0 - left : x1 - left]
    if not inside.any():
        inside[(h * SCALE) // 2 - SCALE : (h * SCALE) // 2 + SCALE,
               (w * SCALE) // 2 - SCALE : (w * SCALE) // 2 + SCALE] = True
    return inside


def draw_kind(rng, index):
    """The parameters of drawn shot `index`."""
    w, h = SIZES[rng.integers(len(SIZES))]
    bright = rng.uniform(70, 250)
    cyan = rng.uniform(0, 1) ** 1.5
    blue = (bright * rng.uniform(0.0, 0.3), bright * (0.15 + 0.45 * cyan), bright)
    kind_roll = rng.uniform()
    if kind_roll < 0.5:
        source = COLOUR[rng.integers(len(COLOUR))]
    elif kind_roll < 0.8:
        source = GREY[rng.integers(len(GREY))]
    else:
        source = COLOUR[rng.integers(len(COLOUR))] if rng.uniform() < 0.5 else GREY[rng.integers(len(GREY))]
    shape = "blob" if rng.uniform() < 0.65 else SILHOUETTES[rng.integers(len(SILHOUETTES))]
    subjects = 1 if rng.uniform() < 0.6 else int(rng.integers(2, 5))
    fills = rng.uniform() < 0.12
    share = rng.uniform(0.45, 0.85) if fills else float(np.exp(rng.uniform(np.log(0.01), np.log(0.6))))
    strands = 0 if rng.uniform() < 0.3 else int(np.exp(rng.uniform(np.log(5), np.log(400))))
    holds = rng.uniform()
    return dict(
        name=f"drawn-{index:03d}", size=(w, h), source=source, shape=shape, subjects=subjects,
        fills=bool(fills), share=round(share, 3), feather=round(rng.uniform(0.3, 3.0), 2),
        strands=strands, reach=round(rng.uniform(4, 30), 1),
        blue=tuple(round(c) for c in blue), falloff=round(rng.uniform(0, 0.5), 2),
        wrinkles=round(rng.uniform(0, 0.12), 3), spill=round(rng.uniform(0, 0.4), 2),
        spill_reach=round(rng.uniform(1, 5), 1), noise=round(rng.uniform(0, 8), 1),
        # A patch of blue on the subject (a shirt, a sky), or thin blue lines across it, of this
        # share of the backdrop's blueness.
        blue_patch=round(rng.uniform(0.2, 1.0), 2) if holds < 0.2 else 0,
        blue_lines=round(rng.uniform(0.3, 1.0), 2) if 0.2 <= holds < 0.3 else 0)


def curls(inside, rng, count, reach, opacity):
    """Curls: strands from the blob's border outwards that coil as they go (loops of 1.5 to 4
    pixels), each of its own opacity."""
    h, w = inside.shape
    hair = np.zeros(inside.shape, np.float64)
    border = np.argwhere(inside & ~ndimage.binary_erosion(inside, iterations=2))
    cy, cx = np.argwhere(inside).mean(0)
    for _ in range(count):
        y0, x0 = border[rng.integers(len(border))]
        heading = np.arctan2(y0 - cy, x0 - cx) + rng.normal(0, 0.4)
        length = rng.uniform(0.5, 1.0) * reach * SCALE
        radius = rng.uniform(1.5, 4) * SCALE
        pitch = rng.uniform(1.2, 2.5) * radius  # how far the coil moves out a loop
        phase = rng.uniform(0, 2 * np.pi)
        t = np.arange(0, length, 0.5 * SCALE)
        turn = 2 * np.pi * t / pitch * rng.choice([-1, 1]) + phase
        along = t - 3 * SCALE + radius * np.cos(turn)
        across = radius * np.sin(turn)
        ys = y0 + along * np.sin(heading) + across * np.cos(heading)
        xs = x0 + along * np.cos(heading) - across * np.sin(heading)
        alpha = rng.uniform(*opacity)
        for k in range(len(t) - 1):
            rr, cc = draw.line(int(round(ys[k])), int(round(xs[k])), int(round(ys[k + 1])),
                               int(round(xs[k + 1])))
            keep = (rr >= 0) & (rr < h) & (cc >= 0) & (cc < w)
            hair[rr[keep], cc[keep]] = np.maximum(hair[rr[keep], cc[keep]], alpha)
    return hair


# The kinds of the fresh drawn shots, and how often each is drawn.
KINDS = [("plain", 0.2), ("fur", 0.115), ("flyaway", 0.115), ("curls", 0.115), ("motion", 0.11),
         ("veil", 0.115), ("small-hairy", 0.115), ("sticker", 0.115)]
# The colours of veils: white or grey cloth, smoke, tinted glass (R, G, B).
VEILS = [(235, 235, 230), (200, 195, 190), (150, 150, 150), (110, 105, 100), (190, 220, 200),
         (230, 200, 170), (240, 220, 230)]


def draw_fresh(rng, index):
    """The parameters of fresh drawn shot `index`: a plain shot's, changed by its kind."""
    roll = rng.uniform()
    kind = KINDS[-1][0]
    for name, weight in KINDS:
        if roll < weight:
            kind = name
            break
        roll -= weight
    p = draw_kind(rng, index)
    p["name"] = f"fresh-{index:03d}"
    p["kind"] = kind
    if kind == "fur":
        # Dense short fur all round.
        p["strands"] = int(rng.integers(600, 2500))
        p["reach"] = round(rng.uniform(2.5, 8), 1)
        p["hair_opacity"] = (0.3, 0.9)
        p["hair_start"] = 2
    elif kind == "flyaway":
        # Long faint strands over the hair drawn as usual.
        p["flyaway"] = int(rng.integers(10, 100))
        p["flyaway_reach"] = round(rng.uniform(30, 90), 1)
    elif kind == "curls":
        p["strands"] = int(rng.integers(40, 300))
        p["reach"] = round(rng.uniform(10, 40), 1)
        p["curl"] = True
    elif kind == "motion":
        p["motion"] = round(rng.uniform(4, 24), 1)
        p["motion_angle"] = round(rng.uniform(0, np.pi), 2)
    elif kind == "veil":
        p["blue_patch"] = p["blue_lines"] = 0
        p["veil"] = round(rng.uniform(0.2, 0.7), 2)  # its opacity, give or take a tenth
        p["veil_share"] = round(rng.uniform(0.08, 0.4), 3)
        p["veil_colour"] = VEILS[rng.integers(len(VEILS))]
        p["veil_alone"] = bool(rng.uniform() < 0.15)
        p["fills"] = False
        p["share"] = round(min(p["share"], 0.35), 3)
    elif kind == "small-hairy":
        p["fills"] = False
        p["share"] = round(float(np.exp(rng.uniform(np.log(0.004), np.log(0.05)))), 4)
        p["subjects"] = int(rng.integers(1, 4))
        p["strands"] = int(rng.integers(100, 400))
        p["reach"] = round(rng.uniform(6, 30), 1)
    elif kind == "sticker":
        p["blue_patch"] = p["blue_lines"] = 0
        p["fills"] = False
        p["shape"] = "blob"
        p["subjects"] = int(rng.integers(1, 3))
        p["share"] = round(max(p["share"], 0.06), 3)
        p["stickers"] = [round(float(np.exp(rng.uniform(np.log(0.002), np.log(0.1)))), 4)
                         for _ in range(int(rng.integers(1, 3)))]
    return p


def describe(kind):
    keys = ["size", "source", "shape", "subjects", "fills", "share", "feather", "strands", "reach",
            "blue", "falloff", "wrinkles", "spill", "noise", "blue_patch", "blue_lines", "flyaway",
            "flyaway_reach", "motion", "veil", "veil_share", "veil_colour", "veil_alone",
            "stickers"]
    out = []
    for k in keys:
        if k not in kind:
            continue
        v = kind[k]
        if k == "size":
            v = f"{v[0]}x{v[1]}"
        elif k in ("blue", "veil_colour", "stickers"):
            v = "/".join(str(c) for c in v)
        elif isinstance(v, bool):
            v = "yes" if v else "no"
        out.append(f"{k}={v}")
    return " ".join(out)


def place_stickers(truth, shares, rng):
    """Compact patches (discs, ellipses, rounded squares) of these shares of the subject, each
    wholly inside its opaque part, a few pixels from its edge; empty when none fits."""
    h, w = truth.shape
    subject = int((truth >= 128).sum())
    core = ndimage.binary_erosion(truth == 255, iterations=3)
    yy, xx = np.mgrid[0:h, 0:w]
    marks = np.zeros((h, w), bool)
    for share in shares:
        area = max(4.0, share * subject)
        for _ in range(60):
            aspect = rng.uniform(0.6, 1.6)
            ry = np.sqrt(area / np.pi / aspect)
            rx = ry * aspect
            cy, cx = rng.uniform(0, h), rng.uniform(0, w)
            dy, dx = (yy - cy) / ry, (xx - cx) / rx
            form = rng.integers(3)
            if form == 2:  # a rounded square
                shape = np.abs(dy) ** 4 + np.abs(dx) ** 4 < 1
            else:
                shape = dy * dy + dx * dx < 1
            if shape.any() and not (shape & ~core).any():
                marks |= shape
                break
    return marks


def motion_kernel(length, angle):
    """A line `length` pixels long at `angle`, as a normalized kernel."""
    size = int(np.ceil(length)) | 1
    kernel = np.zeros((size, size))
    c = size // 2
    for t in np.linspace(-length / 2, length / 2, 4 * size):
        kernel[int(round(c + t * np.sin(angle))), int(round(c + t * np.cos(angle)))] += 1
    return kernel / kernel.sum()


def drawn_shot(kind, rng):
    w, h = kind["size"]
    inside = drawn_matte(h, w, rng, kind)
    subject = fitted(picture(kind["source"]), h, w)
    hi = ndimage.gaussian_filter(inside.astype(np.float64), kind["feather"] * SCALE)
    if kind["strands"] > 0:
        if kind.get("curl"):
            hair = curls(inside, rng, kind["strands"], kind["reach"], (0.35, 1.0))
        else:
            hair = strands(inside, rng, kind["strands"], kind["reach"],
                           kind.get("hair_opacity", (0.35, 1.0)), kind.get("hair_start", 4))
        hi = np.maximum(hi, hair)
    if kind.get("flyaway"):
        hi = np.maximum(hi, strands(inside, rng, kind["flyaway"], kind["flyaway_reach"], (0.1, 0.4)))
    if kind.get("veil_alone"):
        hi[:] = 0
    lo = hi.reshape(h, SCALE, w, SCALE).mean(axis=(1, 3))
    truth = np.clip(np.round(lo * 255), 0, 255).astype(np.uint8)
    back_blue = np.asarray(kind["blue"], np.float64)
    # Blue on the subject: a patch of it, or lines a pixel or two wide.
    tint = np.zeros((h, w), bool)
    if kind["blue_patch"]:
        yy, xx = np.mgrid[0:h, 0:w]
        cy, cx = np.argwhere(truth > 128).mean(0) if (truth > 128).any() else (h / 2, w / 2)
        r = np.sqrt((truth > 128).sum() / np.pi) * rng.uniform(0.3, 0.7)
        tint = (yy - cy - rng.normal(0, r / 2)) ** 2 + (xx - cx - rng.normal(0, r / 2)) ** 2 < r * r
        share = kind["blue_patch"]
    if kind["blue_lines"]:
        for _ in range(int(rng.integers(3, 12))):
            rr, cc = draw.line(int(rng.integers(h)), int(rng.integers(w)), int(rng.integers(h)),
                               int(rng.integers(w)))
            tint[rr, cc] = True
            if rng.uniform() < 0.5:
                tint[np.minimum(rr + 1, h - 1), cc] = True
        share = kind["blue_lines"]
    if tint.any():
        # The patch's blue: the backdrop's hue at `share` of its blueness over a dark grey.
        grey = rng.uniform(20, 90)
        target = back_blue.copy()
        blueness = target[2] - (target[0] + target[1]) / 2
        patch = np.array([grey, grey, grey + share * blueness])
        shade = rng.uniform(0.85, 1.15, (h, w))[:, :, None]
        subject = np.where(tint[:, :, None], patch[None, None, :] * shade, subject)
    if kind.get("stickers"):
        # Stickers of the backdrop's own blue, within a few levels of it.
        marks = place_stickers(truth, kind["stickers"], rng)
        colour = np.clip(back_blue * rng.uniform(0.97, 1.03) + rng.uniform(-3, 3, 3), 0, 255)
        subject = np.where(marks[:, :, None], colour[None, None, :], subject)
    a = truth.astype(np.float64)[:, :, None] / 255.0
    back = backdrop(h, w, rng, kind["blue"], kind["falloff"], kind["wrinkles"])
    depth = ndimage.distance_transform_edt(truth > 0)
    spill = kind["spill"] * np.exp(-depth / kind["spill_reach"])[:, :, None]
    subject = subject * (1 - spill) + back * spill
    front = a * np.clip(subject, 0, 255)  # the subject's light, by its coverage
    if kind.get("veil"):
        # A veil beside the subject, partly over it: the subject in front of it, the backdrop
        # behind; its opacity wavers by a tenth over it.
        ys, xs = np.nonzero(truth >= 128) if (truth >= 128).any() else ([h / 2], [w / 2])
        cy, cx = np.mean(ys) / h, np.mean(xs) / w
        share = kind["veil_share"]
        aspect = rng.uniform(0.6, 1.6)
        ry = np.sqrt(share / np.pi / aspect)
        rx = ry * aspect
        side = rng.uniform(0, 2 * np.pi)
        vx = np.clip(cx + np.cos(side) * rx * rng.uniform(0.3, 1.0), rx * 0.6, 1 - rx * 0.6)
        vy = np.clip(cy + np.sin(side) * ry * rng.uniform(0.3, 1.0), ry * 0.6, 1 - ry * 0.6)
        region = outline(h, w, rng, vx, vy, rx, ry, rng.uniform(0.05, 0.25)).astype(np.float64)
        region = ndimage.gaussian_filter(region, rng.uniform(1, 4) * SCALE)
        region = region.reshape(h, SCALE, w, SCALE).mean(axis=(1, 3))
        waver = ndimage.gaussian_filter(rng.normal(0, 1, (h, w)), rng.uniform(3, 12))
        waver = waver / max(np.abs(waver).max(), 1e-9) * 0.1
        veil = region * np.clip(kind["veil"] + waver, 0.15, 0.8)
        veil = np.round(veil * (1 - a[:, :, 0]) * 255) / 255  # what shows of it past the subject
        colour = np.asarray(kind["veil_colour"], np.float64)
        front = front + veil[:, :, None] * colour[None, None, :]
        total = a[:, :, 0] + veil
        truth = np.clip(np.round(total * 255), 0, 255).astype(np.uint8)
        a = total[:, :, None]
    if kind.get("motion"):
        # The subject moved while the shutter was open: its light and its coverage smeared alike
        # along a line, over a backdrop that stood still.
        kernel = motion_kernel(kind["motion"], kind["motion_angle"])
        a = ndimage.convolve(a[:, :, 0], kernel, mode="constant")[:, :, None]
        front = np.stack([ndimage.convolve(front[:, :, c], kernel, mode="constant")
                          for c in range(3)], axis=2)
        truth = np.clip(np.round(a[:, :, 0] * 255), 0, 255).astype(np.uint8)
        a = truth.astype(np.float64)[:, :, None] / 255.0
    pixels = front + (1 - a) * back
    pixels += rng.normal(0, kind["noise"], pixels.shape)
    pixels = np.clip(np.round(pixels), 0, 255).astype(np.uint8)
    return pixels, truth


# The sets of fresh drawn shots: each one's seeds (from the seed given, plus the shot's index), the
# prefix of its shots' names (None: the kind's own name) and the half it belongs to.
DRAWN = {
    "fresh": (20000, None, "tune"),
    "spent": (40000, "spent", "tune"),
    "test": (60000, "test", "test"),
}


def make(job):
    """Draws one shot into the folder; returns its line of shots.tsv."""
    folder, seed, which, i = job
    if which == "hand":
        shot_kind = SHOTS[i]
        rng = np.random.default_rng(seed + i)
        pixels, truth = shot(shot_kind, rng)
        name, line = shot_kind["name"], f"hand\thand\tphoto={shot_kind['photo']}"
    elif which == "plain":
        rng = np.random.default_rng(seed + 1000 + i)
        kind = draw_kind(rng, i)
        pixels, truth = drawn_shot(kind, rng)
        name, line = kind["name"], f"tune\tplain\t{describe(kind)}"
    else:
        offset, prefix, half = DRAWN[which]
        rng = np.random.default_rng(seed + offset + i)
        kind = draw_fresh(rng, i)
        pixels, truth = drawn_shot(kind, rng)
        name = kind["name"] if prefix is None else f"{prefix}-{i:03d}"
        line = f"{half}\t{kind['kind']}\t{describe(kind)}"
    Image.fromarray(pixels, "RGB").save(Path(folder) / f"{name}.bmp")
    Image.fromarray(truth, "L").save(Path(folder) / f"{name}.pgm")
    return f"{name}\t{line}"


PLAIN = 300  # drawn shots of the plain kind, all of the tune set
FRESH = 480  # fresh drawn shots, all of the tune set
SPENT = 240  # the round before's test set, now of the tune set
HELD_OUT = 240  # drawn shots of the test set


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    sets = sys.argv[3] if len(sys.argv) > 3 else "all"
    if sets not in ("tune", "all"):
        sys.exit("usage: make_shots.py FOLDER [SEED [tune|all]]")
    jobs = [(str(folder), seed, "hand", i) for i in range(len(SHOTS))]
    jobs += [(str(folder), seed, "plain", i) for i in range(PLAIN)]
    jobs += [(str(folder), seed, "fresh", i) for i in range(FRESH)]
    jobs += [(str(folder), seed, "spent", i) for i in range(SPENT)]
    # With "tune", the test set's shots are not drawn at all.
    if sets == "all":
        jobs += [(str(folder), seed, "test", i) for i in range(HELD_OUT)]
    with multiprocessing.Pool(2) as pool:
        lines = pool.map(make, jobs, chunksize=4)
    (folder / "shots.tsv").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
