#include "site_article.h"

#include "html_reading.h"
#include "text_rules.h"

#include <md4c-html.h>
#include <md4c.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// A fence line as CommonMark reads one: up to three spaces, three or more "`" or "~", and an info
// string (which holds no "`" after backticks).
struct Fence {
    QChar mark;
    qsizetype length = 0;
    QString info;
};

std::optional<Fence> fence_of(QStringView line) {
    qsizetype at = 0;
    while (at < line.size() && at < 3 && line[at] == u' ')
        ++at;
    if (at >= line.size() || (line[at] != u'`' && line[at] != u'~'))
        return std::nullopt;
    const QChar mark = line[at];
    qsizetype run = 0;
    while (at + run < line.size() && line[at + run] == mark)
        ++run;
    if (run < 3)
        return std::nullopt;
    QString info = trim_text(line.sliced(at + run));
    if (mark == u'`' && info.contains(u'`'))
        return std::nullopt;
    return Fence{mark, run, std::move(info)};
}

bool closes(const std::optional<Fence>& line, const Fence& opener) {
    return line && line->mark == opener.mark && line->length >= opener.length && line->info.isEmpty();
}

// The languages a model names when it fences its whole article.
bool wraps_an_article(const Fence& opener) {
    const QString language = opener.info.section(u' ', 0, 0).toLower();
    static const QStringList languages{
        QString(),
        QStringLiteral("html"),
        QStringLiteral("htm"),
        QStringLiteral("markdown"),
        QStringLiteral("md"),
        QStringLiteral("text"),
        QStringLiteral("txt"),
        QStringLiteral("plaintext"),
    };
    return languages.contains(language);
}

bool is_blank(QStringView line) {
    return trim_text(line).isEmpty();
}

constexpr unsigned reading_flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
// What goes to the site: GitHub's dialect, which models write, without raw HTML.
constexpr unsigned site_flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;

// What md4c finds in a text before anything is converted: whether it has Markdown's structure,
// and its raw HTML (blocks and inline tags outside code), which decides whether it is HTML.
// Bare addresses are not looked for here: a plain text naming a site is no Markdown.
struct MarkdownReading {
    bool structure = false;
    QByteArray raw_html;
};

MarkdownReading read_markdown(const QByteArray& text) {
    MarkdownReading reading;
    MD_PARSER parser{};
    parser.flags = reading_flags;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* data) {
        auto* reading = static_cast<MarkdownReading*>(data);
        switch (type) {
        case MD_BLOCK_H:
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
        case MD_BLOCK_QUOTE:
        case MD_BLOCK_TABLE:
            reading->structure = true;
            break;
        case MD_BLOCK_CODE:
            // An indented block is as likely an indented paragraph of plain text.
            if (static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->fence_char != 0)
                reading->structure = true;
            break;
        default:
            break;
        }
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [](MD_SPANTYPE type, void*, void* data) {
        switch (type) {
        case MD_SPAN_EM:
        case MD_SPAN_STRONG:
        case MD_SPAN_A:
        case MD_SPAN_IMG:
        case MD_SPAN_CODE:
        case MD_SPAN_DEL:
            static_cast<MarkdownReading*>(data)->structure = true;
            break;
        default:
            break;
        }
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
        if (type == MD_TEXT_HTML)
            static_cast<MarkdownReading*>(data)->raw_html.append(text, qsizetype(size));
        return 0;
    };
    md_parse(text.constData(), MD_SIZE(text.size()), &parser, &reading);
    return reading;
}

// Raw HTML with a block element in it makes the text an HTML article, whatever else it holds.
bool has_block_markup(const QByteArray& raw_html) {
    if (raw_html.isEmpty())
        return false;
    bool found = false;
    HtmlWalk walk;
    walk.enter = [&found](const HtmlElement& element, int) {
        found = found || is_block_element(element.name());
        return !found;
    };
    // Markup too complex to read is no Markdown either.
    return walk_html(QString::fromUtf8(raw_html), walk) == HtmlRead::too_complex || found;
}

// The HTML md4c makes of the text; with `cut_heading`, the first heading is left out of it and
// kept apart. md4c's renderer writes every tag as one piece of its own and text in other pieces,
// escaped, so a piece that is exactly "<hN>" opens a heading and the piece "</hN>\n" ends it.
struct Converted {
    QByteArray html;
    std::optional<QByteArray> heading; // the first heading's inner HTML
};

Converted convert(const QByteArray& markdown, bool cut_heading) {
    struct Output {
        Converted converted;
        enum class At { before, in_heading, after } at;
        QByteArray heading_end;
    } output{{}, cut_heading ? Output::At::before : Output::At::after, {}};
    const auto write = [](const MD_CHAR* piece, MD_SIZE size, void* data) {
        auto* output = static_cast<Output*>(data);
        const QByteArrayView text(piece, qsizetype(size));
        switch (output->at) {
        case Output::At::before:
            if (text.size() == 4 && text.startsWith("<h") && text[2] >= '1' && text[2] <= '6' &&
                text[3] == '>') {
                output->at = Output::At::in_heading;
                output->heading_end = "</h" + QByteArray(1, text[2]) + ">\n";
                output->converted.heading.emplace();
                return;
            }
            break;
        case Output::At::in_heading:
            if (text == output->heading_end)
                output->at = Output::At::after;
            else
                output->converted.heading->append(text);
            return;
        case Output::At::after:
            break;
        }
        output->converted.html.append(text);
    };
    if (md_html(markdown.constData(), MD_SIZE(markdown.size()), write, &output, site_flags,
                MD_HTML_FLAG_SKIP_UTF8_BOM) != 0)
        return {markdown, std::nullopt}; // out of memory: the text goes as it is
    return std::move(output.converted);
}

