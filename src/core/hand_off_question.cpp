#include "hand_off_question.h"

#include "platform/clock.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<HandedAnswer> answer;

    void give(HandedAnswer given) {
        {
            std::lock_guard lock(mutex);
            if (answer)
                return;
            answer = given;
        }
        answered.notify_all();
    }
};

// Goes with the handed task: when the hand-off drops the task unrun (its target is gone, or the
// hand-off has shut down), the last copy of it dies and the question counts as unanswered.
class AnswerIfDropped {
public:
    explicit AnswerIfDropped(std::shared_ptr<PendingAnswer> pending) : m_pending(std::move(pending)) {}
    ~AnswerIfDropped() { m_pending->give(HandedAnswer::unanswered); }
    AnswerIfDropped(const AnswerIfDropped&) = delete;
    AnswerIfDropped& operator=(const AnswerIfDropped&) = delete;

private:
    std::shared_ptr<PendingAnswer> m_pending;
};

// How often the waiting worker looks at the clock. The outcome never depends on it: an answer
// wakes the worker at once, and the bound is read from the clock.
constexpr std::chrono::milliseconds clock_check_interval{100};

} // namespace

HandedAnswer ask_through_hand_off(HandOff& hand_off, const QPointer<QObject>& target,
                                  std::function<bool()> ask, const platform::Clock& clock,
                                  std::chrono::milliseconds bound) {
    auto pending = std::make_shared<PendingAnswer>();
    auto on_drop = std::make_shared<AnswerIfDropped>(pending);
    hand_off.post(target, [pending, on_drop = std::move(on_drop), ask = std::move(ask)] {
        pending->give(ask() ? HandedAnswer::yes : HandedAnswer::no);
    });

    const auto deadline = clock.now() + bound;
    std::unique_lock lock(pending->mutex);
    while (!pending->answer) {
        if (clock.now() >= deadline)
            return HandedAnswer::unanswered;
        pending->answered.wait_for(lock, clock_check_interval);
    }
    return *pending->answer;
}
