#include "posting_claims.h"

#include "wp_rest_client.h"

#include "core/run_claims.h"

namespace {

RunClaims g_titles;

// Titles are one when the site would count them one: with their entities decoded.
QString title_key(const QString& title) {
    return decode_html_entities(title);
}

} // namespace

PostingClaims::~PostingClaims() {
    for (const QString& key : m_held)
        g_titles.release(key);
}

bool PostingClaims::claim(const QString& title) {
    const QString key = title_key(title);
    if (m_held.contains(key))
        return true;
    if (!g_titles.claim(key))
        return false;
    m_held << key;
    return true;
}
