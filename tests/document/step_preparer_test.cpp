// The thread that makes pictures ahead: a pause waits for the picture being
// made and starts nothing more, the history ends while that thread is busy,
// and what goes wrong on it is left for the command that needs the picture.
#include "document/step_preparer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <new>
#include <thread>

#include "document/history.h"
#include "picture/vips_bridge.h"
#include "support/fixtures.h"
#include "support/history_internals.h"

namespace ostrelu {
namespace {

using namespace std::chrono_literals;

// Long enough for any wait that should end at once; a test that waits this
// long has failed.
constexpr auto GIVE_UP = 20s;

// A step made from `from` whose picture the cache let go.
std::shared_ptr<StepNode> let_go_step(const Step& from,
                                      std::function<Picture(const Picture&)> make) {
    const Step step =
        record_step(from.node->cache.lock(), from.node->held, MadeFrom{from.node, std::move(make)});
    step.node->held = {};
    return step.node;
}

TEST(StepPreparer, APauseWaitsForThePictureBeingMadeAndStartsNoOther) {
    const auto cache = step_cache_with_budget(0);
    const Step first = record_step(cache, testing::gradient_picture(64, 48), KeptAsIs{});
    std::latch started(1), released(1);
    std::atomic<int> later_made = 0;
    const auto blocked = let_go_step(first, [&](const Picture& p) {
        started.count_down();
        released.wait();
        return p;
    });
    const auto later = let_go_step(first, [&](const Picture& p) {
        ++later_made;
        return p;
    });

    StepPreparer preparer;
    preparer.prepare({blocked, later});
    started.wait();
    auto paused = std::async(std::launch::async, [&] { preparer.pause(); });
    EXPECT_EQ(paused.wait_for(200ms), std::future_status::timeout)
        << "the pause returned while the picture was being made";
    released.count_down();
    ASSERT_EQ(paused.wait_for(GIVE_UP), std::future_status::ready);
    EXPECT_TRUE(blocked->held.pixels) << "the picture made before the pause is kept";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(later_made, 0) << "a step asked for before the pause was made after it";
}

// The opened file decoded again stops within a strip of rows when the
// history goes, instead of holding the program until the decode ends.
TEST(StepPreparer, TheHistoryEndsWhileAPictureIsDecodedAhead) {
    const Picture opened = testing::gradient_picture(64, 48);
    const std::thread::id editor = std::this_thread::get_id();
    std::atomic<bool> decoding = false, gave_up = false;
    // Decodes at once for the commands, and ahead until asked to stop.
    const auto decode = [&](const std::stop_token& stop) -> Picture {
        if (std::this_thread::get_id() == editor) return opened;
        decoding = true;
        while (!stop.stop_requested() && !gave_up) std::this_thread::sleep_for(1ms);
        throw RenderStopped();
    };
    auto history = std::make_unique<History>();
    HistoryInternals::use_cache(*history, step_cache_with_budget(0));
    HistoryInternals::prepare_ahead(*history);
    history->start(opened, MadeAnew{decode}, nullptr);
    const auto blur = [](const Picture& p) { return testing::gradient_picture(p.width, p.height); };
    for (int i = 0; i < 4; ++i)
        history->record(blur(opened), MadeFrom{history->working()->node, blur}, true, nullptr);
    // Back until the thread decodes the opened file again.
    for (int i = 0; i < 4 && !decoding; ++i) {
        history->undo(nullptr);
        for (auto waited = 0ms; waited < 500ms && !decoding; waited += 1ms)
            std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(decoding) << "nothing was decoded ahead";

    auto ended = std::async(std::launch::async, [&] { history.reset(); });
    const bool in_time = ended.wait_for(GIVE_UP) == std::future_status::ready;
    gave_up = true;
    EXPECT_TRUE(in_time) << "the history waited for the whole decode";
}

// Memory that runs out on the thread, in the picture or in its display copy,
// ends only that picture: the thread goes on, and the command makes it.
TEST(StepPreparer, AnAllocationFailureOnTheThreadEndsOnlyThatPicture) {
    const auto cache = step_cache_with_budget(0);
    const Step first = record_step(cache, testing::gradient_picture(64, 48), KeptAsIs{});
    std::atomic<int> copies = 0;
    const auto failing_copy = [&](const Picture&, const std::stop_token&) {
        ++copies;
        throw std::bad_alloc();
    };
    std::atomic<int> attempts = 0;
    const auto failing_once = [&](const Picture& p) {
        if (attempts++ == 0) throw std::bad_alloc();
        return p;
    };
    const auto first_fails = let_go_step(first, failing_once);
    const auto copy_fails = let_go_step(first, [](const Picture& p) { return p; });

    StepPreparer preparer;
    preparer.prepare({first_fails, copy_fails}, failing_copy);
    for (const auto deadline = std::chrono::steady_clock::now() + GIVE_UP;
         copies == 0 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    preparer.pause();
    EXPECT_FALSE(first_fails->held.pixels) << "a failed picture counted as made";
    EXPECT_TRUE(copy_fails->held.pixels) << "the thread stopped at the failure";
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(picture_of(Step{first_fails}), first.node->held) << "the command makes it";
}

}  // namespace
}  // namespace ostrelu
