#include "document/step_preparer.h"

#include <utility>

namespace ostrelu {

StepPreparer::StepPreparer() : thread_([this] { run(); }) {}

StepPreparer::~StepPreparer() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        queue_.clear();
        quitting_ = true;
        job_.request_stop();
    }
    wake_.notify_all();
    thread_.join();
}

void StepPreparer::prepare(std::vector<std::shared_ptr<StepNode>> steps, Made made) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        queue_ = std::move(steps);
        made_ = std::move(made);
    }
    wake_.notify_all();
}

void StepPreparer::pause() {
    std::unique_lock<std::mutex> hold(lock_);
    queue_.clear();
    if (!busy_) return;
    job_.request_stop();
    idle_.wait(hold, [this] { return !busy_; });
}

void StepPreparer::run() noexcept {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
        wake_.wait(hold, [this] { return quitting_ || !queue_.empty(); });
        if (quitting_) return;
        busy_ = true;
        try {
            make_next(hold);
        } catch (...) {
            // Left for the command that needs the picture: it makes it again
            // and reports what went wrong. Running out of memory here ends
            // only this picture.
        }
        if (!hold.owns_lock()) hold.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

// Makes the first step asked for, without the lock while it works.
void StepPreparer::make_next(std::unique_lock<std::mutex>& hold) {
    const std::shared_ptr<StepNode> step = std::move(queue_.front());
    queue_.erase(queue_.begin());
    // A fresh source for each picture: a pause stops only the one it found.
    job_ = std::stop_source();
    const std::stop_token job = job_.get_token();
    const Made made = made_;
    hold.unlock();
    const Picture picture = picture_of(Step{step}, job);
    if (picture.pixels && made && !job.stop_requested()) made(picture, job);
}

}  // namespace ostrelu
