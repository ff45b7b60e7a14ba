/*
 * Turns counts, margins and names into the Spanish texts of the departments screen, and checks
 * what was typed in its form. The functions keep no state and take everything they need as
 * arguments. A missing margin means the general one applies throughout, which is different from a
 * margin of 0.
 */
#include "ui/catalog_tools/departments_logic.h"

#include "l10n/money_format.h"

#include <algorithm>

namespace {

constexpr qint64 largestDepartmentMargin = 1000;

QString plural(int count, const QString &one, const QString &many)
{
    return groupedCount(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace

QString departmentsSubtitle(int count)
{
    return plural(count, QStringLiteral("departamento"), QStringLiteral("departamentos"));
}

QString departmentProductCount(int count)
{
    return plural(count, QStringLiteral("producto"), QStringLiteral("productos"));
}

QString departmentMarginPill(const DepartmentSummary &summary, qint64 generalMargin)
{
    // Tests whether a margin is set, not its value: a department with 0 reads "Ganancia 0 %", not
    // the general margin.
    if (summary.marginPercent) {
        return QStringLiteral("Ganancia %1 %").arg(*summary.marginPercent);
    }
    return QStringLiteral("General %1 %").arg(generalMargin);
}

NameAndMarginReading readNameAndMargin(bool nameEditable, const QString &name, const QString &marginText)
{
    // The name goes back as typed, blanks included; trimming here serves only the check for an
    // empty one.
    NameAndMarginReading reading{.name = name, .margin = std::nullopt, .error = std::nullopt};
    if (nameEditable && name.trimmed().isEmpty()) {
        reading.error = QStringLiteral("Escribe el nombre del departamento.");
        return reading;
    }
    QString margin = marginText.trimmed();
    margin.remove(QLatin1Char('%'));
    // Trimmed a second time because removing the sign can leave a blank: "35 %" becomes "35 " and
    // then "35".
    margin = margin.trimmed();
    if (margin.isEmpty()) {
        return reading;
    }
    bool whole = false;
    const qint64 value = margin.toLongLong(&whole);
    // The conversion alone would accept a sign, so "-5" and "+5" are refused here. A number too
    // large for 64 bits fails the conversion itself, and 1001 fails the upper limit.
    const bool digitsOnly = std::all_of(margin.cbegin(), margin.cend(), [](QChar c) { return c.isDigit(); });
    if (!whole || !digitsOnly || value > largestDepartmentMargin) {
        reading.error = QStringLiteral("La ganancia es un número de 0 a 1000.");
        return reading;
    }
    reading.margin = value;
    return reading;
}

bool isRename(const QString &current, const QString &typed)
{
    return typed.trimmed() != current;
}

QStringList departmentDestinations(const std::vector<DepartmentSummary> &list, const QString &name)
{
    QStringList names;
    for (const DepartmentSummary &summary : list) {
        if (summary.name != name) {
            names.append(summary.name);
        }
    }
    return names;
}

QString departmentCreatedNotice(const QString &name)
{
    return QStringLiteral("Departamento «%1» creado.").arg(name.trimmed());
}

QString departmentRenamedNotice(const QString &current, const QString &typed, int moved)
{
    // All the values go in one call, so a "%1" inside a department's name is kept as text and not
    // filled in by a later one.
    return QStringLiteral("«%1» ahora es «%2» (%3).")
        .arg(current, typed.trimmed(), departmentProductCount(moved));
}

QString departmentMarginNotice(const QString &name, const std::optional<qint64> &margin, qint64 generalMargin)
{
    if (margin) {
        return QStringLiteral("«%1» gana %2 % sobre el costo.").arg(name, QString::number(*margin));
    }
    return QStringLiteral("«%1» usa la ganancia general (%2 %).").arg(name, QString::number(generalMargin));
}

QString departmentRemovedNotice(const QString &name, int moved, const QString &destination)
{
    if (moved == 0) {
        return QStringLiteral("Se eliminó «%1».").arg(name);
    }
    const QString went = moved == 1 ? QStringLiteral("producto pasó") : QStringLiteral("productos pasaron");
    const QString where = destination.isEmpty() ? QStringLiteral("sin departamento")
                                                : QStringLiteral("a «%1»").arg(destination);
    // With "Vinos", 1 and "Bebidas" this gives "Se eliminó «Vinos»; 1 producto pasó a «Bebidas».".
    return QStringLiteral("Se eliminó «%1»; %2 %3 %4.").arg(name, groupedCount(moved), went, where);
}

QString departmentMoveProgress(int done, int total)
{
    return QStringLiteral("Moviendo productos: %1 de %2…").arg(groupedCount(done), groupedCount(total));
}

QString departmentMoveFailure(int moved, int total, const QString &error)
{
    return QStringLiteral("Se movieron %1 de %2 productos; los demás se quedaron donde estaban. %3")
        .arg(groupedCount(moved), groupedCount(total), error);
}
