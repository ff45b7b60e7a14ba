/*
 * Pins the Spanish texts a sync run shows, the choice of its outcome from the errors it met, and
 * the legends of the sync status. The table tests walk rows of inputs and expected results under a
 * SCOPED_TRACE, so a failure names its row. message() is tested on reports filled by hand and
 * from() on lists of exceptions, so wording and outcome fail separately.
 */
#include "data/sync/sync_report.h"

#include "data/sync/sync_errors.h"
#include "data/sync/sync_status.h"

#include <gtest/gtest.h>

namespace {

// Takes four counts of one type, so the compiler can't catch a swap: the order here is uploaded,
// failed, pending, stuck, while SyncReport::from takes pending and failed before uploaded.
SyncReport report(SyncOutcome outcome, qint64 uploaded, qint64 failed, qint64 pending, qint64 stuck)
{
    SyncReport value;
    value.outcome = outcome;
    value.uploaded = uploaded;
    value.failed = failed;
    value.pending = pending;
    value.stuck = stuck;
    return value;
}

} // namespace

TEST(SyncReport, messagesReadWordForWord)
{
    struct Row
    {
        const char *name;
        SyncReport report;
        const char *message;
    };
    // Rows pair singular with plural, since verb and noun change with the count. Refusals show one
    // number, not a sum: failed 1 with stuck 4 reads as 4, and failed 2 with stuck 0 reads as 2.
    // Some outcomes leave the counts out: alreadyRunning has 7 pending and serverFault 1, yet
    // neither text mentions them.
    const Row rows[] = {
        {"nothing to do", report(SyncOutcome::upToDate, 0, 0, 0, 0),
         "Todo está al día: no había nada por subir."},
        {"nothing new, one stuck", report(SyncOutcome::upToDate, 0, 0, 0, 1),
         "Nada nuevo por subir. Hay 1 operación que el servidor no aceptó: quedó guardada aquí, avisa a "
         "soporte."},
        {"one waiting for the server", report(SyncOutcome::upToDate, 0, 0, 1, 0),
         "Quedan 1 operación por subir que el servidor todavía no acepta; se reintenta sola."},
        {"several waiting for the server", report(SyncOutcome::upToDate, 0, 0, 3, 0),
         "Quedan 3 operaciones por subir que el servidor todavía no acepta; se reintentan solas."},
        {"one uploaded, all done", report(SyncOutcome::uploaded, 1, 0, 0, 0),
         "Listo: 1 operación subió. Ya no queda nada pendiente."},
        {"several uploaded, all done", report(SyncOutcome::uploaded, 12, 0, 0, 0),
         "Listo: 12 operaciones subieron. Ya no queda nada pendiente."},
        {"uploaded, one left", report(SyncOutcome::uploaded, 1, 0, 1, 0),
         "Se subió 1 operación. Todavía queda 1 operación."},
        {"uploaded, several left", report(SyncOutcome::uploaded, 200, 0, 50, 0),
         "Se subieron 200 operaciones. Todavía quedan 50 operaciones."},
        {"uploaded with refusals this run", report(SyncOutcome::uploaded, 3, 2, 0, 0),
         "Se subieron 3 operaciones. Hay 2 operaciones que el servidor no aceptó: quedaron guardadas aquí, "
         "avisa a "
         "soporte."},
        {"stuck outweighs this run's refusals", report(SyncOutcome::uploaded, 1, 1, 0, 4),
         "Se subió 1 operación. Hay 4 operaciones que el servidor no aceptó: quedaron guardadas aquí, avisa "
         "a "
         "soporte."},
        {"already running", report(SyncOutcome::alreadyRunning, 0, 0, 7, 0),
         "Ya se está sincronizando. Dale unos segundos."},
        {"offline with two waiting", report(SyncOutcome::offline, 0, 0, 2, 0),
         "Sin internet. Lo que vendiste está guardado aquí y sube solo en cuanto haya señal (2 operaciones "
         "en "
         "espera). Revisa el wifi o los datos del equipo."},
        {"offline with nothing waiting", report(SyncOutcome::offline, 0, 0, 0, 0),
         "Sin internet. Lo que vendiste está guardado aquí y sube solo en cuanto haya señal. Revisa el wifi "
         "o los "
         "datos del equipo."},
        {"server fault", report(SyncOutcome::serverFault, 0, 0, 1, 0),
         "Lumaro contestó con un error. Lo que vendiste está guardado aquí; vuelve a intentar en unos "
         "minutos."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The whole text is compared, so a change of wording, even of one comma, must be made here
        // too.
        EXPECT_EQ(row.report.message(), QString::fromUtf8(row.message));
    }
}

TEST(SyncReport, invalidKeySaysNothingIsLostAndToCallSupport)
{
    // Checks three fragments only, so the rest of this message can be reworded without touching
    // the test.
    const QString message = report(SyncOutcome::invalidKey, 0, 0, 3, 0).message();
    EXPECT_TRUE(message.contains(QStringLiteral("ya no es válida")));
    EXPECT_TRUE(message.contains(QStringLiteral("no se pierde nada")));
    EXPECT_TRUE(message.contains(QStringLiteral("soporte")));
}

TEST(SyncReport, theDecisiveErrorSetsTheOutcomeAndTheDetail)
{
    // make_exception_ptr keeps the type of its argument, which lets from() tell the kinds apart. A
    // plain runtime_error is enough for offline and its text becomes the detail unchanged; the
    // typed errors get their class name in front.
    const auto network = std::make_exception_ptr(std::runtime_error("Connection refused"));
    const auto server = std::make_exception_ptr(SyncServerError(500, QStringLiteral("Internal")));
    const auto otherServer = std::make_exception_ptr(SyncServerError(503, QStringLiteral("ocupado")));
    const auto key = std::make_exception_ptr(AuthenticationError(QStringLiteral("token revocado")));
    struct Row
    {
        const char *name;
        std::vector<std::exception_ptr> errors;
        qint64 uploaded;
        SyncOutcome outcome;
        std::optional<QString> detail;
    };
    // Kind decides before position: authentication, then server, then network. Among server errors
    // the first in the list gives the detail, so 503 wins over the 500 after it. Uploads don't
    // outweigh an error: 5 uploaded with a network error is still offline.
    const Row rows[] = {
        {"no error, nothing uploaded", {}, 0, SyncOutcome::upToDate, std::nullopt},
        {"no error, uploaded", {}, 2, SyncOutcome::uploaded, std::nullopt},
        {"network only", {network}, 5, SyncOutcome::offline, QStringLiteral("Connection refused")},
        {"server beats network",
         {network, server},
         0,
         SyncOutcome::serverFault,
         QStringLiteral("SyncServerError(500): Internal")},
        {"first server error",
         {otherServer, server},
         0,
         SyncOutcome::serverFault,
         QStringLiteral("SyncServerError(503): ocupado")},
        {"authentication anywhere wins",
         {server, network, key},
         0,
         SyncOutcome::invalidKey,
         QStringLiteral("AuthenticationError: token revocado")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Fixed here are pending 4, failed 1 and stuck 2. In the row that uploads 5 all four
        // counts differ, so two swapped fields would show.
        const SyncReport result = SyncReport::from(row.errors, 4, 1, row.uploaded, 2);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.detail, row.detail);
        EXPECT_EQ(result.pending, 4);
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(result.uploaded, row.uploaded);
        EXPECT_EQ(result.stuck, 2);
    }
}

TEST(SyncStatus, legendsFollowTheCounts)
{
    const std::optional<Timestamp> synced = Timestamp::fromMicros(1);
    struct Row
    {
        const char *name;
        SyncStatus status;
        const char *legend;
        const char *failureLegend;
    };
    // A status lists pending, last sync, failed. A failure outranks pending work: 3 pending with 1
    // failed reads "1 sin subir". Pending work outranks a missing sync: 14 pending and never
    // synced still shows the 14.
    const Row rows[] = {
        {"never synced", {0, std::nullopt, 0}, "Sin sincronizar aún", nullptr},
        {"up to date", {0, synced, 0}, "Al día", nullptr},
        {"one pending", {1, synced, 0}, "1 operación por subir", nullptr},
        {"several pending", {14, std::nullopt, 0}, "14 operaciones por subir", nullptr},
        {"one failed",
         {3, synced, 1},
         "1 sin subir",
         "1 operación no se pudo subir · quedan en el registro para revisión"},
        {"two failed",
         {0, synced, 2},
         "2 sin subir",
         "2 operaciones no se pudieron subir · quedan en el registro para revisión"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.status.legend(), QString::fromUtf8(row.legend));
        // A null literal means no failure legend is expected. It needs its own branch because
        // fromUtf8(nullptr) gives a null QString, and an optional holding one isn't equal to
        // nullopt.
        const std::optional<QString> expected =
            row.failureLegend ? std::optional<QString>(QString::fromUtf8(row.failureLegend)) : std::nullopt;
        EXPECT_EQ(row.status.failureLegend(), expected);
    }
}
