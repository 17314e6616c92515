/*
 * Talks to a site's WordPress REST API to find or create terms, upload and find media, look for a
 * post by title and create posts. Each exchange is built by the request helper from the site's
 * root and authorization line and goes out through send. Most answers then go to a read function
 * that works on the body alone, without the network. create_post hands its answer back unjudged,
 * in the form the two read_created_post functions take. The term, media and title lookups turn
 * exceptions into an empty or failed result, while upload_media, create_post and
 * set_media_alt_text let them pass to the caller.
 */
#include "wp_rest_client.h"

#include "core/run_progress.h"
#include "core/text_rules.h"
#include "platform/bounded_json.h"
#include "platform/http_client.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Where WordPress's REST API sets no limit of its own; each bounds the connection and every wait.
constexpr std::chrono::milliseconds lookup_limit = 30s;
constexpr std::chrono::milliseconds upload_limit = 60s;
constexpr std::chrono::milliseconds post_limit = 120s;

// The path must begin with a slash, as it is joined straight to a root ending in /wp-json. The
// limit is set for the connection and for waiting separately, so a whole exchange may last longer
// than the limit.
platform::HttpRequest request(const WpSite& site, const char* method, const QString& path,
                              std::chrono::milliseconds limit) {
    platform::HttpRequest request;
    request.method = method;
    request.url = (site.api_root + path).toStdString();
    request.headers.push_back(site.authorization);
    request.connect_timeout = limit;
    request.wait_timeout = limit;
    return request;
}

// Every exchange with the site is a wait the run's window may show.
platform::HttpResponse send(const platform::HttpRequest& request) {
    // Must stay a named local: it lasts until the function returns and so covers the whole
    // exchange, where an unnamed temporary would end before the request starts.
    const WaitingFor waiting(QStringLiteral("WordPress の応答"));
    return platform::http_send(request);
}

// Keeps the first answer the site refused with, for the hint the run shows.
void note_refusal(const platform::HttpResponse& answer, WpRefusal* refusal) {
    // A status of 0 marks a refusal not yet filled in, so callers pass one that starts at 0. After
    // a 403 and then a 500, the 403 is kept. A null pointer means the caller wants no hint.
    if (refusal && answer.status >= 400 && refusal->status == 0)
        *refusal = {answer.status, answer.body};
}

// A value nested a few thousand levels deep would exhaust a worker's stack when copied or
// written out: such an answer is refused where it enters.
Json parse(const std::string& body) {
    return platform::parse_json_bounded(body);
}

// A JSON whole number; WordPress sends IDs as numbers.
std::optional<long long> whole_number(const Json& value) {
    // Stricter than a plain get, which would convert: 12 passes, while 12.0 and the text "12" give
    // nothing.
    if (value.is_number_integer())
        return value.get<long long>();
    return std::nullopt;
}

// WordPress refuses to create a term that exists under the same name (in any letter case, for
// its database compares names that way) and names the existing one in data.term_id.
std::optional<long long> existing_term_id(const Json& answer) {
    // The object test comes first because value() throws on any other kind of JSON. A missing code
    // reads as null, which differs from the text.
    if (!answer.is_object() || answer.value("code", Json()) != "term_exists")
        return std::nullopt;
    // The pointer lets contains() test both levels at once without throwing. An answer with code
    // term_exists and data {"term_id": 7} gives 7.
    const Json::json_pointer term_id("/data/term_id");
    return answer.contains(term_id) ? whole_number(answer.at(term_id)) : std::nullopt;
}

// True when `address` begins with "{scheme}://", the scheme in any letter case.
bool starts_with_scheme(const QString& address, const char* scheme) {
    // Including "://" keeps the schemes apart: an https address does not pass as http.
    const QString prefix = QLatin1StringView(scheme) + QStringLiteral("://");
    return address.startsWith(prefix, Qt::CaseInsensitive);
}

// What WordPress answers an account without edit_posts that asks for context=edit or for drafts:
// the refusal itself, or, for a status, a refused parameter that names it in its details.
bool refused_drafts(const Json& answer) {
    static const char* const refusals[] = {"rest_forbidden_context", "rest_forbidden_status",
                                           "rest_forbidden"};
    const auto is_refusal = [](const Json& error) {
        if (!error.is_object())
            return false;
        const Json code = error.value("code", Json());
        return std::any_of(std::begin(refusals), std::end(refusals),
                           [&code](const char* refusal) { return code == refusal; });
    };
    if (is_refusal(answer))
        return true;
    const Json::json_pointer details("/data/details");
    // A refused parameter counts only when its own entry in the details carries one of the refusal
    // codes, as in {"status": {"code": "rest_forbidden_status"}}. Any other invalid parameter is
    // an ordinary failure. The object test again has to precede value().
    if (!answer.is_object() || answer.value("code", Json()) != "rest_invalid_param" ||
        !answer.contains(details) || !answer.at(details).is_object())
        return false;
    const Json& params = answer.at(details);
    return std::any_of(params.begin(), params.end(), is_refusal);
}

