#pragma once

#include <vips/vips8>

#include <string>

#include "picture/picture.h"
#include "picture/row_sink.h"

namespace ostrelu {

// Starts libvips once for the whole program: no operation cache (it would hold
// pictures alive and can hand back stale results), warnings kept off the console.
void start_vips();

// The first warning that libvips and the libraries under it logged since the
// last call, or nothing. Some loaders (libpng's) give the reason for a refusal
// only there.
std::string take_first_library_warning();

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
// again here, never unwinding through libvips' frames.
Picture from_vips(const vips::VImage& image, RowSink* sink = nullptr);

// For tests only: where set, called on libvips' thread after each band of
// rows is stored, so that a test can make the work there fail.
extern void (*after_rows_stored)();

}  // namespace ostrelu
