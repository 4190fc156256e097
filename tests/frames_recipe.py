#!/usr/bin/python3
"""The frames guide's recipes for one machine (docs/frames.md), taken from the guide as they are
written and run with this bluekey on clips made by ffmpeg as phones and cameras make them:

- pixels that are not square (stored 144 x 108, shown 192 x 108);
- a display matrix that turns a clip stored on its side upright, with sound, as phones write it;
- frames at uneven times (a 30-a-second clip with frames left out) and sound;
- 10 bits a channel;
- HDR (PQ), through the guide's SDR copy;
- interlaced, through the guide's lines that split it a frame a field;
- a background of odd width and height, which the join pads to the even size H.264 needs.

Each clip shows, as a player shows it, a white square subject and a red and a green mark in two
corners in front of a blue backdrop. Each composite must hold the square as a square, the marks
where the clip shows them (so at the size and the turn it is shown), the backdrop keyed out, and
the joined clip the clip's length and its sound. The Japanese guide's recipes must be the same
text.

    frames_recipe.py [--if-present] BLUEKEY

Needs ffmpeg and ffprobe (Debian: ffmpeg); with --if-present, exits 77 (skipped) when they are
missing, and says so in the file BLUEKEY_TEST_NOTE names, if it names one. KEEP=1 keeps the clips and what the recipes made of them, and prints where.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The background: a plain grey that the key shows wherever the backdrop was (a clip's "plate" may
# give it another size).
PLATE = (256, 224)
GREY = 60


def make_plate(size, folder):
    run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c=0x{GREY:02x}{GREY:02x}{GREY:02x}:"
         f"s={size[0]}x{size[1]},format=bgr24", "-frames:v", "1", "-pix_fmt", "bgr24", "plate.bmp"], cwd=folder)


def guide_blocks(path):
    """The sh blocks of the guide's section for one machine, as written."""
    text = open(path, encoding="utf-8").read()
    section = re.split(r"^## ", text, flags=re.M)[1]
    return re.findall(r"^```sh\n(.*?)^```", section, flags=re.M | re.S)


def scripts(blocks):
    """What a user runs for each kind of clip, from the guide's blocks: the recipe; for an HDR clip,
    the SDR copy and the recipe on it in place of shot.mp4; for interlaced footage, the recipe with
    its second and third lines (the rate and the split) replaced."""
    recipe = blocks[0]
    hdr = [b for b in blocks if "tonemap" in b]
    interlaced = [b for b in blocks if "bwdif" in b]
    assert len(hdr) == 1 and len(interlaced) == 1, "the guide's blocks for HDR and interlaced clips"
    lines = recipe.splitlines(keepends=True)
    assert lines[1].startswith("rate=") and lines[2].startswith("ffmpeg "), lines[:3]
    return {"recipe": recipe, "hdr": hdr[0] + recipe.replace("shot.mp4", "shot-sdr.mp4"),
            "interlaced": "".join(lines[:1]) + interlaced[0] + "".join(lines[3:])}


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    assert result.returncode == 0, f"{' '.join(args)}: {result.stderr[-2000:]}"
    return result.stdout


def probe(path, entries, stream="v:0"):
    """ffprobe's values for `entries` of the stream, by name."""
    out = run(["ffprobe", "-v", "error", "-select_streams", stream, "-count_frames",
               "-show_entries", entries, "-of", "default=nw=1", path])
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def read_bitmap(path):
    """A 24-bit bitmap as (width, height, rows of (r, g, b) from the top)."""
    data = open(path, "rb").read()
    assert data[:2] == b"BM", path
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24, (path, bits)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        at = offset + (abs(height) - 1 - y if height > 0 else y) * stride
        row = data[at:at + width * 3]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, len(row), 3)])
    return width, abs(height), rows


def region(rows, test):
    """The bounding box (left, top, right, bottom, inclusive) and centre of the pixels `test` takes."""
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if test(pixel, x, y):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs), min(ys), max(xs), max(ys)), (sum(xs) / len(xs), sum(ys) / len(ys))


def subject(p):
    """White, or the light grey a tone mapping makes of it (the red and green marks are dark)."""
    return min(p) > 110


def red(p):
    return p[0] > 100 and p[0] > 2 * max(p[1], p[2])


def green(p):
    return p[1] > 100 and p[1] > 2 * max(p[0], p[2])


