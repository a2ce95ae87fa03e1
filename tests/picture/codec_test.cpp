/*
 * Tests the picture codec in both directions. Decoding tests build files in memory, expecting RGBA
 * pixels or a DecodeError; encoding tests read the output back through the decoder, through
 * libvips directly, or by walking the raw chunks and segments. Damaged files start as sound ones
 * whose bytes are then cut or changed at computed offsets, and a changed PNG chunk is resealed
 * where its checksum should not be what gives it away. PNG is lossless, so its pixels can be
 * compared exactly, while decoded JPEG pixels are only held to bounds.
 */
#include "picture/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <vips/vips8>

#include "picture/vips_bridge.h"
#include "support/fixtures.h"

namespace ostrelu {
namespace {

using vips::VImage;
using Bytes = std::vector<std::uint8_t>;
using testing::cut_short;
using testing::put_big_endian;
using testing::write_file;

// Encodes through libvips alone, so decoding tests do not lean on encode_picture. The suffix picks
// the format. libvips allocates the buffer and leaves it to the caller, hence the copy into a
// vector followed by g_free. The call also consumes `options`, so an option set cannot be used for
// a second call.
Bytes saved(const VImage& image, const char* suffix, vips::VOption* options = nullptr) {
    void* memory = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix, &memory, &size, options);
    Bytes bytes(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    return bytes;
}

// An image of `bands` bands whose every sample is given, in `format`.
VImage image_of(int w, int h, int bands, VipsBandFormat format, VipsInterpretation kind,
                std::vector<double> samples) {
    // This only refers to the memory of `samples` and does not copy it. The sample count must be w
    // * h * bands, with the bands of a pixel side by side.
    VImage image = VImage::new_from_memory(samples.data(), samples.size() * sizeof(double), w, h,
                                           bands, VIPS_FORMAT_DOUBLE);
    // cast converts the numbers, while copy merely relabels their interpretation. Both are lazy,
    // so copy_memory has to compute the pixels now: `samples` dies on return and a later
    // evaluation would read freed memory.
    return image.cast(format).copy(VImage::option()->set("interpretation", kind)).copy_memory();
}

Picture decoded(const Bytes& bytes) {
    return decode_picture_bytes(bytes.data(), bytes.size());
}

// `file` is a callable, so the encoding happens when the test runs and not while the table is
// being registered.
struct LayoutCase {
    std::string name;
    std::function<Bytes()> file;
    Picture expected;
};

class DecodeLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DecodeLayout, BecomesTheExpectedRgba) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(decoded(c.file()), c.expected);
}

// Files without alpha must come out with alpha 255, and grey ones with the grey value repeated in
// red, green and blue. The last argument names each test after its row, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeLayout,
    ::testing::Values(
        LayoutCase{"rgba",
                   [] { return saved(to_vips(testing::gradient_picture(5, 3, true)).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)), ".png"); },
                   testing::gradient_picture(5, 3, true)},
        LayoutCase{"rgb",
                   [] { return saved(image_of(2, 1, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, {1, 2, 3, 4, 5, 6}), ".png"); },
                   testing::picture_from(2, 1, {1, 2, 3, 255, 4, 5, 6, 255})},
        LayoutCase{"grey",
                   [] { return saved(image_of(2, 1, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, {0, 200}), ".png"); },
                   testing::picture_from(2, 1, {0, 0, 0, 255, 200, 200, 200, 255})},
        LayoutCase{"grey_alpha",
                   [] { return saved(image_of(2, 1, 2, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, {10, 0, 90, 128}), ".png"); },
                   testing::picture_from(2, 1, {10, 10, 10, 0, 90, 90, 90, 128})},
        LayoutCase{"grey_16_bit",
                   [] { return saved(image_of(2, 1, 1, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_GREY16, {0, 200 * 257}), ".png", VImage::option()->set("bitdepth", 16)); },
                   testing::picture_from(2, 1, {0, 0, 0, 255, 200, 200, 200, 255})},
        LayoutCase{"rgba_16_bit",
                   [] {
                       // Multiplying by 257 repeats a byte in both halves of a 16-bit sample, so
                       // keeping the high byte and dividing by 257 give the same result. For
                       // instance, 1000 * 257 / 10 = 25700 = 100 * 257, which must decode to 100.
                       return saved(image_of(2, 1, 4, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16,
                                             {65535, 0, 1000 * 257 / 10, 65535, 30 * 257, 60 * 257, 90 * 257, 128 * 257}),
                                    ".png", VImage::option()->set("bitdepth", 16));
                   },
                   testing::picture_from(2, 1, {255, 0, 100, 255, 30, 60, 90, 128})},
        LayoutCase{"one_pixel",
                   [] { return saved(image_of(1, 1, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, {9, 8, 7}), ".png"); },
                   testing::picture_from(1, 1, {9, 8, 7, 255})},
        LayoutCase{"two_by_two",
                   [] { return saved(to_vips(testing::gradient_picture(2, 2, true)).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)), ".png"); },
                   testing::gradient_picture(2, 2, true)}),
    [](const auto& row) { return row.param.name; });

