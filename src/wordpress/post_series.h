#pragma once

#include "posting_workflow.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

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

// Posts the series on one posting worker and returns at once, with its progress (see
// start_posting_worker). UI thread.
std::shared_ptr<RunProgress> post_series(const AppContext& context, SeriesPlan plan);

// The series itself, on the calling thread (a worker): the posts one after another, each logged
// as a posting run logs; a post whose title the site already has, or another run is posting, is
// skipped, a failed one ends the series. One success box at the end lists the posted titles with
// their dates; a series that stopped ends instead with a warning box that says so, with what was
// scheduled and what was not. The titles stay claimed until the series ends. The main window stays
// on top throughout.
void run_series(const AppContext& context, const QPointer<QObject>& main_window, const SeriesPlan& plan);
