#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// How SwarmUI names a picture in the first element of a generation answer's `images`, and how
// that element becomes an address or bytes. No network here: the client does the downloads.

enum class PictureForm {
    Address,    // begins with "http": downloaded from that address
    ServerPath, // ends in ".png", ".jpg" or ".jpeg" (case-sensitive): downloaded from the server
    Base64,     // anything else: Base64 text, maybe after a "data:...;base64," prefix
};
PictureForm picture_form(const QString& element);

// What the body of a generation answer names as its picture. `element`: the first element of
// `images`, when it is text. `error`: why the body cannot be used (not JSON, a first element that
// is not text). Neither: an answer without pictures. `swarm_error`: in an answer without pictures,
// SwarmUI's own {"error": ...} (a deleted or misspelled model, for one), as one line of at most
// 300 bytes.
struct AnswerPicture {
    std::optional<QString> element;
    std::optional<QString> error;
    std::optional<QString> swarm_error;
};
AnswerPicture first_picture_element(const std::string& body);

// base + "/" + the element without its leading "/"s, each path segment percent-encoded and the
// "/"s between them kept. SwarmUI answers raw paths such as "View/local/raw/2024-05-19/a cat-1.png".
std::string server_path_url(const std::string& base_url, const QString& element);

// An absolute address as an address curl takes: its path segments encoded as server_path_url
// encodes them, except that an "%XX" already there is kept; in the query and fragment only what
// may not stand in an address at all (blanks, controls, non-ASCII, "<>\^`{|}" and a stray "%") is
// encoded. Scheme and host stay as they are.
std::string absolute_picture_url(const QString& element);

struct DecodedPicture {
    QByteArray bytes;
    std::optional<QString> error; // why the text does not decode
};
// The text after the last "," (the whole text when there is none), every character outside
// A-Z a-z 0-9 + / = removed, decoded as standard Base64 (RFC 4648, padding required).
DecodedPicture decode_base64_picture(const QString& element);
