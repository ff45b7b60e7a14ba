// A report as the plain tables the exporters write out.
#include "data/reports/reports_repository.h"
#include "domain/sale/payment_method_label.h"

namespace {

// Labels carry accents, as in "Código", so they are read as UTF-8; the keys are plain ASCII, for
// which Latin-1 is enough.
ReportColumn column(const char *key, const char *label, ColumnKind kind)
{
    return {QString::fromLatin1(key), QString::fromUtf8(label), kind};
}

// Translates the three unit keys listed here into the Spanish word shown in the tables; another
// unit passes through unchanged, so a new key appears raw until it is added.
QString unitWord(const QString &unit)
{
    if (unit == QStringLiteral("unit")) {
        return QStringLiteral("pieza");
    }
    if (unit == QStringLiteral("liter")) {
        return QStringLiteral("litro");
    }
    if (unit == QStringLiteral("service")) {
        return QStringLiteral("servicio");
    }
    return unit;
}

// ReportCell has no alternative for a bare date, so a calendar day is carried as the moment it
// starts in local time.
ReportCell dayCell(const QDate &day)
{
    return day.startOfDay();
}

// An absent change becomes an empty cell, which keeps "nothing to compare with" apart from a real
// change of 0 %.
ReportCell changeCell(const std::optional<double> &change)
{
    return change ? ReportCell(*change) : ReportCell();
}

// Builds a single row. The period's end is exclusive, so the "Hasta" cell takes lastDay() instead
// of `to`: a period ending at local midnight on 1 March shows 28 February in a common year. The
// start keeps its time of day.
ReportTable summaryTable(const SalesReport &report)
{
    // Cells follow the order of the columns, since a row carries no keys. Tickets are widened to
    // qint64 to pick the variant's integer alternative explicitly.
    return {QStringLiteral("summary"),
            QStringLiteral("Resumen"),
            {column("from", "Desde", ColumnKind::date), column("to", "Hasta", ColumnKind::date),
             column("sales", "Venta", ColumnKind::money), column("profit", "Ganancia", ColumnKind::money),
             column("tickets", "Tickets", ColumnKind::integer),
             column("averageTicket", "Ticket promedio", ColumnKind::money)},
            {{report.from.toDateTime().toLocalTime(), dayCell(report.lastDay()), report.total, report.profit,
              qint64{report.tickets}, report.averageTicket()}}};
}

// One row per entry of report.daily, in its order. ReportsRepository::report creates those entries
// before it reads a sale, so days without sales appear as rows of zeros.
ReportTable dailyTable(const SalesReport &report)
{
    ReportTable table{QStringLiteral("daily"),
                      QStringLiteral("Venta por día"),
                      {column("day", "Día", ColumnKind::date), column("sales", "Venta", ColumnKind::money),
                       column("profit", "Ganancia", ColumnKind::money),
                       column("tickets", "Tickets", ColumnKind::integer)},
                      {}};
    for (const DailySales &day : report.daily) {
        table.rows.push_back({dayCell(day.day), day.sales, day.profit, qint64{day.tickets}});
    }
    return table;
}

// Keeps the ranking already made by the report, best quantity first. Only the unit needs
// translating here, because code and description were resolved against the catalogue earlier.
ReportTable productsTable(const SalesReport &report)
{
    ReportTable table{
        QStringLiteral("productsSold"),
        QStringLiteral("Productos vendidos"),
        {column("code", "Código", ColumnKind::text), column("description", "Producto", ColumnKind::text),
         column("unit", "Unidad", ColumnKind::text), column("quantity", "Cantidad", ColumnKind::quantity),
         column("revenue", "Importe", ColumnKind::money), column("profit", "Ganancia", ColumnKind::money)},
        {}};
    for (const ProductSales &product : report.products) {
        table.rows.push_back({product.code, product.description, unitWord(product.unit), product.quantity,
                              product.revenue, product.profit});
    }
    return table;
}

// A product that was never sold has no last sale, so its date cell stays empty; otherwise the
// stored moment is shown in local time.
ReportTable slowMoversTable(const SalesReport &report)
{
    ReportTable table{
        QStringLiteral("slowMovers"),
        QStringLiteral("Sin movimiento"),
        {column("code", "Código", ColumnKind::text), column("description", "Producto", ColumnKind::text),
         column("unit", "Unidad", ColumnKind::text), column("stock", "Existencia", ColumnKind::quantity),
         column("lastSoldAt", "Última venta", ColumnKind::date)},
        {}};
    for (const SlowMover &mover : report.slowMovers) {
        table.rows.push_back(
            {mover.code, mover.description, unitWord(mover.unit), mover.stock,
             mover.lastSoldAt ? ReportCell(mover.lastSoldAt->toDateTime().toLocalTime()) : ReportCell()});
    }
    return table;
}

// Sales without a department need no special case here, as the report has already gathered them
// under a named entry.
ReportTable departmentTable(const SalesReport &report)
{
    ReportTable table{QStringLiteral("byDepartment"),
                      QStringLiteral("Venta por departamento"),
                      {column("department", "Departamento", ColumnKind::text),
                       column("revenue", "Venta", ColumnKind::money),
                       column("profit", "Ganancia", ColumnKind::money)},
                      {}};
    for (const DepartmentAmount &department : report.byDepartment) {
        table.rows.push_back({department.department, department.revenue, department.profit});
    }
    return table;
}

// The report groups by the stored method key, and only here is the key turned into a label. Two
// keys sharing a label would therefore stay two rows.
ReportTable methodTable(const SalesReport &report)
{
    ReportTable table{
        QStringLiteral("byMethod"),
        QStringLiteral("Venta por forma de pago"),
        {column("method", "Forma de pago", ColumnKind::text), column("amount", "Importe", ColumnKind::money)},
        {}};
    for (const MethodAmount &method : report.byMethod) {
        table.rows.push_back({paymentMethodLabel(method.method), method.amount});
    }
    return table;
}

} // namespace

// The six tables come back in a fixed order, and a table without data is still included with its
// columns and no rows.
std::vector<ReportTable> ReportsRepository::toTables(const SalesReport &report)
{
    return {summaryTable(report),    dailyTable(report),      productsTable(report),
            slowMoversTable(report), departmentTable(report), methodTable(report)};
}

// Lays the two periods side by side, one row per figure. All three figures are money, which lets
// the two value columns share one kind; a row with another kind of figure, such as a ticket count,
// would not fit them.
ReportTable ReportsRepository::toTable(const ReportComparison &comparison)
{
    const SalesReport &current = comparison.current;
    const SalesReport &previous = comparison.previous;
    // The average ticket has no ready-made change method, so its change is computed here from the
    // two averages: 1500 against 1200 gives 25.0.
    return {
        QStringLiteral("comparison"),
        QStringLiteral("Comparativo contra el periodo anterior"),
        {column("metric", "Concepto", ColumnKind::text), column("current", "Este periodo", ColumnKind::money),
         column("previous", "Periodo anterior", ColumnKind::money),
         column("change", "Cambio", ColumnKind::percent)},
        {{QStringLiteral("Venta"), current.total, previous.total, changeCell(comparison.salesChange())},
         {QStringLiteral("Ganancia"), current.profit, previous.profit, changeCell(comparison.profitChange())},
         {QStringLiteral("Ticket promedio"), current.averageTicket(), previous.averageTicket(),
          changeCell(ReportComparison::change(current.averageTicket(), previous.averageTicket()))}}};
}