// What looks like a tag leaves a title line, however the line was written: the site would read it
// as markup.
QString without_tags(QString title) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    return title.remove(tag);
}

// The heading's text on one line: a heading may run over several (a setext heading, a hard break).
// Text that reads as a tag once decoded (a code span, an escaped "<") goes as a title line's tags go.
QString markdown_title(const QByteArray& heading) {
    const QString title =
        without_tags(html_text(QString::fromUtf8(heading)).value_or(QString())).simplified();
    return title.isEmpty() ? QStringLiteral("No Title") : title;
}

// Markdown heading marks: "#" to "######" and white space before the text, and a closing run of
// "#" after white space.
QString without_heading_marks(const QString& title) {
    qsizetype marks = 0;
    while (marks < title.size() && title[marks] == u'#')
        ++marks;
    if (marks == 0 || marks > 6 || (marks < title.size() && !title[marks].isSpace()))
        return title;
    QString text = trim_text(QStringView(title).sliced(marks));
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'#')
        --end;
    if (end == 0)
        return {};
    if (end < text.size() && text[end - 1].isSpace())
        text = trim_text(QStringView(text).first(end));
    return text;
}

} // namespace

bool is_fence_line(QStringView line) {
    return fence_of(line).has_value();
}

QString unwrapped_reply(const QString& text) {
    // Most replies do not begin with a fence: their first character that is not white space says so.
    const auto start = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    if (start == text.cend() || (*start != u'`' && *start != u'~'))
        return text;
    const QStringList lines = text.split(u'\n');
    qsizetype first = 0;
    while (first < lines.size() && is_blank(lines[first]))
        ++first;
    qsizetype last = lines.size() - 1;
    while (last > first && is_blank(lines[last]))
        --last;
    if (first >= lines.size())
        return text;
    const std::optional<Fence> opener = fence_of(lines[first]);
    if (!opener || !wraps_an_article(*opener))
        return text;

    // Fences inside come in pairs, each opened with a language; a bare fence with none open would
    // close the wrapper early, so the reply is more than one fenced piece and stays as it is.
    const bool closed = last > first && closes(fence_of(lines[last]), *opener);
    bool inner_open = false;
    for (qsizetype i = first + 1; i < (closed ? last : last + 1); ++i) {
        const std::optional<Fence> fence = fence_of(lines[i]);
        if (!fence || fence->mark != opener->mark || fence->length < opener->length)
            continue;
        if (!fence->info.isEmpty())
            inner_open = true;
        else if (inner_open)
            inner_open = false;
        else
            return text;
    }
    // A last fence that closes a fence inside leaves the wrapper unclosed: the reply was cut off.
    const qsizetype end = closed && !inner_open ? last : last + 1;
    return lines.mid(first + 1, end - first - 1).join(u'\n');
}

QString title_of_line(QStringView line) {
    const QString raw_title = trim_text(line);
    if (raw_title.isEmpty())
        return QStringLiteral("No Title");
    // Removing tags may leave an empty title; that is kept, only a blank line means "No Title".
    return without_heading_marks(without_tags(raw_title));
}

unsigned site_markdown_flags() {
    return site_flags;
}

QString markdown_html(const QString& markdown) {
    return QString::fromUtf8(convert(markdown.toUtf8(), false).html);
}

std::optional<ArticleText> site_article(QString text) {
    if (text.isEmpty())
        return std::nullopt;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text = unwrapped_reply(text);

    const qsizetype first_end = text.indexOf(u'\n');
    const QStringView first_line = QStringView(text).first(first_end < 0 ? text.size() : first_end);
    const QStringView rest = first_end < 0 ? QStringView() : QStringView(text).sliced(first_end + 1);

    ArticleText article;
    const QByteArray utf8 = text.toUtf8();
    const MarkdownReading reading = read_markdown(utf8);
    if (reading.structure && !has_block_markup(reading.raw_html)) {
        Converted converted = convert(utf8, true);
        if (converted.heading) {
            article.title = markdown_title(*converted.heading);
            article.markdown = text;
        } else {
            // No heading: the first line is the title, its inline Markdown read as text.
            const QString line_title = title_of_line(first_line);
            article.title =
                line_title.isEmpty() ? line_title : markdown_title(convert(line_title.toUtf8(), false).html);
            converted = convert(rest.toUtf8(), false);
            article.markdown = rest.toString();
        }
        article.body = trim_text(QString::fromUtf8(converted.html));
    } else {
        article.title = title_of_line(first_line);
        article.body = trim_text(rest);
    }
    if (article.body.isEmpty())
        article.body = article.title;
    return article;
}
