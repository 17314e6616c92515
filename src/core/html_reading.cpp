#include "html_reading.h"

#include "platform/thread_time.h"

#include <gumbo.h>

#include <QByteArray>
#include <QSet>

#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace {

// Every allocation of one parse, so that the whole tree goes at once when the parse is done or
// given up: gumbo's own clean-up recurses once per level of nesting and would overflow the stack
// on deep markup. The allocator also enforces the bounds, leaving the parse by a jump.
struct alignas(std::max_align_t) Block {
    Block* previous;
    Block* next;
    std::size_t size;
};

struct ParseArena {
    Block* blocks = nullptr;
    std::size_t live_bytes = 0;
    std::chrono::nanoseconds deadline{}; // in the parsing thread's processor time
    // The thread's processor time takes a system call to read; it cannot pass the time on the wall
    // clock, which is cheap to read, so it is read only once that has passed the bound.
    std::chrono::steady_clock::time_point wall_deadline;
    unsigned allocations = 0;
    std::jmp_buf give_up;

    ParseArena() = default;
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;
    ~ParseArena() {
        while (blocks) {
            Block* next = blocks->next;
            std::free(blocks);
            blocks = next;
        }
    }
};

// Nothing here has a destructor: the jump leaves only gumbo's C frames and this one.
void* arena_allocate(void* userdata, std::size_t size) {
    auto* arena = static_cast<ParseArena*>(userdata);
    // The time is read at every sixteenth allocation; a tag allocates at least once.
    if (size > max_html_parse_bytes - arena->live_bytes ||
        ((++arena->allocations & 15U) == 0 && std::chrono::steady_clock::now() > arena->wall_deadline &&
         platform::this_thread_cpu_time() > arena->deadline))
        std::longjmp(arena->give_up, 1);
    // Zeroed: gumbo reads some fields it never wrote.
    auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block) + size));
    if (!block)
        std::longjmp(arena->give_up, 1);
    block->previous = nullptr;
    block->next = arena->blocks;
    block->size = size;
    if (arena->blocks)
        arena->blocks->previous = block;
    arena->blocks = block;
    arena->live_bytes += size;
    return block + 1;
}

void arena_free(void* userdata, void* pointer) {
    if (!pointer)
        return;
    auto* arena = static_cast<ParseArena*>(userdata);
    Block* block = static_cast<Block*>(pointer) - 1;
    (block->previous ? block->previous->next : arena->blocks) = block->next;
    if (block->next)
        block->next->previous = block->previous;
    arena->live_bytes -= block->size;
    std::free(block);
}

// Kept apart so that no object with a destructor lives in the frame the jump returns to.
GumboOutput* parse_in(ParseArena* arena, const GumboOptions* options, const char* bytes, std::size_t size) {
    if (setjmp(arena->give_up) != 0)
        return nullptr;
    return gumbo_parse_with_options(options, bytes, size);
}

QString element_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    GumboStringPiece name = element.original_tag;
    if (name.length == 0)
        return {};
    gumbo_tag_from_original_text(&name);
    return QString::fromUtf8(name.data, qsizetype(name.length)).toLower();
}

bool is_document_frame(GumboTag tag) {
    return tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_BODY;
}

struct Frame {
    const GumboNode* node;
    unsigned next_child;
    std::optional<HtmlElement> reported; // set when `enter` was told of it
};

const GumboVector& children_of(const GumboNode* node) {
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

} // namespace

std::optional<QString> HtmlElement::attribute(const char* name) const {
    const GumboAttribute* found = gumbo_get_attribute(static_cast<const GumboVector*>(m_attributes), name);
    if (!found)
        return std::nullopt;
    return QString::fromUtf8(found->value);
}

