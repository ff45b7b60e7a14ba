/*
 * Turns suppliers and their account movements into filtered lists, short Spanish phrases and an
 * export table. The functions share no state and work from their arguments, with the day to
 * compare against passed in by the caller. A list filtered by suppliersShown can go on to
 * suppliersDocument with the same search text, which there only labels the table and filters
 * nothing again.
 */
#include "ui/purchasing/suppliers_screen_logic.h"

#include "l10n/money_format.h"

#include <QDateTime>

namespace {

// Takes Qt's day numbers, 1 for Monday to 7 for Sunday, so 7 reads index 6, "domingo". A number
// below 1 would give a negative index, so the day must come from a valid date.
const QString &weekdayName(int weekday)
{
    static const QString names[] = {QStringLiteral("lunes"),     QStringLiteral("martes"),
                                    QStringLiteral("miércoles"), QStringLiteral("jueves"),
                                    QStringLiteral("viernes"),   QStringLiteral("sábado"),
                                    QStringLiteral("domingo")};
    return names[(weekday - 1) % 7];
}

// The first rule that applies wins: a visit today, then the next fixed weekday, then the interval
// in days.
QString scheduleWords(const VisitSchedule &schedule, const QDate &today)
{
    if (schedule.visitsOn(today)) {
        return QStringLiteral("surte hoy");
    }
    if (!schedule.weekdays.empty()) {
        // Today is already ruled out, so the search starts tomorrow and runs a full week to reach
        // every weekday. With Monday as the one visiting day and today a Wednesday, ahead = 5
        // gives "surte el lunes".
        for (int ahead = 1; ahead <= 7; ++ahead) {
            const int weekday = today.addDays(ahead).dayOfWeek();
            if (schedule.weekdays.count(weekday) > 0) {
                return QStringLiteral("surte el ") + weekdayName(weekday);
            }
        }
    }
    if (!schedule.everyDays || *schedule.everyDays < 1) {
        return QStringLiteral("sin día fijo");
    }
    if (*schedule.everyDays == 1) {
        return QStringLiteral("todos los días");
    }
    return QStringLiteral("cada %1 días").arg(*schedule.everyDays);
}

QString dayText(Timestamp at)
{
    // The day is taken after the change to local time: six hours behind UTC, 03:00 UTC on 4
    // February is still 03/02.
    return at.toDateTime().toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// A missing text is an empty cell, not an empty text.
ExportCell cellOf(const std::optional<QString> &text)
{
    return Supplier::has(text) ? ExportCell(*text) : ExportCell();
}

} // namespace

std::vector<Supplier> suppliersShown(const std::vector<Supplier> &active, const QString &search)
{
    const QString query = search.trimmed().toLower();
    std::vector<Supplier> shown;
    for (const Supplier &supplier : active) {
        // Each optional text is tested before it is read, so a supplier without contact or phone
        // is simply matched by name.
        if (query.isEmpty() || supplier.name.toLower().contains(query)
            || (supplier.contact && supplier.contact->toLower().contains(query))
            || (supplier.phone && supplier.phone->contains(query))) {
            shown.push_back(supplier);
        }
    }
    return shown;
}

QString visitPhrase(const Supplier &supplier, const QDate &today)
{
    const QString words = scheduleWords(supplier.schedule, today);
    if (Supplier::has(supplier.contact)) {
        return *supplier.contact + QStringLiteral(" · ") + words;
    }
    return words.left(1).toUpper() + words.mid(1);
}

MovementLine movementLine(const SupplierMovement &movement, const CurrencyCatalog &currencies)
{
    if (movement.kind == SupplierMovementKind::delivery) {
        QString label = QStringLiteral("Entrega ") + dayText(movement.occurredAt);
        if (movement.paid > 0) {
            label += QStringLiteral(" · pagado ") + formatMoneyCode(movement.paid, currencies);
        }
        return {label, formatMoneyCode(movement.amount, currencies)};
    }
    QString label = QStringLiteral("Pago ") + dayText(movement.occurredAt);
    if (movement.reference && !movement.reference->isEmpty()) {
        label += QStringLiteral(" · ") + *movement.reference;
    }
    return {label, QStringLiteral("-") + formatMoneyCode(movement.amount, currencies)};
}

QString suppliedCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos"));
}

ExportDocument suppliersDocument(const std::vector<Supplier> &shown, const QString &search)
{
    std::vector<ExportRow> rows;
    for (const Supplier &supplier : shown) {
        // The cells follow the order of the column headings below, so a new column needs its place
        // in both.
        rows.push_back({supplier.name, cellOf(supplier.contact), cellOf(supplier.phone),
                        cellOf(supplier.email), supplier.schedule.describe(), supplier.balance});
    }
    const QString query = search.trimmed().toLower();
    ExportTable::Extras extras;
    // The subtitle shows the search as it was compared, trimmed and in lower case: "  PAN " reads
    // «pan».
    if (!query.isEmpty()) {
        extras.subtitle = QStringLiteral("Búsqueda: «") + query + QStringLiteral("»");
    }
    return ExportDocument::single(ExportTable(QStringLiteral("Proveedores"),
                                              {{QStringLiteral("Proveedor")},
                                               {QStringLiteral("Contacto")},
                                               {QStringLiteral("Teléfono")},
                                               {QStringLiteral("Correo")},
                                               {QStringLiteral("Visita")},
                                               {QStringLiteral("Por pagar"), ExportColumnKind::money}},
                                              std::move(rows), std::move(extras)));
}
