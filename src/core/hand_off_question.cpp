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
    CloseQuestionBox close_box; // UI thread only

    bool given() {
        std::lock_guard lock(mutex);
        return answer.has_value();
    }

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
                                  std::function<bool(CloseQuestionBox& close_box)> ask,
                                  const platform::Clock& clock, std::chrono::milliseconds bound) {
    auto pending = std::make_shared<PendingAnswer>();
    auto on_drop = std::make_shared<AnswerIfDropped>(pending);
    hand_off.post(target, [pending, on_drop = std::move(on_drop), ask = std::move(ask)] {
        // The worker gave up before the question's turn came.
        if (pending->given())
            return;
        pending->give(ask(pending->close_box) ? HandedAnswer::yes : HandedAnswer::no);
    });

    const auto deadline = clock.now() + bound;
    {
        std::unique_lock lock(pending->mutex);
        while (!pending->answer && clock.now() < deadline)
            pending->answered.wait_for(lock, clock_check_interval);
        if (pending->answer)
            return *pending->answer;
        // From here on an answer would be ignored: the box that could give one goes.
        pending->answer = HandedAnswer::unanswered;
    }
    hand_off.post(target, [pending] {
        if (pending->close_box)
            pending->close_box();
    });
    return HandedAnswer::unanswered;
}
