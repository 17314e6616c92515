/*
 * Turns a refused chat request into advice for the user by reading the server's own words.
 * model_failure_hint takes the error text out of the body, lower-cases it and looks for known
 * phrases; a match picks one of two messages, filled with the service, the model name sent and the
 * settings key with its on-screen label. A wording it does not recognise gives nothing.
 */
#include "model_failure_hint.h"

#include "platform/bounded_json.h"

namespace {

// The server's error text: OpenAI's {"error": {"message": ...}} (Ollama, LM Studio) or a bare
// {"error": "..."}; the body itself when it is not JSON.
QString error_text(const std::string& body) {
    // A body that is not JSON fails is_object() and falls through to its excerpt. For an error
    // object, message and code are joined, since the telling word may be in either: {"error":
    // {"code": "model_not_found"}} gives "model_not_found ".
    const nlohmann::json answer = platform::parse_json_bounded(body);
    if (answer.is_object() && answer.contains("error")) {
        const nlohmann::json& error = answer.at("error");
        if (error.is_string())
            return QString::fromStdString(error.get<std::string>());
        if (error.is_object()) {
            QString text;
            for (const char* field : {"message", "code"}) {
                const auto value = error.find(field);
                if (value != error.end() && value->is_string())
                    text += QString::fromStdString(value->get<std::string>()) + QLatin1Char(' ');
            }
            return text;
        }
    }
    return QString::fromStdString(platform::text_excerpt(body, 1000));
}

// Where ⚙ 設定 shows the key.
QString field_label(const std::string& model_key) {
    if (model_key == "MODEL_CSV")
        return QStringLiteral("CSV生成用モデル");
    if (model_key == "MODEL_HTML")
        return QStringLiteral("HTML生成用モデル");
    return QStringLiteral("使用モデル名 (LM Studioでロード中の名称)");
}

} // namespace

std::optional<QString> model_failure_hint(AiService service, const ChatRefusal& refusal, const QString& model,
                                          const std::string& model_key) {
    // Zero is ChatRefusal's default, with no answer to read, and 200 is no refusal.
    if (refusal.status == 0 || refusal.status == 200)
        return std::nullopt;
    const QString error = error_text(refusal.body).toLower();
    const QString key = QString::fromStdString(model_key);
    const QString sent = model.isEmpty() ? QStringLiteral("（空）") : QStringLiteral("「%1」").arg(model);
    // Tested first, because here a model has to be loaded, not just another name chosen. The
    // four-argument arg() fills all places in one pass, so a "%2" inside the model name is not
    // taken for a placeholder.
    if (error.contains(QStringLiteral("no models loaded")))
        return QStringLiteral("💡 %1 にモデルが読み込まれていません。%1 でモデルを読み込むか、⚙ 設定 の「%2」"
                              "（設定 %3、送ったモデル名%4）を読み込み済みのモデルにしてください。")
            .arg(ai_service_name(service), field_label(model_key), key, sent);
    // The general phrases count only together with "model": "model 'x' not found" matches, "file
    // not found" does not.
    const bool unknown_model =
        error.contains(QStringLiteral("model_not_found")) ||
        (error.contains(QStringLiteral("model")) &&
         (error.contains(QStringLiteral("not found")) || error.contains(QStringLiteral("invalid model")) ||
          error.contains(QStringLiteral("is required"))));
    if (!unknown_model)
        return std::nullopt;
    return QStringLiteral("💡 %1 はモデル名%2を知りません。この名前は設定 %3 の値です。⚙ 設定 の「%4」で、%1 "
                          "にあるモデルを選んでください。")
        .arg(ai_service_name(service), sent, key, field_label(model_key));
}
