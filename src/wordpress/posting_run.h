#pragma once

#include "image_mode.h"
#include "post_date.h"
#include "post_status.h"

#include "core/run_context.h"

#include <QString>

#include <functional>
#include <optional>

class PostingClaims;

// The slug and excerpt the model made for a post; empty when none was asked for or made.
struct PostTexts {
    QString slug;
    QString excerpt;
};

// What the posting dialog hands a run at the click, as values.
struct PostingChoices {
    QString file_name; // a bare name in the article folder
    PostStatus status = PostStatus::draft;
    PostDate date;
    // Nothing: a stored mode that names none (the post goes out without a featured image).
    std::optional<ImageMode> img_mode = ImageMode::default_image;
    QString sel_path; // the chosen image file, possibly empty
    bool use_overlay = true;
    QString img_width, img_height;
    QString extra_prompt;
    // Ask the site for a post with the same title before posting. Off unless the caller asks for
    // it: the posting dialog passes its check box, which is on unless the user turned it off.
    bool duplicate_check = false;
    // Extras the model makes before the post goes out; each costs a request, so both are off
    // unless the caller asks (the dialog passes its check boxes, off unless the user ticked them).
    bool english_slug = false;
    bool generate_excerpt = false;
    // Give a picture the run uploads the article's title as its alternative text.
    bool image_alt_text = true;
    // Told, on the run's worker, the slug and excerpt the post will carry (empty when none was
    // made), once they are made; only runs asked for either are. May be empty.
    std::function<void(const QString& file_name, const PostTexts& texts)> on_post_texts;
};

struct ExistingPost;

// What a run does when the site already has a post with the article's title (`title`): true to
// post anyway. Called on the run's worker; it logs what it decided.
using DuplicateDecision = std::function<bool(const ExistingPost& existing, const QString& title)>;

// How one posting run ended.
struct PostResult {
    enum class Outcome { posted, declined, failed };
    Outcome outcome = Outcome::failed;
    QString title;   // the article's title, once read
    QString post_id; // the new post's ID, when posted
};

// One posting run, on the calling thread (a worker): reads the article, claims its title in
// `claims` (declined with a log line when another run holds it), checks for a post with its title
// when asked to (`on_duplicate` decides), resolves the terms, gets the thumbnail and creates the
// post, logging each step; a failure ends it with the fatal-error line.
PostResult post_one_article(const RunContext& context, const PostingChoices& choices,
                            const DuplicateDecision& on_duplicate, PostingClaims& claims);

// "（ID: 12、下書き）": the post that has the same title, for log lines and the question.
QString existing_post_text(const ExistingPost& existing);

// The duplicate question: which article it is about (its ID, or its file name when it has none,
// and its title), then what the site has.
QString duplicate_question_text(const QString& file_name, const QString& title, const ExistingPost& existing);

// The warning for a site address that would carry the password unencrypted.
QString clear_text_password_warning();
