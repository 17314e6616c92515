#pragma once

#include "posting_run.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

enum class IntervalUnit { hours, days };

// A series of scheduled posts: the articles in order, each posted as one posting run with the
// same choices, status "future", at its own date.
struct SeriesPlan {
    PostingChoices choices; // every value but the file name and the date
    QStringList file_names;
    QList<QDateTime> dates; // local time, one per article
    int interval = 1;
    IntervalUnit unit = IntervalUnit::days;
    // Hours apart across a change of the clocks: the dates go out in UTC, so that each post keeps
    // its place (the repeated hour in autumn has one local time for two instants).
    bool dates_in_utc = false;
};

// The plan, or the reason (a "❌" line) why the series cannot start.
struct SeriesPlanning {
    std::optional<SeriesPlan> plan;
    QString refusal;
};

// Plans a series from the dialog's values: `choices` as a single run would get them, the article
// listing `names` with the selected one at `first_index`, the count and the interval. The first
// post goes out at the date of `choices`, each next one the interval later: hours are counted in
// real time, days keep the time of day; `now` is the local time. Refuses a date that is not one
// or not in the future (WordPress would publish those at once) and a count that runs past the
// listing.
SeriesPlanning plan_series(const PostingChoices& choices, const QStringList& names, int first_index,
                           int count, int interval, IntervalUnit unit, const QDateTime& now);

// What a series did: one result per article it tried, in order. A failed post ends the series, so
// only the last may have failed.
struct SeriesResult {
    std::vector<PostResult> posts;
    bool stopped() const { return !posts.empty() && posts.back().outcome == PostResult::Outcome::failed; }
};

// The series itself, on the calling thread (a worker): the posts one after another, each logged
// as a posting run logs; a post whose title the site already has, or another run is posting, is
// skipped, a failed one ends the series. The titles stay claimed until the series ends.
SeriesResult run_series(const RunContext& context, const SeriesPlan& plan);

// The box that closes a series: one success box listing the posted titles with their dates, or,
// for a series that stopped, a warning that says so, with what was scheduled and what was not.
// Nothing when the series ran to its end without posting.
struct SeriesReport {
    bool stopped = false;
    QString title;
    QString text;
};
std::optional<SeriesReport> series_report(const SeriesPlan& plan, const SeriesResult& result);
