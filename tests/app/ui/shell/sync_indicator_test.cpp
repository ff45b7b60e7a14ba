/*
 * Pins down the sync indicator's Spanish wording and then the widget's own behaviour. The text
 * functions are called directly with a status, a fixed instant and a server state, so the expected
 * strings are exact. The widget is then judged from outside, by its accessible name, focus policy,
 * painted pixels and reaction to a click. The diagnostics hook is state that outlasts a test, so
 * the test that sets it also clears it. The last test compares nothing and draws a picture for a
 * person to look at.
 */
#include "ui/shell/sync_indicator.h"

#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace sync_indicator_texts;

// Ages are measured from this instant instead of the system clock, so "hace 2 min" stays true
// whenever the tests run.
const Timestamp now = Timestamp::parseIso(QStringLiteral("2025-06-01T12:00:00.000Z"));

// A positive age lies in the past: 120 gives a last sync at 11:58:00. With nullopt, lastSync keeps
// its default, which the tests below expect to read as never synced.
SyncStatus status(qint64 pending, qint64 failed, std::optional<qint64> syncedSecondsAgo)
{
    SyncStatus value;
    value.pendingCount = pending;
    value.failedCount = failed;
    if (syncedSecondsAgo) {
        value.lastSync = now.plusSeconds(-*syncedSecondsAgo);
    }
    return value;
}

TEST(SyncIndicatorTexts, timeAgoInItsFourForms)
{
    // The rows sit on the edges between units, and ages round down: 23 h 59 min is still "hace 23
    // h", and 50 h is "hace 2 d". The -300 row is a sync five minutes in the future, which must
    // read as just now and not as a negative age.
    const std::pair<qint64, const char *> rows[] = {
        {59, "hace un momento"}, {-300, "hace un momento"},          {59 * 60, "hace 59 min"},
        {60 * 60, "hace 1 h"},   {23 * 3600 + 59 * 60, "hace 23 h"}, {24 * 3600, "hace 1 d"},
        {50 * 3600, "hace 2 d"},
    };
    for (const auto &[secondsAgo, text] : rows) {
        EXPECT_EQ(timeAgo(now.plusSeconds(-secondsAgo), now), QString::fromUtf8(text)) << secondsAgo;
    }
}

TEST(SyncIndicatorTexts, legendsDetailsAndTooltipsByState)
{
    struct Row
    {
        const char *name;
        SyncStatus status;
        const char *shortLegend, *detail, *rowTooltip;
    };
    // A failure outranks waiting operations: with two pending and one failed, the legend counts
    // only the failed one.
    const Row rows[] = {
        {"before the first status", status(0, 0, std::nullopt), "Sin sincronizar aún",
         "Todavía sin sincronizar", "Sincronizar ahora"},
        {"up to date", status(0, 0, 120), "Al día", "Hace 2 min", "Sincronizar ahora"},
        {"three waiting", status(3, 0, 120), "3 por subir", "Suben solas con señal", "Sincronizar ahora"},
        {"one failed, two waiting", status(2, 1, 120), "1 sin subir", "Toca para reintentar",
         "1 operación no se pudo subir · quedan en el registro para revisión · Sincronizar ahora"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shortLegend(row.status), QString::fromUtf8(row.shortLegend));
        EXPECT_EQ(railRowDetail(row.status, now), QString::fromUtf8(row.detail));
        EXPECT_TRUE(tooltip(SyncIndicatorStyle::railRow, row.status, false)
                        .startsWith(QString::fromUtf8(row.rowTooltip)));
    }
    // A running sync replaces the whole tooltip, so even the three waiting operations go
    // unmentioned.
    EXPECT_EQ(tooltip(SyncIndicatorStyle::railIcon, status(3, 0, 5), true), QStringLiteral("Sincronizando…"));
}

