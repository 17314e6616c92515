#pragma once

#include "core/log_sink.h"
#include "failure_hints.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The requests the posting run sends to a WordPress site through its REST API. Every call blocks
// the calling worker until the answer arrives; none keeps state between calls.

// The API root and the header set a posting run builds once and passes to every request.
struct WpSite {
    QString api_root; // the site address, trimmed, trailing "/" removed, plus "/wp-json"
    // "Authorization: Basic ..." carrying the application password: sent, never logged or shown.
    std::string authorization;
};

// The site address trimmed, trailing "/" removed, "https://" put before it when it begins with
// neither "http://" nor "https://", and "/wp-json" appended.
QString wp_api_root(const QString& wordpress_url);
// The HTTP Basic authorisation header line for `username`:`password` (UTF-8, Base64).
std::string wp_authorization_header(const QString& username, const QString& password);
WpSite wp_site(const QString& wordpress_url, const QString& username, const QString& password);

// True when requests to `api_root` may carry the password unencrypted to another machine: every
// address but an https:// one and a plain http:// one to this machine's loopback.
bool sends_password_in_clear(const QString& api_root);

// Named and numeric character references decoded, as WordPress escapes term names in its answers.
QString decode_html_entities(const QString& text);

// The ID of the category or tag (`taxonomy` "categories" or "tags") named `name`, found by search
// or created; nothing on any failure. Logs nothing; the first answer the site refused with goes to
// `refusal` when given.
std::optional<long long> get_or_create_term(const QString& name, const QString& taxonomy, const WpSite& site,
                                            WpRefusal* refusal = nullptr);

// Uploads the file's bytes as they are as a media item; its ID, or nothing. Logs its outcome; an
// answer other than 201 also goes to `refusal` when given.
std::optional<long long> upload_media(const QString& image_path, const WpSite& site, const LogFn& log,
                                      WpRefusal* refusal = nullptr);

// The first media item whose source_url holds the stem of `path`'s file name; nothing when the path
// is empty (no request is sent) or on any failure. Logs nothing.
std::optional<long long> find_media_by_name(const QString& path, const WpSite& site);

// The answer to a post creation request.
struct WpPostAnswer {
    bool completed = false; // an HTTP answer arrived; otherwise `error` says why not
    long status = 0;
    QString body;
    QString error;

    bool accepted() const { return completed && (status == 200 || status == 201); }
};

// A post already on the site.
struct ExistingPost {
    long long id = 0;
    QString status; // "publish", "draft", "future", "pending", "private", ...
};

// The outcome of looking for posts with a given title.
struct TitleSearch {
    enum class Outcome {
        found,       // `post` holds the first post with the title
        none,        // no post of any status has the title
        not_allowed, // the account may not read drafts (context=edit), so the site cannot tell
        failed,      // no usable answer; `error` says why
    };
    Outcome outcome = Outcome::failed;
    std::optional<ExistingPost> post;
    QString error;
};

// Asks the site for posts in any status whose title equals `title`, both compared after
// decode_html_entities. Reads the raw titles, which needs context=edit. Logs nothing.
TitleSearch find_post_by_title(const QString& title, const WpSite& site);

// Sends `post` (title, content, status, categories, tags, date, featured_media, and slug and
// excerpt when the run made them) to /wp/v2/posts.
WpPostAnswer create_post(const WpSite& site, const nlohmann::ordered_json& post);

// Gives the media item its alternative text. Nothing when the site took it, else why not, for a
// log line. Logs nothing.
std::optional<QString> set_media_alt_text(const WpSite& site, long long media_id, const QString& alt_text);

// How WordPress's answers are read: from an answer's body, as it came, to what the run takes from
// it. Bodies nesting deeper than platform::max_json_depth count as not JSON.

// A term search (a list of terms): the term named `name` (names compared after
// decode_html_entities) was found, with its ID when that is a whole number; or it is not there and
// is to be created; or the answer is of no use and the lookup gives up.
struct TermSearch {
    enum class Outcome { found, missing, unusable };
    Outcome outcome = Outcome::unusable;
    std::optional<long long> id;
};
TermSearch read_term_search(const std::string& body, const QString& name);
// A term creation: the new term's ID, or the ID of the existing term WordPress names when it
// refuses the name as taken.
std::optional<long long> read_term_creation(const std::string& body);
// A media search (a list of media items): the ID of the first item whose source_url holds `stem`.
std::optional<long long> read_media_search(const std::string& body, const std::string& stem);
// An accepted upload: the media item's ID, or why the answer holds none.
struct MediaUpload {
    std::optional<long long> id;
    QString error;
};
MediaUpload read_media_upload(const std::string& body);
// A title search (a list of posts, as context=edit gives them) answered with `status`.
TitleSearch read_title_search(long status, const std::string& body, const QString& title);
// The words of `title` for WordPress's search: entities decoded, and what its search would read as
// an operator (quotes, a leading hyphen) or what an escaped title would spell otherwise (&, ;, <, >)
// taken out. The exact compare of the answer's titles does the rest.
QString title_search_text(const QString& title);
// An accepted post creation: the new post's ID in decimal, or nothing when the answer holds none.
// Only a positive whole number is an ID, a JSON number or a text of ASCII digits; null, "", other
// text, an object, 0 or a fraction is none.
std::optional<QString> read_created_post_id(const QString& body);
// An accepted post creation: the slug WordPress kept (it makes a taken one unique), or nothing
// when the answer holds none.
std::optional<QString> read_created_post_slug(const QString& body);
