#pragma once

#include "data/departments/product_saver.h"
#include "data/events/events_types.h"
#include "data/steps/step_runner.h"
#include "domain/catalog/department.h"

#include <memory>
#include <optional>
#include <vector>

class CatalogSqlite;
class DepartmentRepository;
class UlidGenerator;

// What is left of a rename or a removal once its rules passed: moving the products, one save per
// step, for a step runner (a department of thousands of products is not moved inside one call).
// `moved` counts the products moved so far.
struct DepartmentMove
{
    StepWork work;
    std::shared_ptr<int> moved = std::make_shared<int>(0);
};

// The departments screen's use cases. Rule failures throw DepartmentException before anything is
// recorded; renaming and deleting move products one save at a time and are not atomic.
class DepartmentService final
{
public:
    DepartmentService(DepartmentRepository &departments, CatalogSqlite &catalog, EventRecorder record,
                      ProductSaver saveProduct, UlidGenerator &ids);

    std::vector<DepartmentSummary> list() const;
    Department create(const QString &name, std::optional<qint64> marginPercent);
    // The active department of that name unchanged (margin ignored), or a new one.
    Department ensure(const QString &name, std::optional<qint64> marginPercent = std::nullopt);
    void setMargin(const QString &name, std::optional<qint64> marginPercent);
    // Returns how many products moved to the new name.
    int rename(const QString &oldName, const QString &newName);
    // Deletes the department, moving its products to `destination` (none when blank). Returns how
    // many products moved.
    int remove(const QString &name, const std::optional<QString> &destination);
    // The same two, checked and with their first department event recorded now; the products move
    // as the returned work runs (the removal's department goes after the last one). The work
    // holds the register's stores, not the service, so it outlives the service.
    DepartmentMove startRename(const QString &oldName, const QString &newName);
    DepartmentMove startRemove(const QString &name, const std::optional<QString> &destination);

private:
    bool exists(const QString &name) const;
    QString canonical(const QString &name) const;
    std::optional<qint64> marginOf(const QString &name) const;
    void recordDepartment(const Department &department);
    DepartmentMove moveProducts(const QString &oldName, const std::optional<QString> &newName);

    DepartmentRepository &_departments;
    CatalogSqlite &_catalog;
    EventRecorder _record;
    ProductSaver _saveProduct;
    UlidGenerator &_ids;
};

// The register's department service over its stores, recorder and product saver.
DepartmentService departmentServiceFor(DepartmentRepository &departments, CatalogSqlite &catalog,
                                       EventRecorder record, ProductSaver saveProduct, UlidGenerator &ids);
