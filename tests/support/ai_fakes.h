#pragma once

#include "support/file_helpers.h"

#include "core/settings_store.h"

#include "fakes/fake_llm_server.h"
#include "fakes/fake_swarm_server.h"

#include <QImage>
#include <nlohmann/json.hpp>

inline ScriptedReply json_reply(std::string body, int status = 200) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// A picture as SwarmUI would render it: large enough to pass for one, and never a flat colour.
inline QByteArray rendered_picture() {
    QImage image(320, 180, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    }
    return encoded_image(image, "PNG");
}

// The language-model server and SwarmUI of an "ai" run, both fakes on this machine. SwarmUI renders
// `picture`; the model translates every keyword to "hot spring".
struct AiFakes {
    // `f` is a fixture with a settings store (`store()`) and a program directory (`path()`).
    template <typename Fixture> explicit AiFakes(Fixture& f) : picture(rendered_picture()) {
        llm.set_default_chat_reply(json_reply(FakeLlmServer::chat_reply_body("hot spring")));
        swarm.set_picture(picture.toStdString());
        SettingsStore& settings = f.store();
        settings.set_many({{"AI_SERVICE_TYPE", "LM Studio"},
                           {"LMSTUDIO_URL", llm.base_url()},
                           {"LMSTUDIO_MODEL", "test-model"},
                           {"LMSTUDIO_EXE_PATH",
                            write_bytes(f.path(QStringLiteral("lmstudio")), "#!/bin/sh\n").toStdString()},
                           {"SWARM_URL", swarm.base_url()},
                           {"SWARM_MODEL", "test.safetensors"}});
    }
    // The prompts SwarmUI was asked to draw.
    QStringList generation_prompts() const {
        QStringList prompts;
        for (const RecordedRequest& request : swarm.requests_to("POST", "/API/GenerateText2Image"))
            prompts << QString::fromStdString(
                nlohmann::json::parse(request.body).at("prompt").get<std::string>());
        return prompts;
    }

    QByteArray picture;
    FakeLlmServer llm{FakeLlmServer::Flavour::LmStudio};
    FakeSwarmServer swarm;
};
