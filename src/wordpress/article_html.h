#pragma once

#include <QString>

#include <optional>

// The article as a WordPress theme shows it, for a preview that must never run or fetch anything:
// the title as a heading, then the body's HTML cut down to what text needs (paragraphs, headings,
// lists, links, emphasis, quotes, code, tables). Scripts, styles, frames, embedded objects, forms
// and media go with their content; images become a marker with their alternative text; every
// attribute but a link's address goes. Text in blocks separated by a blank line, and not already in
// a block element, becomes paragraphs with line breaks, as WordPress's wpautop makes them.
// The body is read with an HTML parser and every text is escaped, so no markup of the article
// reaches the view unread. Nesting is bounded (deeper elements keep only their text). Nothing when
// the body is too complex to parse in bounded time and memory (html_reading.h).
std::optional<QString> article_preview_html(const QString& title, const QString& body);
