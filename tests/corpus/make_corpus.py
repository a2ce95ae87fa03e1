#!/usr/bin/python3
"""Writes the corpus of good, unusual and broken picture files that the
robustness tests open and add as stamps, and that seeds the decoder fuzzer.

    make_corpus.py OUTPUT_FOLDER

Writes OUTPUT_FOLDER/files/<name> (the pictures), OUTPUT_FOLDER/expected/<name>.rgba
(the raw RGBA8 pixels a picture must decode to, rows top to bottom) and
OUTPUT_FOLDER/manifest.tsv, one line per picture file:

    name <TAB> expectation <TAB> width <TAB> height <TAB> tolerance

where expectation is
    accept  it must decode to the expected pixels, each channel within tolerance;
    refuse  it must be refused: anything it could decode to would be wrong;
    either  it may be refused, but if it decodes, it must be the expected pixels.

PNG files are built here byte by byte, so every field is known. JPEG files (and
one GIF) come from ImageMagick's convert; JPEG is lossy, hence a tolerance. JPEG
files with faults that change no pixel must decode exactly as the intact file
does in libjpeg-turbo's djpeg, which also decodes each of them to those same
pixels here. The output is the same on every run: the random bytes come from a
fixed seed. Needs only Python's standard library, convert and djpeg.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# ---------------------------------------------------------------- pictures


def rgba_sample(width, height):
    """Every pixel different from its neighbours, alpha running through 0..255."""
    return [
        [
            ((x * 53 + y * 7) % 256, (y * 41 + x * 3) % 256, (x * 29 + y * 31 + 11) % 256,
             (x * 37 + y * 71) % 256 if (x + y) % 3 else (255 if x % 2 else 0))
            for x in range(width)
        ]
        for y in range(height)
    ]


def opaque(pixels):
    return [[(r, g, b, 255) for (r, g, b, _) in row] for row in pixels]


def blocks(width, height, colours, block=8):
    """Flat blocks aligned with JPEG's 8 x 8 cells, so that lossy coding stays close."""
    per_row = max(1, width // block)
    return [
        [colours[((y // block) * per_row + x // block) % len(colours)] + (255,) for x in range(width)]
        for y in range(height)
    ]


def smooth(width, height):
    """A gentle gradient: JPEG keeps it within a few levels."""
    return [[(40 + x * 5, 60 + y * 4, 200 - x * 2 - y * 2, 255) for x in range(width)] for y in range(height)]


JPEG_COLOURS = [(200, 40, 40), (40, 160, 60), (50, 70, 200), (128, 128, 128)]

# ---------------------------------------------------------------- PNG


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def ihdr(width, height, depth, colour_type, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))


def pack_row(samples, depth):
    """Samples of one row into bytes: big-endian for 16 bits, packed from the high bit below 8."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    per_byte = 8 // depth
    for i in range(0, len(samples), per_byte):
        byte = 0
        group = samples[i:i + per_byte]
        for j, s in enumerate(group):
            byte |= s << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def image_data(rows, depth, interlace):
    """Filter type 0 rows, or Adam7's seven reduced pictures one after another."""
    if not interlace:
        return b"".join(b"\x00" + pack_row(r, depth) for r in rows)
    out = b""
    height, width = len(rows), len(rows[0]) // samples_per_pixel_of(rows)
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, height, dy):
            picked = []
            for x in range(x0, width, dx):
                n = samples_per_pixel_of(rows)
                picked += rows[y][x * n:(x + 1) * n]
            if picked:
                out += b"\x00" + pack_row(picked, depth)
    return out


_samples_per_pixel = {}


def samples_per_pixel_of(rows):
    return _samples_per_pixel[id(rows)]


def png(width, height, depth, colour_type, rows, extra=b"", interlace=0, after_idat=b""):
    """rows: one list of samples per row, channels interleaved."""
    _samples_per_pixel[id(rows)] = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    data = zlib.compress(image_data(rows, depth, interlace), 9)
    return (SIGNATURE + ihdr(width, height, depth, colour_type, interlace) + extra + chunk(b"IDAT", data) +
            after_idat + chunk(b"IEND", b""))


def flat(pixels, channels):
    return [[v for p in row for v in p[:channels]] for row in pixels]


def sixteen(v):
    # High byte v, low byte different from it but less than 128 away, so that
    # taking the high byte and rounding v / 257 agree, while taking the low
    # byte does not.
    return v * 256 + (v ^ 0x3F)


def chunk_spans(data):
    """(kind, start of length field, start of data, end of CRC) for every chunk."""
    spans, at = [], len(SIGNATURE)
    while at + 8 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        spans.append((data[at + 4:at + 8], at, at + 8, at + 12 + length))
        at += 12 + length
    return spans


def find_chunk(data, kind):
    return next(s for s in chunk_spans(data) if s[0] == kind)


def exif_orientation_6():
    # A little-endian TIFF header with one IFD entry: Orientation (0x0112) = 6,
    # "turn 90 degrees clockwise to view".
    return b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + \
        struct.pack("<I", 0)


# ---------------------------------------------------------------- JPEG


def convert_tool():
    tool = shutil.which("convert")
    if not tool:
        sys.exit("make_corpus.py: ImageMagick's convert is missing (scripts/deps installs it)")
    return tool


def jpeg(pixels, *options, gray=False):
    height, width = len(pixels), len(pixels[0])
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.pgm" if gray else "in.ppm")
        with open(source, "wb") as f:
            if gray:
                f.write(b"P5\n%d %d\n255\n" % (width, height) + bytes(p[0] for row in pixels for p in row))
            else:
                f.write(b"P6\n%d %d\n255\n" % (width, height) +
                        bytes(v for row in pixels for p in row for v in p[:3]))
        target = os.path.join(tmp, "out.jpg")
        subprocess.run([convert_tool(), source, "-strip", *options, "jpg:" + target], check=True)
        with open(target, "rb") as f:
            return f.read()


def djpeg(data):
    """The pixels that libjpeg-turbo's own decoder gives for a colour JPEG."""
    tool = shutil.which("djpeg")
    if not tool:
        sys.exit("make_corpus.py: djpeg is missing (scripts/deps installs libjpeg-turbo-progs)")
    # djpeg warns about the faults (exit status 2), but decodes all the same.
    run = subprocess.run([tool, "-ppm"], input=data, capture_output=True)
    if run.returncode not in (0, 2):
        raise RuntimeError("djpeg failed: " + run.stderr.decode(errors="replace"))
    ppm = run.stdout
    magic, width, height, maxval, pixels = ppm.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    width, height = int(width), int(height)
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) + (255,) for x in range(width)]
            for y in range(height)]


