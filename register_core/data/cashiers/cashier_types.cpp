/*
 * Words the two PIN errors as messages for the user, so code that catches them can show the text
 * as it is.
 */
#include "cashier_types.h"

#include <QDateTime>

namespace {

QString lockedMessage(Timestamp lockedUntil)
{
    const QString clock = lockedUntil.toDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
    return QStringLiteral("Demasiados intentos con un PIN equivocado. Vuelve a intentarlo a las %1.")
        .arg(clock);
}

} // namespace

// The base class is built before _lockedUntil, so the message has to come from the parameter, not
// the member.
PinLockedError::PinLockedError(Timestamp lockedUntil)
    : UserError(lockedMessage(lockedUntil))
    , _lockedUntil(lockedUntil)
{
}

PinInUseError::PinInUseError(Action action)
    : UserError(action == Action::settingPin
                    ? QStringLiteral("Ese PIN ya lo usa otra persona. Elige otro.")
                    : QStringLiteral("No se puede reactivar: su PIN ya lo usa otra persona activa. "
                                     "Cambia antes uno de los dos PIN."))
{
}
