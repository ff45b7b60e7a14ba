#pragma once

#include "domain/base/user_error.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

// A printing step failed: the message is for the cashier, the detail (an operating-system or
// spooler error) for diagnostics.
class PrinterException : public UserError
{
public:
    explicit PrinterException(const QString &message, std::optional<QString> detail = std::nullopt)
        : UserError(message)
        , _detail(std::move(detail))
    {
    }

    const std::optional<QString> &detail() const { return _detail; }
    QString toString() const
    {
        return _detail ? userMessage() + QStringLiteral(" · ") + *_detail : userMessage();
    }

private:
    std::optional<QString> _detail;
};

struct DiscoveredPrinter
{
    QString id;   // what goes into the settings' device id
    QString name; // what the user sees

    QString toString() const { return name + QStringLiteral(" (") + id + QLatin1Char(')'); }
    bool operator==(const DiscoveredPrinter &) const = default;
};

// Carries finished printer bytes over one kind of link and lists the printers of that kind.
class PrinterTransport
{
public:
    virtual ~PrinterTransport() = default;
    // Completes when the bytes were handed over; throws PrinterException.
    virtual QCoro::Task<> send(QString deviceId, QByteArray bytes) = 0;
    virtual QCoro::Task<std::vector<DiscoveredPrinter>> discover() = 0;
};