TEST(Decode, PaletteWithTransparencyBecomesRgba) {
    // Two opaque colours and one fully transparent pixel, few enough for a palette to hold them
    // exactly.
    const Bytes png = saved(image_of(3, 1, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                                     {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}),
                            ".png", VImage::option()->set("palette", true));
    // Offset 25 is 8 bytes of signature, 8 of chunk length and type, 8 of width and height, and 1
    // of bit depth. Without this check the test could pass on a file that was never written with a
    // palette.
    ASSERT_EQ(png[25], 3);  // colour type 3: the file really holds a palette
    const Picture p = decoded(png);
    EXPECT_EQ(p.pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(p.pixel(1, 0), (Rgba{0, 0, 255, 255}));
    // The quantiser picks any colour for the transparent entry; only its alpha is known.
    EXPECT_EQ(p.pixel(2, 0).a, 0);
}

TEST(Decode, JpegKeepsItsColoursApproximatelyAndBecomesOpaque) {
    const Picture source = solid_picture(16, 16, {200, 40, 90, 255});
    // JPEG has no alpha channel, so only the three colour bands are handed to the encoder.
    const Picture p =
        decoded(saved(to_vips(source)
                          .extract_band(0, VImage::option()->set("n", 3))
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
                      ".jpg"));
    ASSERT_EQ(p.width, 16);
    const Rgba c = p.pixel(8, 8);
    // A single flat colour has no detail for the compression to lose, which leaves only rounding
    // in the colour conversion and quantisation. Four levels of slack allow for that.
    EXPECT_NEAR(c.r, 200, 4);
    EXPECT_NEAR(c.g, 40, 4);
    EXPECT_NEAR(c.b, 90, 4);
    EXPECT_EQ(c.a, 255);
}

TEST(Decode, CmykJpegBecomesRgbThroughItsProfile) {
    // Columns: no ink, full black, full cyan.
    std::vector<double> samples;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x) {
            // Each column is 8 pixels wide, the width of a JPEG block, so the colour edges fall on
            // block boundaries. The pixels read below, at x = 3, 11 and 19, lie in the middle of
            // their columns.
            const int column = x / 8;
            // In these samples 0 means no ink and 255 full ink, in the order cyan, magenta,
            // yellow, black.
            const double cmyk[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}};
            samples.insert(samples.end(), cmyk[column], cmyk[column] + 4);
        }
    const Picture p = decoded(
        saved(image_of(24, 8, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_CMYK, samples), ".jpg"));
    ASSERT_EQ(p.width, 24);
    const Rgba paper = p.pixel(3, 4), black = p.pixel(11, 4), cyan = p.pixel(19, 4);
    // Only loose bounds are possible: the profile decides the exact colours, so paper need not be
    // pure white nor full black ink pure 0, and JPEG adds its own loss.
    EXPECT_GT(std::min({paper.r, paper.g, paper.b}), 230);
    EXPECT_LT(std::max({black.r, black.g, black.b}), 70);
    EXPECT_LT(cyan.r, 80);
    EXPECT_GT(cyan.b, 180);
    EXPECT_EQ(paper.a, 255);
    EXPECT_EQ(cyan.a, 255);
}

TEST(Decode, IgnoresTheOrientationTag) {
    VImage image = to_vips(testing::gradient_picture(6, 2))
                       .extract_band(0, VImage::option()->set("n", 3))
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    image.set("orientation", 6);  // "turn a quarter to show"
    const Bytes jpeg = saved(image, ".jpg");
    // Guards the test itself: if the tag had not reached the file, an unturned result would prove
    // nothing.
    ASSERT_EQ(VImage::new_from_buffer(jpeg.data(), jpeg.size(), "").get_int("orientation"), 6);
    const Picture p = decoded(jpeg);
    // A decoder that obeyed the tag would give 2 by 6 here.
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.height, 2);
}

// The sound PNG that the damaged PNG cases below start from.
Bytes photo_png() {
    return saved(to_vips(testing::gradient_picture(64, 64))
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
                 ".png");
}

