/*
 * Plans, runs and reports a row of scheduled posts at a fixed interval. plan_series() checks the
 * choices and fixes a file name and a date for each article in two parallel lists; run_series()
 * posts them in order and stops at the first that is neither posted nor declined; series_report()
 * matches results to the plan by index. The results therefore hold one entry per article tried,
 * and after a stop the last entry is the failed one.
 */
#include "post_series.h"

#include "posting_claims.h"
#include "wp_rest_client.h"

namespace {

QString unit_text(IntervalUnit unit) {
    return unit == IntervalUnit::hours ? QStringLiteral("時間") : QStringLiteral("日");
}

QString shown_date(const QDateTime& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

SeriesPlanning plan_series(const PostingChoices& choices, const QStringList& names, int first_index,
                           int count, int interval, IntervalUnit unit, const QDateTime& now) {
    const auto refuse = [](const QString& why) {
        return SeriesPlanning{std::nullopt, QStringLiteral("❌ 連続予約投稿: ") + why};
    };
    const std::optional<QDateTime> first = choices.date.local_date_time();
    if (!first)
        return refuse(QStringLiteral("投稿日時が正しい日時ではありません。"));
    if (*first <= now)
        return refuse(
            QStringLiteral("投稿日時 %1 が過去です。未来の日時を指定してください。").arg(shown_date(*first)));
    // Ten names from index 7 on leave 3, so a count of 4 is refused. A negative index would make
    // this number too large, hence its own test below.
    const qsizetype available = names.size() - first_index;
    if (first_index < 0 || count < 1 || interval < 1 || count > available)
        return refuse(QStringLiteral("選択した記事から数えて %1件しかありません（件数: %2）。")
                          .arg(std::max<qsizetype>(available, 0))
                          .arg(count));

    SeriesPlan plan;
    plan.choices = choices;
    // Replaces whatever status was chosen: the articles of a series are scheduled.
    plan.choices.status = PostStatus::future;
    plan.interval = interval;
    plan.unit = unit;
    for (int k = 0; k < count; ++k) {
        plan.file_names << names[first_index + k];
        // Each date is counted from the first, not from the one before: every 6 hours from 09:00,
        // k = 2 gives 21:00. Hours are elapsed time, so the clock time can shift where the clocks
        // change, while addDays() keeps the time of day. The qint64 keeps the product from
        // overflowing an int.
        plan.dates << (unit == IntervalUnit::hours ? first->addSecs(qint64(k) * interval * 3600)
                                                   : first->addDays(qint64(k) * interval));
        // One hourly date with another UTC offset than the first switches the whole series to UTC,
        // since a local hour that the clocks repeat would stand for two moments.
        plan.dates_in_utc |=
            unit == IntervalUnit::hours && plan.dates.last().offsetFromUtc() != first->offsetFromUtc();
    }
    return {std::move(plan), {}};
}

SeriesResult run_series(const RunContext& context, const SeriesPlan& plan) {
    const qsizetype count = plan.file_names.size();
    context.log(QStringLiteral("🚀 連続予約投稿を開始します: %1件（%2%3ごと、最初は %4）")
                    .arg(count)
                    .arg(plan.interval)
                    .arg(unit_text(plan.unit), shown_date(plan.dates.value(0))));

    SeriesResult result;
    int posted = 0;
    int skipped = 0;
    // Outside the loop because the skip callback holds a reference to it and logs the article
    // under way.
    QString file_name;
    // Held to the series' end: another run must not post what this one has scheduled.
    PostingClaims claims;
    // A series runs unattended: an article whose title is already there is left out.
    const DuplicateDecision skip = [&context, &file_name](const ExistingPost& existing, const QString&) {
        context.log(
            QStringLiteral(
                "⚠️ [WP] 同じタイトルの記事があるため、スキップします%1: %2")
                .arg(existing_post_text(existing), file_name));
        return false;
    };
    for (qsizetype k = 0; k < count; ++k) {
        file_name = plan.file_names[k];
        const QDateTime& date = plan.dates[k];
        PostingChoices choices = plan.choices;
        choices.file_name = file_name;
        choices.date = plan.dates_in_utc ? PostDate::at_utc(date) : PostDate::at(date);
        result.posts.push_back(post_one_article(context, choices, skip, claims));
        const PostResult::Outcome outcome = result.posts.back().outcome;
        if (outcome == PostResult::Outcome::posted) {
            ++posted;
        } else if (outcome == PostResult::Outcome::declined) {
            ++skipped;
        } else {
            // The failed article is left out of the rest, as the message already names it.
            const QStringList left = plan.file_names.mid(k + 1);
            context.log(QStringLiteral("❌ 連続予約投稿を中止しました: %1 の投稿に失敗しました。残り %2件%3")
                            .arg(file_name)
                            .arg(left.size())
                            .arg(left.isEmpty() ? QString()
                                                : QStringLiteral(": ") + left.join(QStringLiteral("、"))));
            return result;
        }
    }
    context.log(QStringLiteral("✨ 連続予約投稿が終了しました: %1件中 %2件を予約しました%3")
                    .arg(count)
                    .arg(posted)
                    .arg(skipped > 0 ? QStringLiteral("（スキップ %1件）").arg(skipped) : QString()));
    return result;
}

std::optional<SeriesReport> series_report(const SeriesPlan& plan, const SeriesResult& result) {
    QStringList posted;
    int skipped = 0;
    for (std::size_t k = 0; k < result.posts.size(); ++k) {
        const PostResult& post = result.posts[k];
        // The title comes from the result, the date from the plan at the same index; it is shown
        // in local time even when the post was sent in UTC.
        if (post.outcome == PostResult::Outcome::posted)
            posted << QStringLiteral("%1（%2）").arg(post.title, shown_date(plan.dates.value(qsizetype(k))));
        else if (post.outcome == PostResult::Outcome::declined)
            ++skipped;
    }
    if (result.stopped()) {
        // Said as it is, with what is scheduled and what is not, so the rest can be posted later.
        const qsizetype stopped_at = qsizetype(result.posts.size()) - 1;
        const qsizetype count = plan.file_names.size();
        QStringList lines = {QStringLiteral("連続予約投稿を中止しました: %1 の投稿に失敗しました。")
                                 .arg(plan.file_names.value(stopped_at)),
                             QStringLiteral("予約済み: %1件").arg(posted.size())};
        lines << posted;
        if (skipped > 0)
            lines << QStringLiteral("スキップ: %1件").arg(skipped);
        // Here the failed article counts as unscheduled: when the third of five fails, stopped_at
        // is 2 and the count is 3, where the log of run_series() gives 2 remaining.
        lines << QStringLiteral("未予約: %1件").arg(count - stopped_at);
        for (qsizetype k = stopped_at; k < count; ++k)
            lines << QStringLiteral("%1（%2）").arg(plan.file_names[k], shown_date(plan.dates.value(k)));
        return SeriesReport{true, QStringLiteral("連続予約投稿の中止"), lines.join(QLatin1Char('\n'))};
    }
    // A series that ran to its end without scheduling anything, such as one with every article
    // skipped, gets no report.
    if (posted.isEmpty())
        return std::nullopt;
    return SeriesReport{false, QStringLiteral("成功"),
                        QStringLiteral("予約投稿完了: %1件\n").arg(posted.size()) +
                            posted.join(QLatin1Char('\n'))};
}
