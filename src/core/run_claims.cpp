/*
 * Keeps a locked set of keys in which a second claim fails until release.
 */
#include "run_claims.h"

bool RunClaims::claim(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (m_claimed.contains(key))
        return false;
    m_claimed.insert(key);
    return true;
}

void RunClaims::release(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_claimed.remove(key);
}
