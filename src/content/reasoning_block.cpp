/*
 * Finds the end of a model's reasoning by searching for its literal, case-sensitive tags and
 * returns the text after it.
 */
#include "reasoning_block.h"

namespace {

qsizetype skip_space(const QString& text, qsizetype from) {
    while (from < text.size() && text[from].isSpace())
        ++from;
    return from;
}

} // namespace

QString strip_reasoning_block(const QString& reply) {
    static const QString open = QStringLiteral("<think>");
    static const QString close = QStringLiteral("</think>");

    const qsizetype first = skip_space(reply, 0);
    if (QStringView(reply).sliced(first).startsWith(open)) {
        const qsizetype end = reply.indexOf(close, first + open.size());
        if (end < 0)
            return {};
        return reply.sliced(skip_space(reply, end + close.size()));
    }

    const qsizetype end = reply.indexOf(close);
    // Searches backwards from the closing tag: in "a<think>b</think>c" an opening tag precedes it,
    // so the pair belongs to the text and stays.
    if (end < 0 || reply.lastIndexOf(open, end) >= 0)
        return reply;
    return reply.sliced(skip_space(reply, end + close.size()));
}
