#pragma once

#include "domain/base/timestamp.h"

#include <QString>
#include <QtGlobal>

// Who stepped away from the register, and since when.
struct RegisterPause
{
    QString cashierId;
    QString cashierName;
    Timestamp pausedAt;

    bool operator==(const RegisterPause &) const = default;
};

// What another cashier charged on this register's shift while its cashier was away.
struct ChargeByOther
{
    QString cashierName;
    qint64 saleCount = 0;
    qint64 cashCharged = 0;  // primary-currency cash, cents
    qint64 otherCharged = 0; // cards, transfers, vouchers, credit and foreign cash, cents

    bool operator==(const ChargeByOther &) const = default;
};

// A count of the primary cash made after a pause, against what the drawer should hold.
struct DrawerCheck
{
    Timestamp at;
    QString by;
    qint64 counted = 0;
    qint64 expected = 0;

    bool operator==(const DrawerCheck &) const = default;
};
