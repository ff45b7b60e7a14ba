/*
 * Whatever `writes` throws skips release(), so the savepoint is left unreleased; UserError is
 * caught first to keep its own message apart from a storage error's text.
 */
#include "data/database/one_unit.h"

#include "data/database/scoped_savepoint.h"
#include "domain/base/user_error.h"

std::optional<UnitFailure> storeAsOneUnit(AppDatabase &database, const std::function<void()> &writes)
{
    try {
        ScopedSavepoint unit(database, "one_unit");
        writes();
        unit.release();
        return std::nullopt;
    } catch (const UserError &error) {
        return UnitFailure{error.userMessage(), false};
    } catch (const std::exception &error) {
        return UnitFailure{QString::fromUtf8(error.what()), true};
    }
}
