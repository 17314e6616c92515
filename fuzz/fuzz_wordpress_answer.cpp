// What a WordPress site may answer to the posting run's requests: term searches and creations,
// media searches and uploads, and the post creation. Every reader gives what it takes or nothing,
// whatever the body holds.
#include "fuzz_support.h"

#include "wordpress/wp_rest_client.h"

#include <fuzzer/FuzzedDataProvider.h>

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
        break;
    }
    case 1:
        (void)read_term_creation(body);
        break;
    case 2:
        (void)read_media_search(body, name);
        break;
    case 3: {
        const MediaUpload upload = read_media_upload(body);
        FUZZ_CHECK(upload.id.has_value() == upload.error.isEmpty());
        break;
    }
    case 4: {
        const std::optional<QString> id = read_created_post_id(QString::fromStdString(body));
        if (id)
            FUZZ_CHECK(!QString::fromStdString(body).isEmpty());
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
