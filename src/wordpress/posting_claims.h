#pragma once

#include <QString>
#include <QStringList>

// The articles a posting run, or a whole series, is posting, by title: while one holds a title,
// any other run of this process that comes to it is refused, so two clicks in a row or two series
// at once cannot post one article twice, whatever the site's own check says. Released when
// destroyed, at the run's end. One run's claims are used on one thread at a time.
class PostingClaims {
public:
    PostingClaims() = default;
    ~PostingClaims();
    PostingClaims(const PostingClaims&) = delete;
    PostingClaims& operator=(const PostingClaims&) = delete;

    // False when another run holds `title`; a title this run holds already is its own.
    bool claim(const QString& title);

private:
    QStringList m_held;
};
