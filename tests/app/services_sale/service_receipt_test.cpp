/*
 * Checks the ticket made from a service operation: one line for the payment, another for the
 * customer's fee when there is one, and a total of both. An operation that is not approved, or has
 * no authorisation code, must raise a state error instead.
 */
#include "services_sale/service_receipt.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

TEST(ServiceReceipt, onlyAnApprovedOperationWithItsAuthorisationHasATicket)
{
    ServiceOperation operation;
    operation.id = QStringLiteral("01J8Z3K4M5N6P7Q8R9S0T1V2WX");
    operation.kind = ServiceKind::billPayment;
    operation.status = OperationStatus::approved;
    operation.productName = QStringLiteral("CFE");
    operation.reference = QStringLiteral("123456789012");
    operation.amount = 45000;
    operation.customerFee = 1200;
    operation.authorizationCode = QStringLiteral("A77");
    const Ticket ticket = ServiceReceipt::ticket(operation, QStringLiteral("Lupita"), QDateTime());
    ASSERT_EQ(ticket.lines.size(), 2U);
    EXPECT_EQ(ticket.lines[0].description,
              QStringLiteral("Pago de servicio CFE · Ref. 123456789012 · Autorización A77"));
    EXPECT_EQ(ticket.lines[1].description, QStringLiteral("Comisión por servicio"));
    // 45000 for the payment plus 1200 for the fee.
    EXPECT_EQ(ticket.total, 46200);
    // A zero fee leaves out its line instead of printing it at zero.
    operation.customerFee = 0;
    EXPECT_EQ(ServiceReceipt::ticket(operation, QString(), QDateTime()).lines.size(), 1U);

    // Each copy breaks just one condition, so either is enough to refuse the ticket.
    ServiceOperation withoutCode = operation;
    withoutCode.authorizationCode.reset();
    ServiceOperation declined = operation;
    declined.status = OperationStatus::declined;
    for (const ServiceOperation &refused : {withoutCode, declined}) {
        try {
            ServiceReceipt::ticket(refused, QString(), QDateTime());
            // Reached only if the call above did not throw.
            ADD_FAILURE() << "no ticket";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), QStringLiteral("Sólo hay ticket de una operación aprobada"));
        }
    }
}