TEST(SyncIndicatorTexts, theDiagnosticsHookAddsItsTextOnlyWhileSomethingWaits)
{
    // The hook is assigned through the reference that diagnostics() returns, so tooltip() sees it
    // from here until it is replaced.
    SyncIndicator::diagnostics() = [] { return QStringLiteral("3 sale.recorded"); };
    EXPECT_EQ(tooltip(SyncIndicatorStyle::railIcon, status(3, 0, 5), false),
              QStringLiteral("3 por subir · Sincronizar ahora\n3 sale.recorded"));
    // The hook is still set here, but with nothing pending its text must stay out.
    EXPECT_EQ(tooltip(SyncIndicatorStyle::railIcon, status(0, 0, 5), false),
              QStringLiteral("Al día · Sincronizar ahora"));
    // A hook that throws must cost only its own text: the exception may not leave tooltip(), and
    // the usual line remains.
    SyncIndicator::diagnostics() = []() -> QString { throw std::runtime_error("base cerrada"); };
    EXPECT_EQ(tooltip(SyncIndicatorStyle::railRow, status(3, 0, 5), false),
              QStringLiteral("Sincronizar ahora"));
    // A failed EXPECT does not end the test, so the hook is still emptied and later tests get
    // tooltips without its text.
    SyncIndicator::diagnostics() = {};
}

// A register without a server sends nothing, ever: no count that grows for ever, no promise that
// the operations go up with a signal, no offer of a sync that cannot run.
TEST(SyncIndicatorTexts, withoutAServerEveryStyleSaysNothingGoesUpUntilOneIsLinked)
{
    const QString sentence = QStringLiteral("Sin servidor: nada sube hasta conectar uno");
    for (const SyncStatus &value :
         {status(0, 0, std::nullopt), status(37, 0, std::nullopt), status(2, 1, 120)}) {
        // The pending counts 0, 37 and 2 differ, so the number alone identifies the failing
        // status.
        SCOPED_TRACE(value.pendingCount);
        EXPECT_EQ(shortLegend(value, SyncServer::none), QStringLiteral("Sin servidor"));
        EXPECT_EQ(railRowDetail(value, now, SyncServer::none), QStringLiteral("Nada sube mientras tanto"));
        EXPECT_EQ(pillText(value, now, false, SyncServer::none), sentence);
        for (const SyncIndicatorStyle style : {SyncIndicatorStyle::railIcon, SyncIndicatorStyle::railRow}) {
            const QString tip = tooltip(style, value, false, SyncServer::none);
            EXPECT_TRUE(tip.startsWith(sentence)) << tip.toStdString();
            // The prefix check alone would accept a sync offer added after the sentence.
            EXPECT_FALSE(tip.contains(QStringLiteral("Sincronizar ahora"))) << tip.toStdString();
        }
    }
    // The counterpart with a server: the same function goes back to the count and the age.
    EXPECT_EQ(pillText(status(3, 0, 120), now, false, SyncServer::linked),
              QStringLiteral("3 operaciones por subir · hace 2 min"));

    // Without a sync to run, the row offers none.
    SyncIndicator row(SyncIndicatorStyle::railRow, status(37, 0, std::nullopt), now, {}, false,
                      SyncServer::none);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Sin servidor"));
    EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);
}

// Whether the drawn indicator holds a pixel near that colour: the rail's marks are small dots.
bool paintsColour(SyncIndicator &indicator, QColor colour)
{
    // The widget is never shown, so no layout gives it a size; grab() draws it at the size set
    // here.
    indicator.resize(indicator.sizeHint());
    const QImage image = indicator.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The tolerance allows for slight blending at the edges of a dot. It cannot confuse
            // the two marks used below, whose green channels are 160 and 101.
            if (std::abs(pixel.red() - colour.red()) < 12 && std::abs(pixel.green() - colour.green()) < 12
                && std::abs(pixel.blue() - colour.blue()) < 12) {
                return true;
            }
        }
    }
    return false;
}

