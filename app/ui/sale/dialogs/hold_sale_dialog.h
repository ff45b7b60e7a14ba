#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class CurrencyCatalog;
class LRoute;
class LTextController;
class QWidget;

// Asks under what name to park the ticket. Completes with the typed label trimmed (empty when
// nothing was typed), or none when cancelled.
class HoldSaleDialog final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<QString>> show(QWidget *context, qint64 total, int lineCount,
                                                    const CurrencyCatalog &currencies);

    HoldSaleDialog(qint64 total, int lineCount, const CurrencyCatalog &currencies, LRoute &route);
    QWidget *build();

private:
    void confirm();

    qint64 _total;
    int _lineCount;
    const CurrencyCatalog &_currencies;
    QPointer<LRoute> _route;
    LTextController *_label;
};
