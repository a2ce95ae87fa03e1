#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "document/steps.h"

namespace ostrelu {

// Makes the pictures of the steps that Undo, Redo and "戻る" reach next on a
// thread of its own, while the editor waits for the user, so that pressing
// them again and again costs no more than going back one held step.
//
// The thread uses the cache and the steps' nodes only between `prepare` and
// the next `pause`, which returns once the thread has let go of both: every
// command pauses it before it touches either, and it goes on only when told
// again. Nothing the thread does decides another call's answer: a decode's
// result depends on that decode alone (codec.h). A picture it cannot make,
// for whatever reason, is left for the command that needs it, which makes it
// and reports the failure.
class StepPreparer {
  public:
    using Made = std::function<void(const Picture&, const std::stop_token&)>;

    StepPreparer();
    // Stops the picture being made as a pause does, and ends the thread.
    ~StepPreparer();
    StepPreparer(const StepPreparer&) = delete;
    StepPreparer& operator=(const StepPreparer&) = delete;

    // Makes these steps' pictures in turn, in place of any earlier ones, and
    // hands each to `made` (on the preparer's thread), if given.
    void prepare(std::vector<std::shared_ptr<StepNode>> steps, Made made = {});
    // Stops the picture being made (a decode within a strip of rows, an
    // effect once it is made, the display copy before it starts), and returns
    // once the thread has let go of the cache; the pictures made so far stay
    // held, and the steps not yet begun are forgotten.
    void pause();

  private:
    friend struct HistoryInternals;

    void run() noexcept;
    void make_next(std::unique_lock<std::mutex>& hold);

    std::mutex lock_;
    // Plain condition variables and a flag: with a wait that a stop token
    // ends, the Windows build's tests hung under Wine.
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<StepNode>> queue_;
    Made made_;
    bool busy_ = false;
    bool quitting_ = false;
    std::stop_source job_;  // polled by the picture being made, never waited on
    std::thread thread_;    // last: started once the rest is ready
};

}  // namespace ostrelu
