#include "article_check.h"

#include "html_reading.h"
#include "text_rules.h"

#include <md4c.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace {

// Where a paragraph may end without a full stop: list items, headings, table cells, captions and
// code.
bool needs_no_full_stop(const QString& name) {
    static const QSet<QString> names{
        QStringLiteral("li"),    QStringLiteral("dt"),   QStringLiteral("dd"),
        QStringLiteral("h1"),    QStringLiteral("h2"),   QStringLiteral("h3"),
        QStringLiteral("h4"),    QStringLiteral("h5"),   QStringLiteral("h6"),
        QStringLiteral("td"),    QStringLiteral("th"),   QStringLiteral("caption"),
        QStringLiteral("pre"),   QStringLiteral("code"), QStringLiteral("figcaption"),
        QStringLiteral("title"),
    };
    return names.contains(name);
}

bool is_code(const QString& name) {
    return name == QStringLiteral("pre") || name == QStringLiteral("code");
}

// Elements HTML lets end without an end tag, and those that have no content at all: neither is
// left open by a reply that stopped.
bool may_stand_unclosed(const QString& name) {
    static const QSet<QString> names{
        QStringLiteral("p"),       QStringLiteral("li"),     QStringLiteral("dt"),
        QStringLiteral("dd"),      QStringLiteral("tr"),     QStringLiteral("td"),
        QStringLiteral("th"),      QStringLiteral("thead"),  QStringLiteral("tbody"),
        QStringLiteral("tfoot"),   QStringLiteral("option"), QStringLiteral("optgroup"),
        QStringLiteral("rt"),      QStringLiteral("rp"),     QStringLiteral("colgroup"),
        QStringLiteral("caption"), QStringLiteral("area"),   QStringLiteral("base"),
        QStringLiteral("br"),      QStringLiteral("col"),    QStringLiteral("embed"),
        QStringLiteral("hr"),      QStringLiteral("img"),    QStringLiteral("input"),
        QStringLiteral("link"),    QStringLiteral("meta"),   QStringLiteral("source"),
        QStringLiteral("track"),   QStringLiteral("wbr"),
    };
    return names.contains(name);
}

// The tags reasoning models wrap their thinking in.
const QStringList& reasoning_tags() {
    static const QStringList names{QStringLiteral("think"), QStringLiteral("thinking"),
                                   QStringLiteral("reasoning")};
    return names;
}

// The first reasoning tag written in the text, as "<think>" or "</think>".
std::optional<QString> reasoning_tag_in(QStringView text) {
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        QStringView rest = text.sliced(at + 1);
        const bool end_tag = rest.startsWith(u'/');
        if (end_tag)
            rest = rest.sliced(1);
        for (const QString& name : reasoning_tags()) {
            if (rest.size() > name.size() && rest[name.size()] == u'>' &&
                rest.startsWith(name, Qt::CaseInsensitive))
                return QStringLiteral("<%1%2>").arg(end_tag ? QStringLiteral("/") : QString(), name);
        }
    }
    return std::nullopt;
}

// Text a model leaves for the writer to fill in: "〇〇" (or "○○"), "XXX", "Lorem ipsum", and a
// bracketed field such as "[キーワード]" or "【商品名】".
const QRegularExpression& placeholder_pattern() {
    static const QRegularExpression pattern(
        QStringLiteral("[〇○◯]{2,}|(?<![A-Za-z])X{3,}(?![A-Za-z])|lorem ipsum"
                       "|[\\[［【][^\\]］】\\n]{0,15}"
                       "(?:キーワード|ここに|挿入|記入|名前|会社名|商品名|サービス名|店名|地域名|URL|リンク"
                       "|keyword|insert|your )"
                       "[^\\]］】\\n]{0,15}[\\]］】]"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

int characters_of(QStringView text) {
    return int(text.toUcs4().size());
}

// Characters other than white space, a surrogate pair counted once.
int text_characters(QStringView text) {
    int count = 0;
    for (const QChar c : text)
        count += c.isSpace() || c.isLowSurrogate() ? 0 : 1;
    return count;
}

QString opening_of(const QString& text) {
    const QList<uint> code_points = text.toUcs4();
    if (code_points.size() <= quoted_characters)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), quoted_characters) +
           QStringLiteral("…");
}

QString ending_of(const QString& text) {
    const QList<uint> code_points = text.toUcs4();
    if (code_points.size() <= quoted_characters)
        return text;
    return QStringLiteral("…") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData() + code_points.size() -
                                                               quoted_characters),
                             quoted_characters);
}

