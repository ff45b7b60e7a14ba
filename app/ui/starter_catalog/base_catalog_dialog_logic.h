#pragma once

#include "data/starter_catalog/base_catalog_types.h"
#include "services/base_catalog_loader.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The one view the starter catalogue dialog shows, chosen again after every step.
enum class BaseCatalogView { offline, loading, complete, offer, done, nothingNeeded };

// What the starter catalogue dialog knows and decides; it stores nothing and draws nothing.
class BaseCatalogDialogLogic final
{
public:
    BaseCatalogView view() const;

    // The missing list's count less the codes left out; before the list, total less present.
    int toBring() const;
    bool canBring() const { return !busy && toBring() != 0; }
    bool isPartial() const { return presence && presence->partial(); }

    QString title() const;
    QString subtitle() const;
    QString bringLabel() const;
    // A failure that the view tells under its text; none when nothing failed.
    std::optional<QString> problem() const;
    // True when the run brought in at least one product.
    bool broughtIn() const { return added.value_or(0) > 0; }

    void loaded(BaseCatalogSummary loadedSummary, BaseCatalogPresence loadedPresence);
    void seeded(int count);
    void seedingFailed();

    std::optional<BaseCatalogSummary> summary;
    std::optional<BaseCatalogPresence> presence;
    bool failed = false;
    bool busy = false;
    // The copy at hand is the stored one: the fresh download failed.
    bool staleCopy = false;
    std::optional<std::vector<BaseCatalogEntry>> missing;
    QSet<QString> excluded;
    std::optional<int> added;
    bool seedFailure = false;
};

// The entries whose trimmed code has no active product in the catalogue, in catalogue order.
std::vector<BaseCatalogEntry> missingEntries(const std::vector<BaseCatalogEntry> &entries,
                                             const CatalogSqlite &catalog);