Bytes photo_jpeg() {
    return saved(to_vips(testing::gradient_picture(64, 64))
                     .extract_band(0, VImage::option()->set("n", 3))
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
                 ".jpg");
}

// The chunk after IHDR is the first IDAT (libvips writes no other chunk before it).
std::size_t first_idat(const Bytes& png) {
    // Skips the 8-byte signature, then goes from chunk to chunk. The returned offset is that of
    // the chunk's length field: the type is at +4, the data at +8 and the checksum at +8 + length.
    for (std::size_t i = 8; i + 8 < png.size();) {
        const std::uint32_t length = static_cast<std::uint32_t>(png[i] << 24 | png[i + 1] << 16 |
                                                                png[i + 2] << 8 | png[i + 3]);
        if (std::memcmp(&png[i + 4], "IDAT", 4) == 0) return i;
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum. IHDR holds 13 bytes
        // of data, so the walk goes from 8 to 8 + 12 + 13 = 33.
        i += 12 + length;
    }
    throw std::runtime_error("no IDAT");
}

struct BadCase {
    std::string name;
    std::function<Bytes()> file;
};

class BadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFile, IsRefusedWithOneLineNamingTheFile) {
    testing::TempDir dir;
    // Every case gets a .png name, the JPEG ones included.
    const std::string path = dir.file("bad-" + GetParam().name + ".png");
    write_file(path, GetParam().file());
    try {
        // Only DecodeError is caught below. An exception of another type leaves the test body and
        // fails the test as well.
        decode_picture(path);
        FAIL() << "decoded a bad file";
    } catch (const DecodeError& e) {
        const std::string message = e.what();
        // The path must appear in the message, since the message is all that tells which file was
        // refused.
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFile,
    ::testing::Values(BadCase{"empty", [] { return Bytes{}; }},
                      BadCase{"text",
                              [] {
                                  const std::string words = "just some words\n";
                                  return Bytes(words.begin(), words.end());
                              }},
                      BadCase{"random",
                              [] {
                                  // The fixed seed gives the same bytes on every run and platform,
                                  // so a failure can be repeated.
                                  std::mt19937 random(7);
                                  Bytes b(4096);
                                  for (auto& v : b) v = static_cast<std::uint8_t>(random());
                                  return b;
                              }},
                      BadCase{"png_header_only", [] { return cut_short(photo_png(), 33); }},
                      BadCase{"png_cut_in_half",
                              [] {
                                  const Bytes b = photo_png();
                                  return cut_short(b, b.size() / 2);
                              }},
                      BadCase{"png_missing_its_last_bytes",
                              [] {
                                  // IEND takes up the last 12 bytes, so cutting 20 also removes
                                  // the checksum and further bytes of the chunk before it.
                                  const Bytes b = photo_png();
                                  return cut_short(b, b.size() - 20);
                              }},
                      BadCase{"png_broken_crc",
                              [] {
                                  Bytes b = photo_png();
                                  const std::size_t idat = first_idat(b);
                                  const std::size_t length =
                                      static_cast<std::size_t>(b[idat] << 24 | b[idat + 1] << 16 |
                                                               b[idat + 2] << 8 | b[idat + 3]);
                                  // The checksum follows the data, and this flips bits in its last
                                  // byte. The compressed pixels stay intact, so only a decoder
                                  // that checks the sum can notice.
                                  b[idat + 8 + length + 3] ^= 0x55;
                                  return b;
                              }},
                      BadCase{"png_damaged_pixels",
                              [] {
                                  // The data changed but its checksum matches: the inflater must
                                  // still notice.
                                  Bytes b = photo_png();
                                  const std::size_t idat = first_idat(b);
                                  const std::size_t length =
                                      static_cast<std::size_t>(b[idat] << 24 | b[idat + 1] << 16 |
                                                               b[idat + 2] << 8 | b[idat + 3]);
                                  // The first two data bytes, the zlib header, are left alone. The
                                  // fault therefore lies inside the compressed stream and not in a
                                  // header that would be rejected at once.
                                  for (std::size_t i = idat + 8 + 2; i < idat + 8 + length; i += 3)
                                      b[i] = 0xFF;
                                  testing::reseal_png_chunk(b, idat);
                                  return b;
                              }},
                      BadCase{"png_declaring_100000_squared",
                              [] {
                                  Bytes b = photo_png();
                                  // Width and height sit at offsets 16 and 20, right after the
                                  // length and type of IHDR. Together they claim 10^10 pixels, or
                                  // 40 GB as RGBA, while the data covers only 64 by 64.
                                  put_big_endian(b, 16, 100000);
                                  put_big_endian(b, 20, 100000);
                                  // IHDR starts at offset 8. With its old checksum the file would
                                  // be refused for the mismatch, and the size would never be put
                                  // to the test.
                                  testing::reseal_png_chunk(b, 8);
                                  return b;
                              }},
                      BadCase{"jpeg_cut_in_half",
                              [] {
                                  const Bytes b = photo_jpeg();
                                  return cut_short(b, b.size() / 2);
                              }},
                      BadCase{"jpeg_header_only", [] { return cut_short(photo_jpeg(), 200); }},
                      BadCase{"jpeg_damaged_scan",
                              [] {
                                  // Markers where coded data belongs: libjpeg would fill the rest
                                  // grey.
                                  Bytes b = photo_jpeg();
                                  // Starts behind the two-byte start-of-image marker and searches
                                  // for FF DA, the start of the scan.
                                  std::size_t scan = 2;
                                  while (scan + 1 < b.size() &&
                                         !(b[scan] == 0xFF && b[scan + 1] == 0xDA))
                                      ++scan;
                                  // An offset of 40 is past the scan header, which takes 14 bytes
                                  // for three components, so decoding starts normally before it
                                  // meets the damage. The bound size() - 2 spares the end-of-image
                                  // marker, so the file still looks complete.
                                  for (std::size_t i = scan + 40;
                                       i < std::min(b.size() - 2, scan + 200); i += 3)
                                      b[i] = 0xFF;
                                  return b;
                              }}),
    [](const auto& row) { return row.param.name; });

TEST(Decode, DamageIsRefusedEveryTimeNotJustMostTimes) {
    // libvips' worker threads race on a failing loader: without care, about
    // one decode in two hundred of these "succeeds" with black rows.
    const Picture small = testing::gradient_picture(32, 32);
    const Bytes jpeg = encode_picture(small, FileFormat::jpeg);
    // Cut inside the scan data: the last blocks are missing.
    const Bytes cut_jpeg = cut_short(jpeg, jpeg.size() - 12);
    Bytes crc_png = encode_picture(small, FileFormat::png);
    const std::size_t idat = first_idat(crc_png);
    const std::size_t length = static_cast<std::size_t>(
        crc_png[idat] << 24 | crc_png[idat + 1] << 16 | crc_png[idat + 2] << 8 | crc_png[idat + 3]);
    // As in png_broken_crc, only the last byte of the checksum changes.
    crc_png[idat + 8 + length + 3] ^= 0x55;
    int decoded_anyway = 0;
    // Two files decoded 1500 times each make 3000 decodes. At one false success in two hundred
    // that would be about 15, so a lucky run without any is very unlikely; far fewer rounds could
    // miss the race. The cast gives both pointers one type, which the braced list needs.
    for (int i = 0; i < 1500; ++i)
        for (const Bytes* bad : {&cut_jpeg, static_cast<const Bytes*>(&crc_png)}) {
            try {
                decoded(*bad);
                // Counted rather than failed on the spot, so the final check reports how often it
                // happened.
                ++decoded_anyway;
            } catch (const DecodeError&) {
            }
        }
    EXPECT_EQ(decoded_anyway, 0);
}

TEST(Decode, HandlesJapaneseFileAndFolderNames) {
    testing::TempDir dir;
    // From a u8 literal the path is read as UTF-8 on every platform, whereas a plain narrow string
    // is taken in the system's own encoding on Windows.
    std::filesystem::create_directory(dir.path / std::filesystem::path(u8"写真"));
    const std::string path = dir.file("写真/夏の海.png");
    const Picture p = testing::gradient_picture(4, 3, true);
    write_file(
        path,
        saved(to_vips(p).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
              ".png"));
    EXPECT_EQ(decode_picture(path), p);
}

TEST(Decode, MissingFileIsADecodeError) {
    testing::TempDir dir;
    EXPECT_THROW(decode_picture(dir.file("nothing.png")), DecodeError);
    // A directory does exist, so a mere check for existence would let it through.
    EXPECT_THROW(decode_picture(dir.path.string()), DecodeError);
#ifndef _WIN32
    // A device has no size to judge it by and never ends.
    EXPECT_THROW(decode_picture("/dev/zero"), DecodeError);
#endif
}

TEST(Encode, PngKeepsEveryPixelAndAlpha) {
    const Picture p = testing::gradient_picture(37, 23, true);
    const Bytes png = encode_picture(p, FileFormat::png);
    EXPECT_EQ(decoded(png), p);
    // Asks libvips for the band count because decoded() fills in alpha for files that have none,
    // and so cannot show whether this one stores it.
    EXPECT_EQ(VImage::new_from_buffer(png.data(), png.size(), "").bands(), 4);
}

TEST(Encode, JpegIsRgbAtQuality75) {
    const Picture p = testing::gradient_picture(40, 30, true);
    const Bytes jpeg = encode_picture(p, FileFormat::jpeg);
    const VImage back = VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
    EXPECT_EQ(back.bands(), 3);
    EXPECT_EQ(back.width(), 40);
    // The colour channels only, as libvips' own quality 75 encoder writes them.
    const VImage rgb = to_vips(p)
                           .extract_band(0, VImage::option()->set("n", 3))
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // Compares the files byte for byte, so a change in quality, subsampling or metadata on either
    // side shows up here.
    EXPECT_EQ(jpeg, saved(rgb, ".jpg", VImage::option()->set("Q", 75)->set("strip", true)));
    // Shows that the comparison above does react to the quality setting.
    EXPECT_NE(jpeg, saved(rgb, ".jpg", VImage::option()->set("Q", 90)->set("strip", true)));
}

// The types of a PNG's chunks, in order.
std::vector<std::string> png_chunks(const Bytes& png) {
    std::vector<std::string> types;
    // The smallest chunk, one without data such as IEND, is exactly 12 bytes, which this bound
    // still admits. A length that points past the end stops the walk after that chunk has been
    // listed.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + length;
    }
    return types;
}