// A paragraph that stops mid-sentence: its last character is a comma or an opening bracket, or a
// letter or digit after an earlier full stop (a paragraph of one phrase, "詳しくはこちら", ends
// without one by choice).
bool stops_mid_sentence(const QString& paragraph) {
    static const QString full_stops = QStringLiteral("。．.！!？?");
    static const QString unfinished = QStringLiteral("、，,：:；;（(「『【［[〈《");
    if (paragraph.isEmpty())
        return false;
    const QChar last = paragraph.back();
    if (unfinished.contains(last))
        return true;
    if (!last.isLetterOrNumber())
        return false;
    for (const QChar c : QStringView(paragraph).chopped(1))
        if (full_stops.contains(c))
            return true;
    return false;
}

// What one walk over the body finds about its end and its leftovers.
struct BodyReading {
    QString text;           // what a reader sees (html_text); nothing for markup too complex to read
    QString last_paragraph; // the text of the last block that holds any
    bool last_paragraph_free = false;
    std::optional<QString> open_at_end; // the last top-level element, when its end tag is missing
    std::optional<QString> reasoning_tag;
    std::optional<QString> fence_line;
    // A code block of HTML or Markdown that holds most of the text is an article the model put in
    // a fence after words of its own.
    QString fenced_language;
    int fenced_characters = 0;
    int characters = 0;
};

// The language of a code block the Markdown conversion labelled as an article's ("language-html").
QString article_language(const HtmlElement& element) {
    const QString label = element.attribute("class").value_or(QString());
    static const QStringList languages{QStringLiteral("html"), QStringLiteral("htm"),
                                       QStringLiteral("markdown"), QStringLiteral("md")};
    const QString prefix = QStringLiteral("language-");
    if (element.name() != QStringLiteral("code") || !label.startsWith(prefix))
        return {};
    const QString language = label.sliced(prefix.size());
    return languages.contains(language) ? language : QString();
}

// Reads the body's blocks and text, from whichever parser walks it: the paragraphs, the text in
// code, what is left over. Blocks stand on lines of their own; inline elements do not.
class BodyReader {
public:
    enum Kind : unsigned char { free = 1, code = 2, fenced = 4 };

    void open(bool block, unsigned char kind, const QString& language = {}) {
        if (block)
            end_block();
        if ((kind & fenced) && m_reading.fenced_language.isEmpty())
            m_reading.fenced_language = language;
        m_free_depth += kind & free ? 1 : 0;
        m_code_depth += kind & code ? 1 : 0;
        m_fenced_depth += kind & fenced ? 1 : 0;
        m_open.push_back(kind);
    }
    void close(bool block) {
        if (block)
            end_block();
        // md4c may leave a span it never entered (seen with emphasis beside NUL characters).
        if (m_open.empty())
            return;
        const unsigned char kind = m_open.back();
        m_open.pop_back();
        m_free_depth -= kind & free ? 1 : 0;
        m_code_depth -= kind & code ? 1 : 0;
        m_fenced_depth -= kind & fenced ? 1 : 0;
    }
    void text(QStringView text, bool top_level) {
        const int characters = text_characters(text);
        m_reading.characters += characters;
        m_reading.fenced_characters += m_fenced_depth > 0 ? characters : 0;
        m_paragraph += text;
        if (characters == 0)
            return;
        if (top_level)
            m_reading.open_at_end.reset();
        m_paragraph_free = m_paragraph_free || m_free_depth > 0;
        if (m_code_depth > 0)
            return;
        if (!m_reading.fence_line && (text.contains(u'`') || text.contains(u'~'))) {
            for (const QStringView line : text.split(u'\n')) {
                if (!m_reading.fence_line && is_fence_line(line))
                    m_reading.fence_line = trim_text(line);
            }
        }
        if (!m_reading.reasoning_tag)
            m_reading.reasoning_tag = reasoning_tag_in(text);
    }
    BodyReading& reading() { return m_reading; }
    // `text` is what a reader sees of the whole body.
    BodyReading finish(QString text) {
        end_block();
        m_reading.text = std::move(text);
        if (!m_reading.fence_line && !m_reading.fenced_language.isEmpty() &&
            m_reading.fenced_characters * 2 > m_reading.characters)
            m_reading.fence_line = QStringLiteral("```") + m_reading.fenced_language;
        return std::move(m_reading);
    }

private:
    void end_block() {
        const QString text = trim_text(m_paragraph);
        if (!text.isEmpty()) {
            m_reading.last_paragraph = text;
            m_reading.last_paragraph_free = m_paragraph_free;
        }
        m_paragraph.clear();
        m_paragraph_free = false;
    }