// Takes both kinds of separator. Without one, both searches give -1 and the whole path is the
// name.
QString file_name_of(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

} // namespace

QString wp_api_root(const QString& wordpress_url) {
    QString root = wordpress_url.trimmed();
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // An address typed without a scheme ("blog.example.com", "blog.example.com:8080") would go out
    // as plain http, libcurl's guess, with the password in clear: it is taken as https.
    if (!starts_with_scheme(root, "http") && !starts_with_scheme(root, "https"))
        root.prepend(QStringLiteral("https://"));
    return root + QStringLiteral("/wp-json");
}

// Gives the complete header line, name included, as the request's header list takes it. Base64 is
// an encoding and hides nothing, which is why the scheme of the address matters.
std::string wp_authorization_header(const QString& username, const QString& password) {
    const QByteArray credentials = (username + QLatin1Char(':') + password).toUtf8();
    return "Authorization: Basic " + credentials.toBase64().toStdString();
}

WpSite wp_site(const QString& wordpress_url, const QString& username, const QString& password) {
    return {wp_api_root(wordpress_url), wp_authorization_header(username, password)};
}

bool sends_password_in_clear(const QString& api_root) {
    if (starts_with_scheme(api_root, "https"))
        return false;
    if (!starts_with_scheme(api_root, "http"))
        return true; // whatever the client makes of it, nothing says it is encrypted
    const QUrl url(api_root);
    // QUrl gives IP addresses in their normal form: 127.0.0.1, ::1.
    static const QRegularExpression loopback(
        QStringLiteral("^(localhost|.+\\.localhost|127(\\.\\d{1,3}){3}|::1|::ffff:127(\\.\\d{1,3}){3})$"),
        QRegularExpression::CaseInsensitiveOption);
    // The host comes without its port, so localhost:8080 counts as loopback. The pattern is
    // anchored at both ends, so a name that merely begins with localhost does not match. An
    // address without a readable host matches nothing and gives true.
    return !loopback.match(url.host()).hasMatch();
}

// Decodes in a single pass and never reads its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". Whatever is not a known entity is copied as it stands.
QString decode_html_entities(const QString& text) {
    static const std::pair<QLatin1StringView, QChar> named[] = {
        {QLatin1StringView("amp"), QLatin1Char('&')},   {QLatin1StringView("lt"), QLatin1Char('<')},
        {QLatin1StringView("gt"), QLatin1Char('>')},    {QLatin1StringView("quot"), QLatin1Char('"')},
        {QLatin1StringView("apos"), QLatin1Char('\'')}, {QLatin1StringView("nbsp"), QChar(0x00A0)},
    };
    QString decoded;
    decoded.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype semicolon = text[i] == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        // A semicolon more than 10 places behind the ampersand belongs to ordinary text. The
        // longest code point still fits: in "&#x10FFFF;" the distance is 9.
        if (semicolon < 0 || semicolon - i > 10) {
            decoded += text[i++];
            continue;
        }
        const QStringView name = QStringView(text).mid(i + 1, semicolon - i - 1);
        std::optional<char32_t> character;
        if (name.startsWith(QLatin1Char('#')) && name.size() > 1) {
            const bool hex = name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X');
            bool ok = false;
            const uint value = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, values beyond Unicode's last code point and lone surrogates are no characters,
            // so such a reference stays as text. "&#39;" and "&#x27;" both give an apostrophe.
            if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                character = value;
        } else {
            // Names are compared with their letter case, so "&AMP;" is left as it is.
            for (const auto& [entity, replacement] : named) {
                if (name == entity)
                    character = replacement.unicode();
            }
        }
        if (!character) {
            // Only the ampersand is copied, and the scan goes on right behind it, because a real
            // entity may begin before the semicolon. In "R&D &amp; X" the first try reads "D &amp"
            // and fails, yet the second ampersand is still decoded.
            decoded += text[i++];
            continue;
        }
        // A code point above 0xFFFF becomes two QChars here, which a plain append of one QChar
        // could not do.
        decoded += QString::fromUcs4(&*character, 1);
        i = semicolon + 1;
    }
    return decoded;
}

