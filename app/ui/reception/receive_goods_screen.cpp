#include "ui/reception/receive_goods_screen.h"

#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "exports/export_text.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_expiry_field.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/reception/receive_expiry_dialog.h"
#include "ui/reception/receive_pay_now_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Up to this width the fields stack and each line puts its controls under its description.
constexpr int receptionNarrowWidth = 500;

LTextStyle receptionText(int weight, QRgb colour, qreal size, bool tabular = false)
{
    LTextStyle style{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)};
    if (tabular) {
        style.figures = LFigures::tabular;
    }
    return style;
}

LTextLabel *receptionLabel(const QString &text, const LTextStyle &style, const QString &key = {})
{
    auto *label = new LTextLabel(text, style);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

// The unit cost as the cost field shows it: pesos with two decimals, no sign.
QString receptionCostText(qint64 cents)
{
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

void clearReceptionLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearReceptionLayout(inner);
        }
        delete item;
    }
}

} // namespace

ReceiveGoodsScreen::ReceiveGoodsScreen(const ReceptionStores &stores, const Supplier &supplier,
                                       ReceptionInputs inputs, Closed onClosed, QWidget *parent)
    : QWidget(parent)
    , _logic(stores, supplier, std::move(inputs.order))
    , _currencies(stores.currencies)
    , _clock(stores.clock)
    , _requireWithdrawal(std::move(inputs.requireWithdrawal))
    , _createProduct(std::move(inputs.createProduct))
    , _onClosed(std::move(onClosed))
    , _scan(new LTextController(QString(), this))
    , _reference(new LTextController(QString(), this))
{
    setObjectName(QStringLiteral("recibir-mercancia"));
    setFocusPolicy(Qt::StrongFocus);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    const std::optional<PurchaseOrder> &order = _logic.order();
    column->addWidget(
        new LHeader({.title = order ? QStringLiteral("Recibir ") + order->number : QStringLiteral("Recibir"),
                     .subtitle = supplier.name,
                     .subtitleKey = QStringLiteral("receive-supplier"),
                     .onBack = [this] { leave(); },
                     .backLabel = QStringLiteral("Volver")}));

    _fieldsRow = new QBoxLayout(QBoxLayout::LeftToRight);
    _fieldsRow->setSpacing(12);
    _scanField = new SField({.controller = _scan,
                             .fieldKey = QStringLiteral("receive-scan"),
                             .hint = QStringLiteral("Escanea o busca lo que te entregó"),
                             .icon = LIcons::search(),
                             .onChanged = [this](const QString &text) { scanChanged(text); },
                             .onSubmitted = [this](const QString &text) { scanSubmitted(text); },
                             .autofocus = true});
    _fieldsRow->addWidget(_scanField, 1);
    _fieldsRow->addWidget(new LTextField({.fieldKey = QStringLiteral("receive-reference"),
                                          .controller = _reference,
                                          .hint = QStringLiteral("Remisión (opcional)")}));
    column->addLayout(_fieldsRow);

    _error =
        receptionLabel(QString(), receptionText(600, LPalette::danger, 13), QStringLiteral("receive-error"));
    _error->setMaxLines(0);
    _error->hide();
    column->addWidget(_error);
    _offer = new QVBoxLayout;
    column->addLayout(_offer);
    _suggestions = new QVBoxLayout;
    _suggestions->setSpacing(6);
    column->addLayout(_suggestions);
    _lines = new QVBoxLayout;
    _lines->setSpacing(8);
    column->addLayout(_lines);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);

    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("receive-footer"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 12, 24, 16);
    auto *figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addWidget(
        receptionLabel(QStringLiteral("Total de la entrada"), receptionText(600, LPalette::muted, 12)));
    _total = receptionLabel(formatMoneyCode(0, _currencies), receptionText(800, LPalette::ink, 22, true),
                            QStringLiteral("receive-total"));
    figures->addWidget(_total);
    footerRow->addLayout(figures, 1);
    _confirmButton = new LPrimaryButton({.key = QStringLiteral("confirm-delivery"),
                                         .label = QStringLiteral("Pagar después"),
                                         .keyHint = QStringLiteral("F12")});
    footerRow->addWidget(_confirmButton, 0, Qt::AlignVCenter);
    _payButton = new LPrimaryButton({.key = QStringLiteral("receive-and-pay"),
                                     .label = QStringLiteral("Recibir y pagar"),
                                     .tone = LButtonTone::charge});
    footerRow->addWidget(_payButton, 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(footer);
    rebuildLines();
}

