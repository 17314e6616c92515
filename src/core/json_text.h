#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// A settings value as text: a string as it is, any other JSON value as its JSON text.
inline QString json_text(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