def scene(width, height, square, rate, speed=0):
    """The clip as a player shows it, width x height: a blue backdrop, a white square subject of
    side `square` (in the middle, or moving right `speed` pixels a second from a quarter of the
    width), a red mark at the top left and a green one at the bottom right, each 8 pixels wide
    and 4 from the edges."""
    x = f"{width // 4}+t*{speed}" if speed else str((width - square) // 2)
    return (f"color=c=blue:s={width}x{height}:r={rate}[backdrop];"
            f"color=c=white:s={square}x{square}:r={rate}[subject];"
            f"[backdrop][subject]overlay=x='{x}':y={(height - square) // 2}:shortest=1,"
            f"drawbox=x=4:y=4:w=8:h=8:color=red:t=fill,"
            f"drawbox=x={width - 12}:y={height - 12}:w=8:h=8:color=0x00ff00:t=fill")


# Each clip: its name, the size it is shown at, the side of its square, its length in seconds, the
# rate of the frames the recipe makes of it, and the ffmpeg arguments that make it as shot.mp4
# from the scene (`{scene}`) and a tone (`{tone}`).
TONE = "sine=frequency=440:sample_rate=48000"
# SDR made HDR: PQ (SMPTE 2084) in BT.2020, 10 bits.
TO_HDR = ("format=yuv444p,zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=smpte2084:p=bt2020:m=bt2020nc:"
          "r=tv:npl=100,format=yuv420p10le")
CLIPS = [
    {"name": "pixels not square (stored 144 x 108, 4:3 pixels)", "shown": (192, 108), "square": 48,
     "seconds": 1, "rate": 12,
     "make": [["-f", "lavfi", "-i", "{scene},scale=144:108,setsar=4/3", "-t", "1",
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "shot.mp4"]]},
    # Stored on its side, as the camera saw it, and a display matrix that turns it upright: the
    # `rotate` tag is how this ffmpeg writes one, and what phones' clips show as.
    {"name": "a display matrix (stored 192 x 108, shown upright), with sound", "shown": (108, 192),
     "square": 40, "seconds": 1, "rate": 12, "sound": True, "side data": True,
     "make": [["-f", "lavfi", "-i", "{scene},transpose=clock", "-f", "lavfi", "-i", "{tone}", "-t", "1",
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "stored.mp4"],
              ["-i", "stored.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "shot.mp4"]]},
    # Frames 3 to 6 of every 10 left out, their times kept: 36 frames over 2 seconds.
    {"name": "frames at uneven times, with sound", "shown": (160, 90), "square": 30, "seconds": 2,
     "rate": 30, "sound": True, "speed": 20,
     "make": [["-f", "lavfi", "-i", "{scene},select='not(between(mod(n,10),3,6))'", "-f", "lavfi",
               "-i", "{tone}", "-t", "2", "-vsync", "vfr", "-c:v", "libx264", "-pix_fmt", "yuv420p",
               "-c:a", "aac", "shot.mp4"]]},
    {"name": "10 bits a channel", "shown": (160, 90), "square": 40, "seconds": 1, "rate": 12,
     "ten bits": True,
     "make": [["-f", "lavfi", "-i", "{scene}", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p10le",
               "shot.mp4"]]},
    {"name": "HDR (PQ, BT.2020, 10 bits), through the guide's SDR copy", "shown": (160, 90),
     "square": 40, "seconds": 1, "rate": 12, "ten bits": True, "script": "hdr",
     "make": [["-f", "lavfi", "-i", "{scene}," + TO_HDR, "-t", "1", "-color_primaries", "bt2020",
               "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-c:v", "libx264",
               "shot.mp4"]]},
    # 50 fields a second of a square moving 96 pixels a second: two pixels from one field to the
    # next, which a frame of both fields shows as a comb.
    {"name": "interlaced (25 frames, 50 fields a second), one frame a field", "shown": (192, 96),
     "square": 32, "seconds": 1, "rate": 50, "speed": 96, "script": "interlaced",
     "make": [["-f", "lavfi", "-i", "{scene}", "-vf", "tinterlace=mode=interleave_top,setfield=tff",
               "-t", "1", "-c:v", "libx264", "-x264-params", "interlaced=1", "-pix_fmt", "yuv420p",
               "shot.mp4"]]},
    # H.264 in 4:2:0 colour takes even sizes only: the join pads the odd column and row.
    {"name": "a background of odd size (257 x 225), with sound", "shown": (160, 90), "square": 30,
     "seconds": 1, "rate": 12, "sound": True, "plate": (257, 225),
     "make": [["-f", "lavfi", "-i", "{scene}", "-f", "lavfi", "-i", "{tone}", "-t", "1",
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "shot.mp4"]]},
]


def tone_hz(path):
    """The sound's length in seconds and its pitch, by counting where its wave crosses zero."""
    samples = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-ac", "1", "-ar", "8000",
                              "-f", "s16le", "-"], capture_output=True, check=True).stdout
    values = struct.unpack(f"<{len(samples) // 2}h", samples)
    loud = [v for v in values if abs(v) > 1000]
    assert len(loud) > len(values) // 2, "the sound is mostly silent"
    crossings = sum(1 for a, b in zip(values, values[1:]) if (a < 0) != (b < 0))
    seconds = len(values) / 8000
    return seconds, crossings / 2 / seconds


def check_clip(clip, scripts, bluekey, work):
    folder = os.path.join(work, f"clip{CLIPS.index(clip)}")
    os.makedirs(folder)
    os.symlink(bluekey, os.path.join(folder, "bluekey"))
    width, height = clip["shown"]
    square = clip["square"]
    values = {"scene": scene(width, height, square, clip["rate"], clip.get("speed", 0)), "tone": TONE}
    for args in clip["make"]:
        run(["ffmpeg", "-v", "error", "-y", *[a.format(**values) for a in args]], cwd=folder)
    plate = clip.get("plate", PLATE)
    make_plate(plate, folder)
    shot = os.path.join(folder, "shot.mp4")
    made = probe(shot, "stream=pix_fmt,field_order,nb_read_frames")
    # The clip is of the kind named: what a phone's or a camera's clip shows to ffprobe.
    if clip.get("side data"):
        csv = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=r_frame_rate",
                   "-of", "csv=p=0", shot]).strip()
        assert csv.endswith(","), f"the display matrix does not show in ffprobe's csv: {csv!r}"
    if clip.get("ten bits"):
        assert "10" in made["pix_fmt"], made
    if clip.get("script") == "interlaced":
        assert made["field_order"] == "tt", f"the clip is not interlaced: {made}"
    frames = int(made["nb_read_frames"])
    note = ""
    if clip.get("script") == "hdr":
        # Split as it is, the backdrop would not key out: the guide's reason for the SDR copy.
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", shot, "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "bgr24", "-"], capture_output=True, check=True).stdout
        at = (height // 2 * width + width - 6) * 3
        b, g, r = raw[at:at + 3]
        blueness = b - (r + g) // 2
        assert blueness < 140, f"the HDR backdrop split as it is has a blueness of {blueness}"
        note = f"; split without the copy, its backdrop's blueness would be {blueness}"

    result = subprocess.run(["sh", "-e", "-c", scripts[clip.get("script", "recipe")]], cwd=folder,
                            capture_output=True, text=True,
                            env={**os.environ, "PATH": folder + os.pathsep + os.environ["PATH"]})
    assert result.returncode == 0, f"the recipe failed: {result.stderr[-2000:]}"

    # Every frame composited, at the clip's own rate: one for each 1/rate of its length, so that
    # frames left out are made up for and the joined clip keeps its length.
    composites = sorted(os.listdir(os.path.join(folder, "out")))
    expected = round(clip["seconds"] * clip["rate"])
    assert len(composites) == expected, (len(composites), expected, f"{frames} frames in the clip")
    assert composites[0] == "00001.bmp" and composites == sorted(os.listdir(os.path.join(folder, "frames")))

    # Where the marks are, whose edges a chroma subsampled in fields can turn grey.
    def corner(x, y):
        return (x < 16 and y < 16) or (x >= width - 16 and y >= height - 16)

    # Each composite: the square a square of its side, the marks where the clip shows them, the
    # backdrop keyed out to the background's grey.
    for name in [composites[0], composites[len(composites) // 2], composites[-1]]:
        w, h, rows = read_bitmap(os.path.join(folder, "out", name))
        assert (w, h) == plate, (name, w, h)
        box = region(rows, lambda p, x, y: subject(p) and not corner(x, y))
        assert box, f"{name}: no subject"
        (left, top, right, bottom), _ = box
        side = (right - left + 1, bottom - top + 1)
        assert abs(side[0] - side[1]) <= 1 and abs(side[0] - square) <= 2, \
            f"{name}: the square subject of side {square} came out {side[0]} x {side[1]}"
        for mark, test, at in [("red", red, (8, 8)), ("green", green, (width - 8, height - 8))]:
            found = region(rows, lambda p, x, y, test=test: test(p))
            assert found, f"{name}: no {mark} mark"
            centre = found[1]
            assert abs(centre[0] - at[0]) <= 2 and abs(centre[1] - at[1]) <= 2, \
                f"{name}: the {mark} mark is at {centre}, where the clip shows it at {at}"
        backdrop = rows[height // 2][width - 6]
        assert backdrop == (GREY, GREY, GREY), f"{name}: the backdrop came out {backdrop}"
    if clip.get("speed"):
        # A moving square: in the last frame (the loop's last, whose square's left `left` is) it is
        # where the clip has it then.
        last = width // 4 + (clip["seconds"] - 1 / clip["rate"]) * clip["speed"]
        assert abs(left - last) <= 2, f"the last frame shows the square at {left}, the clip at {last:.1f}"

    # The joined clip: the background's size (an odd side one more, padded black), the clip's
    # length, its sound.
    joined = os.path.join(folder, "composite.mp4")
    video = probe(joined, "stream=width,height,duration,nb_read_frames")
    even = (plate[0] + plate[0] % 2, plate[1] + plate[1] % 2)
    assert (int(video["width"]), int(video["height"])) == even, video
    if even != plate:
        first = subprocess.run(["ffmpeg", "-v", "error", "-i", joined, "-frames:v", "1", "-f", "rawvideo",
                                "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
        pixel = lambda x, y: first[(y * even[0] + x) * 3:(y * even[0] + x) * 3 + 3]
        # Away from the corners, where the colour's 2 x 2 blocks mix the pad with the picture.
        for x, y, what in [(even[0] - 1, even[1] // 2, "the padded column"),
                           (even[0] // 2, even[1] - 1, "the padded row"),
                           (even[0] - 3, even[1] // 2, "the background beside it")]:
            level = max(pixel(x, y))
            assert (level < 24) == (what != "the background beside it"), f"{what} at {x}, {y}: {pixel(x, y)}"
    assert int(video["nb_read_frames"]) == expected, video
    assert abs(float(video["duration"]) - clip["seconds"]) < 1.5 / clip["rate"], video
    has_sound = "codec_type=audio" in run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                                            "-of", "default=nw=1", joined])
    assert has_sound == clip.get("sound", False), f"sound in the joined clip: {has_sound}"
    if has_sound:
        seconds, pitch = tone_hz(joined)
        original, _ = tone_hz(shot)
        assert abs(seconds - original) < 0.05 and abs(pitch - 440) < 5, \
            f"the sound: {seconds:.3f} s at {pitch:.1f} Hz, the clip's {original:.3f} s at 440 Hz"
    return f"{len(composites)} frames of {width} x {height} from {frames}" + \
        (", sound kept" if has_sound else "") + note


def main():
    args = sys.argv[1:]
    if_present = args[:1] == ["--if-present"]
    args = args[1:] if if_present else args
    if len(args) != 1:
        print(__doc__)
        return 2
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        print("ffmpeg or ffprobe is not installed (Debian: ffmpeg)")
        if if_present:
            # Said where CTest prints it after the tests, when it asks (BLUEKEY_TEST_NOTE).
            if os.environ.get("BLUEKEY_TEST_NOTE"):
                with open(os.environ["BLUEKEY_TEST_NOTE"], "w", encoding="utf-8") as f:
                    f.write("skipped: ffmpeg or ffprobe is not installed (Debian: ffmpeg)\n")
            return 77
        return 1
    bluekey = os.path.abspath(args[0])
    blocks = guide_blocks(os.path.join(ROOT, "docs", "frames.md"))
    failed = 0
    if guide_blocks(os.path.join(ROOT, "docs", "frames.ja.md")) != blocks:
        print("FAIL the Japanese guide's recipes are not the English guide's")
        failed += 1
    try:
        steps = scripts(blocks)
    except AssertionError as error:
        print(f"FAIL {error}")
        return 1
    work = tempfile.mkdtemp(prefix="bluekey-frames-")
    try:
        for clip in CLIPS:
            try:
                print(f"ok   {clip['name']}: {check_clip(clip, steps, bluekey, work)}")
            except AssertionError as error:
                print(f"FAIL {clip['name']}: {error}")
                failed += 1
    finally:
        if not os.environ.get("KEEP"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(work)
    print(f"the frames recipe: {len(CLIPS) - min(failed, len(CLIPS))} of {len(CLIPS)} clips right")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
