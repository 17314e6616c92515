#pragma once

#include "posting_setup.h"
#include "run_fixture.h"

#include "core/worker_start.h"
#include "wordpress/posting_claims.h"
#include "wordpress/posting_run.h"

#include <future>
#include <memory>

// Posting runs without a window: each called on the calling thread (the test's, or a worker of its
// own where runs overlap) with claims of its own, as the application's runner calls them.
struct PostingRunFixture : PostingSetup<RunFixture> {
    // A post whose title the site already has is posted when `on_duplicate` says so; without one,
    // it is not.
    PostResult post(const PostingChoices& choices, const DuplicateDecision& on_duplicate = {}) {
        PostingClaims claims;
        return post_one_article(context(), choices, on_duplicate, claims);
    }
};

// Runs `work` on a worker of its own, started the one way the application starts workers; its
// result once it has returned.
template <typename Work> auto on_worker(Work work) -> std::future<decltype(work())> {
    using Result = decltype(work());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    if (!start_worker(nullptr, [task] { (*task)(); }).started)
        qFatal("no worker could start");
    return result;
}
