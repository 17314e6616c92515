#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

// HTML that a model or a file holds, read the way a browser reads it: with an HTML5 parser
// (gumbo), never by matching tags in the text. Bare "<" and ">" in text stay text, unclosed and
// misnested elements are closed where a browser closes them, entities are decoded.

// One element of parsed HTML.
class HtmlElement {
public:
    HtmlElement(QString name, const void* attributes, bool end_tag_written)
        : m_name(std::move(name)), m_attributes(attributes), m_end_tag_written(end_tag_written) {}

    // The tag name in lower case ("custom-tag" for an unknown one).
    const QString& name() const { return m_name; }
    // The attribute's decoded value, or nothing when the element has no such attribute.
    std::optional<QString> attribute(const char* name) const;
    // Whether the text closes the element with an end tag of its own; one the parser closed (an
    // end tag HTML lets out, misnesting, the end of the text) has none.
    bool end_tag_written() const { return m_end_tag_written; }

private:
    QString m_name;
    const void* m_attributes; // the parser's attribute list
    bool m_end_tag_written;
};

// What a walk over parsed HTML is told, in document order. `depth` counts the elements around
// the one reported (0 for one at the top). The document's own html, head and body elements are
// not reported: what they hold is at the top. Comments are left out.
struct HtmlWalk {
    // False skips what the element holds; `leave` is then not called for it.
    std::function<bool(const HtmlElement&, int depth)> enter;
    std::function<void(const HtmlElement&, int depth)> leave;
    std::function<void(QStringView text, int depth)> text;
};

// HTML5 tree building costs time in proportion to the nesting at every tag, so deeply nested
// markup (thousands of unclosed tables) takes seconds per few kilobytes, and misnested
// formatting can make a node count that grows with the square of the tags. A parse that passes
// either bound gives up; an article as a person or model writes it takes a few milliseconds and
// a few times its size in memory. The time is the parsing thread's processor time, so a busy
// machine does not make an ordinary article fail.
inline constexpr std::chrono::milliseconds max_html_parse_time{500};
inline constexpr std::size_t max_html_parse_bytes = 256 * 1024 * 1024;

enum class HtmlRead { read, too_complex };

// Parses `html` and walks the whole tree, on the calling thread, without recursion.
HtmlRead walk_html(QStringView html, const HtmlWalk& walk);

// Elements whose text stands on lines of its own: paragraphs, headings, lists, tables, sections.
bool is_block_element(const QString& element_name);

// Elements that run code, fetch, draw or take input: what they hold is no text to read.
bool holds_no_text_to_read(const QString& element_name);

// The text a reader sees (html_text), gathered from a walk's calls, so that a walk that looks for
// more reads the text in the same parse. `enter` is false for an element whose content is no text.
class HtmlTextReader {
public:
    bool enter(const HtmlElement& element);
    void leave(const HtmlElement& element);
    void text(QStringView piece);
    // For readers of other markup: a block starts or ends, a line break.
    void block_boundary() { m_line_break_due = !m_text.isEmpty(); }
    void line_break();
    QString take() { return std::move(m_text); }

private:
    QString m_text;
    bool m_line_break_due = false;
};

// The text a reader sees: every text node in order, without what the elements above hold; blocks and line
// breaks separate their text with a line break. Nothing when the markup is too complex to read (see above).
std::optional<QString> html_text(QStringView html);
