/*
 * Passes both calls to one file-local object, so all dialogs share its claims.
 */
#include "article_claims.h"

#include "core/run_claims.h"

namespace {

RunClaims g_claims;

} // namespace

bool claim_article_id(const QString& id) {
    return g_claims.claim(id);
}

void release_article_id(const QString& id) {
    g_claims.release(id);
}
