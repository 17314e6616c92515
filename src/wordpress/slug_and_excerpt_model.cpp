#include "slug_and_excerpt_model.h"

#include "slug_and_excerpt.h"

#include "ai/ai_endpoint.h"
#include "ai/chat_client.h"
#include "ai/reasoning_block.h"

#include <QStringList>

namespace {

// One request through the chat path the other runs use. A failed connection, which ask_model
// would log on a line of its own, becomes the reason on the run's single line instead.
PostTextAnswer ask_for_text(const AiTarget& target, const LogFn& log, const QString& prompt,
                            QString (*cleaned)(const QString&)) {
    QString connection_failure;
    const ChatOutcome answer = ask_model(
        target, [&connection_failure](const QString& line) { connection_failure = line; }, prompt);
    PostTextAnswer result;
    const AiService service = ai_service_of(target.server.service_type);
    result.hint = model_failure_hint(service, answer.refused, target.model, keyword_model_key(service));
    if (!answer.refusal.isEmpty())
        result.failure = answer.refusal;
    else if (!connection_failure.isEmpty())
        result.failure = connection_failure;
    else if (!answer.reply || answer.reply->is_empty())
        result.failure = QStringLiteral("AIからの応答がありません。");
    else if (!answer.reply->is_text())
        result.failure = QStringLiteral("応答がテキストではありません。");
    else {
        // The model's reasoning is no part of the answer, as with articles.
        result.text = cleaned(without_reasoning(answer.reply->text(), log));
        if (result.text.isEmpty())
            result.failure = QStringLiteral("応答に使える文字がありません。");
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
