#include "picture/codec.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "picture/file_io.h"
#include "picture/jpeg_mend.h"
#include "picture/one_line.h"
#include "picture/png_chunks.h"
#include "picture/vips_bridge.h"

namespace ostrelu {

namespace {

using vips::VImage;

// libvips keeps every message in one buffer until it is cleared, so that an
// error would otherwise repeat all those before it. The buffer is the whole
// process's: under threads the text may hold another call's message too, so
// it only ever words a failure, never decides one.
std::string vips_message(const vips::VError& e) {
    vips_error_clear();
    return one_line(e.what());
}

// Why libvips refused: its error text, or else the first warning logged here.
std::string refusal_reason(const vips::VError& e, const ThreadWarnings& warnings) {
    std::string reason = vips_message(e);
    if (reason.empty()) reason = one_line(warnings.first());
    if (reason.empty()) reason = "the decoder gave no reason";
    return reason;
}

// Loaders that libvips marks as not meant for untrusted files (some parse
// formats through large, rarely hardened libraries) stay closed: a picture
// file chosen by a user is untrusted input.
void block_untrusted_loaders() {
    static std::once_flag once;
    std::call_once(once, [] { vips_block_untrusted_set(TRUE); });
}

VImage first_band_as_rgb(const VImage& grey) {
    return grey.bandjoin({grey, grey});
}

// Any layout the loaders hand back becomes 8-bit sRGB with alpha.
VImage to_rgba8(VImage image) {
    if (image.coding() != VIPS_CODING_NONE) {
        VipsImage* decoded = nullptr;
        if (vips_image_decode(image.get_image(), &decoded) != 0) throw vips::VError();
        image = VImage(decoded);
    }
    switch (image.interpretation()) {
        case VIPS_INTERPRETATION_MULTIBAND:
        case VIPS_INTERPRETATION_HISTOGRAM:
        case VIPS_INTERPRETATION_FOURIER:
        case VIPS_INTERPRETATION_MATRIX:
            // No colour meaning: taken as grey, grey + alpha, RGB or RGBA by band count.
            break;
        default:
            // Grey, 16-bit, CMYK (through its profile) and the rest; alpha is
            // kept and brought to 8 bits with the colours.
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        if (image.format() == VIPS_FORMAT_USHORT)
            image = (image >> 8).cast(VIPS_FORMAT_UCHAR);
        else
            image = image.cast(VIPS_FORMAT_UCHAR);
    }
    const int bands = image.bands();
    if (bands == 1) return first_band_as_rgb(image).bandjoin_const({255});
    if (bands == 2) return first_band_as_rgb(image.extract_band(0)).bandjoin(image.extract_band(1));
    if (bands == 3) return image.bandjoin_const({255});
    if (bands > 4) return image.extract_band(0, VImage::option()->set("n", 4));
    return image;
}

// Bad data must be refused, not shown half grey. libjpeg reports corrupt
// entropy-coded data only as a warning (and fills the rest with grey), so
// warnings stop the load too; libpng's warnings about ancillary chunks (a bad
// profile, a text chunk's checksum) do not reach this level and still load.
vips::VOption* load_options() {
    return VImage::option()
        ->set("access", VIPS_ACCESS_SEQUENTIAL)
        ->set("fail_on", VIPS_FAIL_ON_WARNING);
}

// What the decode of one file needs beside its bytes.
struct DecodeTask {
    const std::string& name;
    RowSink* sink;
    const std::stop_token& stop;
};

// Decodes with every warning of the loaders taken as a refusal. Whether it
// failed is read from this decode alone: the render's own result, and the
// warnings logged on this thread, never libvips' error buffer, which every
// thread shares. libjpeg's warnings fail the strip after them, so one met in
// the last strip fails nothing; the loader logs how many it let pass when its
// image closes, which the block below makes happen here, before the answer.
Picture decode_strictly(const std::uint8_t* data, std::size_t size, const DecodeTask& task) {
    const ThreadWarnings warnings;
    Picture picture;
    int passed_over = 0;
    try {
        VImage image = VImage::new_from_buffer(data, size, "", load_options());
        const auto pixels =
            static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
        if (pixels > MAX_DECODE_PIXELS)
            throw DecodeError("cannot decode " + task.name + ": " + std::to_string(image.width()) +
                              " x " + std::to_string(image.height()) + " pixels is too large");
        // Rendering here, not later, makes damage in the pixel data surface
        // now, while nothing has changed yet.
        picture = from_vips(with_one_worker(to_rgba8(image)), task.sink, task.stop);
        const ThreadWarnings closing;
        image = VImage();  // the last reference to the loader's image, on this thread
        passed_over = closing.count();
    } catch (const DecodeError&) {
        throw;
    } catch (const RenderStopped&) {
        throw;
    } catch (const vips::VError& e) {
        throw DecodeError("cannot decode " + task.name + ": " + refusal_reason(e, warnings));
    } catch (const std::exception& e) {
        throw DecodeError("cannot decode " + task.name + ": " + one_line(e.what()));
    }
    if (passed_over > 0)
        throw DecodeError("cannot decode " + task.name + ": " +
                          refusal_reason(vips::VError(), warnings));
    return picture;
}

Picture decode_bytes_named(const std::uint8_t* data, std::size_t size, const DecodeTask& task) {
    block_untrusted_loaders();
    if (size == 0) throw DecodeError("cannot decode " + task.name + ": the file is empty");
    const PngChunkCheck png = check_png_chunks({data, size});
    if (!png.damaged_chunk.empty())
        throw DecodeError("cannot decode " + task.name + ": the checksum of its " +
                          png.damaged_chunk + " chunk is wrong");
    if (png.without_bad_ancillary) {
        const std::vector<std::uint8_t>& kept = *png.without_bad_ancillary;
        return decode_strictly(kept.data(), kept.size(), task);
    }
    try {
        return decode_strictly(data, size, task);
    } catch (const DecodeError&) {
        // libjpeg also warns about faults that change no pixel (stray bytes
        // between segments, odd scan fields in a sequential file, a complete
        // scan without the end marker). Without them the file must decode with
        // no warning at all; what is still wrong then is the reason to refuse.
        const auto mended = mend_harmless_jpeg_faults({data, size});
        if (!mended) throw;
        return decode_strictly(mended->data(), mended->size(), task);
    }
}

bool ends_with_nocase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(),
                      text.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

std::string in_megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

}  // namespace

// Read by us rather than by libvips' file loaders: the path stays UTF-8 on
// every system, and brackets in a name are never taken for load options.
std::vector<std::uint8_t> read_picture_file(const std::string& path) {
    try {
        return read_whole_file(path, MAX_PICTURE_FILE_BYTES);
    } catch (const FileTooLarge& e) {
        throw DecodeError("cannot decode " + path + ": the file is " + in_megabytes(e.size) +
                          ", larger than any picture the editor opens (at most " +
                          in_megabytes(MAX_PICTURE_FILE_BYTES) + ")");
    } catch (const FileError& e) {
        throw DecodeError("cannot decode " + path + ": " + one_line(e.what()));
    }
}

Picture decode_picture(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_picture_file(path);
    return decode_bytes_named(bytes.data(), bytes.size(), {path, nullptr, {}});
}

Picture decode_picture_bytes(const std::uint8_t* data, std::size_t size, const std::string& name,
                             RowSink* sink, const std::stop_token& stop) {
    return decode_bytes_named(data, size, {name, sink, stop});
}

FileFormat format_for_path(const std::string& path) {
    if (ends_with_nocase(path, ".png")) return FileFormat::png;
    if (ends_with_nocase(path, ".jpg") || ends_with_nocase(path, ".jpeg")) return FileFormat::jpeg;
    throw EncodeError("cannot save " + path + ": only .png, .jpg and .jpeg names select a format");
}

std::vector<std::uint8_t> encode_picture(const Picture& picture, FileFormat format) {
    try {
        VImage image = to_vips(picture);
        const char* suffix = ".png";
        vips::VOption* options = VImage::option();
        if (format == FileFormat::jpeg) {
            image = image.extract_band(0, VImage::option()->set("n", 3));
            suffix = ".jpg";
            options->set("Q", 75);
        }
        image = image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // The picture claims no resolution, so that a program placing or
        // printing it picks its own: libvips would write its default of one
        // pixel per millimetre (25.4 dpi). Stripped, a JPEG has neither JFIF
        // density nor Exif; a PNG still gets a pHYs chunk, taken out below.
        options->set("strip", true);
        void* memory = nullptr;
        std::size_t size = 0;
        image.write_to_buffer(suffix, &memory, &size, options);
        std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(memory),
                                        static_cast<std::uint8_t*>(memory) + size);
        g_free(memory);
        if (format == FileFormat::png) remove_png_chunks(bytes, "pHYs");
        return bytes;
    } catch (const vips::VError& e) {
        throw EncodeError("cannot encode the picture: " + vips_message(e));
    }
}

}  // namespace ostrelu