// The markers of a JPEG's segments before its scan data.
std::vector<int> jpeg_markers(const Bytes& jpeg) {
    std::vector<int> markers;
    // Begins after the two-byte start-of-image marker. If a segment does not start with 0xFF the
    // walk stops early, and the list then does not end in 0xDA.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        // Stored before the test for the scan, so that a complete walk ends with 0xDA in the list.
        markers.push_back(jpeg[at + 1]);
        if (jpeg[at + 1] == 0xDA) break;  // start of scan
        // A segment's length counts its own two bytes but not the two of the marker. A length of
        // 16 therefore moves on by 18.
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return markers;
}

// A saved picture claims no resolution: programs that place or print it use
// their own (libvips' default would claim 25.4 dpi).
TEST(Encode, WritesNoResolution) {
    const Picture p = testing::gradient_picture(40, 30, true);

    const Bytes png = encode_picture(p, FileFormat::png);
    const std::vector<std::string> chunks = png_chunks(png);
    // An assertion, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front(), "IHDR");
    // Reaching IEND proves that the walk covered the whole file. Otherwise pHYs might be absent
    // from the list only because the walk ended too soon.
    EXPECT_EQ(chunks.back(), "IEND");
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "pHYs"), 0);
    EXPECT_EQ(decoded(png), p);  // still a whole, valid PNG

    const Bytes jpeg = encode_picture(p, FileFormat::jpeg);
    const std::vector<int> markers = jpeg_markers(jpeg);
    ASSERT_FALSE(markers.empty());
    // Likewise shows that every segment before the scan was visited, which the two counts below
    // depend on.
    EXPECT_EQ(markers.back(), 0xDA);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);  // JFIF density
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE1), 0);  // Exif resolution
    EXPECT_EQ(decoded(jpeg).width, 40);
}

// An empty `format` means that format_for_path must throw EncodeError for this path.
struct ExtensionCase {
    std::string path;
    std::optional<FileFormat> format;
};

TEST(Encode, FormatFollowsTheExtensionWhateverItsCase) {
    // Only the last extension counts, so "a.png.txt" is refused, and so is "png", which has no
    // dot. The name in front may hold any characters, Japanese ones included.
    const std::vector<ExtensionCase> cases = {
        {"a.png", FileFormat::png},   {"/x/写真.PNG", FileFormat::png},
        {"a.Jpg", FileFormat::jpeg},  {"a.jpeg", FileFormat::jpeg},
        {"a.JPEG", FileFormat::jpeg}, {"a.gif", std::nullopt},
        {"a.png.txt", std::nullopt},  {"png", std::nullopt},
        {"a", std::nullopt},          {"a.jpe", std::nullopt},
    };
    for (const ExtensionCase& c : cases) {
        if (c.format)
            EXPECT_EQ(format_for_path(c.path), *c.format) << c.path;
        else
            EXPECT_THROW(format_for_path(c.path), EncodeError) << c.path;
    }
}

}  // namespace
}  // namespace ostrelu
