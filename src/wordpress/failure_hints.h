#pragma once

#include <QString>

#include <optional>
#include <string_view>

// What the user can do about a request WordPress refused, in one line after the failure line, where
// the answer makes the cause plain: decided from the HTTP status and the `code` of WordPress's error
// answer. Nothing when the answer tells nothing the user can act on.

// An answer WordPress gave instead of what was asked for.
struct WpRefusal {
    long status = 0;
    std::string body;
};

// `api_root` is the address the request went to (wp_api_root), for the 404 hint and to tell a site
// without HTTPS.
std::optional<QString> wp_failure_hint(long status, std::string_view body, const QString& api_root);

// The `code` of a WordPress error answer ({"code": ..., "message": ..., "data": {"status": ...}}),
// empty when the body is not one.
QString wp_error_code(std::string_view body);
