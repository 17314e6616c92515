#pragma once

#include "hand_off.h"

#include <QPointer>

#include <chrono>
#include <functional>

namespace platform {
class Clock;
}

// How a question handed to the UI thread was answered.
enum class HandedAnswer {
    yes,
    no,
    // Never answered: the target was gone (the main window closed) or `bound` passed first.
    unanswered,
};

// How the box of a question that is up is closed unanswered: `ask` sets it while its box shows and
// empties it once the box is gone. UI thread only.
using CloseQuestionBox = std::function<void()>;

// Asks a question on the UI thread and waits for its answer on the calling worker, which must not
// be the UI thread. `ask` runs through the hand-off tied to `target` (taken on the UI thread) and
// returns the person's answer, true for yes. The wait ends at once when the hand-off drops the
// question; otherwise it lasts until `bound` has passed on `clock`. A question the worker no
// longer waits for is not shown, and its box, when up, is closed: an answer to it would be lost.
HandedAnswer ask_through_hand_off(HandOff& hand_off, const QPointer<QObject>& target,
                                  std::function<bool(CloseQuestionBox& close_box)> ask,
                                  const platform::Clock& clock, std::chrono::milliseconds bound);
