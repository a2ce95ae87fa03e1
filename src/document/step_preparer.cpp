#include "document/step_preparer.h"

#include <utility>

namespace ostrelu {

StepPreparer::StepPreparer() : thread_([this](std::stop_token stop) { run(stop); }) {}

StepPreparer::~StepPreparer() {
    pause();
}

void StepPreparer::prepare(std::vector<std::shared_ptr<StepNode>> steps,
                           std::function<void(const Picture&)> made) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        queue_ = std::move(steps);
        made_ = std::move(made);
    }
    wake_.notify_one();
}

void StepPreparer::pause() {
    std::unique_lock<std::mutex> hold(lock_);
    queue_.clear();
    job_.request_stop();
    idle_.wait(hold, [this] { return !busy_; });
    job_ = std::stop_source();
}

void StepPreparer::settle() {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait(hold, [this] { return !busy_ && queue_.empty(); });
}

void StepPreparer::run(std::stop_token stop) {
    std::unique_lock<std::mutex> hold(lock_);
    while (wake_.wait(hold, stop, [this] { return !queue_.empty(); })) {
        std::shared_ptr<StepNode> step = std::move(queue_.front());
        queue_.erase(queue_.begin());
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