void ReceiveGoodsScreen::scanChanged(const QString &text)
{
    rebuildSuggestions(_logic.suggestionsFor(text));
}

void ReceiveGoodsScreen::scanSubmitted(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    if (_logic.submitScan(text)) {
        _scan->setText(QString());
        rebuildSuggestions({});
        rebuildLines();
    } else {
        showFigures();
    }
    _scanField->input()->setFocus(Qt::OtherFocusReason);
}

void ReceiveGoodsScreen::add(const Product &product)
{
    _logic.addProduct(product);
    _scan->setText(QString());
    rebuildSuggestions({});
    rebuildLines();
    _scanField->input()->setFocus(Qt::OtherFocusReason);
}

void ReceiveGoodsScreen::rebuildSuggestions(const std::vector<Product> &products)
{
    clearReceptionLayout(_suggestions);
    for (const Product &product : products) {
        const QString label = product.code.isEmpty()
                                  ? product.description
                                  : product.description + QStringLiteral(" · ") + product.code;
        _suggestions->addWidget(new SBtn({.key = QStringLiteral("receive-suggestion-") + product.id,
                                          .label = label,
                                          .icon = LIcons::box(),
                                          .onPressed = [this, product] { add(product); },
                                          .expand = true}));
    }
}

void ReceiveGoodsScreen::rebuildLines()
{
    clearReceptionLayout(_lines);
    _amounts.clear();
    const std::vector<SupplierDeliveryLine> &lines = _logic.draft().lines();
    if (lines.empty()) {
        auto *hint = receptionLabel(QStringLiteral("Escanea la primera caja para empezar"),
                                    receptionText(600, LPalette::muted, 15), QStringLiteral("receive-empty"));
        hint->setAlignment(Qt::AlignHCenter);
        _lines->addSpacing(32);
        _lines->addWidget(hint);
    } else {
        for (std::size_t index = 0; index < lines.size(); ++index) {
            _lines->addWidget(buildLine(index));
        }
    }
    showFigures();
}

QWidget *ReceiveGoodsScreen::buildLine(std::size_t index)
{
    const SupplierDeliveryLine &line = _logic.draft().lines()[index];
    const int at = static_cast<int>(index);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("line-%1-%2").arg(line.productId).arg(at));
    auto *description = receptionLabel(line.description, receptionText(700, LPalette::ink, 14));
    description->setMaxLines(1);
    auto *about = new QVBoxLayout;
    about->setSpacing(4);
    about->addWidget(description);
    if (const std::optional<double> ordered = _logic.orderedQuantity(line.productId)) {
        const bool short_ = line.quantity < *ordered;
        const QString text = short_ ? QStringLiteral("Llegó menos de lo pedido (") + formatQuantity(*ordered)
                                          + QStringLiteral(")")
                                    : QStringLiteral("Pedido ") + formatQuantity(*ordered);
        about->addWidget(receptionLabel(
            text, receptionText(600, short_ ? toneColors(LTone::amber).ink : LPalette::muted, 12),
            QStringLiteral("line-ordered-%1").arg(at)));
    }
    QString expiry = QStringLiteral("Anotar");
    if (line.expiresAt) {
        expiry = LExpiryField::format(*line.expiresAt);
        if (line.lot && !line.lot->isEmpty()) {
            expiry += QStringLiteral(" · ") + *line.lot;
        }
    }
    about->addWidget(new SBtn({.key = QStringLiteral("line-expiry-%1").arg(at),
                               .label = expiry,
                               .icon = LIcons::note(),
                               .onPressed = [this, index] { editExpiry(index); },
                               .tooltip = QStringLiteral("Caducidad")}),
                     0, Qt::AlignLeft);

    auto *quantity = new LTextController(formatQuantity(line.quantity), row);
    auto *cost = new LTextController(receptionCostText(line.unitCost), row);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    controls->addWidget(new SBtn({.key = QStringLiteral("line-minus-%1").arg(at),
                                  .label = QStringLiteral("−"),
                                  .onPressed = [this, index] { stepLine(index, -1); },
                                  .tooltip = QStringLiteral("Uno menos")}));
    auto *quantityField = new SField({.controller = quantity,
                                      .fieldKey = QStringLiteral("line-qty-%1").arg(at),
                                      .onChanged =
                                          [this, index](const QString &text) {
                                              _logic.typeQuantity(index, text);
                                              showFigures();
                                          },
                                      .keyboardType = LKeyboardType::decimal});
    quantityField->setFixedWidth(84);
    controls->addWidget(quantityField);
    controls->addWidget(new SBtn({.key = QStringLiteral("line-plus-%1").arg(at),
                                  .label = QStringLiteral("+"),
                                  .onPressed = [this, index] { stepLine(index, 1); },
                                  .tooltip = QStringLiteral("Uno más")}));
    controls->addSpacing(10);
    controls->addWidget(receptionLabel(QStringLiteral("$"), receptionText(600, LPalette::muted, 14)), 0,
                        Qt::AlignVCenter);
    auto *costField = new SField({.controller = cost,
                                  .fieldKey = QStringLiteral("line-cost-%1").arg(at),
                                  .onChanged =
                                      [this, index](const QString &text) {
                                          _logic.typeUnitCost(index, text);
                                          showFigures();
                                      },
                                  .keyboardType = LKeyboardType::decimal});
    costField->setFixedWidth(104);
    controls->addWidget(costField);
    controls->addWidget(
        receptionLabel(primaryCurrencyCode(_currencies), receptionText(600, LPalette::muted, 12)), 0,
        Qt::AlignVCenter);
    auto *amount = receptionLabel(QString(), receptionText(800, LPalette::ink, 15, true),
                                  QStringLiteral("line-amount-%1").arg(at));
    amount->setAlignment(Qt::AlignRight);
    amount->setMinimumWidth(110);
    _amounts.push_back(amount);

    auto *box = new QVBoxLayout(row);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(8);
    if (_narrow.value_or(false)) {
        auto *top = new QHBoxLayout;
        top->addLayout(about, 1);
        top->addWidget(amount, 0, Qt::AlignVCenter);
        box->addLayout(top);
        controls->addStretch(1);
        box->addLayout(controls);
    } else {
        auto *single = new QHBoxLayout;
        single->setSpacing(12);
        single->addLayout(about, 1);
        single->addLayout(controls);
        single->addWidget(amount, 0, Qt::AlignVCenter);
        box->addLayout(single);
    }
    row->setAutoFillBackground(true);
    QPalette surface = row->palette();
    surface.setColor(QPalette::Window, QColor::fromRgba(LPalette::surface));
    row->setPalette(surface);
    return row;
}

