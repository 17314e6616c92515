#include "article_claims.h"

#include <QSet>

#include <mutex>

namespace {

std::mutex g_mutex;
QSet<QString> g_claimed;

} // namespace

bool claim_article_id(const QString& id) {
    std::lock_guard lock(g_mutex);
    if (g_claimed.contains(id))
        return false;
    g_claimed.insert(id);
    return true;
}

void release_article_id(const QString& id) {
    std::lock_guard lock(g_mutex);
    g_claimed.remove(id);
}
