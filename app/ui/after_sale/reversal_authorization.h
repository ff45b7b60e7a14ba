#pragma once

#include "domain/business/cashier.h"
#include "ui/access/permission_gate.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Texts of the authorisation a refund or a void asks for when the acting cashier may not do it.
struct ReversalAuthorizationTexts
{
    QString deniedVerb;  // "devolver"
    QString refusedWhat; // "una devolución"
};

// The block that explains why another person must allow it.
QString reversalAuthorizationNotice(const SaleAuthorization &authorization,
                                    const ReversalAuthorizationTexts &texts);
// The message when the typed number and PIN allow nothing.
QString reversalAuthorizationRefusal(const SaleAuthorization &authorization,
                                     const ReversalAuthorizationTexts &texts);

// The person who allows the action: the acting cashier when they hold the permission, else whoever
// the typed number and PIN name. A number that is not exactly four digits is not even asked about.
QCoro::Task<std::optional<Cashier>> authorizeReversal(SaleAuthorization authorization, QString numberText,
                                                      QString pinText, CashierPermission permission);

// What came of asking: the authoriser, or the message to show under the form.
struct ReversalAnswer
{
    std::optional<Cashier> authoriser;
    QString refusal;
};

// authorizeReversal with its failures turned into the message the dialog shows: a wrong or missing
// number and PIN, or the lock-out that too many wrong PINs bring.
QCoro::Task<ReversalAnswer> answerReversal(SaleAuthorization authorization, QString numberText,
                                           QString pinText, CashierPermission permission,
                                           ReversalAuthorizationTexts texts);
