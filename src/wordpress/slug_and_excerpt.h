#pragma once

#include <QString>

// The longest slug and the longest excerpt a posting run sends, in characters (code points).
inline constexpr qsizetype max_slug_length = 60;
inline constexpr qsizetype max_excerpt_length = 120;

// A model's answer reduced to a slug for the post's address. The line reduced is the first that
// is a slug already (two or more lower-case ASCII words joined by single hyphens, possibly in `code`,
// **bold** or quotes), or else the first that is not blank; lines that open or close a code fence
// do not count. Reduced: accents and full-width forms folded to plain ASCII, in lower case;
// apostrophes dropped and every other run of what is neither an ASCII letter nor a digit made one
// hyphen, with none at either end. A longer one is cut to 60 characters at its last hyphen within
// them (or at 60 when it has none there). Empty when nothing usable is left (an answer all in
// Japanese, say).
QString slug_from_answer(const QString& answer);

// A model's answer made a plain-text excerpt: its text read as HTML (tags, scripts and styles
// removed, entities decoded, a bare "<" kept), each run of white space one space,
// quotes that enclose the whole text (「」『』“”"" '' ‘’ «») removed, cut to 120 characters.
QString excerpt_from_answer(const QString& answer);
