/*
 * Turns what is known about the starter catalogue into one view, and that view into the dialog's
 * texts. The state sits in public fields: loaded, seeded and seedingFailed update some of them,
 * while failed, staleCopy, missing and excluded are only read here. Nothing derived is kept, so a
 * caller that changes a field has to ask for the view and texts again. missingEntries stands apart
 * from that state and compares a list of entries with the register's catalogue.
 */
#include "ui/starter_catalog/base_catalog_dialog_logic.h"

#include "data/catalog/catalog_sqlite.h"
#include "l10n/money_format.h"

BaseCatalogView BaseCatalogDialogLogic::view() const
{
    // The order of these tests matters: a failure wins over any other state, and a catalogue of
    // zero products is shown as offline too.
    if (failed || (presence && presence->total == 0)) {
        return BaseCatalogView::offline;
    }
    if (!summary || !presence) {
        return BaseCatalogView::loading;
    }
    // Both summary and presence are set from here on, so the texts of the views below may read
    // presence.
    if (!added) {
        return presence->complete() ? BaseCatalogView::complete : BaseCatalogView::offer;
    }
    return *added > 0 ? BaseCatalogView::done : BaseCatalogView::nothingNeeded;
}

int BaseCatalogDialogLogic::toBring() const
{
    // Once the list exists, exclusions count: 5 missing entries with 2 of their codes left out
    // give 3. The set must hold codes exactly as the entries have them, untrimmed.
    if (missing) {
        int left = 0;
        for (const BaseCatalogEntry &entry : *missing) {
            if (!excluded.contains(entry.code)) {
                ++left;
            }
        }
        return left;
    }
    if (!presence) {
        return 0;
    }
    // Without the list, exclusions are ignored: 2,000 in total and 1,800 present give 200. The
    // floor keeps a present count above the total from giving a negative number.
    return std::max(0, presence->total - presence->present);
}

QString BaseCatalogDialogLogic::title() const
{
    switch (view()) {
    case BaseCatalogView::offline:
        return QStringLiteral("Necesitas internet");
    case BaseCatalogView::loading:
        return QStringLiteral("Catálogo de abarrotes");
    case BaseCatalogView::complete:
        return QStringLiteral("Ya tienes el catálogo de abarrotes");
    case BaseCatalogView::offer:
        return QStringLiteral("Traer el catálogo de abarrotes");
    case BaseCatalogView::done:
        return QStringLiteral("Listo, ya está tu catálogo");
    case BaseCatalogView::nothingNeeded:
        return QStringLiteral("No hizo falta traer nada");
    }
    return {};
}

QString BaseCatalogDialogLogic::subtitle() const
{
    // Empty only without presence, and the views that print it all need presence.
    const QString total = presence ? groupedCount(presence->total) : QString();
    switch (view()) {
    case BaseCatalogView::offline:
        return QStringLiteral(
            "El catálogo de abarrotes se baja de internet. Conéctate y vuelve a intentarlo, "
            "o trae tus productos de un archivo.");
    case BaseCatalogView::loading:
        return QStringLiteral("Preparando la vista previa…");
    case BaseCatalogView::complete:
        return QStringLiteral("Los ") + total
               + QStringLiteral(" productos ya están en esta caja. No hay nada que traer.");
    case BaseCatalogView::offer:
        if (isPartial()) {
            return QStringLiteral("Lo tienes a medias: ya están ") + groupedCount(presence->present)
                   + QStringLiteral(" de ") + total + QStringLiteral(". Se traen los ")
                   + groupedCount(toBring())
                   + QStringLiteral(" que faltan, sin tocar lo que ya diste de alta.");
        }
        return QStringLiteral("Se agregan ") + groupedCount(toBring())
               + QStringLiteral(" productos mexicanos con su código de barras, sin precio.");
    case BaseCatalogView::done:
        return QStringLiteral("Entraron ") + groupedCount(*added)
               + (*added == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos"))
               + QStringLiteral(
                   ", sin precio. Cada uno te pregunta su precio la primera vez que lo pasas por "
                   "la caja.");
    case BaseCatalogView::nothingNeeded:
        return QStringLiteral("Ya tenías los ") + total
               + QStringLiteral(" productos. No se duplicó ninguno.");
    }
    return {};
}

QString BaseCatalogDialogLogic::bringLabel() const
{
    if (busy) {
        return QStringLiteral("Trayendo…");
    }
    if (isPartial()) {
        return QStringLiteral("Traer los ") + groupedCount(toBring()) + QStringLiteral(" que faltan");
    }
    return QStringLiteral("Traer los ") + groupedCount(toBring()) + QStringLiteral(" productos");
}

std::optional<QString> BaseCatalogDialogLogic::problem() const
{
    if (view() != BaseCatalogView::offer && view() != BaseCatalogView::complete) {
        return std::nullopt;
    }
    // A failed run is told before a stale copy, since only one problem fits under the text.
    if (seedFailure) {
        return QStringLiteral(
            "No se pudieron traer los productos; no se agregó ninguno. Vuelve a intentarlo.");
    }
    if (staleCopy) {
        return QStringLiteral("No se pudo bajar el catálogo más reciente; se muestra el que ya tenías.");
    }
    return std::nullopt;
}

// Leaves failed alone, so a view that is offline because of that flag stays offline after this
// call.
void BaseCatalogDialogLogic::loaded(BaseCatalogSummary loadedSummary, BaseCatalogPresence loadedPresence)
{
    summary = std::move(loadedSummary);
    presence = loadedPresence;
}

void BaseCatalogDialogLogic::seeded(int count)
{
    // Setting this, even to 0, ends the offer: view() then gives done or nothingNeeded and no
    // longer looks at complete().
    added = count;
    busy = false;
    seedFailure = false;
    if (presence) {
        presence->present += count;
    }
}

// Leaves added unset if it was, so the offer stays up with its problem text, and clearing busy
// lets canBring() allow another try.
void BaseCatalogDialogLogic::seedingFailed()
{
    busy = false;
    seedFailure = true;
}

std::vector<BaseCatalogEntry> missingEntries(const std::vector<BaseCatalogEntry> &entries,
                                             const CatalogSqlite &catalog)
{
    std::vector<BaseCatalogEntry> missing;
    for (const BaseCatalogEntry &entry : entries) {
        // Trimming is for the lookup only; the entry is kept with its code as written, which is
        // what toBring() compares with the exclusions.
        if (!catalog.findByCode(entry.code.trimmed())) {
            missing.push_back(entry);
        }
    }
    return missing;
}
