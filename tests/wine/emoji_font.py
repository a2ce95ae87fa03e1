"""Writes a small colour-layer (COLR/CPAL) emoji font for the Windows test prefix.

Windows draws emoji with Segoe UI Emoji, a colour-layer font that the test
prefix cannot have; this one stands in under its family and file name. Each
emoji that the tests type is a mosaic of 64 squares in 64 palette colours
under a confetti ribbon, so that a glyph drawn in its colours shows many
colours at any size, and one drawn as a silhouette shows one.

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
GRID, CELL, LEFT = 8, 112, 64  # an 8 x 8 mosaic of 112-unit squares from x = 64


def rectangle(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def palette():
    """64 colours around the hue circle, light to dark, then a near-black ribbon."""
    colours = []
    for i in range(GRID * GRID):
        hue, shade = i % 16, i // 16
        r, g, b = [max(0.0, min(1.0, 1.5 - abs(((hue / 16 + k / 3) % 1) * 6 - 3) / 2 * 1.5))
                   for k in range(3)]
        level = 1.0 - 0.18 * shade
        colours.append((r * level, g * level, b * level, 1.0))
    colours.append((0.12, 0.1, 0.1, 1.0))
    return colours


def main(path):
    glyphs = {".notdef": rectangle(100, 0, 900, 800), "space": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (UNITS, 100), "space": (UNITS // 3, 0)}
    cells = []
    for row in range(GRID):
        for column in range(GRID):
            name = f"cell{row}_{column}"
            x, y = LEFT + column * CELL, DESCENT + 40 + row * CELL
            glyphs[name] = rectangle(x, y, x + CELL, y + CELL)
            metrics[name] = (UNITS, x)
            cells.append(name)
    glyphs["ribbon"] = rectangle(LEFT, DESCENT + 40 + 3 * CELL + 36, LEFT + GRID * CELL,
                                 DESCENT + 40 + 3 * CELL + 76)
    metrics["ribbon"] = (UNITS, LEFT)
    colour_glyphs = {}
    for code, name in EMOJI.items():
        # The base glyph, what a renderer without colour draws: the whole square.
        glyphs[name] = rectangle(LEFT, DESCENT + 40, LEFT + GRID * CELL, DESCENT + 40 + GRID * CELL)
        metrics[name] = (UNITS, LEFT)
        shift = 0 if code == 0x1F389 else 7  # each emoji its own arrangement of the colours
        colour_glyphs[name] = [(cell, (i * (1 + 2 * shift) + shift) % (GRID * GRID))
                               for i, cell in enumerate(cells)] + [("ribbon", GRID * GRID)]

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