    BodyReading m_reading;
    QString m_paragraph;
    bool m_paragraph_free = false;
    std::vector<unsigned char> m_open; // what each open element or block is
    int m_free_depth = 0;              // open where a paragraph needs no full stop
    int m_code_depth = 0;
    int m_fenced_depth = 0;
};

BodyReading read_html_body(const QString& body) {
    BodyReader reader;
    HtmlTextReader text_reader;
    HtmlWalk walk;
    walk.enter = [&](const HtmlElement& element, int depth) {
        const QString& name = element.name();
        if (!text_reader.enter(element))
            return false;
        BodyReading& reading = reader.reading();
        if (!reading.reasoning_tag && reasoning_tags().contains(name))
            reading.reasoning_tag = QStringLiteral("<%1>").arg(name);
        if (depth == 0)
            reading.open_at_end = element.end_tag_written() || may_stand_unclosed(name)
                                      ? std::nullopt
                                      : std::optional<QString>(name);
        unsigned char kind =
            (needs_no_full_stop(name) ? BodyReader::free : 0) | (is_code(name) ? BodyReader::code : 0);
        const QString language = name == QStringLiteral("code") ? article_language(element) : QString();
        if (!language.isEmpty())
            kind |= BodyReader::fenced;
        reader.open(is_block_element(name), kind, language);
        return true;
    };
    walk.leave = [&](const HtmlElement& element, int) {
        text_reader.leave(element);
        reader.close(is_block_element(element.name()));
    };
    walk.text = [&](QStringView text, int depth) {
        text_reader.text(text);
        reader.text(text, depth == 0);
    };
    const bool read = walk_html(body, walk) == HtmlRead::read;
    // Markup too complex to read is read as no text; the body is then looked at no further.
    BodyReading reading = reader.finish(read ? text_reader.take() : QString());
    // A lone end tag is no element to the parser; as written it is still the model's reasoning.
    if (!reading.reasoning_tag)
        reading.reasoning_tag = reasoning_tag_in(body);
    return reading;
}

// The body of a Markdown article, read from its Markdown by the parser that converted it: the same
// blocks and text as its HTML, without parsing that again. The first heading is the title.
BodyReading read_markdown_body(const QString& markdown) {
    struct State {
        BodyReader reader;
        HtmlTextReader text_reader;
        bool heading_seen = false;
        int skipped = 0; // inside the title heading or an image, whose text the body does not show
    } state;
    MD_PARSER parser{};
    parser.flags = site_markdown_flags();
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* data) {
        auto& state = *static_cast<State*>(data);
        if (type == MD_BLOCK_DOC)
            return 0;
        if (state.skipped > 0 || (type == MD_BLOCK_H && !std::exchange(state.heading_seen, true))) {
            ++state.skipped;
            return 0;
        }
        unsigned char kind = 0;
        QString language;
        switch (type) {
        case MD_BLOCK_H:
        case MD_BLOCK_LI:
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            kind = BodyReader::free;
            break;
        case MD_BLOCK_CODE: {
            kind = BodyReader::free | BodyReader::code;
            const MD_ATTRIBUTE& lang = static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang;
            static const QStringList languages{QStringLiteral("html"), QStringLiteral("htm"),
                                               QStringLiteral("markdown"), QStringLiteral("md")};
            language = QString::fromUtf8(lang.text, qsizetype(lang.size));
            if (languages.contains(language))
                kind |= BodyReader::fenced;
            break;
        }
        default:
            break;
        }
        state.text_reader.block_boundary();
        state.reader.open(true, kind, language);
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* data) {
        auto& state = *static_cast<State*>(data);
        if (type == MD_BLOCK_DOC)
            return 0;
        if (state.skipped > 0) {
            --state.skipped;
            return 0;
        }
        state.text_reader.block_boundary();
        state.reader.close(true);
        return 0;
    };
    parser.enter_span = [](MD_SPANTYPE type, void*, void* data) {
        auto& state = *static_cast<State*>(data);
        if (state.skipped > 0 || type == MD_SPAN_IMG) {
            ++state.skipped;
            return 0;
        }
        state.reader.open(false, type == MD_SPAN_CODE ? BodyReader::code : 0);
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE, void*, void* data) {
        auto& state = *static_cast<State*>(data);
        if (state.skipped > 0) {
            --state.skipped;
            return 0;
        }
        state.reader.close(false);
        return 0;
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
        auto& state = *static_cast<State*>(data);
        if (state.skipped > 0)
            return 0;
        if (type == MD_TEXT_BR) {
            state.text_reader.line_break();
            return 0;
        }
        const QString piece = type == MD_TEXT_SOFTBR     ? QStringLiteral("\n")
                              : type == MD_TEXT_NULLCHAR ? QString(QChar::ReplacementCharacter)
                                                         : QString::fromUtf8(text, qsizetype(size));
        state.text_reader.text(piece);
        state.reader.text(piece, false);
        return 0;
    };
    const QByteArray utf8 = markdown.toUtf8();
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &state);
    return state.reader.finish(state.text_reader.take());
}

