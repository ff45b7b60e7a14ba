/*
 * Applies the rules for creating, renaming and removing departments and records the outcome as
 * events. A change is checked first, then recorded through the given recorder, whose callback has
 * the repository apply the event to the table. Products hold their department as text, so a rename
 * or a removal must also save each affected product again; that work is returned as a
 * `DepartmentMove` of numbered steps, which a caller may spread out or run in one go through
 * `rename` and `remove`. Names are compared folded throughout, and those used only by products
 * count as existing.
 */
#include "department_service.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/departments/department_repository.h"
#include "domain/base/errors.h"
#include "domain/base/text_fold.h"
#include "domain/base/ulid.h"
#include "domain/events/department_events.h"

namespace {

constexpr qsizetype longestName = 80;
constexpr qint64 largestMargin = 1000;

QString cleanName(const QString &name)
{
    // Collapses inner runs of spaces as well as trimming, so "  Frutas   y verduras " becomes
    // "Frutas y verduras"; the length is measured after that.
    QString cleaned = name.simplified();
    if (cleaned.isEmpty()) {
        throw DepartmentException(QStringLiteral("Escribe el nombre del departamento."));
    }
    if (cleaned.size() > longestName) {
        throw DepartmentException(QStringLiteral("El nombre es demasiado largo (máximo 80 letras)."));
    }
    return cleaned;
}

void checkMargin(const std::optional<qint64> &marginPercent)
{
    // Both ends are allowed, and so is no margin at all, which differs from a margin of 0.
    if (marginPercent && (*marginPercent < 0 || *marginPercent > largestMargin)) {
        throw DepartmentException(QStringLiteral("La ganancia va de 0 % a 1000 %."));
    }
}

DepartmentException alreadyExists(const QString &name)
{
    return DepartmentException(QStringLiteral("Ya existe el departamento «%1».").arg(name));
}

} // namespace

DepartmentService::DepartmentService(DepartmentRepository &departments, CatalogSqlite &catalog,
                                     EventRecorder record, ProductSaver saveProduct, UlidGenerator &ids)
    : _departments(departments)
    , _catalog(catalog)
    , _record(std::move(record))
    , _saveProduct(std::move(saveProduct))
    , _ids(ids)
{
}

std::vector<DepartmentSummary> DepartmentService::list() const
{
    return _departments.summaries();
}

bool DepartmentService::exists(const QString &name) const
{
    const QString folded = foldText(name);
    for (const DepartmentSummary &summary : list()) {
        if (foldText(summary.name) == folded) {
            return true;
        }
    }
    return false;
}

// Gives the spelling already in use, so that "bebidas" typed by hand becomes the listed "Bebidas";
// an unknown name comes back trimmed.
QString DepartmentService::canonical(const QString &name) const
{
    const QString folded = foldText(name);
    for (const DepartmentSummary &summary : list()) {
        if (foldText(summary.name) == folded) {
            return summary.name;
        }
    }
    return name.trimmed();
}

std::optional<qint64> DepartmentService::marginOf(const QString &name) const
{
    const QString folded = foldText(name);
    for (const DepartmentSummary &summary : list()) {
        if (foldText(summary.name) == folded) {
            return summary.marginPercent;
        }
    }
    return std::nullopt;
}

namespace {

// A free function rather than a method, so that the closing step of a removal can record without
// holding the service itself.
void recordDepartmentTo(const EventRecorder &record, DepartmentRepository &departments,
                        const Department &department)
{
    record(EventType::departmentSaved, departmentSavedPayload(department),
           [&departments](const Event &event) { departments.applyEvent(event); });
}

} // namespace

void DepartmentService::recordDepartment(const Department &department)
{
    recordDepartmentTo(_record, _departments, department);
}

Department DepartmentService::create(const QString &name, std::optional<qint64> marginPercent)
{
    const QString cleaned = cleanName(name);
    // Refuses a name that only products use as well, since `exists` looks through the merged list;
    // `ensure` is the call that turns such a name into a department.
    if (exists(cleaned)) {
        throw alreadyExists(cleaned);
    }
    checkMargin(marginPercent);
    Department department{_ids.next(), cleaned, true, marginPercent};
    recordDepartment(department);
    return department;
}

Department DepartmentService::ensure(const QString &name, std::optional<qint64> marginPercent)
{
    QString cleaned = cleanName(name);
    // An active department is returned as it stands: the given margin is neither checked nor
    // applied.
    if (std::optional<Department> found = _departments.findByName(cleaned)) {
        return *found;
    }
    // No active department has the name, but products may. Their spelling is taken over, so the
    // new department reads as they already do.
    const QString folded = foldText(cleaned);
    for (const DepartmentSummary &summary : list()) {
        if (foldText(summary.name) == folded) {
            cleaned = summary.name;
            break;
        }
    }
    checkMargin(marginPercent);
    Department department{_ids.next(), cleaned, true, marginPercent};
    recordDepartment(department);
    return department;
}

