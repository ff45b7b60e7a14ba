#pragma once

#include "domain/catalog/product.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CurrencyCatalog;
class LMoneyField;
class QStackedLayout;
class QVBoxLayout;
class Timer;
class TimerFactory;

// What the price checker reads and who may let it go.
struct PriceCheckerInputs
{
    std::function<std::optional<Product>(const QString &code)> byCode;
    std::function<std::vector<Product>(const QString &text, int limit)> search;
    std::optional<QString> businessName;
    bool wholesaleEnabled = true;
    const CurrencyCatalog *currencies = nullptr;
    std::function<void()> onExit;
    bool kiosk = false;
    // Kiosk only: whether an owner or administrator let the station go back to being a register;
    // absent when the register has no active cashier at all (a fresh installation).
    std::function<QCoro::Task<bool>(QWidget *context)> authorizeExit;
    TimerFactory *timers = nullptr;
};

// "Mayoreo $90.00 MXN desde 2.500 kg", or empty when the card shows no wholesale line.
QString wholesaleLine(const Product &product, bool wholesaleEnabled, const CurrencyCatalog &currencies);
// "por kilo", "por litro" or "por pieza".
QString unitCaption(const Product &product);

// A customer scans or types a code, or part of a name, and sees the price in large type. It reads
// the catalogue and changes nothing; a result goes back to the idle picture after 15 s.
class PriceCheckerScreen final : public QWidget
{
    Q_OBJECT

public:
    enum class State { idle, found, notFound, results };

    static constexpr std::chrono::seconds resetDelay{15};

    PriceCheckerScreen(PriceCheckerInputs inputs, QWidget *parent = nullptr);
    ~PriceCheckerScreen() override;

    State state() const { return _state; }
    const std::optional<Product> &shown() const { return _product; }
    const std::vector<Product> &results() const { return _results; }
    const QString &lastQuery() const { return _lastQuery; }

    void lookup(const QString &text);
    void choose(int index);
    void kioskExit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void armReset();
    void redraw();
    QWidget *buildHeader();
    QWidget *buildIdle();
    QWidget *buildFound();
    QWidget *buildNotFound();
    QWidget *buildResults();

    PriceCheckerInputs _inputs;
    State _state = State::idle;
    std::optional<Product> _product;
    std::vector<Product> _results;
    QString _lastQuery;
    std::unique_ptr<Timer> _reset;
    bool _authorizing = false;
    QVBoxLayout *_bodyHolder = nullptr;
    QWidget *_body = nullptr;
    LMoneyField *_input = nullptr;
};

// The decorative barcode of the idle picture: not a readable code.
class BarcodeArt final : public QWidget
{
    Q_OBJECT

public:
    explicit BarcodeArt(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {200, 132}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
