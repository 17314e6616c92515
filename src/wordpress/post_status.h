#pragma once

#include <QString>

#include <variant>

// The status a post is created with: one of the three the posting dialog offers or, from a
// settings file edited by hand, any other text, which the site gets as it is.
class PostStatus {
public:
    enum Named { publish, draft, future };

    // Implicit, so that `PostStatus::draft` is a status.
    PostStatus(Named named) : m_value(named) {}
    // "publish", "draft" or "future" as their status; any other text kept as it is.
    static PostStatus from_text(const QString& text);

    // What the post creation request sends.
    QString text() const;

    friend bool operator==(const PostStatus&, const PostStatus&) = default;

private:
    explicit PostStatus(const QString& other) : m_value(other) {}

    std::variant<Named, QString> m_value;
};