def jpeg_segments(data):
    """(marker, start of marker) of every segment up to the first scan's data."""
    out, at = [], 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        out.append((marker, at))
        if marker == 0xDA:
            break
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    return out


def scan_starts(data):
    return [i for i in range(len(data) - 1) if data[i] == 0xFF and data[i + 1] == 0xDA]


def with_jpeg_size(data, width, height):
    for marker, at in jpeg_segments(data):
        if marker in (0xC0, 0xC1, 0xC2):
            return data[:at + 5] + struct.pack(">HH", height, width) + data[at + 9:]
    raise ValueError("no frame header")


# ---------------------------------------------------------------- corpus


class Corpus:
    def __init__(self, folder):
        self.files = os.path.join(folder, "files")
        self.expected = os.path.join(folder, "expected")
        os.makedirs(self.files, exist_ok=True)
        os.makedirs(self.expected, exist_ok=True)
        self.manifest = []

    def add(self, name, data, expectation, pixels=None, tolerance=0):
        with open(os.path.join(self.files, name), "wb") as f:
            f.write(data)
        width = height = 0
        if pixels is not None:
            height, width = len(pixels), len(pixels[0])
            with open(os.path.join(self.expected, name + ".rgba"), "wb") as f:
                f.write(bytes(v for row in pixels for p in row for v in p))
        self.manifest.append((name, expectation, width, height, tolerance))

    def write_manifest(self, folder):
        with open(os.path.join(folder, "manifest.tsv"), "w", encoding="utf-8") as f:
            for entry in self.manifest:
                f.write("\t".join(str(v) for v in entry) + "\n")


