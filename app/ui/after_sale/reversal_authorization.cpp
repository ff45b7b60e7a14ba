/*
 * Finds out who allows a refund or a void and words the answer when nobody does. answerReversal
 * runs authorizeReversal and turns its outcomes, a person, none or a thrown UserError, into an
 * authoriser or a message. The coroutines take their arguments by value, so they hold their own
 * copies across the awaits.
 */
#include "ui/after_sale/reversal_authorization.h"

#include "domain/base/user_error.h"

QString reversalAuthorizationNotice(const SaleAuthorization &authorization,
                                    const ReversalAuthorizationTexts &texts)
{
    return authorization.cashier.name + QStringLiteral(" no tiene permiso para ") + texts.deniedVerb
           + QStringLiteral(". ")
           + (authorization.askNumber
                  ? QStringLiteral("Pide a un administrador que teclee su número y su PIN.")
                  : QStringLiteral("Pide a un administrador que teclee su PIN."));
}

QString reversalAuthorizationRefusal(const SaleAuthorization &authorization,
                                     const ReversalAuthorizationTexts &texts)
{
    return (authorization.askNumber ? QStringLiteral("Ese número y PIN no pueden autorizar ")
                                    : QStringLiteral("Ese PIN no puede autorizar "))
           + texts.refusedWhat;
}

QCoro::Task<std::optional<Cashier>> authorizeReversal(SaleAuthorization authorization, QString numberText,
                                                      QString pinText, CashierPermission permission)
{
    // A cashier with the permission is answered at once, and the typed texts are ignored.
    if (authorization.allows(permission)) {
        co_return authorization.cashier;
    }
    // Stays none when no number is asked for, so authorize then gets the PIN alone.
    std::optional<qint64> number;
    if (authorization.askNumber) {
        const QString trimmed = numberText.trimmed();
        bool read = false;
        const qint64 value = trimmed.toLongLong(&read);
        // Reading as a number is not enough: 12 and 12345 do, but have the wrong length. 0042
        // passes and is asked about as 42.
        if (!read || trimmed.size() != 4) {
            co_return std::nullopt;
        }
        number = value;
    }
    // Started in a statement of its own: g++ 12 may destroy twice a temporary made inside co_await.
    QCoro::Task<std::optional<Cashier>> asked =
        authorization.authorize(number, pinText.trimmed(), permission);
    co_return co_await std::move(asked);
}

QCoro::Task<ReversalAnswer> answerReversal(SaleAuthorization authorization, QString numberText,
                                           QString pinText, CashierPermission permission,
                                           ReversalAuthorizationTexts texts)
{
    // Only UserError becomes a message; other exceptions go on to the awaiting code.
    try {
        QCoro::Task<std::optional<Cashier>> asked =
            authorizeReversal(authorization, std::move(numberText), std::move(pinText), permission);
        std::optional<Cashier> authoriser = co_await std::move(asked);
        if (authoriser) {
            co_return ReversalAnswer{std::move(authoriser), QString()};
        }
    } catch (const UserError &error) {
        co_return ReversalAnswer{std::nullopt, error.userMessage()};
    }
    // A malformed number and a refused PIN end in the same message, which does not tell them
    // apart.
    co_return ReversalAnswer{std::nullopt, reversalAuthorizationRefusal(authorization, texts)};
}
