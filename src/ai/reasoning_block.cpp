/*
 * Separates a model's reasoning from its answer by finding where the answer starts and slicing the
 * reply there. strip_reasoning_block first tries a leading opening tag, then a lone closing tag,
 * for which answer_after_lone_close demands evidence from the surrounding text. without_reasoning
 * adds the log line and relies on the result being a suffix of the reply to know what was cut.
 */
#include "reasoning_block.h"

#include <QStringView>

namespace {

const QString open_tag = QStringLiteral("<think>");
const QString close_tag = QStringLiteral("</think>");

qsizetype skip_space(QStringView text, qsizetype from) {
    while (from < text.size() && text[from].isSpace())
        ++from;
    return from;
}

bool is_blank(QStringView text) {
    return skip_space(text, 0) == text.size();
}

// A tag of an HTML body: "<" followed by a letter, "/" or "!".
bool holds_markup(QStringView text) {
    // A "<" in last place has no next character and does not count. "<p>" and "</b>" are markup,
    // while "1 < 2" and "<3" are not.
    for (qsizetype i = text.indexOf(u'<'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'<', i + 1)) {
        const char16_t next = text[i + 1].unicode();
        if ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') || next == u'/' || next == u'!')
            return true;
    }
    return false;
}

qsizetype non_blank_lines(QStringView text) {
    qsizetype lines = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (!is_blank(text.sliced(start, end - start)))
            ++lines;
        start = end + 1;
    }
    return lines;
}

// Where the answer starts after a lone closing tag at `end`, or -1 when the tag may be part of
// the answer itself.
qsizetype answer_after_lone_close(QStringView reply, qsizetype end) {
    // At 0 nothing precedes the tag, and lastIndexOf would take -1 as the reply's last character.
    // Elsewhere a miss gives -1 + 1 = 0, the first line. In "a\nb\n</think>\nx" the tag and its
    // line start at 4, `after` is 12 and the answer begins at 13.
    const qsizetype line_start = end == 0 ? 0 : reply.lastIndexOf(u'\n', end - 1) + 1;
    const qsizetype after = end + close_tag.size();
    qsizetype line_end = reply.indexOf(u'\n', after);
    if (line_end < 0)
        line_end = reply.size();
    if (!is_blank(reply.sliced(line_start, end - line_start)) ||
        !is_blank(reply.sliced(after, line_end - after)))
        return -1;
    const QStringView before = reply.first(line_start);
    if (holds_markup(before) || non_blank_lines(before) < 2)
        return -1;
    const qsizetype answer = skip_space(reply, after);
    return answer < reply.size() ? answer : -1;
}

qsizetype code_points(QStringView text) {
    qsizetype count = 0;
    for (QChar c : text) {
        // A character outside the basic plane takes two QChars; skipping the low half counts it
        // once.
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

} // namespace

QString strip_reasoning_block(const QString& reply) {
    const qsizetype first = skip_space(reply, 0);
    if (QStringView(reply).sliced(first).startsWith(open_tag)) {
        // The first closing tag behind the opening one ends the block, so a later one stays in the
        // answer.
        const qsizetype end = reply.indexOf(close_tag, first + open_tag.size());
        if (end < 0)
            return {};
        return reply.sliced(skip_space(reply, end + close_tag.size()));
    }

    const qsizetype end = reply.indexOf(close_tag);
    if (end < 0 || reply.lastIndexOf(open_tag, end) >= 0)
        return reply;
    const qsizetype answer = answer_after_lone_close(reply, end);
    return answer < 0 ? reply : reply.sliced(answer);
}

QString without_reasoning(const QString& reply, const LogFn& log) {
    QString answer = strip_reasoning_block(reply);
    // Both sizes are in QChars, so their difference is the length of the cut prefix, separating
    // white space included.
    const qsizetype removed = reply.size() - answer.size();
    if (removed > 0)
        log(QStringLiteral("⚠️ 応答の先頭から推論部分を%1文字取り除きました。")
                .arg(code_points(QStringView(reply).first(removed))));
    return answer;
}
