#pragma once

#include "domain/base/timestamp.h"
#include "domain/catalog/product.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <variant>

class Clock;
class LRoute;
class LTextController;
class LTextLabel;
class QWidget;

// A one-off line: sold without a code and never added to the catalogue.
struct CommonProductChoice
{
    Product product;
    double quantity = 1;
};

// What the three fields read as: the line to add, or the complaint to show.
std::variant<CommonProductChoice, QString> readCommonProduct(const QString &description, const QString &price,
                                                             const QString &quantity, Timestamp now);

// The "common-" product id stamped with the moment it was made.
QString commonProductId(Timestamp now);
bool isCommonProductId(const QString &productId);

class CommonProductDialog final : public QObject
{
    Q_OBJECT

public:
    // None when cancelled or dismissed.
    static QCoro::Task<std::optional<CommonProductChoice>> show(QWidget *context, const Clock &clock);

    CommonProductDialog(const Clock &clock, LRoute &route);
    QWidget *build(QWidget *parent);

private:
    void accept();

    const Clock &_clock;
    QPointer<LRoute> _route;
    LTextController *_description;
    LTextController *_price;
    LTextController *_quantity;
    LTextLabel *_error = nullptr;
};
