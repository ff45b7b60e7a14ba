#pragma once

#include "domain/catalog/product.h"
#include "ui/sale/dialogs/weight_reading.h"
#include "ui/sale/screen/sale_screen_inputs.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

class CurrencyCatalog;
class LDialog;
class LRoute;
class LTextController;
class LTextLabel;
class QLineEdit;
class QWidget;

// Where the weight dialog gets the scale settings (read anew each time) and its reading.
struct WeightScale
{
    std::function<ScaleSettings()> settings{};
    ScaleReader read{};
};

class ScaleSettingsRepository;

// The register's own scale: its settings as they stand at each question, read through the serial port.
WeightScale registerScale(const ScaleSettingsRepository &settings);

// Asks the quantity of a product sold by weight or volume, shows what it costs and, when a scale is
// configured for a product in "kg" or "g", reads it on F2. A reading never closes the dialog.
class WeightDialog final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<WeightAnswer> show(QWidget *context, Product product, bool allowByAmount,
                                          WeightScale scale, const CurrencyCatalog &currencies);

    WeightDialog(Product product, bool allowByAmount, WeightScale scale, const CurrencyCatalog &currencies,
                 LRoute &route);
    QWidget *build();
    bool reading() const { return _reading; }

private:
    std::optional<ScaleSettings> configuredScale() const;
    bool scaleOffered() const;
    void refresh();
    void confirm();
    void startReading();
    QCoro::Task<> readScale(ScaleSettings settings);

    Product _product;
    bool _allowByAmount;
    WeightScale _scale;
    const CurrencyCatalog &_currencies;
    LRoute *_route;
    LTextController *_quantity;
    std::optional<QString> _error;
    bool _reading = false;
    QPointer<QLineEdit> _input;
    QPointer<LTextLabel> _errorLine;
    QPointer<LTextLabel> _amount;
    QPointer<QWidget> _readButton;
};

// The sale screen's question for a weight, answered by this dialog.
std::function<QCoro::Task<WeightAnswer>(QWidget *context, Product product, bool allowByAmount)>
weightQuestion(WeightScale scale, const CurrencyCatalog &currencies);
