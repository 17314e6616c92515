#pragma once

#include "core/log_sink.h"

#include <QString>

#include <optional>

struct AiTarget;

// What the model gave a posting run for the post's slug or excerpt: the text to send, or, when
// there is none, why not (for the run's one log line). A refusal that names a model the server does
// not have comes with its hint, for the run to show once.
struct PostTextAnswer {
    QString text;
    QString failure;
    std::optional<QString> hint;
};

// A short English slug for the post's address, from its title, its row's keyword and the English
// the run has already made of that keyword (empty when it made none), reduced by slug_from_answer.
PostTextAnswer ask_for_slug(const AiTarget& target, const LogFn& log, const QString& title,
                            const QString& keyword, const QString& english);

// A plain-text summary of the article in its own language, made an excerpt by excerpt_from_answer.
PostTextAnswer ask_for_excerpt(const AiTarget& target, const LogFn& log, const QString& title,
                               const QString& body);
