#pragma once

#include <QString>
#include <QStringView>

#include <optional>

struct ArticleText {
    QString title;
    QString body;
    // The Markdown the body was converted from (its first heading, if any, is the title); empty for
    // an article that goes as it was written. The article check reads this rather than the HTML.
    QString markdown;
};

// What the site gets from an article as the model wrote it: the title and the body a post is made
// of. The posting run and the posting dialog's preview both take it from here, so the preview is
// what will be posted; the article file itself stays as the model wrote it.
//
// 1. LF, CR LF and CR each end a line. A text of zero length has no title or body (nothing).
// 2. A reply wrapped whole in a code fence ("```html" … "```", also "~~~", with no language, or
//    html, markdown, md or text) loses the fence lines; so does one whose closing fence the token
//    limit cut off. A fence inside the article, showing code, stays, and so does a reply whose
//    fences are more than one wrapper (see unwrapped_reply).
// 3. Markdown: a text whose raw HTML (outside Markdown's code) holds no block element, and which has
//    Markdown structure (headings, lists, quotes, fenced code, tables, emphasis, links, images,
//    code spans), is converted to HTML by md4c (GitHub's dialect), its raw HTML left as text. The
//    first heading is the title and leaves the body; without a heading the first line is.
// 4. Otherwise, as the article file has always been read: the title is the first line trimmed, its
//    Markdown heading marks ("## ") and every tag ("<" one or more characters other than ">" ">")
//    removed, or "No Title" when the trimmed line is empty; the body is the other lines trimmed.
// In every case a blank body is the title.
std::optional<ArticleText> site_article(QString text);

// The reply without a code fence that wraps it whole (rule 2 above), or the reply as given.
QString unwrapped_reply(const QString& text);

// Whether the line is a code fence: up to three spaces, then three or more "`" or "~".
bool is_fence_line(QStringView line);

// The first line of an article as a title: trimmed, without Markdown heading marks and tags;
// "No Title" when the trimmed line is blank.
QString title_of_line(QStringView line);

// The Markdown dialect the site gets (md4c's parser flags).
unsigned site_markdown_flags();

// The text's Markdown as HTML (md4c, GitHub's dialect, raw HTML left as text), for the site.
QString markdown_html(const QString& markdown);
