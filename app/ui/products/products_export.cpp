/*
 * Turns the products list into a one-table document, from the same query functions the screen
 * uses. The search and filter form the subtitle and also drive the count and the query, and the
 * module switches decide which columns exist. Headings and row cells are built in separate places,
 * so a change to one must be matched in the other, in the same order and under the same switch.
 */
#include "ui/products/products_export.h"

#include "ui/products/products_callbacks.h"

namespace {

std::optional<QString> filterLabel(CatalogFilter filter)
{
    // The full list gets no label, so an export without filter or search carries no subtitle.
    switch (filter) {
    case CatalogFilter::all:
        return std::nullopt;
    case CatalogFilter::priced:
        return QStringLiteral("Con precio");
    case CatalogFilter::unpriced:
        return QStringLiteral("Sin precio");
    case CatalogFilter::lowStock:
        return QStringLiteral("Bajos");
    case CatalogFilter::kits:
        return QStringLiteral("Kits");
    case CatalogFilter::bulk:
        return QStringLiteral("Granel");
    case CatalogFilter::inactive:
        return QStringLiteral("Desactivados");
    }
    return std::nullopt;
}

QString unitText(const QString &unit)
{
    // Only these three stored names are put into words for the reader; another unit, such as "kg",
    // goes out as it is stored.
    if (unit == QLatin1String("unit")) {
        return QStringLiteral("pz");
    }
    if (unit == QLatin1String("liter")) {
        return QStringLiteral("l");
    }
    if (unit == QLatin1String("service")) {
        return QStringLiteral("servicio");
    }
    return unit;
}

} // namespace

ExportDocument productsExportDocument(const ProductsScreenInputs &inputs, CatalogFilter filter,
                                      const QString &search)
{
    // Trimmed once here, so the subtitle, the count and the query work with the same text, and a
    // search of blanks counts as no search. The kits filter with " pan " gives "Kits · Búsqueda:
    // «pan»".
    const QString text = search.trimmed();
    QStringList about;
    if (const std::optional<QString> label = filterLabel(filter)) {
        about.append(*label);
    }
    if (!text.isEmpty()) {
        about.append(QStringLiteral("Búsqueda: «") + text + QStringLiteral("»"));
    }
    std::vector<ExportColumn> columns{{QStringLiteral("Código")},
                                      {QStringLiteral("Descripción")},
                                      {QStringLiteral("Departamento")},
                                      {QStringLiteral("Unidad")},
                                      {QStringLiteral("Precio"), ExportColumnKind::money},
                                      {QStringLiteral("Costo"), ExportColumnKind::money}};
    // The switches tested here are tested again for each row below. If the two places disagreed,
    // the cells would no longer stand under their headings.
    if (inputs.wholesaleEnabled) {
        columns.push_back({QStringLiteral("Mayoreo"), ExportColumnKind::money});
    }
    if (inputs.inventoryEnabled) {
        columns.push_back({QStringLiteral("Existencia"), ExportColumnKind::quantity});
        columns.push_back({QStringLiteral("Mínimo"), ExportColumnKind::quantity});
    }
    // One more than the count, so the whole filtered list comes, however long.
    const auto limit = static_cast<int>(inputs.countBy(filter, text) + 1);
    std::vector<ExportRow> rows;
    for (const Product &product : inputs.list(text, filter, limit)) {
        ExportRow row{product.code,           product.description, product.department.value_or(QString()),
                      unitText(product.unit), product.price,       product.cost};
        if (inputs.wholesaleEnabled) {
            // A product without a wholesale price still gets an empty cell, which keeps the stock
            // cells after it in their columns.
            row.push_back(product.wholesalePrice ? ExportCell(*product.wholesalePrice) : ExportCell());
        }
        if (inputs.inventoryEnabled) {
            // With inventory on but no stock function bound, the stock is written as 0 and the row
            // keeps its length.
            row.push_back(inputs.stockOf ? inputs.stockOf(product) : 0.0);
            row.push_back(product.minStock);
        }
        rows.push_back(std::move(row));
    }
    ExportTable::Extras extras;
    if (!about.isEmpty()) {
        extras.subtitle = about.join(QStringLiteral(" · "));
    }
    return ExportDocument::single(
        ExportTable(QStringLiteral("Productos"), std::move(columns), std::move(rows), std::move(extras)));
}
