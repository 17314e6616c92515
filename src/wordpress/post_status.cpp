/*
 * Converts statuses to text and back through one table, so known and custom texts both survive the
 * round trip unchanged.
 */
#include "post_status.h"

#include <iterator>

namespace {

// Indexed by PostStatus::Named.
constexpr const char* named_texts[] = {"publish", "draft", "future"};

} // namespace

PostStatus PostStatus::from_text(const QString& text) {
    for (std::size_t k = 0; k < std::size(named_texts); ++k) {
        // Case-sensitive: "Draft" matches nothing, stays text and compares unequal to
        // PostStatus::draft.
        if (text == QLatin1StringView(named_texts[k]))
            return PostStatus(Named(k));
    }
    return PostStatus(text);
}

QString PostStatus::text() const {
    if (const Named* named = std::get_if<Named>(&m_value))
        return QString::fromLatin1(named_texts[*named]);
    return std::get<QString>(m_value);
}
