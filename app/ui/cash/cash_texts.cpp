/*
 * Builds short Spanish strings for times, cash amounts and names with stateless functions, leaving
 * the currency sign and digit grouping to Currency and working in hundredths of a unit.
 */
#include "ui/cash/cash_texts.h"

#include <QRegularExpression>

#include <array>

QString cashHour(const QDateTime &local)
{
    const QTime time = local.time();
    // Hours 0 and 12 both leave remainder 0 and are written 12, while 15 becomes 3.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("a. m.") : QStringLiteral("p. m."));
}

QString formatShiftDate(const QDateTime &local)
{
    static const std::array<const char *, 7> weekdays{"Lunes",   "Martes", "Miércoles", "Jueves",
                                                      "Viernes", "Sábado", "Domingo"};
    static const std::array<const char *, 12> months{"enero",      "febrero", "marzo",     "abril",
                                                     "mayo",       "junio",   "julio",     "agosto",
                                                     "septiembre", "octubre", "noviembre", "diciembre"};
    // The date must be valid: Qt numbers weekdays from Monday as 1 and gives 0 for an invalid
    // date, which at() rejects by throwing.
    const QDate date = local.date();
    return QStringLiteral("%1 %2 de %3 · %4")
        .arg(QString::fromUtf8(weekdays.at(static_cast<std::size_t>(date.dayOfWeek() - 1))))
        .arg(date.day())
        .arg(QString::fromUtf8(months.at(static_cast<std::size_t>(date.month() - 1))))
        .arg(cashHour(local));
}

QString denominationLabel(const Currency &currency, const Denomination &denomination)
{
    // Formats the whole units, cuts the ".00" ending and puts cents back only if there are some:
    // 2050 goes from "$20.00" to "$20" to "$20.50".
    QString whole = currency.format((denomination.value / 100) * 100);
    whole.chop(3);
    if (denomination.value % 100 != 0) {
        whole += QStringLiteral(".%1").arg(denomination.value % 100, 2, 10, QLatin1Char('0'));
    }
    return whole;
}

QString differenceText(const Currency &currency, qint64 difference)
{
    if (difference == 0) {
        return QStringLiteral("Cuadra");
    }
    if (difference < 0) {
        return QStringLiteral("Faltan ") + currency.formatWithCode(-difference);
    }
    return QStringLiteral("Sobran ") + currency.formatWithCode(difference);
}

QString firstNameOf(const QString &name)
{
    // Trimming comes first because a leading blank would make the first piece empty.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.trimmed().split(blanks).value(0);
}
