#include "session/catalog_tools.h"

#include "data/catalog/product_saving.h"
#include "data/departments/department_service.h"
#include "domain/base/errors.h"
#include "domain/catalog/department.h"
#include "session/register.h"

CatalogImportStores catalogImportStoresOf(Register &reg)
{
    return CatalogImportStores{.log = reg.eventLog(),
                               .catalog = reg.catalog(),
                               .stock = reg.stock(),
                               .ids = reg.ids(),
                               .record = reg.recorder()};
}

EventRecorder catalogRecorder(Register &reg)
{
    return reg.recorder();
}

ProductSaver catalogProductSaver(Register &reg)
{
    return catalogProductSaver(reg.eventLog(), reg.catalog(), reg.recorder());
}

DepartmentCreator departmentCreatorFor(Register &reg)
{
    return [&reg](const QString &name) -> std::optional<QString> {
        DepartmentService service = departmentServiceFor(reg.departments(), reg.catalog(), reg.recorder(),
                                                         catalogProductSaver(reg), reg.ids());
        try {
            return service.ensure(name).name;
        } catch (const DepartmentException &) {
            return std::nullopt;
        }
    };
}
