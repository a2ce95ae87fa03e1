// Whether a file decodes, and to which pixels, depends on that decode alone:
// not on what another thread does with libvips meanwhile (drawing texts,
// failing, clearing libvips' errors, which the whole process shares).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "corpus/corpus.h"
#include "picture/codec.h"
#include "picture/row_sink.h"
#include "picture/text_render.h"
#include "picture/vips_bridge.h"
#include "support/fixtures.h"

namespace ostrelu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A decode's answer: its pixels, or none when it was refused.
std::optional<Picture> answer(const Bytes& bytes) {
    try {
        return decode_picture_bytes(bytes.data(), bytes.size());
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// A small JPEG with one byte of its scan data changed near the end, for each
// of many places: libjpeg meets some of these faults in the last strip of
// rows, after which the loader fails no strip and only tells of them as its
// image closes.
std::vector<Bytes> damaged_near_the_end() {
    const Bytes good = encode_picture(testing::gradient_picture(64, 8), FileFormat::jpeg);
    std::vector<Bytes> damaged;
    for (std::size_t back = 3; back < 40; ++back) {
        Bytes bytes = good;
        bytes[bytes.size() - 2 - back] ^= 0xFF;
        damaged.push_back(std::move(bytes));
    }
    return damaged;
}

// Draws texts in a loop, and between them clears libvips' errors and leaves
// a message of its own there, as a failing call on another thread would.
class LibvipsBusyElsewhere {
  public:
    LibvipsBusyElsewhere()
        : thread_([this] {
              const TextFont font = find_text_font();
              while (!done_) {
                  // A new text each time, drawn by libvips, not found in a cache.
                  render_text("テキスト " + std::to_string(rounds), font, 24, {0, 0, 0, 255},
                              {0, 0, 200, 40});
                  vips_error_clear();
                  vips_error("elsewhere", "a failure that is not the decode's");
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
                  ++rounds;
              }
              vips_error_clear();
          }) {}
    ~LibvipsBusyElsewhere() {
        done_ = true;
        thread_.join();
    }
    std::atomic<int> rounds = 0;

  private:
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

TEST(DecodeThreads, AFileDecodesAsAloneWhateverAnotherThreadDoesWithLibvips) {
    std::vector<Bytes> files = damaged_near_the_end();
    for (const testing::CorpusFile& f : testing::corpus().files)
        if (f.path.ends_with(".jpg")) files.push_back(testing::corpus_detail::read_bytes(f.path));
    std::vector<std::optional<Picture>> alone;
    for (const Bytes& bytes : files) alone.push_back(answer(bytes));
    ASSERT_GT(std::count(alone.begin(), alone.end(), std::nullopt), 0) << "nothing refused";
    ASSERT_LT(std::count(alone.begin(), alone.end(), std::nullopt), alone.size())
        << "nothing decoded";

    const LibvipsBusyElsewhere elsewhere;
    int decodes = 0;
    for (int round = 0; decodes < 1500 || elsewhere.rounds < 100; ++round) {
        for (std::size_t i = 0; i < files.size(); ++i, ++decodes)
            ASSERT_EQ(answer(files[i]), alone[i]) << "file " << i << ", round " << round;
    }
}

// Alone, libvips' error buffer shows which files libjpeg warned about: a file
// that opens left no message there. Those it warns about in the last strip
// are refused only through what the loader logs as its image closes.
TEST(DecodeThreads, NoFileOpensThatLibjpegWarnedAbout) {
    for (const Bytes& bytes : damaged_near_the_end()) {
        vips_error_clear();
        const bool opened = answer(bytes).has_value();
        const std::string left = vips_error_buffer();
        EXPECT_FALSE(opened && !left.empty()) << "opened although libjpeg said: " << left;
    }
    vips_error_clear();
}

// Counts the rows handed over, in bands of eight.
struct CountingSink final : RowSink {
    std::span<const int> band_edges(Size size) override {
        edges.clear();
        for (int y = 0; y < size.height; y += 8) edges.push_back(y);
        edges.push_back(size.height);
        return edges;
    }
    void take_bands(const std::uint8_t*, int first, int end) override {
        rows += edges[static_cast<std::size_t>(end)] - edges[static_cast<std::size_t>(first)];
    }
    void finish(const Picture&) override {}
    std::vector<int> edges;
    int rows = 0;
};

// A decode asked to stop ends within a strip of rows, for a thread that is
// paused or ends, and says so rather than handing back part of a picture.
TEST(DecodeThreads, ADecodeAskedToStopEndsWithinAStrip) {
    const Picture picture = testing::gradient_picture(300, 2000);
    for (const FileFormat format : {FileFormat::png, FileFormat::jpeg}) {
        const Bytes bytes = encode_picture(picture, format);
        std::stop_source stop;
        stop.request_stop();
        CountingSink sink;
        EXPECT_THROW(
            decode_picture_bytes(bytes.data(), bytes.size(), "picture", &sink, stop.get_token()),
            RenderStopped);
        EXPECT_LT(sink.rows, picture.height / 2);
    }
}

}  // namespace
}  // namespace ostrelu