std::optional<QString> repeated_paragraph(const QString& text, int* count) {
    QHash<QString, int> seen;
    QStringList order;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString paragraph = trim_text(line);
        if (characters_of(paragraph) < min_repeated_paragraph_characters)
            continue;
        if (seen[paragraph]++ == 0)
            order << paragraph;
    }
    for (const QString& paragraph : order) {
        if (seen.value(paragraph) >= min_paragraph_repeats) {
            *count = seen.value(paragraph);
            return paragraph;
        }
    }
    return std::nullopt;
}

QStringList placeholders_in(const QStringList& texts) {
    QStringList found;
    for (const QString& text : texts) {
        QRegularExpressionMatchIterator matches = placeholder_pattern().globalMatch(text);
        while (matches.hasNext() && found.size() < 3) {
            const QString placeholder = matches.next().captured(0);
            if (!found.contains(placeholder))
                found << placeholder;
        }
    }
    return found;
}

} // namespace

std::vector<ArticleFinding> check_article(const ArticleText& article) {
    using Kind = ArticleFinding::Kind;
    std::vector<ArticleFinding> findings;
    const BodyReading body =
        article.markdown.isEmpty() ? read_html_body(article.body) : read_markdown_body(article.markdown);
    const QString& text = body.text;

    if (!body.last_paragraph_free && stops_mid_sentence(body.last_paragraph))
        findings.push_back({Kind::cut_off_sentence, ending_of(body.last_paragraph)});
    else if (body.open_at_end)
        findings.push_back({Kind::unclosed_element, *body.open_at_end});

    int repeats = 0;
    if (const std::optional<QString> paragraph = repeated_paragraph(text, &repeats))
        findings.push_back({Kind::repeated_paragraph, opening_of(*paragraph), repeats});

    if (const QStringList placeholders = placeholders_in({article.title, text}); !placeholders.isEmpty())
        findings.push_back({Kind::placeholder, placeholders.join(QStringLiteral("、"))});

    const QString title = trim_text(article.title);
    if (title.isEmpty() || title == QStringLiteral("No Title"))
        findings.push_back({Kind::missing_title});
    else if (characters_of(title) > max_title_characters)
        findings.push_back({Kind::long_title, {}, characters_of(title)});

    if (const int characters = text_characters(text); characters < min_body_characters)
        findings.push_back({Kind::short_body, {}, characters});

    if (body.reasoning_tag)
        findings.push_back({Kind::reasoning_tag, *body.reasoning_tag});
    if (body.fence_line)
        findings.push_back({Kind::leftover_fence, *body.fence_line});
    return findings;
}

QString finding_text(const QString& subject, const ArticleFinding& finding) {
    using Kind = ArticleFinding::Kind;
    switch (finding.kind) {
    case Kind::cut_off_sentence:
        return QStringLiteral("⚠️ %1 "
                              "本文が文の途中で終わっています（途中で切れたかもしれません）: "
                              "%2")
            .arg(subject, finding.detail);
    case Kind::unclosed_element:
        return QStringLiteral("⚠️ %1 本文の最後の <%2> "
                              "が閉じられていません（途中で切れたかもしれません）")
            .arg(subject, finding.detail);
    case Kind::repeated_paragraph:
        return QStringLiteral("⚠️ %1 同じ段落が %2 回繰り返されています: %3")
            .arg(subject)
            .arg(finding.count)
            .arg(finding.detail);
    case Kind::placeholder:
        return QStringLiteral("⚠️ %1 仮の文字が残っています: %2").arg(subject, finding.detail);
    case Kind::missing_title:
        return QStringLiteral("⚠️ %1 タイトルがありません").arg(subject);
    case Kind::long_title:
        return QStringLiteral("⚠️ %1 タイトルが長すぎます（%2文字）")
            .arg(subject)
            .arg(finding.count);
    case Kind::short_body:
        return QStringLiteral("⚠️ %1 本文が短すぎます（%2文字）")
            .arg(subject)
            .arg(finding.count);
    case Kind::reasoning_tag:
        return QStringLiteral("⚠️ %1 思考タグが残っています: %2").arg(subject, finding.detail);
    case Kind::leftover_fence:
        return QStringLiteral("⚠️ %1 コードブロックの記号が残っています: %2")
            .arg(subject, finding.detail);
    }
    return {};
}