def add_pngs(c):
    rgba = rgba_sample(5, 4)
    c.add("rgba-8.png", png(5, 4, 8, 6, flat(rgba, 4)), "accept", rgba)
    c.add("rgb-8.png", png(5, 4, 8, 2, flat(rgba, 3)), "accept", opaque(rgba))

    gray = [[(x * 40 + y * 90) % 256 for x in range(6)] for y in range(3)]
    alpha = [[(x * 51 + y * 17) % 256 for x in range(6)] for y in range(3)]
    c.add("gray-8.png", png(6, 3, 8, 0, gray), "accept", [[(v, v, v, 255) for v in row] for row in gray])
    c.add("gray-alpha-8.png", png(6, 3, 8, 4, [[s for v, a in zip(g, al) for s in (v, a)] for g, al in zip(gray, alpha)]),
          "accept", [[(v, v, v, a) for v, a in zip(g, al)] for g, al in zip(gray, alpha)])
    gray2 = [[(x + y) % 4 for x in range(5)] for y in range(3)]
    c.add("gray-2bit.png", png(5, 3, 2, 0, gray2), "accept", [[(v * 85,) * 3 + (255,) for v in row] for row in gray2])

    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30), (200, 100, 50), (255, 255, 255)]
    trns = bytes([0, 128, 255, 7])  # entries past these four are opaque
    plte = chunk(b"PLTE", bytes(v for p in palette for v in p)) + chunk(b"tRNS", trns)
    indices = [[(x * 2 + y) % 6 for x in range(4)] for y in range(4)]

    def colour_of(i):
        return palette[i] + ((trns[i],) if i < len(trns) else (255,))

    c.add("palette-trns.png", png(4, 4, 8, 3, indices, plte), "accept",
          [[colour_of(i) for i in row] for row in indices])
    # A 2-bit picture has at most four palette entries.
    plte4 = chunk(b"PLTE", bytes(v for p in palette[:4] for v in p)) + chunk(b"tRNS", trns)
    indices4 = [[(x + y * 2) % 4 for x in range(5)] for y in range(3)]
    c.add("palette-2bit-trns.png", png(5, 3, 2, 3, indices4, plte4), "accept",
          [[colour_of(i) for i in row] for row in indices4])

    key = rgba[1][2][:3]
    keyed = [[p[:3] + ((0,) if p[:3] == key else (255,)) for p in row] for row in rgba]
    c.add("rgb-colour-key.png", png(5, 4, 8, 2, flat(rgba, 3), chunk(b"tRNS", struct.pack(">HHH", *key))),
          "accept", keyed)

    c.add("rgba-16.png", png(5, 4, 16, 6, [[sixteen(v) for v in row] for row in flat(rgba, 4)]), "accept", rgba)
    c.add("gray-16.png", png(6, 3, 16, 0, [[sixteen(v) for v in row] for row in gray]), "accept",
          [[(v, v, v, 255) for v in row] for row in gray])

    big = rgba_sample(9, 7)
    c.add("interlaced-rgba.png", png(9, 7, 8, 6, flat(big, 4), interlace=1), "accept", big)
    c.add("interlaced-gray-alpha-16.png",
          png(9, 7, 16, 4, [[sixteen(v) for p in row for v in (p[0], p[3])] for row in big], interlace=1), "accept",
          [[(p[0], p[0], p[0], p[3]) for p in row] for row in big])

    # Orientation tags are not applied: the pixels come out as stored.
    wide = rgba_sample(5, 3)
    c.add("exif-orientation-6.png", png(5, 3, 8, 6, flat(wide, 4), chunk(b"eXIf", exif_orientation_6())), "accept",
          wide)

    one = [[(12, 34, 56, 78)]]
    c.add("one-by-one.png", png(1, 1, 8, 6, flat(one, 4)), "accept", one)
    two = [[(255, 0, 0, 255), (0, 255, 0, 128)], [(0, 0, 255, 0), (255, 255, 255, 1)]]
    c.add("two-by-two.png", png(2, 2, 8, 6, flat(two, 4)), "accept", two)

    # An ancillary chunk with a wrong checksum: the picture itself is intact,
    # and the chunk is left out before decoding, whatever the decoder.
    text = chunk(b"tEXt", b"Comment\x00hello")
    text = text[:-4] + bytes(b ^ 0xFF for b in text[-4:])
    c.add("ancillary-bad-crc.png", png(5, 4, 8, 6, flat(rgba, 4), text), "accept", rgba)
    # A critical chunk's checksum is checked on every platform too, whichever
    # decoder would let it through; here the palette's.
    bad_plte = chunk(b"PLTE", bytes(v for p in palette for v in p))
    bad_plte = bad_plte[:-4] + bytes([bad_plte[-4] ^ 0x01]) + bad_plte[-3:]
    c.add("broken-crc-palette.png", png(4, 4, 8, 3, indices, bad_plte), "refuse")

    # Side chunks that would take far more memory or time than the picture:
    # 64 MB of compressed text, a 64 MB colour profile, and thousands of chunks.
    bomb = zlib.compress(b"\x00" * (64 << 20), 9)
    c.add("compressed-text-bomb.png", png(5, 4, 8, 6, flat(rgba, 4), chunk(b"zTXt", b"Comment\x00\x00" + bomb)),
          "either", rgba)
    c.add("colour-profile-bomb.png", png(5, 4, 8, 6, flat(rgba, 4), chunk(b"iCCP", b"icc\x00\x00" + bomb)), "either",
          rgba)
    many = b"".join(chunk(b"tEXt", b"k\x00%d" % i) for i in range(20000))
    c.add("twenty-thousand-chunks.png", png(5, 4, 8, 6, flat(rgba, 4), many), "either", rgba)


