#pragma once

#include "domain/customers/customer.h"

#include <QString>
#include <QUrl>

#include <optional>

class CurrencyCatalog;

// Where the messaging service's click-to-chat links start unless the register is told otherwise.
QString defaultClickToChatAddress();

// The number a reminder goes to: the phone's digits and "+" signs, the first "+" dropped (the link
// wants the number as the world dials it, with no country code added). None when not even a "+"
// is left: the customer has no phone to write to.
std::optional<QString> reminderNumber(const std::optional<QString> &phone);

// "Hola Ana, te recordamos tu saldo de $30.00 MXN. ¡Gracias!"
QString reminderMessage(const Customer &customer, const CurrencyCatalog &currencies);

// The click-to-chat link that opens the chat with the reminder already written, or none when the
// customer has no phone.
std::optional<QUrl> paymentReminderLink(const QString &clickToChatAddress, const Customer &customer,
                                        const CurrencyCatalog &currencies);
