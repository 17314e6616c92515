// What a WordPress site may answer to the posting run's requests: term searches and creations,
// media searches and uploads, and the post creation. Every reader gives what it takes or nothing,
// whatever the body holds: an ID only from a body that holds one, and texts of bounded length.
#include "fuzz_support.h"

#include "wordpress/wp_rest_client.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace {

// IDs are JSON whole numbers, written with digits: a body without a digit holds none.
bool has_digit(const std::string& body) {
    return std::any_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A member "id" is written with those letters, or with escapes that need a backslash.
bool may_name_id(const std::string& body) {
    return body.find("id") != std::string::npos || body.find('\\') != std::string::npos;
}

// A post ID as the reader gives it: a positive whole number in ASCII digits, no leading zero.
bool is_post_id(const QString& id) {
    if (id.isEmpty() || id.front() == QLatin1Char('0'))
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int reader = input.ConsumeIntegralInRange<int>(0, 5);
    const std::string name = input.ConsumeRandomLengthString(64);
    const std::string body = input.ConsumeRemainingBytesAsString();

    switch (reader) {
    case 0: {
        const TermSearch search = read_term_search(body, QString::fromStdString(name));
        if (search.outcome != TermSearch::Outcome::found)
            FUZZ_CHECK(!search.id);
        if (!has_digit(body))
            FUZZ_CHECK(!search.id);
        break;
    }
    case 1:
        if (!has_digit(body))
            FUZZ_CHECK(!read_term_creation(body));
        break;
    case 2:
        if (!has_digit(body))
            FUZZ_CHECK(!read_media_search(body, name));
        break;
    case 3: {
        const MediaUpload upload = read_media_upload(body);
        if (!has_digit(body))
            FUZZ_CHECK(!upload.id);
        // The error quotes at most the body's first 200 bytes, whatever the body's length.
        FUZZ_CHECK(upload.error.size() <= 300);
        break;
    }
    case 4: {
        const QString text = QString::fromStdString(body);
        const std::optional<QString> id = read_created_post_id(text);
        if (!may_name_id(body) || !has_digit(body))
            FUZZ_CHECK(!id);
        // Never null, text, an object or zero: {"id":null} must not move the last posted ID on.
        if (id)
            FUZZ_CHECK(is_post_id(*id) && id->size() <= 19);
        break;
    }
    case 5: {
        // Term names come back HTML-escaped: decoding never grows a text, and text without "&"
        // stays as it is.
        const QString text = QString::fromStdString(body);
        const QString decoded = decode_html_entities(text);
        FUZZ_CHECK(decoded.size() <= text.size());
        if (!text.contains(u'&'))
            FUZZ_CHECK(decoded == text);
        (void)sends_password_in_clear(wp_api_root(QString::fromStdString(name)));
        break;
    }
    }
    return 0;
}
