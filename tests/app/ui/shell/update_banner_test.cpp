/*
 * Pins what the update banner says and offers for a given update state, and how it treats a
 * question it asks before acting. Cases start from one ready release and change a single thing or
 * two, so a failure points at that change. The content tests call updateBannerContent with plain
 * values and need no window. Whether a shift is open is passed beside the state, since it decides
 * if installing at shift close is offered.
 */
#include "ui/shell/update_banner.h"

#include "update/update_state.h"

#include <gtest/gtest.h>

namespace {

// The notes are padded with blanks on purpose: the rows below expect them trimmed.
UpdateState readyState()
{
    UpdateState state;
    state.phase = UpdatePhase::ready;
    ReleaseInfo release;
    release.version = AppVersion(0, 7, 0);
    release.notes = QStringLiteral("  Cobro más rápido.  ");
    state.release = release;
    return state;
}

TEST(UpdateBannerContent, titleWarningAndButtonsFollowTheState)
{
    struct Row
    {
        const char *name;
        std::function<void(UpdateState &)> change;
        bool shiftOpen;
        const char *title;
        bool warning, cancelSchedule, later, atShiftClose;
    };
    // A scheduled install wins over a mandatory one: with both set, the title announces the
    // install at shift close, the warning goes and the one button left is the one that cancels the
    // schedule.
    const Row rows[] = {
        {"ready, shift open", [](UpdateState &) {}, true, "Lumaro 0.7.0 está lista para instalarse", false,
         false, true, true},
        {"ready, no shift", [](UpdateState &) {}, false, "Lumaro 0.7.0 está lista para instalarse", false,
         false, true, false},
        {"mandatory", [](UpdateState &s) { s.mandatory = true; }, true,
         "Hay que actualizar Lumaro a la versión 0.7.0", true, false, false, true},
        {"scheduled", [](UpdateState &s) { s.installAtShiftClose = true; }, true,
         "Lumaro 0.7.0 se instalará al cerrar el turno", false, true, false, false},
        {"mandatory and scheduled",
         [](UpdateState &s) {
             s.mandatory = true;
             s.installAtShiftClose = true;
         },
         true, "Lumaro 0.7.0 se instalará al cerrar el turno", false, true, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        UpdateState state = readyState();
        row.change(state);
        const UpdateBannerContent content = updateBannerContent(state, row.shiftOpen);
        ASSERT_TRUE(content.shown);
        EXPECT_EQ(content.title, QString::fromUtf8(row.title));
        EXPECT_EQ(content.notes, QStringLiteral("Cobro más rápido."));
        EXPECT_EQ(!content.warning.isEmpty(), row.warning);
        EXPECT_EQ(content.cancelSchedule, row.cancelSchedule);
        EXPECT_EQ(content.later, row.later);
        EXPECT_EQ(content.atShiftClose, row.atShiftClose);
    }
}

TEST(UpdateBannerContent, nothingShowsWithoutAReadyUndismissedRelease)
{
    UpdateState downloading = readyState();
    downloading.phase = UpdatePhase::downloading;
    UpdateState dismissed = readyState();
    dismissed.dismissed = true;
    UpdateState noRelease = readyState();
    noRelease.release.reset();
    // The default-constructed state covers a register that has heard of no update yet.
    for (const UpdateState &state : {downloading, dismissed, noRelease, UpdateState{}}) {
        EXPECT_FALSE(updateBannerContent(state, true).shown);
    }

    UpdateState installing = readyState();
    installing.phase = UpdatePhase::installing;
    EXPECT_TRUE(updateBannerContent(installing, true).installing);
}

TEST(UpdateBannerContent, aQuestionThatFailsCountsAsYes)
{
    EXPECT_FALSE(UpdateBanner::ask([] { return false; }));
    EXPECT_TRUE(UpdateBanner::ask([] { return true; }));
    // Only a question that answers false gives a no. A throw is caught inside ask, and an empty
    // function counts as a yes too.
    EXPECT_TRUE(UpdateBanner::ask([]() -> bool { throw std::runtime_error("base cerrada"); }));
    EXPECT_TRUE(UpdateBanner::ask({}));
}

} // namespace
