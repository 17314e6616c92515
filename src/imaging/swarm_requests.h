#pragma once

#include "platform/http_client.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

class SettingsStore;

// What the SwarmUI client sends: the base address, the probe, the new-session and generation
// requests and the picture download, each with its time limit.

// SWARM_URL (its default when absent) with every trailing "/" removed; read afresh at each use.
std::string swarm_base_url(const SettingsStore& settings);

// GET of the base address with `limit` for connecting and for each wait. Any HTTP answer, whatever
// its status, means SwarmUI runs.
bool swarm_answers(const std::string& base_url, std::chrono::milliseconds limit);

// Whether the keyword holds hiragana U+3041-U+3093, katakana U+30A1-U+30F6 or an ideograph in
// U+4E9C-U+7199 (that range only), and so is translated before it goes into the prompt.
bool keyword_needs_translation(const QString& keyword);

struct ImageSize {
    long long width = 1024;
    long long height = 1024;
};
// Both texts as whole numbers (decimal digits with an optional sign, white space around them);
// 1024 x 1024 when either is not one. No range test: zero and negative sizes go out as they are.
ImageSize parse_image_size(const QString& width, const QString& height);

// "masterpiece, best quality, {keyword}, {extra_prompt}, professional illustration".
QString generation_prompt(const QString& keyword, const QString& extra_prompt);

// The generation body: session_id, prompt, negative_prompt, model, images, width, height,
// cfg_scale, steps, sampler, in this order, as compact JSON in UTF-8.
std::string generation_body(const nlohmann::json& session_id, const QString& prompt, const QString& model,
                            ImageSize size);

// POST /API/GetNewSession with an empty JSON object; 15 s limits.
platform::HttpResponse send_new_session(const std::string& base_url);
// POST /API/GenerateText2Image; 600 s limits, since rendering takes SwarmUI a while.
platform::HttpResponse send_generation(const std::string& base_url, const std::string& body);
// GET of the picture; 60 s limits, at most 256 MiB.
platform::HttpResponse download_picture(const std::string& url);
