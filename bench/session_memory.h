#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "document/history_commands.h"
#include "document/view.h"
#include "measure.h"
#include "photos.h"

// The peak memory of a benchmark's session, as the counter "peak_mib".
//
// Counted in the benchmark program itself, around the session that is timed:
// the kernel's peak resident size (VmHWM) is reset where the session starts
// and read where it ends, so the figure is the most the session had resident
// at once beyond what the program held before it, with the picture it shares
// with the program's photos added. It includes the session's settling steps,
// whose history and kept buffers the measured steps go on using; a counter of
// the growth during the measured loop alone would read about 0 for every
// command, as the loop runs in memory the settling mapped. A process of its
// own per session (as peak_memory.cpp does for whole sessions) would add Qt's
// and the benchmark library's few tens of MiB and the cost of setting up every
// session once more, for no other difference.
namespace ostrelu::bench {

class SessionMemory {
  public:
    // Lets go of the large buffers kept for reuse and of the heap's free
    // memory, which earlier benchmarks left and this session would reuse
    // unseen, then starts counting. `shared_bytes`: what the session holds
    // that the program held already (the photo it starts from). Make the
    // session's photos and files before this.
    explicit SessionMemory(std::size_t shared_bytes = 0);

    // Sets the counter, where the system lets the peak be reset (Linux).
    void report(benchmark::State& state) const;

  private:
    std::size_t start_bytes_ = 0;
    std::size_t shared_bytes_ = 0;
    bool counting_ = false;
};

// A session on the photo of `size` as the window runs it: the photo started
// afresh in an editor whose canvas keeps a display copy, handed to
// `session(state, callbacks)`, the session's peak memory reported after.
// Skipped where the machine lacks memory for `pictures` pictures of the size.
template <typename Session>
void photo_session(benchmark::State& state, const PhotoSize& size, double pictures,
                   Session&& session) {
    if (!memory_for(state, size, pictures)) return;
    const Picture& picture = photo(size);
    const SessionMemory memory(picture.byte_size());
    {
        EditorState s;
        Display display;  // as the canvas keeps it
        Callbacks ui;
        ui.display = &display;
        start_afresh(s, ui, picture);
        session(s, ui);
    }
    memory.report(state);
}

}  // namespace ostrelu::bench
