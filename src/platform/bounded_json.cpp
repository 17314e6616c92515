/*
 * Parses JSON under a nesting limit and shortens text for quoting. Both parse functions share one
 * template, which feeds the text to a SAX handler; the handler counts open containers and forwards
 * accepted events to nlohmann's DOM builder. A handler method that returns false stops the parser,
 * and the reason it stored decides whether the caller gets the built value or a discarded one. The
 * excerpt functions write a value out as text and then cut it.
 */
#include "bounded_json.h"

namespace platform {

namespace {

// nlohmann's own DOM builder, with the depth counted on the way in: the parse stops at the first
// array or object that would go one level too deep.
template <typename BasicJson> class DepthBoundedSax {
public:
    using number_integer_t = typename BasicJson::number_integer_t;
    using number_unsigned_t = typename BasicJson::number_unsigned_t;
    using number_float_t = typename BasicJson::number_float_t;
    using string_t = typename BasicJson::string_t;
    using binary_t = typename BasicJson::binary_t;

    // The builder fills `result` by reference, so that value must outlive the handler. Passing
    // false turns off the builder's exceptions, leaving return values to signal errors.
    DepthBoundedSax(BasicJson& result, std::size_t max_depth)
        : m_dom(result, false), m_max_depth(max_depth) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return m_dom.number_float(value, text); }
    bool string(string_t& value) { return m_dom.string(value); }
    bool binary(binary_t& value) { return m_dom.binary(value); }
    bool key(string_t& value) { return m_dom.key(value); }

    // enter() comes first, so a container beyond the limit never reaches the builder.
    bool start_object(std::size_t size) { return enter() && m_dom.start_object(size); }
    bool end_object() {
        // Leaving a container gives its level back, so siblings do not add up: [[],[]] peaks at
        // depth 2, not 3.
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_dom.start_array(size); }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        m_error = JsonParseError::NotJson;
        return false;
    }

    JsonParseError error() const { return m_error; }

private:
    bool enter() {
        // With a limit of 2, [[1]] passes, while the third bracket of [[[1]]] raises the depth to
        // 3 and stops the parse.
        if (++m_depth <= m_max_depth)
            return true;
        m_error = JsonParseError::TooDeep;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<BasicJson> m_dom;
    std::size_t m_max_depth;
    std::size_t m_depth = 0;
    JsonParseError m_error = JsonParseError::None;
};

template <typename BasicJson>
BasicJson parse_bounded(std::string_view text, JsonParseError* error, std::size_t max_depth) {
    BasicJson result;
    DepthBoundedSax<BasicJson> sax(result, max_depth);
    const bool parsed = BasicJson::sax_parse(text.data(), text.data() + text.size(), &sax);
    JsonParseError outcome = sax.error();
    // A parse that stopped without a stored reason must still not pass as a success.
    if (!parsed && outcome == JsonParseError::None)
        outcome = JsonParseError::NotJson;
    if (error)
        *error = outcome;
    if (outcome != JsonParseError::None)
        return BasicJson(BasicJson::value_t::discarded); // a partial value is dropped
    return result;
}

template <typename BasicJson> std::string excerpt_of(const BasicJson& value, std::size_t max_bytes) {
    // The replace handler substitutes U+FFFD for invalid UTF-8, where the default strict one would
    // throw. The whole value is written out before the cut.
    return text_excerpt(value.dump(-1, ' ', false, BasicJson::error_handler_t::replace), max_bytes);
}

} // namespace

nlohmann::json parse_json_bounded(std::string_view text, JsonParseError* error, std::size_t max_depth) {
    return parse_bounded<nlohmann::json>(text, error, max_depth);
}

nlohmann::ordered_json parse_ordered_json_bounded(std::string_view text, JsonParseError* error,
                                                  std::size_t max_depth) {
    return parse_bounded<nlohmann::ordered_json>(text, error, max_depth);
}

std::string text_excerpt(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes)
        return std::string(text);
    // For "abcé" (5 bytes) and a limit of 4, text[4] is the second byte of é, so the end moves
    // back to 3 and the result is "abc...". The dots come on top of the limit.
    std::size_t end = max_bytes;
    // Back up over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

std::string json_excerpt(const nlohmann::json& value, std::size_t max_bytes) {
    return excerpt_of(value, max_bytes);
}

std::string json_excerpt(const nlohmann::ordered_json& value, std::size_t max_bytes) {
    return excerpt_of(value, max_bytes);
}

} // namespace platform
