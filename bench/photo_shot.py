#!/usr/bin/python3
"""Makes the benchmark's photographed shot: a 1920 x 1080 frame as a user shoots it, a photograph
(scikit-image's cat) on a lit, wrinkled, noisy blue backdrop, cut by a feathered edge with hair-like
strands, with the backdrop's blue spilled on the subject's edge. The shot is made by bench/suggest's
shot(), scaled to fill the frame (its edge and strands soften as a lens softens them), and given
the sensor noise of a 1080p frame, pixel by pixel. Writes a 24-bit bitmap, as the tool reads it.

    photo_shot.py OUTPUT.bmp [SEED]
"""
import sys
from pathlib import Path

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent / "suggest"))
from make_shots import shot  # noqa: E402

WIDTH, HEIGHT = 1920, 1080

# blob: centre x, centre y, radius x, radius y (fractions of the width and height), wobble.
KIND = dict(name="cat", photo="chelsea", blob=(0.5, 0.55, 0.3, 0.4, 0.12), feather=2.0,
            strands=300, reach=20, blue=(20, 60, 200), falloff=0.3, wrinkles=0.06, spill=0.3,
            spill_reach=3, noise=4)


def frame(seed):
    rng = np.random.default_rng(seed)
    pixels, _ = shot(KIND, rng)
    h, w = pixels.shape[:2]
    scale = max(WIDTH / w, HEIGHT / h)
    size = (round(w * scale), round(h * scale))
    big = np.asarray(Image.fromarray(pixels, "RGB").resize(size, Image.BICUBIC), np.float64)
    top, left = (size[1] - HEIGHT) // 2, (size[0] - WIDTH) // 2
    big = big[top : top + HEIGHT, left : left + WIDTH]
    big += rng.normal(0, KIND["noise"], big.shape)
    return np.clip(np.round(big), 0, 255).astype(np.uint8)


def main():
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 26
    Image.fromarray(frame(seed), "RGB").save(sys.argv[1])


if __name__ == "__main__":
    main()
