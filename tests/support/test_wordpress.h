#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The throwaway WordPress that scripts/test starts with scripts/wordpress-start. Its address and an
// application password arrive in TANDREL_WP_URL, TANDREL_WP_USER and TANDREL_WP_APP_PASSWORD; a
// subscriber's in TANDREL_WP_SUBSCRIBER_USER and TANDREL_WP_SUBSCRIBER_PASSWORD, and the address of
// the same site with pretty permalinks off in TANDREL_WP_PLAIN_URL.
struct TestWordPress {
    QString url;
    QString user;
    QString app_password;
    QString subscriber_user;     // may read, may not create
    QString subscriber_password; // the subscriber's application password
    QString plain_url;           // /wp-json/ is a 404 there

    // An authenticated request to a path below /wp-json ("/wp/v2/posts/7"); the answer's JSON,
    // discarded when the request failed or the answer is not JSON.
    nlohmann::json get(const QString& path,
                       std::vector<std::pair<std::string, std::string>> query = {}) const;
    nlohmann::json post(const QString& path, const nlohmann::json& body) const;
    // The bytes at an absolute address of the site (an uploaded file).
    QByteArray download(const std::string& address) const;
    // A new user of the site with `role` ("subscriber", "author", ...) and an application
    // password of its own, made by this (administrator) account; nothing when the site refused.
    std::optional<TestWordPress> new_account(const std::string& role) const;
};

// Nothing when this test run has no test WordPress (a plain `ctest` without scripts/test).
std::optional<TestWordPress> test_wordpress();

// `base` with a suffix unique to this test process and call, so that tests sharing one site never
// meet each other's terms, media or posts.
QString unique_name(const QString& base);

#define TANDREL_WP_SKIP_MESSAGE                                                                              \
    "no test WordPress: run scripts/test, or scripts/wordpress-start DIR and source DIR/env before ctest"

// Declares `const TestWordPress& name`, or skips the calling test when there is no test WordPress.
#define REQUIRE_TEST_WORDPRESS(name)                                                                         \
    const std::optional<TestWordPress> name##_found = test_wordpress();                                      \
    if (!name##_found)                                                                                       \
        QSKIP(TANDREL_WP_SKIP_MESSAGE);                                                                      \
    const TestWordPress& name = *name##_found
