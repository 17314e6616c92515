#pragma once

#include "fakes/fake_llm_server.h"

#include "core/settings_store.h"
#include "core/worker_start.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// How long a test waits at most for a run, the hand-off or a window: far longer than any of them
// takes even with every core busy. A wait that succeeds ends as soon as its condition holds.
constexpr int run_wait_ms = 60000;

// `Fixture` (RunFixture for runs, AppFixture for dialogs) over a temporary program directory, with
// both language-model services pointed at one fake server that is already serving, and an LM Studio
// executable that exists.
template <class Fixture> struct ContentSceneOn {
    ContentSceneOn() {
        SettingsStore& settings = f.store();
        settings.set("OLLAMA_URL", server.base_url());
        settings.set("LMSTUDIO_URL", server.base_url() + "/v1");
        const QString exe = write_bytes(f.path(QStringLiteral("LM Studio")), "#!/bin/sh\n");
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        settings.set("LMSTUDIO_EXE_PATH", exe.toStdString());
        settings.set("LMSTUDIO_MODEL", "lm-model");
        settings.set("MODEL_CSV", "csv-model");
        settings.set("MODEL_HTML", "html-model");
    }
    // Runs use the application and the server: let every one of them finish first.
    ~ContentSceneOn() {
        if (!QTest::qWaitFor([] { return workers_running() == 0; }, run_wait_ms))
            qFatal("a run did not finish");
    }

    QString path(const QString& name) const { return f.path(name); }
    nlohmann::json stored() const {
        return nlohmann::json::parse(read_bytes(path(QStringLiteral("config.json"))).toStdString());
    }
    std::string stored_text(const std::string& key) const {
        return stored().at(key).template get<std::string>();
    }

    // The log's messages without their time stamps.
    QStringList messages() { return f.messages(); }
    std::vector<RecordedRequest> chat_requests() const {
        std::vector<RecordedRequest> chats;
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "POST" && request.path == "/v1/chat/completions")
                chats.push_back(request);
        }
        return chats;
    }
    enum class Hold { no, until_released };
    // The next chat reply; a held one is sent only once the test calls server.release_held_replies().
    void reply_with(const QString& content, Hold hold = Hold::no) {
        ScriptedReply reply;
        reply.body = FakeLlmServer::chat_reply_body(content.toStdString());
        reply.held = hold == Hold::until_released;
        server.push_chat_reply(reply);
    }
    void reply_with_status(int status, const std::string& body) {
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        server.push_chat_reply(reply);
    }
    // LM Studio is still loading when the run checks it; while the run waits for it, the settings
    // switch to Ollama at `ollama`, and LM Studio comes up.
    void switch_to_ollama_during_the_wait(const FakeLlmServer& ollama) {
        SettingsStore& settings = f.store();
        settings.set("OLLAMA_URL", ollama.base_url());
        ScriptedReply loading;
        loading.status = 503;
        server.set_probe_reply(loading);
        f.clock.on_sleep([this, &settings](std::chrono::milliseconds) {
            settings.set("AI_SERVICE_TYPE", "Ollama");
            server.set_probe_reply({});
        });
    }
    Fixture f;
    FakeLlmServer server{FakeLlmServer::Flavour::LmStudio};
};

// A keyword table of rows 1 to `rows` under its header; row n has the keyword 箱根n.
inline QByteArray numbered_table(int rows) {
    QByteArray table = "\xEF\xBB\xBF"
                       "id,category,keyword,tags\n";
    for (int id = 1; id <= rows; ++id)
        table += QStringLiteral("%1,温泉,箱根%1,日帰り\n").arg(id).toUtf8();
    return table;
}

// The article the fake model writes for a keyword: it makes each article that row's and no other's,
// and is whole, so the article check finds nothing in it.
inline QString article_for(const QString& keyword) {
    return QStringLiteral("<h1>") + keyword +
           QStringLiteral(
               "の旅</h1>\n<p>本文</"
               "p>\n<p>週末の日帰り旅行なら、都心から電車で二時間ほどの温泉地がおすすめです。"
               "朝早く出発すれば、昼前には湯けむりの立つ温泉街に着きます。名物の蕎麦で腹ごしらえをしたら、"
               "日帰り入浴のできる老舗旅館で、ゆっくりと湯に浸かりましょう。帰りの電車までの時間は、土産物店"
               "の並ぶ通りを歩いて、温泉まんじゅうや地酒を選ぶのも楽しみのひとつです。季節ごとに表情を変える"
               "山の景色も、旅の大きな魅力です。次の休みには、ぜひ出かけてみてください。</p>");
}

// The keyword a chat request's prompt names ("Keywords: ..." of the article prompt).
inline QString keyword_in(const RecordedRequest& request) {
    static const QRegularExpression keyword(QStringLiteral("Keywords: (\\S+)"));
    const nlohmann::json body = nlohmann::json::parse(request.body);
    return keyword.match(QString::fromStdString(body.at("messages").at(0).at("content").get<std::string>()))
        .captured(1);
}

// Makes PATH hold only `folder` while it lives, so that no outside program (ollama, a desktop
// file handler) is found but the ones a test puts there.
struct OnlyPath {
    explicit OnlyPath(const QString& folder) : m_saved(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~OnlyPath() { qputenv("PATH", m_saved); }
    QByteArray m_saved;
};