// The narrow rail's mark: amber while operations wait for a server that will take them, red when
// some failed; a register without a server has nothing waiting to go, so it shows neither.
TEST(SyncIndicatorWidget, theRailIconWithoutAServerShowsNoMarkOfASyncToCome)
{
    const QColor amber(0xE0A020);
    const QColor red(0xE8656F);
    struct Row
    {
        const char *name;
        SyncStatus status;
        SyncServer server;
        bool amber, red;
    };
    // With a server, red replaces amber: the second row has two operations waiting as well, yet
    // must show no amber.
    const Row rows[] = {
        {"waiting with a server", status(3, 0, std::nullopt), SyncServer::linked, true, false},
        {"failed with a server", status(2, 1, 120), SyncServer::linked, false, true},
        {"waiting without a server", status(37, 0, std::nullopt), SyncServer::none, false, false},
        {"never synced without a server", status(0, 0, std::nullopt), SyncServer::none, false, false},
        {"failed without a server", status(2, 1, 120), SyncServer::none, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SyncIndicator icon(SyncIndicatorStyle::railIcon, row.status, now, {}, false, row.server);
        EXPECT_EQ(paintsColour(icon, amber), row.amber);
        EXPECT_EQ(paintsColour(icon, red), row.red);
    }
}

TEST(SyncIndicatorWidget, aTapSyncsUnlessASyncRuns)
{
    for (const bool syncing : {false, true}) {
        int taps = 0;
        // The callback holds taps by reference, so taps is declared first and outlives the widget.
        // It is also new in each round, so the two counts don't mix.
        SyncIndicator row(
            SyncIndicatorStyle::railRow, status(3, 0, 5), now, [&taps] { ++taps; }, syncing,
            SyncServer::linked);
        row.resize(240, 48);
        row.show();
        // The click is delivered before this call returns, so the count can be read straight away.
        QTest::mouseClick(&row, Qt::LeftButton);
        EXPECT_EQ(taps, syncing ? 0 : 1);
        EXPECT_EQ(row.objectName(), QStringLiteral("rail-sync"));
    }
}

// Renders every style in every state to a sheet when LUMARO_SHEETS_DIR names a folder.
TEST(SyncIndicatorWidget, sheetOfEveryStyleAndState)
{
    const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    // An unset variable and an empty one both give an empty string, and either way the skip leaves
    // the test here.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "LUMARO_SHEETS_DIR not set";
    }
    QWidget sheet;
    sheet.setStyleSheet(QStringLiteral("background: #1B2333;"));
    auto *column = new QVBoxLayout(&sheet);
    struct Line
    {
        SyncStatus status;
        bool syncing;
        SyncServer server;
    };
    // Four statuses, each idle and syncing, plus one without a server make nine lines. The ages
    // 4000 and 90000 seconds fall in the hour and day forms, 1 h and 1 d.
    std::vector<Line> lines;
    for (const SyncStatus &value :
         {status(0, 0, std::nullopt), status(0, 0, 120), status(3, 0, 4000), status(2, 1, 90000)}) {
        for (const bool syncing : {false, true}) {
            lines.push_back({value, syncing, SyncServer::linked});
        }
    }
    lines.push_back({status(37, 0, std::nullopt), false, SyncServer::none});
    for (const Line &each : lines) {
        auto *line = new QHBoxLayout;
        line->addWidget(
            new SyncIndicator(SyncIndicatorStyle::pill, each.status, now, {}, each.syncing, each.server));
        line->addWidget(
            new SyncIndicator(SyncIndicatorStyle::railIcon, each.status, now, {}, each.syncing, each.server));
        auto *row =
            new SyncIndicator(SyncIndicatorStyle::railRow, each.status, now, {}, each.syncing, each.server);
        row->setFixedWidth(220);
        line->addWidget(row);
        line->addStretch();
        // Adding the line to the sheet's layout makes the sheet the parent of its indicators,
        // which are then destroyed with it.
        column->addLayout(line);
    }
    sheet.resize(700, 470);
    sheet.show();
    // Runs the event loop briefly so that pending layout and paint events are handled before the
    // grab.
    QTest::qWait(20);
    // The folder must already exist: save() does not create it and returns false, which fails the
    // test.
    ASSERT_TRUE(sheet.grab().save(QDir(folder).filePath(QStringLiteral("sync-indicator.png"))));
}

} // namespace
