// What a change of the setting does to this session's watcher.
#include "idle/session_plan.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"

namespace {

using namespace std::chrono_literals;
using idle::RunningWatcher;
using idle::SessionStep;

struct PlanCase {
    const char* what;
    std::optional<std::chrono::milliseconds> wanted;
    std::optional<RunningWatcher> running;
    SessionStep step;
};

class SessionPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(SessionPlan, LeavesTheSessionWithTheWatcherAsked) {
    EXPECT_EQ(idle::sessionStep(GetParam().wanted, GetParam().running), GetParam().step);
}

const PlanCase planCases[] = {
    {"on with none running starts one", 5min, std::nullopt, SessionStep::start},
    {"on with the same delay running keeps it", 5min, RunningWatcher{.pid = 7, .after = 5min}, SessionStep::keep},
    {"on with another delay running restarts it", 5min, RunningWatcher{.pid = 7, .after = 10min}, SessionStep::restart},
    {"on with a delay that cannot be read restarts it", 5min, RunningWatcher{.pid = 7, .after = std::nullopt},
     SessionStep::restart},
    {"off with one running stops it", std::nullopt, RunningWatcher{.pid = 7, .after = 5min}, SessionStep::stop},
    {"off with none running changes nothing", std::nullopt, std::nullopt, SessionStep::keep},
};

INSTANTIATE_TEST_SUITE_P(Changes, SessionPlan, testing::ValuesIn(planCases), testing_support::NamedByWhat{});

}  // namespace
