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

void StepPreparer::prepare(std::vector<std::shared_ptr<StepNode>> steps,
                           std::function<void(const Picture&)> made) {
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

void StepPreparer::settle() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return !busy_ && queue_.empty(); });
}

void StepPreparer::run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
        wake_.wait(hold, [this] { return quitting_ || !queue_.empty(); });
        if (quitting_) return;
        std::shared_ptr<StepNode> step = std::move(queue_.front());
        queue_.erase(queue_.begin());
        // A fresh source for each picture: a pause stops only the one it found.
        job_ = std::stop_source();
        const std::stop_token job = job_.get_token();
        const std::function<void(const Picture&)> made = made_;
        busy_ = true;
        hold.unlock();
        try {
            const Picture picture = picture_of(Step{std::move(step)}, job);
            if (picture.pixels && made) made(picture);
        } catch (...) {
            // Left for the command that needs the picture: it makes it again
            // and reports what went wrong.
        }
        hold.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace ostrelu
