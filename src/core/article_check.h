#pragma once

#include "site_article.h"

#include <QString>

#include <vector>

// A look at an article before it goes out, at what the site gets (site_article.h). It reports and
// never blocks: each finding is something a person should look at, not an error.

// The thresholds. Titles past 60 characters are cut off in search results; a body under 200
// characters of text is a fragment, not an article; a paragraph met three times is a model caught
// in a loop, while shorter lines (list items, a "まとめ" heading) repeat in good articles too.
inline constexpr int max_title_characters = 60;
inline constexpr int min_body_characters = 200;
inline constexpr int min_paragraph_repeats = 3;
inline constexpr int min_repeated_paragraph_characters = 20;
// How much of a sentence or paragraph a finding quotes.
inline constexpr int quoted_characters = 20;

struct ArticleFinding {
    enum class Kind {
        cut_off_sentence,   // the body's last paragraph ends mid-sentence; detail: its end
        unclosed_element,   // the body ends inside an element left open; detail: its name
        repeated_paragraph, // detail: the paragraph's opening; count: how often it stands
        placeholder,        // detail: the placeholders found, "、" between them
        missing_title,
        long_title,     // count: the title's characters
        short_body,     // count: the body's characters of text
        reasoning_tag,  // detail: the tag, as "<think>"
        leftover_fence, // a code fence outside code; detail: its line
    };
    Kind kind;
    QString detail;
    int count = 0;

    bool operator==(const ArticleFinding&) const = default;
};

// Everything worth a look in the article, in the order of the kinds above. Nothing for an article
// that looks whole.
std::vector<ArticleFinding> check_article(const ArticleText& article);

// One "⚠️ {subject} …" line for the finding; `subject` names the article ("ID:12").
QString finding_text(const QString& subject, const ArticleFinding& finding);
