"""Writes a small colour-layer (COLR/CPAL) emoji font for the Windows test prefix.

Windows draws emoji with Segoe UI Emoji, a colour-layer font that the test
prefix cannot have; this one stands in under its family and file name. Each
emoji that the tests type is a plaid: 32 opaque columns of colour under 32
half see-through rows, so that a glyph drawn in its colours shows many colours
at any size and in any part of it, and one drawn as a silhouette shows one.

    emoji_font.py OUT.ttf
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables  # noqa: F401  (registers COLR/CPAL)
from fontTools.colorLib.builder import buildCOLR, buildCPAL

FAMILY = "Segoe UI Emoji"
EMOJI = {0x1F389: "party_popper", 0x1F600: "grinning_face"}
UNITS = 1024
ASCENT, DESCENT = 880, -144
STRIPES, WIDTH, LEFT, BOTTOM = 32, 28, 64, -104  # 32 stripes of 28 units each way


def rectangle(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def hue(turn, level, alpha):
    r, g, b = (min(1.0, max(0.0, abs((turn * 6 + k) % 6 - 3) - 1)) for k in (0, 4, 2))
    return (r * level, g * level, b * level, alpha)


def palette():
    """Opaque colours around the hue circle for the columns, then half see-through
    ones for the rows laid over them: 1024 colours where they cross."""
    columns = [hue(i / STRIPES, 1.0 - 0.4 * (i % 2), 1.0) for i in range(STRIPES)]
    rows = [hue(i * 7 / STRIPES + 0.5, 0.3 + 0.7 * (i % 3) / 2, 0.5) for i in range(STRIPES)]
    return columns + rows


def main(path):
    glyphs = {".notdef": rectangle(100, 0, 900, 800), "space": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (UNITS, 100), "space": (UNITS // 3, 0)}
    side = STRIPES * WIDTH
    layers = []
    for i in range(STRIPES):
        glyphs[f"column{i}"] = rectangle(LEFT + i * WIDTH, BOTTOM, LEFT + (i + 1) * WIDTH,
                                         BOTTOM + side)
        metrics[f"column{i}"] = (UNITS, LEFT + i * WIDTH)
        layers.append((f"column{i}", i))
    for i in range(STRIPES):
        glyphs[f"row{i}"] = rectangle(LEFT, BOTTOM + i * WIDTH, LEFT + side,
                                      BOTTOM + (i + 1) * WIDTH)
        metrics[f"row{i}"] = (UNITS, LEFT)
        layers.append((f"row{i}", STRIPES + i))
    colour_glyphs = {}
    for number, (code, name) in enumerate(EMOJI.items()):
        # The base glyph, what a renderer without colour draws: the whole square.
        glyphs[name] = rectangle(LEFT, BOTTOM, LEFT + side, BOTTOM + side)
        metrics[name] = (UNITS, LEFT)
        # Each emoji its own order of the rows, so that no two look alike.
        colour_glyphs[name] = layers[:STRIPES] + [
            (glyph, STRIPES + (index - STRIPES) * (1 + 2 * number) % STRIPES)
            for glyph, index in layers[STRIPES:]]

    order = list(glyphs)
    builder = FontBuilder(UNITS, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x20: "space", **{code: name for code, name in EMOJI.items()}})
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({"familyName": FAMILY, "styleName": "Regular",
                            "uniqueFontIdentifier": "Ostrelu tests: Segoe UI Emoji stand-in",
                            "fullName": FAMILY, "psName": "SegoeUIEmoji"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT,
                     usWinDescent=-DESCENT, ulUnicodeRange2=1 << (57 - 32))
    builder.setupPost()
    builder.font["COLR"] = buildCOLR(colour_glyphs)
    builder.font["CPAL"] = buildCPAL([palette()])
    builder.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