void ReceiveGoodsScreen::stepLine(std::size_t index, int delta)
{
    _logic.step(index, delta);
    rebuildLines();
}

void ReceiveGoodsScreen::showFigures()
{
    const QString &error = _logic.error();
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    clearReceptionLayout(_offer);
    if (const std::optional<QString> &missing = _logic.notFound(); missing && _createProduct) {
        const QString code = *missing;
        _offer->addWidget(
            new SBtn(
                {.key = QStringLiteral("surtido-dar-de-alta"),
                 .label = QStringLiteral("Dar de alta «") + code + QStringLiteral("» y surtirlo"),
                 .icon = LIcons::box(),
                 .onPressed =
                     [this, code] { runDetached(createProductAsync(code), QStringLiteral("dar de alta")); }}),
            0, Qt::AlignLeft);
    }
    const std::vector<SupplierDeliveryLine> &lines = _logic.draft().lines();
    for (std::size_t index = 0; index < _amounts.size() && index < lines.size(); ++index) {
        _amounts[index]->setText(formatMoney(lines[index].amount(), _currencies));
    }
    _total->setText(formatMoneyCode(_logic.total(), _currencies));
    showConfirmable();
}

void ReceiveGoodsScreen::showConfirmable()
{
    const bool open = _logic.canConfirm() && !_asking;
    LPrimaryButtonSpec later = _confirmButton->spec();
    later.onPressed = open ? std::function<void()>([this] { confirm(); }) : std::function<void()>();
    _confirmButton->setSpec(std::move(later));
    LPrimaryButtonSpec paid = _payButton->spec();
    paid.onPressed = open ? std::function<void()>([this] { payNow(); }) : std::function<void()>();
    _payButton->setSpec(std::move(paid));
}

QCoro::Task<> ReceiveGoodsScreen::createProductAsync(QString code)
{
    QPointer<ReceiveGoodsScreen> alive(this);
    QCoro::Task<std::optional<Product>> creating = _createProduct(QPointer<QWidget>(this), code);
    const std::optional<Product> created = co_await std::move(creating);
    if (!alive || _closed) {
        co_return;
    }
    if (created) {
        add(*created);
    } else {
        _scanField->input()->setFocus(Qt::OtherFocusReason);
    }
}

