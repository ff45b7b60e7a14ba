#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class TimerFactory;

// Asks the business's server whether an account may authorise a restore or a recovery here: the
// owner or an administrator of this register's business. It fails closed: any answer but an
// acceptance is a message, and the password goes only over https (the register's own machine
// excepted).
class PanelOwnerCheck final
{
public:
    PanelOwnerCheck(QString apiBase, QString organizationId, TimerFactory &timers);

    // None when the account may authorise; otherwise the Spanish message to show. Never throws.
    QCoro::Task<std::optional<QString>> verify(QString email, QString password);

private:
    QString _apiBase;
    QString _organizationId;
    TimerFactory &_timers;
};

// The one wording of a failed restore or recovery.
QString describeCloudError(const std::exception_ptr &error);