void DepartmentService::setMargin(const QString &name, std::optional<qint64> marginPercent)
{
    const QString cleaned = cleanName(name);
    checkMargin(marginPercent);
    if (const std::optional<Department> found = _departments.findByName(cleaned)) {
        // Keeps the stored id and spelling, whatever form of the name was passed; an empty margin
        // clears the one there.
        recordDepartment(Department{found->id, found->name, true, marginPercent});
        return;
    }
    ensure(cleaned, marginPercent);
}

namespace {

// Runs the steps in index order and the closing step last. The result counts the products actually
// saved, which can be below `total` when some have left the catalogue.
int runAtOnce(DepartmentMove move)
{
    for (int index = 0; index < move.work.total; ++index) {
        move.work.step(index);
    }
    if (move.work.finish) {
        move.work.finish();
    }
    return *move.moved;
}

} // namespace

int DepartmentService::rename(const QString &oldName, const QString &newName)
{
    return runAtOnce(startRename(oldName, newName));
}

int DepartmentService::remove(const QString &name, const std::optional<QString> &destination)
{
    return runAtOnce(startRemove(name, destination));
}

DepartmentMove DepartmentService::startRename(const QString &oldName, const QString &newName)
{
    const QString cleaned = cleanName(newName);
    // A new name that folds like the old one passes, so "lacteos" can be corrected to "Lácteos"
    // without clashing with itself.
    if (foldText(cleaned) != foldText(oldName) && exists(cleaned)) {
        throw alreadyExists(cleaned);
    }
    const std::optional<Department> old = _departments.findByName(oldName);
    // Keeping the id makes this an update of the same row; a name used only by products gets a new
    // id and becomes a department here.
    const QString id = old ? old->id : _ids.next();
    const std::optional<qint64> margin = old ? old->marginPercent : marginOf(oldName);
    recordDepartment(Department{id, cleaned, true, margin});
    // The department is recorded before its products are moved. If the steps stop partway, the
    // remaining products still carry the old text, and calling this again with the same names
    // would be refused when they fold differently, as the new name then exists.
    return moveProducts(oldName, cleaned);
}

DepartmentMove DepartmentService::startRemove(const QString &name, const std::optional<QString> &destination)
{
    const QStringList products = _departments.productIdsIn(name);
    // An absent destination means none was chosen, while a blank one means the products are to be
    // left without a department. With 3 products, absent throws, "" clears their department and
    // "Bebidas" moves them there.
    if (!products.isEmpty() && !destination) {
        throw DepartmentException(
            QStringLiteral("«%1» tiene %2 productos. Escoge a qué departamento se mueven.")
                .arg(name)
                .arg(products.size()));
    }
    if (destination && !destination->trimmed().isEmpty() && foldText(*destination) == foldText(name)) {
        throw DepartmentException(
            QStringLiteral("Escoge un departamento distinto para mover los productos."));
    }
    DepartmentMove move;
    if (!products.isEmpty()) {
        const QString target = destination->trimmed();
        std::optional<QString> newName;
        if (!target.isEmpty()) {
            if (!exists(target)) {
                // The target is recorded before any product is saved under it, so it is a
                // department of its own from the first step on.
                recordDepartment(Department{_ids.next(), target, true, std::nullopt});
            }
            newName = canonical(target);
        }
        move = moveProducts(name, newName);
    }
    // Runs after the steps, so the department stays active while products are still leaving it.
    // The repository is held by pointer and has to outlive the move.
    move.work.finish = [record = _record, departments = &_departments, name] {
        // Looked up again at the end, so a margin changed during the move is kept in the deletion.
        // A name that only products used has no row, and nothing is recorded for it.
        if (const std::optional<Department> found = departments->findByName(name)) {
            recordDepartmentTo(record, *departments,
                               Department{found->id, found->name, false, found->marginPercent});
        }
    };
    return move;
}

DepartmentMove DepartmentService::moveProducts(const QString &oldName, const std::optional<QString> &newName)
{
    DepartmentMove move;
    // The list is fixed here; products put into the old department after this are not part of the
    // move.
    const QStringList ids = _departments.productIdsIn(oldName);
    move.work.total = static_cast<int>(ids.size());
    // Each step reads its product again by id, so other changes made since the start survive and
    // only the department is replaced. The catalogue is held by pointer and must outlive the move.
    move.work.step = [catalog = &_catalog, save = _saveProduct, ids, newName, moved = move.moved](int index) {
        // A product that left the catalogue since the list was read is passed over.
        std::optional<Product> product = catalog->findById(ids.at(index));
        if (!product) {
            return;
        }
        product->department = newName;
        save(*product, std::nullopt);
        ++*moved;
    };
    return move;
}

DepartmentService departmentServiceFor(DepartmentRepository &departments, CatalogSqlite &catalog,
                                       EventRecorder record, ProductSaver saveProduct, UlidGenerator &ids)
{
    return DepartmentService(departments, catalog, std::move(record), std::move(saveProduct), ids);
}