void ReceiveGoodsScreen::editExpiry(std::size_t index)
{
    runDetached(editExpiryAsync(index), QStringLiteral("caducidad del renglón"));
}

QCoro::Task<> ReceiveGoodsScreen::editExpiryAsync(std::size_t index)
{
    if (index >= _logic.draft().lines().size()) {
        co_return;
    }
    QPointer<ReceiveGoodsScreen> alive(this);
    QCoro::Task<std::optional<LineExpiry>> asking =
        showLineExpiryDialog(this, _logic.draft().lines()[index], _clock);
    const std::optional<LineExpiry> chosen = co_await std::move(asking);
    if (!alive || !chosen || _closed) {
        co_return;
    }
    _logic.setExpiry(index, chosen->expiresAt, chosen->lot);
    rebuildLines();
}

void ReceiveGoodsScreen::confirm()
{
    if (_closed || _asking || !_logic.canConfirm()) {
        return;
    }
    record(DeliveryPayment{});
}

void ReceiveGoodsScreen::payNow()
{
    if (_closed || _asking || !_logic.canConfirm()) {
        return;
    }
    runDetached(payNowAsync(), QStringLiteral("recibir y pagar"));
}

QCoro::Task<> ReceiveGoodsScreen::payNowAsync()
{
    QPointer<ReceiveGoodsScreen> alive(this);
    _asking = true;
    showConfirmable();
    QCoro::Task<std::optional<DeliveryPayment>> asking =
        showReceivePayNowDialog(this, _logic.total(), _logic.isShiftOpen(), _currencies);
    const std::optional<DeliveryPayment> payment = co_await std::move(asking);
    if (!alive) {
        co_return;
    }
    bool allowed = payment.has_value();
    if (allowed && payment->method == SupplierPaymentMethod::cash && payment->amount > 0) {
        // Cash leaves the drawer: the same right as any other withdrawal.
        allowed = false;
        if (_requireWithdrawal) {
            QCoro::Task<bool> gate = _requireWithdrawal(QPointer<QWidget>(this));
            allowed = co_await std::move(gate);
        }
        if (!alive) {
            co_return;
        }
    }
    _asking = false;
    showConfirmable();
    if (allowed) {
        record(*payment);
    }
}

void ReceiveGoodsScreen::record(const DeliveryPayment &payment)
{
    std::optional<Supplier> recorded;
    try {
        recorded = _logic.confirm(_reference->text(), payment);
    } catch (const UserError &error) {
        _error->setText(error.userMessage());
        _error->show();
        return;
    } catch (const std::exception &error) {
        qWarning("recibir mercancía: %s", error.what());
        _error->setText(
            QStringLiteral("No se pudo registrar la entrada. Nada quedó guardado: inténtalo otra vez."));
        _error->show();
        return;
    }
    if (recorded) {
        close(recorded);
    }
}

void ReceiveGoodsScreen::leave()
{
    if (_closed) {
        return;
    }
    if (!_logic.hasLines()) {
        close(std::nullopt);
        return;
    }
    QPointer<ReceiveGoodsScreen> alive(this);
    LRoute *asked = showLConfirm(this,
                                 {.title = QStringLiteral("¿Salir sin registrar la entrada?"),
                                  .message = QStringLiteral("Los renglones que capturaste se pierden."),
                                  .confirmLabel = QStringLiteral("Salir sin registrar"),
                                  .cancelLabel = QStringLiteral("Seguir capturando"),
                                  .cancelKey = QStringLiteral("seguir-recibiendo"),
                                  .confirmKey = QStringLiteral("descartar-entrada"),
                                  .icon = LIcons::warning(),
                                  .key = QStringLiteral("salir-de-recibir"),
                                  .tone = LTone::amber},
                                 [alive](bool drop) {
                                     if (alive && drop) {
                                         alive->close(std::nullopt);
                                     }
                                 });
    if (asked == nullptr) {
        close(std::nullopt);
    }
}

void ReceiveGoodsScreen::close(const std::optional<Supplier> &recorded)
{
    if (_closed) {
        return;
    }
    _closed = true;
    if (_onClosed) {
        _onClosed(recorded);
    }
}

void ReceiveGoodsScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        leave();
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F12) {
        confirm();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReceiveGoodsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() <= receptionNarrowWidth;
    if (_narrow == narrow) {
        return;
    }
    _narrow = narrow;
    _fieldsRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    rebuildLines();
}
