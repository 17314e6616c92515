#include "slug_and_excerpt_model.h"

#include "slug_and_excerpt.h"

#include "ai/ai_endpoint.h"
#include "ai/model_text.h"

#include <QStringList>

namespace {

// One request through the path the other runs use. A failed connection is the reason on the run's
// single line, not a line of its own.
PostTextAnswer ask_for_text(const AiTarget& target, const LogFn& log, const QString& prompt,
                            QString (*cleaned)(const QString&)) {
    // The model's reasoning is no part of the answer, as with articles.
    const ModelText answer =
        ask_model_for_text(target, ModelUse::keywords, prompt, log, TextReading::without_reasoning);
    PostTextAnswer result;
    switch (answer.outcome) {
    case ModelText::Outcome::text:
        result.text = cleaned(answer.text);
        if (result.text.isEmpty())
            result.failure = QStringLiteral("応答に使える文字がありません。");
        break;
    case ModelText::Outcome::empty:
        result.failure = QStringLiteral("AIからの応答がありません。");
        break;
    case ModelText::Outcome::not_text:
        result.failure = QStringLiteral("応答がテキストではありません。");
        break;
    case ModelText::Outcome::refused:
        result.failure = answer.error;
        result.hint = answer.hint;
        break;
    case ModelText::Outcome::failed:
        result.failure = answer.connection_error();
        break;
    }
    return result;
}

} // namespace

PostTextAnswer ask_for_slug(const AiTarget& target, const LogFn& log, const QString& title,
                            const QString& keyword, const QString& english) {
    QStringList lines = {
        QStringLiteral("次のブログ記事のURLに使う短い英語のスラッグを作ってください。"
                       "英小文字の単語をハイフンでつなぎ、スラッグだけを出力してください。"),
        QStringLiteral("タイトル: ") + title,
    };
    // Without its row, the keyword is the title itself.
    if (!keyword.isEmpty() && keyword != title)
        lines << QStringLiteral("キーワード: ") + keyword;
    if (!english.isEmpty())
        lines << QStringLiteral("キーワードの英訳: ") + english;
    return ask_for_text(target, log, lines.join(u'\n'), slug_from_answer);
}

PostTextAnswer ask_for_excerpt(const AiTarget& target, const LogFn& log, const QString& title,
                               const QString& body) {
    const QStringList lines = {
        QStringLiteral("次の記事の要約を、記事と同じ言語で%1文字以内のプレーンテキストで書いてください。"
                       "HTMLや引用符は使わず、要約だけを出力してください。")
            .arg(max_excerpt_length),
        QString(),
        QStringLiteral("タイトル: ") + title,
        body,
    };
    return ask_for_text(target, log, lines.join(u'\n'), excerpt_from_answer);
}
