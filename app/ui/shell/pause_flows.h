#pragma once

#include "data/drawer/drawer_types.h"
#include "domain/business/cashier.h"
#include "domain/cash/shift.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/sale/screen/chrome_types.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <vector>

class CurrencyCatalog;
class RegisterShell;

// Told to a cashier who tries to enter while another cashier's shift is open.
QString signInRefusalText(const QString &shiftCashierName);

// Lets in the cashier whom the sign-in screen accepted. While another cashier's shift is open only
// owners and administrators may enter: anyone else is refused with a toast and a fresh sign-in
// screen (false). A cashier back from their own pause ends it and, when others sold in the
// meantime, is told so once the next frame is drawn.
bool admitCashier(RegisterShell &shell, const Cashier &cashier);

// "Ana cobró 2 tickets: $50.00 MXN en efectivo y $20.00 MXN con otras formas de pago."
QString chargeByOtherLine(const ChargeByOther &charge, const CurrencyCatalog &currencies);

// The welcome back after one's own pause: what others charged, and on request a count of the
// drawer recorded as a drawer check.
QCoro::Task<> welcomeBack(QPointer<RegisterShell> shell, Cashier cashier, Shift shift,
                          std::vector<ChargeByOther> charges);

// Signs the cashier out. The shift's own cashier leaves a pause on the register and their ticket,
// when it has lines, parked as "Pausa de " and their name; anyone else leaves the cart as it is.
void signOutCashier(RegisterShell &shell);

// The question before each way out of the sale screen.
LConfirmSpec exitConfirmation(SaleExit exit, bool cartHasLines);
// True only on the confirm button.
QCoro::Task<bool> confirmExit(QPointer<QWidget> place, SaleExit exit, bool cartHasLines);
// The question before the register turns into a price checker; true only on "Usar como verificador".
QCoro::Task<bool> confirmKiosk(QPointer<QWidget> place);
