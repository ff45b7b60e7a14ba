#pragma once

#include "domain/catalog/department.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// The texts and checks of the departments screen, apart from its pixels.

// "3 departamentos", "1 departamento".
QString departmentsSubtitle(int count);
// "12 productos", "1 producto".
QString departmentProductCount(int count);
// "Ganancia 35 %" for a department's own margin, "General 30 %" for the business's.
QString departmentMarginPill(const DepartmentSummary &summary, qint64 generalMargin);

// What the name-and-margin dialog closes with, or the error that keeps it open.
struct NameAndMarginReading
{
    QString name;
    std::optional<qint64> margin;
    std::optional<QString> error;
};
// The dialog's check: a name is needed where it is editable; the margin, with "%" and blanks
// left out, is empty (no margin) or a whole number from 0 to 1000.
NameAndMarginReading readNameAndMargin(bool nameEditable, const QString &name, const QString &marginText);

// Whether the typed name renames the department: a change of letter case or accents alone is one,
// the same text is not.
bool isRename(const QString &current, const QString &typed);

// The other departments of the list, in list order, where the products of `name` may go.
QStringList departmentDestinations(const std::vector<DepartmentSummary> &list, const QString &name);

// The notices of the actions that went through.
QString departmentCreatedNotice(const QString &name);
QString departmentRenamedNotice(const QString &current, const QString &typed, int moved);
QString departmentMarginNotice(const QString &name, const std::optional<qint64> &margin,
                               qint64 generalMargin);
// `destination` empty: the products were left without a department.
QString departmentRemovedNotice(const QString &name, int moved, const QString &destination);
// While the products of a rename or a removal move: "Moviendo productos: 120 de 2000…".
QString departmentMoveProgress(int done, int total);
// A move stopped half-way: how many moved, then the error.
QString departmentMoveFailure(int moved, int total, const QString &error);
