#pragma once

#include <vips/vips8>

#include <stdexcept>
#include <stop_token>
#include <string>

#include "picture/picture.h"
#include "picture/row_sink.h"

namespace ostrelu {

// Starts libvips once for the whole program: no operation cache (it would hold
// pictures alive and can hand back stale results), warnings kept off the console.
void start_vips();

// The warnings that libvips and the libraries under it log on this thread
// while it lives; a record made inside another takes them from the outer one
// until it ends. libvips keeps its error messages in one buffer for the whole
// process, which any thread may fill or clear at any time, so whether a call
// failed is read from what that call itself returned and logged, never from
// that buffer.
class ThreadWarnings {
  public:
    ThreadWarnings() noexcept;
    ~ThreadWarnings();
    ThreadWarnings(const ThreadWarnings&) = delete;
    ThreadWarnings& operator=(const ThreadWarnings&) = delete;

    int count() const { return count_; }
    const std::string& first() const { return first_; }
    // Called by the log handler, on this thread.
    void note(const char* message) noexcept;

  private:
    ThreadWarnings* outer_;
    int count_ = 0;
    std::string first_;
};

// Thrown by from_vips when it was asked to stop before the picture was made.
struct RenderStopped : std::runtime_error {
    RenderStopped() : std::runtime_error("the picture was not made: asked to stop") {}
};

// A 4-band uchar image over the picture's own pixels, without a copy. The image
// keeps the pixels alive for as long as it exists. Tagged "multiband" so that
// libvips never premultiplies it behind our back.
vips::VImage to_vips(const Picture& picture);

// The same image, rendered by one libvips worker (beside the thread that hands
// over its rows). For decoding, which can fail part-way through: libvips 8.14
// aborts the process ("vips_worker_allocate: assertion failed: (!pool->stop)")
// when one worker's rows fail while another worker is about to take the next
// ones, as the pool stops without holding the lock the other checked it under.
// With a single worker there is no other. The loaders decode one strip at a
// time anyway, so the decode keeps its speed.
vips::VImage with_one_worker(const vips::VImage& image);

// Renders a 4-band uchar image into a new picture, handing its rows to
// `sink`, where one is given, as they are rendered: libvips hands them over in
// order while its workers go on.
// A failure on libvips' thread (the sink's, say) is caught there and thrown
// again here, never unwinding through libvips' frames. Asked to stop, it stops
// after the band of rows being stored and throws RenderStopped.
Picture from_vips(const vips::VImage& image, RowSink* sink = nullptr,
                  const std::stop_token& stop = {});

}  // namespace ostrelu
