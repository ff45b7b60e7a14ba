#pragma once

#include "data/database/statement_cache.h"
#include "domain/catalog/kit.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

class Event;

// Kit definitions, projected from `kit.saved` events recorded here or pulled from other registers.
// A removed kit stays as an inactive row without components.
class KitRepository final
{
public:
    explicit KitRepository(SQLite::Database &connection);

    // Creates the kit tables; runs before any other use of a database.
    void migrate();

    std::optional<Kit> kitOf(const QString &productId) const;
    bool isKit(const QString &productId) const { return kitOf(productId).has_value(); }
    std::vector<Kit> list() const;
    // The active kits that hold the product as a component.
    QStringList kitsUsing(const QString &productId) const;
    // The last save in the server's order wins, whatever the registers' clocks say, and a save made
    // here shows at once (see server_ordered_saves.h); the kit and its components are replaced
    // together.
    // Throws TypeError for a malformed payload, and the database's error when a component breaks a
    // table rule; either way the kit stays as it was.
    void applyEvent(const Event &event);

private:
    std::vector<KitComponent> componentsOf(const std::string &kitId) const;

    SQLite::Database &_connection;
    // A sale's stock step looks up every line's kit.
    mutable StatementCache _statements;
};
