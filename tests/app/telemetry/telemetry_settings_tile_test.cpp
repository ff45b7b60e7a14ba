/*
 * Clicks the telemetry switch of the settings tile and checks both directions of its link with the
 * service. A click by the owner goes through the tile into the service's settings, and a change
 * made on the service comes back to the switch. The tile's second argument decides whether a click
 * counts, and with `false` a note explains why it does not.
 */
#include "telemetry/telemetry_settings_tile.h"

#include "support/fake_clock.h"
#include "support/fake_timers.h"
#include "telemetry/http_telemetry_sender.h"
#include "telemetry/telemetry_service.h"
#include "telemetry/telemetry_settings.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/tokens/l_text_label.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Members are built from top to bottom and destroyed in reverse, so the directory, clock and
// timers exist before the service that takes them and outlive it. Keep `service` last.
struct Fixture
{
    QTemporaryDir dir;
    FakeClock clock;
    FakeTimerFactory timers;
    TelemetryService service{
        std::make_unique<TelemetrySettings>(dir.filePath(QStringLiteral("s.json"))),
        dir.filePath(QStringLiteral("t.json")),
        std::make_unique<HttpTelemetrySender>(QStringLiteral("http://127.0.0.1:1"), timers),
        QStringLiteral("0.6.1"),
        clock,
        timers};
};

} // namespace

TEST(TelemetrySettingsTile, theOwnerTogglesTheOptIn)
{
    Fixture fixture;
    TelemetrySettingsTile tile(fixture.service, true);
    // `mouseClick` aims at the centre of the row, so the tile gets a size and is shown first.
    tile.resize(600, 200);
    tile.show();
    auto *row = tile.findChild<LSwitchRow *>(QStringLiteral("telemetry-switch"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spec().title, QStringLiteral("Enviar estadística anónima de uso"));
    EXPECT_FALSE(row->value());
    EXPECT_EQ(tile.findChild<LTextLabel *>(QStringLiteral("telemetry-note")), nullptr);

    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(fixture.service.settings().isEnabled());
    EXPECT_TRUE(row->value());

    // Switched elsewhere: the tile follows.
    fixture.service.setEnabled(false);
    // No event loop runs in between, so the switch has to follow within the `setEnabled` call
    // itself.
    EXPECT_FALSE(row->value());
}

TEST(TelemetrySettingsTile, othersSeeItDisabledWithANote)
{
    Fixture fixture;
    TelemetrySettingsTile tile(fixture.service, false);
    tile.resize(600, 200);
    tile.show();
    auto *row = tile.findChild<LSwitchRow *>(QStringLiteral("telemetry-switch"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(fixture.service.settings().isEnabled());
    auto *note = tile.findChild<LTextLabel *>(QStringLiteral("telemetry-note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Sólo el dueño puede cambiar esta opción."));
}
