/*
 * Supplies a fixed list that ties the column headers found in other systems' exports to the
 * import's fields. An entry holds a short lower-case key, the name in its usual spelling, the
 * header texts for each field, and Spanish instructions for getting the file out of that system
 * and into a form the import takes. It is data alone: no file is opened and no header is compared
 * here. Supporting one more system means adding an entry to the list.
 */
#include "data/catalog_import/column_mapping.h"

// The export layouts of the products shops most often come from. The help addresses are
// configuration: none is set until pages are chosen.
const std::vector<MigrationTemplate> &migrationTemplates()
{
    // A field may have several header texts, for exports that name one column in different ways:
    // the first entry's price is "Precio de venta", "P. Venta" or "Precio Venta". A field without
    // a column is left out, as the wholesale price is in the second entry and the unit in the
    // last. When a mapping lacks such a field, validation leaves it unset and productFor keeps the
    // stored value, or uses "unit" for a new product. Code, description and price stand in every
    // entry, and a new one needs them too, since validateImport refuses a file without those
    // columns.
    static const std::vector<MigrationTemplate> templates = {
        {QStringLiteral("eleventa"),
         QStringLiteral("eleventa"),
         {{ImportField::code, {QStringLiteral("Código")}},
          {ImportField::description, {QStringLiteral("Descripción"), QStringLiteral("Producto")}},
          {ImportField::cost,
           {QStringLiteral("Costo"), QStringLiteral("P. Costo"), QStringLiteral("Precio Costo")}},
          {ImportField::price,
           {QStringLiteral("Precio de venta"), QStringLiteral("P. Venta"), QStringLiteral("Precio Venta")}},
          {ImportField::wholesalePrice,
           {QStringLiteral("Precio de mayoreo"), QStringLiteral("P. Mayoreo"),
            QStringLiteral("Precio Mayoreo")}},
          {ImportField::department, {QStringLiteral("Departamento")}},
          {ImportField::stock,
           {QStringLiteral("Cantidad de inventario"), QStringLiteral("Existencia"),
            QStringLiteral("Inv. Actual")}},
          {ImportField::minStock, {QStringLiteral("Mínimo de inventario"), QStringLiteral("Inv. Mínimo")}},
          {ImportField::unit, {QStringLiteral("Tipo de venta"), QStringLiteral("Se vende por")}}},
         QStringLiteral("En eleventa: Inventario ➜ Reporte de Inventario ➜ Exportar a Excel. Sale como .xls: "
                        "ábrelo en Excel y guárdalo como .xlsx o CSV. Sólo trae los productos que usan "
                        "inventario."),
         {}},
        {QStringLiteral("sicar"),
         QStringLiteral("SICAR"),
         {{ImportField::code, {QStringLiteral("Clave")}},
          {ImportField::description, {QStringLiteral("Descripción")}},
          {ImportField::cost, {QStringLiteral("Precio Compra")}},
          {ImportField::price, {QStringLiteral("Precio Venta")}},
          {ImportField::department, {QStringLiteral("Departamento"), QStringLiteral("Categoría")}},
          {ImportField::stock, {QStringLiteral("Existencia")}},
          {ImportField::minStock, {QStringLiteral("Mínimo")}},
          {ImportField::unit, {QStringLiteral("Unidad")}}},
         QStringLiteral("En SICAR: Procesos ➜ Exportar ➜ Artículos, a Excel. Revisa si tus precios incluyen "
                        "impuesto: Lumaro los toma tal cual."),
         {}},
        {QStringLiteral("mybusiness"),
         QStringLiteral("MyBusiness POS"),
         {{ImportField::code, {QStringLiteral("articulo")}},
          {ImportField::description, {QStringLiteral("descripcion")}},
          {ImportField::cost, {QStringLiteral("costo")}},
          {ImportField::price, {QStringLiteral("precio1")}},
          {ImportField::wholesalePrice, {QStringLiteral("precio2")}},
          {ImportField::department, {QStringLiteral("linea")}},
          {ImportField::stock, {QStringLiteral("existencia")}},
          {ImportField::minStock, {QStringLiteral("minimo")}},
          {ImportField::unit, {QStringLiteral("unidad")}}},
         QStringLiteral(
             "En MyBusiness POS: exporta el catálogo de artículos a Excel (Articulos.xls). Guárdalo "
             "como .xlsx o CSV. Ojo: «linea» trae la CLAVE de la línea, no su nombre."),
         {}},
        {QStringLiteral("lumaro"),
         QStringLiteral("Lumaro (panel)"),
         {{ImportField::code, {QStringLiteral("codigo")}},
          {ImportField::description, {QStringLiteral("descripcion")}},
          {ImportField::cost, {QStringLiteral("costo")}},
          {ImportField::price, {QStringLiteral("precio")}},
          {ImportField::wholesalePrice, {QStringLiteral("mayoreo")}},
          {ImportField::department, {QStringLiteral("departamento")}},
          {ImportField::stock, {QStringLiteral("existencia")}},
          {ImportField::minStock, {QStringLiteral("minimo")}}},
         QStringLiteral("El mismo CSV que acepta el panel de Lumaro."),
         {}},
    };
    // The list is built on the first call and stays until the program ends, so callers can hold
    // the reference without copying it.
    return templates;
}
