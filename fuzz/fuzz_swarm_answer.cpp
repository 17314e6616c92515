// What a SwarmUI server may answer to a generation: the answer's picture element is found or
// refused with a reason (SwarmUI's own error as one short line), a server path becomes an address
// on the server, an absolute address is encoded once, and Base64 decodes or is refused.
#include "fuzz_support.h"

#include "imaging/swarm_image_answer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <string>

namespace {

bool is_encoded_path(std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain)
            continue;
        if (c != '%' || i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(path[i + 2])))
            return false;
        i += 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool whole_answer = input.ConsumeBool();
    const std::string rest = input.ConsumeRemainingBytesAsString();

    QString element;
    if (whole_answer) {
        const AnswerPicture named = first_picture_element(rest);
        FUZZ_CHECK(!(named.element && named.error));
        if (named.swarm_error) {
            // One line of at most 300 bytes and the "..." of a cut.
            const std::string line = named.swarm_error->toStdString();
            FUZZ_CHECK(!named.element && line.size() <= 303);
            for (const char c : line)
                FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }
        if (!named.element)
            return 0;
        element = *named.element;
    } else {
        element = QString::fromStdString(rest);
    }

    const std::string base = "http://127.0.0.1:7801";
    switch (picture_form(element)) {
    case PictureForm::Address: {
        FUZZ_CHECK(element.startsWith(QStringLiteral("http")));
        // Encoding what is already encoded changes nothing.
        const std::string url = absolute_picture_url(element);
        FUZZ_CHECK(absolute_picture_url(QString::fromStdString(url)) == url);
        break;
    }
    case PictureForm::ServerPath: {
        const std::string url = server_path_url(base, element);
        FUZZ_CHECK(url.starts_with(base + "/"));
        FUZZ_CHECK(is_encoded_path(std::string_view(url).substr(base.size())));
        break;
    }
    case PictureForm::Base64: {
        const DecodedPicture picture = decode_base64_picture(element);
        if (picture.error)
            FUZZ_CHECK(picture.bytes.isEmpty());
        else
            FUZZ_CHECK(decode_base64_picture(QString::fromLatin1(picture.bytes.toBase64())).bytes ==
                       picture.bytes);
        break;
    }
    }
    return 0;
}