def add_broken_pngs(c, rng):
    pixels = rgba_sample(32, 32)
    good = png(32, 32, 8, 6, flat(pixels, 4))
    kind, start, data_at, end = find_chunk(good, b"IDAT")
    iend = find_chunk(good, b"IEND")[1]
    c.add("gradient-32x32.png", good, "accept", pixels)  # the untouched original, for comparison

    cuts = {
        "partial-signature": 4,
        "signature-only": 8,
        "inside-header": 20,
        "after-header": data_at - 8,
        "idat-start": data_at + 4,
        "idat-half": data_at + (end - 4 - data_at) // 2,
        "idat-minus-checksum": end - 4 - 1,
    }
    for label, at in cuts.items():
        # Cutting only the last byte of the deflate checksum leaves every pixel.
        either = label == "idat-minus-checksum"
        c.add("truncated-png-%s.png" % label, good[:at], "either" if either else "refuse",
              pixels if either else None)
    c.add("truncated-png-no-end.png", good[:iend], "either", pixels)

    interlaced = png(32, 32, 8, 6, flat(pixels, 4), interlace=1)
    _, _, i_data, i_end = find_chunk(interlaced, b"IDAT")
    c.add("truncated-png-interlaced-half.png", interlaced[:i_data + (i_end - 4 - i_data) // 2], "refuse")

    broken = bytearray(good)
    broken[end - 1] ^= 0xFF
    c.add("broken-crc-idat.png", bytes(broken), "refuse")
    # The header is the first chunk: its checksum is bytes 29..32.
    c.add("broken-crc-header.png", good[:29] + bytes([good[29] ^ 0x01]) + good[30:], "refuse")

    # Damaged compressed data under a correct chunk checksum: only the deflate
    # stream itself can tell.
    damaged = bytearray(good[data_at:end - 4])
    for i in range(len(damaged) // 3, len(damaged) // 3 + 8):
        damaged[i] ^= 0x5A
    c.add("damaged-idat.png", good[:start] + chunk(b"IDAT", bytes(damaged)) + good[end:], "refuse")

    # Sizes declared in the header and nothing to match them.
    small_idat = chunk(b"IDAT", zlib.compress(b"\x00" * 64))
    for label, (w, h) in {"100000x100000": (100000, 100000), "16385x16384": (16385, 16384),
                          "zero-width": (0, 10), "2147483648-wide": (2 ** 31, 1)}.items():
        c.add("huge-png-%s.png" % label, SIGNATURE + ihdr(w, h, 8, 6) + small_idat + chunk(b"IEND", b""), "refuse")

    c.add("random.png", bytes(rng.getrandbits(8) for _ in range(4096)), "refuse")
    c.add("random-after-signature.png", SIGNATURE + bytes(rng.getrandbits(8) for _ in range(4096)), "refuse")
    c.add("empty.png", b"", "refuse")


def add_jpegs(c):
    colours = blocks(16, 16, JPEG_COLOURS)
    options = ["-quality", "95", "-sampling-factor", "1x1"]
    c.add("baseline.jpg", jpeg(colours, *options), "accept", colours, 6)
    c.add("progressive.jpg", jpeg(colours, *options, "-interlace", "JPEG"), "accept", colours, 6)
    c.add("subsampled-odd-size.jpg", jpeg(blocks(13, 11, [(90, 90, 90)]), "-quality", "90", "-sampling-factor", "2x2"),
          "accept", blocks(13, 11, [(90, 90, 90)]), 6)
    grays = [[(v, v, v, 255) for v in (20, 20, 20, 20, 20, 20, 20, 20, 220, 220, 220, 220, 220, 220, 220, 220)]] * 8
    c.add("gray.jpg", jpeg(grays, "-quality", "95", gray=True), "accept", grays, 6)
    # CMYK: the decoder's conversion to RGB goes through a print profile whose
    # gamut is smaller than sRGB's, so saturated colours only come near the RGB
    # they were made from (blue loses most); inverted or misordered inks would
    # still be far off.
    c.add("cmyk.jpg", jpeg(colours, *options, "-colorspace", "CMYK"), "accept", colours, 72)
    one = [[(30, 140, 220, 255)]]
    c.add("one-by-one.jpg", jpeg(one, *options), "accept", one, 6)
    two = [[(250, 250, 250, 255)] * 2] * 2
    c.add("two-by-two.jpg", jpeg(two, *options), "accept", two, 6)


def add_broken_jpegs(c, rng):
    pixels = smooth(32, 32)
    good = jpeg(pixels, "-quality", "90")
    first_scan = scan_starts(good)[0]
    c.add("gradient-32x32.jpg", good, "accept", pixels, 8)
    cuts = {
        "start-only": 2,
        "inside-tables": 20,
        "before-scan": first_scan,
        "scan-header": first_scan + 8,
        "scan-half": first_scan + (len(good) - first_scan) // 2,
    }
    for label, at in cuts.items():
        c.add("truncated-jpg-%s.jpg" % label, good[:at], "refuse")
    c.add("truncated-jpg-no-end.jpg", good[:-2], "accept", djpeg(good), 0)

    progressive = jpeg(pixels, "-quality", "90", "-interlace", "JPEG")
    scans = scan_starts(progressive)
    c.add("truncated-progressive-after-first-scan.jpg", progressive[:scans[1]], "refuse")
    c.add("truncated-progressive-half.jpg", progressive[:len(progressive) // 2], "refuse")

    c.add("huge-jpg-65000x65000.jpg", with_jpeg_size(good, 65000, 65000), "refuse")
    c.add("huge-jpg-zero-height.jpg", with_jpeg_size(good, 32, 0), "refuse")

    damaged = bytearray(good)
    for i in range(first_scan + 40, min(len(good) - 2, first_scan + 200), 3):
        damaged[i] = 0xFF  # markers where entropy-coded data belongs
    c.add("damaged-scan.jpg", bytes(damaged), "refuse")

    c.add("random.jpg", bytes(rng.getrandbits(8) for _ in range(4096)), "refuse")
    c.add("random-after-start.jpg", b"\xff\xd8\xff" + bytes(rng.getrandbits(8) for _ in range(4096)), "refuse")
    c.add("empty.jpg", b"", "refuse")


def add_harmless_jpeg_faults(c):
    """Faults that other decoders shrug off and that leave every pixel as the intact
    file's: each must open as exactly what djpeg makes of the intact file. A photo-like
    picture with chroma subsampling, so that the whole decoding path takes part."""
    photo = [[((x * 7 + y * 3) % 256, (x * y) % 256, (200 - x * 2 + y) % 256, 255) for x in range(37)]
             for y in range(29)]
    baseline = jpeg(photo, "-quality", "85", "-sampling-factor", "2x2")
    progressive = jpeg(photo, "-quality", "85", "-sampling-factor", "2x2", "-interlace", "JPEG")
    first_scan = scan_starts(baseline)[0]
    scan_fields = first_scan + 5 + 2 * baseline[first_scan + 4]  # Ss, Se, Ah/Al

    def stray(data, before_marker):
        at = next(at for marker, at in jpeg_segments(data) if marker == before_marker)
        return data[:at] + b"\x00\x13\x37" + data[at:]

    # Stray bytes between segments ("extraneous bytes before marker"), as some
    # cameras and editors write them.
    accepted = {
        "stray-bytes-before-marker.jpg": (baseline, stray(baseline, 0xDB)),
        "stray-bytes-before-frame.jpg": (baseline, stray(baseline, 0xC0)),
        # Anything after the end-of-image marker: a second picture, padding.
        "data-after-end.jpg": (baseline, baseline + b"trailing bytes\xff\xd8\xff\xe0" + bytes(64)),
        # A sequential scan whose spectral-selection end is not 63 ("Invalid SOS
        # parameters for sequential JPEG"); sequential decoding ignores it.
        "sequential-scan-fields.jpg": (
            baseline, baseline[:scan_fields] + b"\x00\x00\x00" + baseline[scan_fields + 3:]),
        # Complete scan data with no end-of-image marker after it.
        "sequential-no-end-marker.jpg": (baseline, baseline[:-2]),
    }
    accepted["stray-bytes-before-marker-progressive.jpg"] = (progressive, stray(progressive, 0xC2))
    for name, (original, faulty) in accepted.items():
        expected = djpeg(original)
        assert djpeg(faulty) == expected, name
        c.add(name, faulty, "accept", expected, 0)

    # The same faults next to real damage are refused: mending the harmless
    # ones must not hide the rest.
    cut = first_scan + (len(baseline) - first_scan) // 2
    c.add("stray-bytes-and-cut-scan.jpg", stray(baseline[:cut], 0xDB), "refuse")
    c.add("sequential-scan-fields-and-cut-scan.jpg",
          baseline[:scan_fields] + b"\x00\x00\x00" + baseline[scan_fields + 3:cut], "refuse")
    damaged = bytearray(stray(baseline, 0xDB))
    scan = scan_starts(bytes(damaged))[0]
    for i in range(scan + 30, len(damaged) - 40, 5):
        damaged[i] = 0xFF
    c.add("stray-bytes-and-damaged-scan.jpg", bytes(damaged), "refuse")
    # A progressive file without its end marker cannot be told from one cut
    # between two scans, which decodes without a single warning.
    c.add("progressive-no-end-marker.jpg", progressive[:-2], "refuse")
    c.add("progressive-cut-between-scans.jpg", progressive[:scan_starts(progressive)[1]], "refuse")
    # The scan fields of a progressive file say which coefficients it holds.
    p_scan = scan_starts(progressive)[0]
    p_fields = p_scan + 5 + 2 * progressive[p_scan + 4]
    c.add("progressive-scan-fields.jpg", progressive[:p_fields] + b"\x00\x3f\x00" + progressive[p_fields + 3:],
          "refuse")


def gif(frames):
    """An animated GIF from flat-coloured frames (few colours, so the palette is exact)."""
    with tempfile.TemporaryDirectory() as tmp:
        sources = []
        for i, pixels in enumerate(frames):
            sources.append(os.path.join(tmp, "frame%d.ppm" % i))
            with open(sources[-1], "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (len(pixels[0]), len(pixels)) +
                        bytes(v for row in pixels for p in row for v in p[:3]))
        target = os.path.join(tmp, "out.gif")
        subprocess.run([convert_tool(), "-delay", "10", *sources, "-strip", "gif:" + target], check=True)
        with open(target, "rb") as f:
            return f.read()


def add_other(c):
    # Formats beyond PNG and JPEG may be refused; one that opens shows its first frame.
    first = [[(255, 0, 0, 255)] * 4] * 2 + [[(0, 0, 255, 255)] * 4]
    c.add("animated.gif", gif([first, [[(0, 255, 0, 255)] * 4] * 3]), "either", first)
    text = "This is not a picture.\nこれは画像ではありません。\n".encode("utf-8")
    c.add("text.txt", text, "refuse")
    c.add("text-named.png", text, "refuse")
    c.add("text-named.jpg", text, "refuse")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    rng = random.Random(7)
    c = Corpus(folder)
    add_pngs(c)
    add_broken_pngs(c, rng)
    add_jpegs(c)
    add_broken_jpegs(c, rng)
    add_harmless_jpeg_faults(c)
    add_other(c)
    c.write_manifest(folder)


if __name__ == "__main__":
    main()
