#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// Reading JSON that comes from outside (config.json, server replies). nlohmann's parser and
// destructor work without recursion, but copying, comparing and writing a value out recurse once
// per level: a value nested a few thousand levels deep exhausts a thread's stack. Every JSON the
// program reads therefore goes through these, which refuse such a value where it enters.
namespace platform {

// Far deeper than any settings file or server reply we read; shallow enough that copying or
// writing out a value stays well within a 1 MiB thread stack.
inline constexpr std::size_t max_json_depth = 256;

enum class JsonParseError {
    None,
    NotJson, // not one well-formed JSON value
    TooDeep, // arrays and objects nested deeper than the bound
};

// Parses `text` as one JSON value. Text that is not JSON, or nests arrays and objects deeper than
// `max_depth` (a top-level object counts as one level), gives a discarded value (is_discarded());
// `error`, when given, says which.
nlohmann::json parse_json_bounded(std::string_view text, JsonParseError* error = nullptr,
                                  std::size_t max_depth = max_json_depth);
// The same, keeping the order of object members.
nlohmann::ordered_json parse_ordered_json_bounded(std::string_view text, JsonParseError* error = nullptr,
                                                  std::size_t max_depth = max_json_depth);

// At most `max_bytes` of `text`, cut at a UTF-8 character boundary, with "..." appended when cut:
// for log lines that quote what a server sent, so a huge value cannot flood the log view.
std::string text_excerpt(std::string_view text, std::size_t max_bytes = 300);
// The value's compact JSON text, cut the same way.
std::string json_excerpt(const nlohmann::json& value, std::size_t max_bytes = 300);
std::string json_excerpt(const nlohmann::ordered_json& value, std::size_t max_bytes = 300);

} // namespace platform
