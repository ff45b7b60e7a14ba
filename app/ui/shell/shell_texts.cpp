/*
 * Builds the short Spanish texts of the shell from the values handed in, and maps a tool to its
 * menu group and sale-screen section. Each text is worked out afresh on every call, and only the
 * diagnostic reads the register's database. The tool mapping runs in two steps: the id gives a
 * group title, and that same displayed title is the key to the section, so rewording a title in
 * one step loses the section unless the other step follows.
 */
#include "ui/shell/shell_texts.h"

#include "data/database/app_database.h"
#include "data/drawer/drawer_types.h"
#include "domain/cash/shift.h"
#include "session/register.h"

#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

QString twelveHourClock(const QTime &time)
{
    // The remainder turns 13 into 1 but both 0 and 12 into 0, which is then shown as 12: 00:05
    // reads "12:05 a. m." and 13:07 reads "1:07 p. m.".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() >= 12 ? QStringLiteral("p. m.") : QStringLiteral("a. m."));
}

QString shiftLineText(const Shift &shift, const std::optional<RegisterPause> &pause)
{
    if (pause) {
        return QStringLiteral("En pausa: ") + pause->cashierName + QStringLiteral(" desde ")
               + twelveHourClock(pause->pausedAt.toDateTime().toLocalTime().time());
    }
    return QStringLiteral("Turno abierto de ") + shift.cashierName;
}

QString placeLineText(const std::optional<QString> &branchName, const std::optional<QString> &registerName,
                      const QString &receiptPrefix)
{
    QStringList parts;
    if (branchName && !branchName->isEmpty()) {
        parts.append(*branchName);
    }
    // A missing or empty register name falls back to the receipt prefix, so the line is never
    // blank: branch "Centro" with prefix "B" gives "Centro · Caja B".
    parts.append(registerName && !registerName->isEmpty() ? *registerName
                                                          : QStringLiteral("Caja ") + receiptPrefix);
    return parts.join(QStringLiteral(" · "));
}

QString pendingEventsDiagnostic(Register &reg)
{
    // Grouping by type and failed gives one type two rows when some of its events were refused and
    // others still wait. Only the six largest groups are read.
    SQLite::Statement query(reg.database().connection(),
                            "SELECT type, failed, COUNT(*) AS n FROM events WHERE sent = 0 "
                            "GROUP BY type, failed ORDER BY n DESC LIMIT 6");
    QStringList rows;
    while (query.executeStep()) {
        QString row = QString::number(query.getColumn(2).getInt64()) + QLatin1Char(' ')
                      + QString::fromStdString(query.getColumn(0).getString());
        if (query.getColumn(1).getInt() == 1) {
            row += QStringLiteral(" (rechazado)");
        }
        rows.append(row);
    }
    return rows.join(QStringLiteral(" · "));
}

QString toolGroupOf(const QString &toolId)
{
    static const QStringList selling{QStringLiteral("hold"),           QStringLiteral("resume"),
                                     QStringLiteral("common_product"), QStringLiteral("change_price"),
                                     QStringLiteral("price_checker"),  QStringLiteral("topups"),
                                     QStringLiteral("bill_payments")};
    static const QStringList products{QStringLiteral("departments"), QStringLiteral("kits"),
                                      QStringLiteral("promotions"),  QStringLiteral("catalog_import"),
                                      QStringLiteral("bulk_update"), QStringLiteral("labels")};
    if (selling.contains(toolId)) {
        return QStringLiteral("Vender");
    }
    if (toolId == QLatin1String("reports")) {
        return QStringLiteral("Panorama");
    }
    if (toolId == QLatin1String("switch_cashier")) {
        return QStringLiteral("Tu sesión");
    }
    if (products.contains(toolId)) {
        return QStringLiteral("Productos");
    }
    if (toolId == QLatin1String("invoices")) {
        return QStringLiteral("Clientes");
    }
    if (toolId == QLatin1String("partial_count")) {
        return QStringLiteral("Turno");
    }
    // An id matched by no case above lands here, so a new tool shows under settings until it is
    // listed.
    return QStringLiteral("Configuración · Equipo");
}

std::optional<QString> sectionOfGroup(const QString &group)
{
    if (group == QLatin1String("Turno")) {
        return QStringLiteral("cash");
    }
    if (group == QLatin1String("Productos")) {
        return QStringLiteral("products");
    }
    if (group == QLatin1String("Clientes")) {
        return QStringLiteral("customers");
    }
    // Matched by prefix, since the title goes on with " · Equipo".
    if (group.startsWith(QStringLiteral("Configuración"))) {
        return QStringLiteral("settings");
    }
    // "Vender", "Panorama" and "Tu sesión" end here: their tools have no section.
    return std::nullopt;
}

std::optional<QString> toolSectionOf(const QString &toolId)
{
    return sectionOfGroup(toolGroupOf(toolId));
}