HtmlRead walk_html(QStringView html, const HtmlWalk& walk) {
    const QByteArray bytes = html.toUtf8();
    ParseArena arena;
    arena.deadline = platform::this_thread_cpu_time() + max_html_parse_time;
    arena.wall_deadline = std::chrono::steady_clock::now() + max_html_parse_time;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arena_allocate;
    options.deallocator = arena_free;
    options.userdata = &arena;
    options.max_errors = 0;
    const GumboOutput* output = parse_in(&arena, &options, bytes.constData(), std::size_t(bytes.size()));
    if (!output)
        return HtmlRead::too_complex;

    std::vector<Frame> stack;
    stack.push_back({output->document, 0, std::nullopt});
    int depth = 0; // reported elements open around the next node
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const GumboVector& children = children_of(frame.node);
        if (frame.next_child >= children.length) {
            if (frame.reported) {
                --depth;
                if (walk.leave)
                    walk.leave(*frame.reported, depth);
            }
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[frame.next_child++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            if (walk.text)
                walk.text(QString::fromUtf8(child->v.text.text), depth);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = child->v.element;
            if (is_document_frame(element.tag)) {
                stack.push_back({child, 0, std::nullopt});
                break;
            }
            HtmlElement reported(element_name(element), &element.attributes,
                                 element.original_end_tag.length > 0);
            if (walk.enter && !walk.enter(reported, depth))
                break;
            stack.push_back({child, 0, std::move(reported)});
            ++depth;
            break;
        }
        case GUMBO_NODE_DOCUMENT:
        case GUMBO_NODE_COMMENT:
            break;
        }
    }
    return HtmlRead::read;
}

namespace {

// Elements whose text stands on lines of its own.
const QSet<QString>& line_elements() {
    static const QSet<QString> names{
        QStringLiteral("p"),       QStringLiteral("div"),        QStringLiteral("h1"),
        QStringLiteral("h2"),      QStringLiteral("h3"),         QStringLiteral("h4"),
        QStringLiteral("h5"),      QStringLiteral("h6"),         QStringLiteral("ul"),
        QStringLiteral("ol"),      QStringLiteral("li"),         QStringLiteral("dl"),
        QStringLiteral("dt"),      QStringLiteral("dd"),         QStringLiteral("table"),
        QStringLiteral("tr"),      QStringLiteral("td"),         QStringLiteral("th"),
        QStringLiteral("caption"), QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("section"), QStringLiteral("article"),    QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("aside"),      QStringLiteral("nav"),
        QStringLiteral("main"),    QStringLiteral("figure"),     QStringLiteral("figcaption"),
        QStringLiteral("address"), QStringLiteral("details"),    QStringLiteral("summary"),
        QStringLiteral("hr"),      QStringLiteral("title"),
    };
    return names;
}

} // namespace

bool holds_no_text_to_read(const QString& element_name) {
    static const QSet<QString> names{
        QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("template"),
        QStringLiteral("noscript"), QStringLiteral("iframe"),   QStringLiteral("object"),
        QStringLiteral("embed"),    QStringLiteral("applet"),   QStringLiteral("frameset"),
        QStringLiteral("svg"),      QStringLiteral("math"),     QStringLiteral("canvas"),
        QStringLiteral("audio"),    QStringLiteral("video"),    QStringLiteral("picture"),
        QStringLiteral("select"),   QStringLiteral("textarea"),
    };
    return names.contains(element_name);
}

bool is_block_element(const QString& element_name) {
    return line_elements().contains(element_name);
}

bool HtmlTextReader::enter(const HtmlElement& element) {
    if (holds_no_text_to_read(element.name()))
        return false;
    if (element.name() == QStringLiteral("br"))
        line_break();
    else if (is_block_element(element.name()))
        block_boundary();
    return true;
}

void HtmlTextReader::leave(const HtmlElement& element) {
    if (is_block_element(element.name()))
        block_boundary();
}

void HtmlTextReader::line_break() {
    m_text += QLatin1Char('\n');
    m_line_break_due = false;
}

void HtmlTextReader::text(QStringView piece) {
    if (m_line_break_due && !piece.trimmed().isEmpty()) {
        if (!m_text.endsWith(QLatin1Char('\n')))
            m_text += QLatin1Char('\n');
        m_line_break_due = false;
    }
    m_text += piece;
}

std::optional<QString> html_text(QStringView html) {
    HtmlTextReader reader;
    HtmlWalk walk;
    walk.enter = [&reader](const HtmlElement& element, int) { return reader.enter(element); };
    walk.leave = [&reader](const HtmlElement& element, int) { reader.leave(element); };
    walk.text = [&reader](QStringView piece, int) { reader.text(piece); };
    if (walk_html(html, walk) == HtmlRead::too_complex)
        return std::nullopt;
    return reader.take();
}
