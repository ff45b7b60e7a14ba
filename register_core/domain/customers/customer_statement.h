#pragma once

#include "domain/base/timestamp.h"
#include "domain/customers/customer.h"

#include <QString>

#include <optional>
#include <vector>

enum class CustomerMovementKind {
    charge,  // a credit sale
    payment, // money received
    refund,  // credit given back by a refund
};

QString customerMovementKindKey(CustomerMovementKind kind);
// A key that names no kind reads as a charge.
CustomerMovementKind customerMovementKindFromKey(const QString &key);

// One row of a customer's statement.
struct CustomerMovement
{
    CustomerMovementKind kind = CustomerMovementKind::charge;
    Timestamp occurredAt;
    qint64 amount = 0;                // positive cents
    std::optional<QString> reference; // the receipt number of a charge
};

struct CustomerStatement
{
    Customer customer;
    std::vector<CustomerMovement> movements; // newest first
    qint64 totalCharged = 0;
    qint64 totalPaid = 0; // refunds are in neither total
};

enum class CustomerRanking {
    purchases,
    debt,
};

struct RankedCustomer
{
    Customer customer;
    qint64 value = 0; // the cents the ranking orders by
};