// Searches first and creates the term only when the search shows none. An empty result covers a
// failed exchange, an unusable answer and an exception alike; the refusal, if given, tells more.
// The taxonomy is the last part of the REST path, such as "tags".
std::optional<long long> get_or_create_term(const QString& name, const QString& taxonomy, const WpSite& site,
                                            WpRefusal* refusal) {
    try {
        const QString path = QStringLiteral("/wp/v2/") + taxonomy;
        platform::HttpRequest search = request(site, "GET", path, lookup_limit);
        search.query.emplace_back("search", name.toStdString());
        const platform::HttpResponse found = send(search);
        if (!found.completed)
            return std::nullopt;
        // Noting a refusal does not stop the run: an error object is JSON but no list, so it reads
        // as missing and creation is still tried. The refusal kept is then the one from the
        // search.
        note_refusal(found, refusal);
        const TermSearch search_result = read_term_search(found.body, name);
        if (search_result.outcome == TermSearch::Outcome::unusable)
            return std::nullopt;
        // Returned even when the entry's id was not a whole number: the result is then empty, and
        // no second term is created.
        if (search_result.outcome == TermSearch::Outcome::found)
            return search_result.id;

        // Also reached when the term exists but the search did not list it under exactly this
        // name, for instance in another letter case. The site then answers term_exists and the id
        // is taken from that.
        platform::HttpRequest create = request(site, "POST", path, lookup_limit);
        create.headers.emplace_back("Content-Type: application/json");
        create.body = Json{{"name", name.toStdString()}}.dump();
        const platform::HttpResponse created = send(create);
        if (!created.completed)
            return std::nullopt;
        const std::optional<long long> id = read_term_creation(created.body);
        // A term_exists answer has an error status but yields an id, so it must not be noted as a
        // refusal.
        if (!id)
            note_refusal(created, refusal);
        return id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each way out writes one line to the log, which is called untested and so must be callable. Only
// an answer other than 201 can fill in the refusal; file and connection errors leave it alone.
std::optional<long long> upload_media(const QString& image_path, const WpSite& site, const LogFn& log,
                                      WpRefusal* refusal) {
    const auto failed = [&log](const QString& error) {
        log(QStringLiteral("❌ [WP] アップロード失敗: %1").arg(error));
        return std::nullopt;
    };
    const QString file_name = file_name_of(image_path);
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : file_name.mid(dot).toLower();
    // The extension was put in lower case, so "photo.PNG" is sent as PNG. Every other name, even
    // one without a dot, is declared as JPEG.
    const char* media_type = extension == QStringLiteral(".png") ? "image/png" : "image/jpeg";

    QFile file(image_path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    platform::HttpRequest upload = request(site, "POST", QStringLiteral("/wp/v2/media"), upload_limit);
    upload.headers.push_back("Content-Disposition: attachment; filename=" + file_name.toStdString());
    upload.headers.push_back(std::string("Content-Type: ") + media_type);
    const QByteArray bytes = file.readAll();
    // readAll gives back what it could read even when it fails midway, so without this test a
    // cut-off picture would be uploaded.
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    file.close();
    // The length is given because picture data holds zero bytes, at which a plain C string would
    // end.
    upload.body.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    const platform::HttpResponse answer = send(upload);
    if (!answer.completed)
        return failed(QString::fromStdString(answer.error));
    if (answer.status != 201) {
        log(QStringLiteral("❌ [WP] メディア登録失敗: %1").arg(QString::fromStdString(answer.body)));
        note_refusal(answer, refusal);
        return std::nullopt;
    }
    const MediaUpload media = read_media_upload(answer.body);
    // A 201 without a usable id is reported as a failure, although the site may have stored the
    // file.
    if (!media.id)
        return failed(media.error);
    log(QStringLiteral("✅ [WP] メディア登録完了 ID:%1").arg(*media.id));
    return media.id;
}

std::optional<long long> find_media_by_name(const QString& path, const WpSite& site) {
    if (path.isEmpty())
        return std::nullopt;
    // Only the last extension is cut: "C:\img\cover.v2.jpg" gives "cover.v2".
    QString stem = file_name_of(path);
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        stem.truncate(dot);
    try {
        platform::HttpRequest search = request(site, "GET", QStringLiteral("/wp/v2/media"), lookup_limit);
        search.query.emplace_back("search", stem.toStdString());
        const platform::HttpResponse answer = send(search);
        if (!answer.completed)
            return std::nullopt;
        return read_media_search(answer.body, stem.toStdString());
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

TitleSearch find_post_by_title(const QString& title, const WpSite& site) {
    try {
        platform::HttpRequest search = request(site, "GET", QStringLiteral("/wp/v2/posts"), lookup_limit);
        // Drafts count as well, hence status "any", and WordPress gives the raw title only in the
        // edit context. The search is loose and ordered by relevance, so read_title_search
        // compares the full titles afterwards. At most 100 posts come back, the most WordPress
        // allows on one page.
        search.query = {{"search", title_search_text(title).toStdString()},
                        {"status", "any"},
                        {"context", "edit"},
                        {"orderby", "relevance"},
                        {"per_page", "100"},
                        {"_fields", "id,title,status"}};
        const platform::HttpResponse answer = send(search);
        if (!answer.completed)
            return {TitleSearch::Outcome::failed, std::nullopt, QString::fromStdString(answer.error)};
        return read_title_search(answer.status, answer.body, title);
    } catch (const std::exception& failure) {
        return {TitleSearch::Outcome::failed, std::nullopt, QString::fromLocal8Bit(failure.what())};
    }
}

WpPostAnswer create_post(const WpSite& site, const nlohmann::ordered_json& post) {
    // The leading :: is needed because the new variable already hides the helper of the same name
    // in its own initializer.
    platform::HttpRequest request = ::request(site, "POST", QStringLiteral("/wp/v2/posts"), post_limit);
    request.headers.emplace_back("Content-Type: application/json");
    request.body = post.dump();
    const platform::HttpResponse answer = send(request);
    // The status is passed on without being judged, so the caller must check both completed and
    // status. An exchange that did not complete does not prove that no post was made: the site may
    // have acted before the wait ran out.
    WpPostAnswer result;
    result.completed = answer.completed;
    result.status = answer.status;
    result.body = QString::fromStdString(answer.body);
    result.error = QString::fromStdString(answer.error);
    return result;
}

// The result is the error text, so an empty optional means success.
std::optional<QString> set_media_alt_text(const WpSite& site, long long media_id, const QString& alt_text) {
    platform::HttpRequest request =
        ::request(site, "POST", QStringLiteral("/wp/v2/media/%1").arg(media_id), lookup_limit);
    request.headers.emplace_back("Content-Type: application/json");
    request.body = Json{{"alt_text", alt_text.toStdString()}}.dump();
    const platform::HttpResponse answer = send(request);
    if (!answer.completed)
        return QString::fromStdString(answer.error);
    if (answer.status != 200)
        return QStringLiteral("%1 - %2")
            .arg(answer.status)
            .arg(QString::fromStdString(platform::text_excerpt(answer.body, 200)));
    return std::nullopt;
}

TermSearch read_term_search(const std::string& body, const QString& name) {
    const Json terms = parse(body);
    // A discarded value is no array, so without this test an unreadable answer would read as
    // missing and a term would be created on the strength of it.
    if (terms.is_discarded())
        return {};
    if (terms.is_array()) {
        for (const Json& term : terms) {
            // One entry without a name or an id ends the reading at once, even if a later entry
            // would match.
            if (!term.is_object() || !term.contains("name") || !term.contains("id"))
                return {};
            // The comparison minds letter case, and only the site's name is decoded; the wanted
            // name is taken literally.
            const Json& term_name = term.at("name");
            // Names come back HTML-escaped: "R&D" reads "R&amp;D".
            if (term_name.is_string() &&
                decode_html_entities(QString::fromStdString(term_name.get<std::string>())) == name)
                return {TermSearch::Outcome::found, whole_number(term.at("id"))};
        }
    }
    // Reached by an empty list, by a list without the name, and by readable JSON that is no list
    // at all, such as an error object.
    return {TermSearch::Outcome::missing, std::nullopt};
}

std::optional<long long> read_term_creation(const std::string& body) {
    const Json answer = parse(body);
    if (!answer.is_object())
        return std::nullopt;
    // A created term carries its id at the top level; only without one is the answer read as an
    // error that names an existing term.
    if (answer.contains("id"))
        return whole_number(answer.at("id"));
    return existing_term_id(answer);
}

std::optional<long long> read_media_search(const std::string& body, const std::string& stem) {
    const Json items = parse(body);
    if (!items.is_array())
        return std::nullopt;
    for (const Json& item : items) {
        if (!item.is_object() || !item.contains("source_url") || !item.contains("id"))
            return std::nullopt;
        const Json& source_url = item.at("source_url");
        // WordPress's search can match on other text too, so the file's address must contain the
        // stem. Part of the name is enough: "cover" also accepts "cover-1.jpg", and the first such
        // entry wins.
        if (source_url.is_string() && source_url.get<std::string>().find(stem) != std::string::npos)
            return whole_number(item.at("id"));
    }
    return std::nullopt;
}

MediaUpload read_media_upload(const std::string& body) {
    const Json media = parse(body);
    if (!media.is_object())
        return {std::nullopt, QStringLiteral("the answer is not a JSON object: %1")
                                  .arg(QString::fromStdString(body.substr(0, 200)))};
    // An id that is absent and one that is no whole number end alike, with an error text. When an
    // id is given the error is empty, so callers test the id.
    const std::optional<long long> id = media.contains("id") ? whole_number(media.at("id")) : std::nullopt;
    if (!id)
        return {std::nullopt, QStringLiteral("the answer holds no media id")};
    return {id, {}};
}

// Softens a title into plain search words. Entities are decoded first so that "&amp;" is seen as
// an operator, and operators become spaces before hyphens are looked at, so the hyphen in "-B"
// within quotes also starts a word and goes. WordPress would take such a hyphen as "exclude this
// word"; the one in "Wi-Fi" stays.
QString title_search_text(const QString& title) {
    static const QRegularExpression operators(QStringLiteral("[\"&;<>]"));
    static const QRegularExpression leading_hyphens(QStringLiteral("(?:^|(?<=\\s))-+"));
    return decode_html_entities(title)
        .replace(operators, QStringLiteral(" "))
        .replace(leading_hyphens, QString())
        .simplified();
}

TitleSearch read_title_search(long status, const std::string& body, const QString& title) {
    // Parsed before the status is looked at, because a refusal is recognised by the codes in its
    // body.
    const Json answer = parse(body);
    const auto failed = [&] {
        return TitleSearch{
            TitleSearch::Outcome::failed, std::nullopt,
            QStringLiteral("%1 - %2").arg(status).arg(QString::fromStdString(body.substr(0, 200)))};
    };
    if (status != 200)
        return refused_drafts(answer) ? TitleSearch{TitleSearch::Outcome::not_allowed, std::nullopt, {}}
                                      : failed();
    if (!answer.is_array())
        return failed();
    // Both sides are decoded, so "R&D" and "R&amp;D" are the same title. Letter case still counts.
    const QString wanted = decode_html_entities(title);
    const auto same_title = [&wanted](const Json& text) {
        return text.is_string() &&
               decode_html_entities(QString::fromStdString(text.get<std::string>())) == wanted;
    };
    for (const Json& post : answer) {
        if (!post.is_object() || !post.contains("id") || !post.contains("title"))
            return failed();
        const Json& post_title = post.at("title");
        // The raw title is the one stored; the rendered one has been through WordPress's filters.
        const bool match = post_title.is_object() ? same_title(post_title.value("raw", Json())) ||
                                                        same_title(post_title.value("rendered", Json()))
                                                  : same_title(post_title);
        if (!match)
            continue;
        const std::optional<long long> id = whole_number(post.at("id"));
        // A matching post without a usable id is a failure and not "none", since "none" would tell
        // the caller that the title is free.
        if (!id)
            return failed();
        // A missing or odd status does not undo the match; it is handed on as an empty text.
        const Json state = post.value("status", Json());
        return {TitleSearch::Outcome::found,
                ExistingPost{*id, state.is_string() ? QString::fromStdString(state.get<std::string>())
                                                    : QString()},
                {}};
    }
    // Speaks only for the posts in this answer.
    return {TitleSearch::Outcome::none, std::nullopt, {}};
}

std::optional<QString> read_created_post_id(const QString& body) {
    const Json created = parse(body.toStdString());
    if (!created.is_object() || !created.contains("id"))
        return std::nullopt;
    const Json& post_id = created.at("id");
    std::optional<long long> id = whole_number(post_id);
    // Some proxies hand numbers on as text; only digits make an ID there.
    if (post_id.is_string()) {
        const QString text = QString::fromStdString(post_id.get<std::string>());
        bool ok = false;
        const long long value = text.toLongLong(&ok);
        // toLongLong alone would also take "+12", which the digit test turns away. Digits too
        // large for the type leave ok false, and the id stays empty.
        if (ok && is_decimal_digits(text))
            id = value;
    }
    // WordPress numbers its posts from 1: null, 0, a negative number or a fraction names none.
    if (!id || *id < 1)
        return std::nullopt;
    // Written anew from the number, so "007" comes out as "7".
    return QString::number(*id);
}

std::optional<QString> read_created_post_slug(const QString& body) {
    const Json created = parse(body.toStdString());
    if (!created.is_object() || !created.contains("slug") || !created.at("slug").is_string())
        return std::nullopt;
    // An empty slug, which WordPress gives for a draft, comes back as an empty text and not as a
    // missing value.
    return QString::fromStdString(created.at("slug").get<std::string>());
}
