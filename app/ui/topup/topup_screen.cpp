#include "ui/topup/topup_screen.h"

#include "data/services_sale/services_sale_service.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "services_sale/service_receipt.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString dash = QStringLiteral("—");

QString digitsOnly(const QString &, const QString &after)
{
    QString digits;
    for (const QChar c : after) {
        if (c.isDigit() && c.unicode() < 128) {
            digits.append(c);
        }
    }
    return digits.left(10);
}

QWidget *topupRow(const QString &key, const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cardText(QString(), label), 1);
    LTextLabel *shown = cardText(key, value, 700);
    shown->setMaxLines(2);
    layout->addWidget(shown, 1);
    return row;
}

QWidget *column(const QList<QWidget *> &children)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget *child : children) {
        if (child != nullptr) {
            layout->addWidget(child);
        }
    }
    return box;
}

} // namespace

TopupScreen::TopupScreen(TopupScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _phone(new LTextController(QString(), this))
    , _phoneAgain(new LTextController(QString(), this))
{
    setObjectName(QStringLiteral("topup-screen"));
    setFocusPolicy(Qt::StrongFocus);
    _logic = std::make_unique<TopupLogic>(_inputs.service, _inputs.timers, _inputs.followUpInterval,
                                          [this] { redraw(); });
    auto *content = new QWidget;
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString subtitle = _inputs.businessName + QStringLiteral(" · tiempo aire y pines electrónicos");
    layout->addWidget(new LScreen(
        {.title = QStringLiteral("Recargas y pines"), .subtitle = subtitle, .body = scroll, .onBack = [this] {
             closeScreen();
         }}));
    runDetached(_logic->load(), QStringLiteral("catálogo de servicios"));
}

TopupScreen::~TopupScreen()
{
    _logic->close();
}

void TopupScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TopupScreen::closeScreen()
{
    _logic->close();
    if (_inputs.onClose) {
        _inputs.onClose();
    }
}

void TopupScreen::redraw()
{
    if (_redrawing) {
        return;
    }
    _redrawing = true;
    const bool phoneFocused = _phoneField && _phoneField->input()->hasFocus();
    const bool againFocused = _phoneAgainField && _phoneAgainField->input()->hasFocus();
    for (LTextField *field : {_phoneField.data(), _phoneAgainField.data()}) {
        if (field != nullptr) {
            field->setParent(this);
            field->hide();
        }
    }
    if (_content) {
        // Out of the tree now, deleted once the press that asked for the redraw has returned.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    const TopupLogic &logic = *_logic;
    QList<QWidget *> parts;
    if (logic.catalog()) {
        auto *pill = new LPill(QStringLiteral("Saldo de la bolsa: ")
                                   + formatMoneyCode(logic.catalog()->balance, _inputs.currencies),
                               LTone::blue);
        pill->setObjectName(QStringLiteral("services-balance"));
        parts.append(pill);
    }
    if (logic.isLoading()) {
        parts.append(new LCard({.child = cardText(QStringLiteral("services-loading"),
                                                  QStringLiteral("Cargando el catálogo…"))}));
    } else if (logic.loadError()) {
        parts.append(offlineNotice());
    } else if (logic.result()) {
        parts.append(resultCard(*logic.result()));
    } else {
        auto *cards = new QWidget;
        const bool wide = width() >= 980;
        QBoxLayout *row = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(cards))
                               : static_cast<QBoxLayout *>(new QVBoxLayout(cards));
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        QWidget *left = leftCard();
        QWidget *right = summaryCard();
        if (wide) {
            left->setFixedWidth(300);
            right->setFixedWidth(330);
        }
        row->addWidget(left, 0, Qt::AlignTop);
        row->addWidget(middleCard(), 1, Qt::AlignTop);
        row->addWidget(right, 0, Qt::AlignTop);
        parts.append(cards);
    }
    if (logic.catalog()) {
        parts.append(pendingList());
    }
    _content = column(parts);
    const int margin = width() >= 600 ? 30 : 16;
    _content->setContentsMargins(margin, 0, margin, 16);
    _body->addWidget(_content);
    // A layout of a shown widget only queues the show of what it is given: shown now, so a redraw
    // is on screen before the event loop runs again.
    _content->show();
    for (LTextField *field : {_phoneField.data(), _phoneAgainField.data()}) {
        if (field != nullptr && field->parent() != this) {
            field->show();
        }
    }
    if (phoneFocused && _phoneField) {
        _phoneField->input()->setFocus();
    } else if (againFocused && _phoneAgainField) {
        _phoneAgainField->input()->setFocus();
    }
    _redrawing = false;
}

QWidget *TopupScreen::leftCard()
{
    const TopupLogic &logic = *_logic;
    const bool pins = logic.kind() == ServiceKind::pin;
    QList<QWidget *> children;
    children.append(new LSegmented(
        {{QVariant(static_cast<int>(ServiceKind::topup)), QStringLiteral("Tiempo aire")},
         {QVariant(static_cast<int>(ServiceKind::pin)), QStringLiteral("Pines y tarjetas")}},
        QVariant(static_cast<int>(logic.kind())),
        [this](const QVariant &value) { _logic->chooseKind(static_cast<ServiceKind>(value.toInt())); }));
    for (const QString &carrier : logic.catalog()->carriersOf(logic.kind())) {
        const auto count = static_cast<int>(logic.catalog()->productsOf(logic.kind(), carrier).size());
        const QString amounts =
            count == 1 ? QStringLiteral("1 monto") : QString::number(count) + QStringLiteral(" montos");
        const bool chosen = logic.carrier() == carrier;
        LSecondaryButtonSpec spec{.key = QStringLiteral("carrier-") + carrier,
                                  .label = carrier + QStringLiteral(" · ") + amounts,
                                  .onPressed = [this, carrier] { _logic->chooseCarrier(carrier); },
                                  .accent = chosen,
                                  .fullWidth = true};
        children.append(new LSecondaryButton(spec));
    }
    return new LCard(
        {.title = pins ? QStringLiteral("Tarjeta") : QStringLiteral("Compañía"), .child = column(children)});
}

QWidget *TopupScreen::middleCard()
{
    const TopupLogic &logic = *_logic;
    const bool pins = logic.kind() == ServiceKind::pin;
    // The two fields live across redraws, so typing keeps its cursor and focus; a change of kind
    // makes them anew for their labels.
    if (!_phoneField || _fieldsKind != logic.kind()) {
        for (LTextField *field : {_phoneField.data(), _phoneAgainField.data()}) {
            if (field != nullptr) {
                field->hide();
                field->setParent(nullptr);
                field->deleteLater();
            }
        }
        _fieldsKind = logic.kind();
        _phoneField = new LTextField({.fieldKey = QStringLiteral("phone"),
                                      .controller = _phone,
                                      .label = pins ? QStringLiteral("Celular que recibe el código")
                                                    : QStringLiteral("Número a recargar (10 dígitos)"),
                                      .hint = QStringLiteral("55 1234 5678"),
                                      .onChanged = [this](const QString &text) { _logic->setPhone(text); },
                                      .keyboardType = LKeyboardType::phone,
                                      .inputFilters = {digitsOnly}});
        _phoneAgainField = new LTextField(
            {.fieldKey = QStringLiteral("phone-confirm"),
             .controller = _phoneAgain,
             .label = QStringLiteral("Confirma el número"),
             .onChanged = [this](const QString &text) { _logic->setPhoneAgain(text); },
             .onSubmitted =
                 [this](const QString &) { runDetached(_logic->send(), QStringLiteral("recarga")); },
             .keyboardType = LKeyboardType::phone,
             .inputFilters = {digitsOnly}});
    }
    QList<QWidget *> children{_phoneField, _phoneAgainField,
                              cardText(QString(), QStringLiteral("MONTO"), 700)};
    if (!logic.carrier()) {
        children.append(
            cardText(QStringLiteral("topup-no-carrier"), QStringLiteral("Escoge primero la compañía.")));
    } else {
        for (const ServiceProduct &product : logic.catalog()->productsOf(logic.kind(), *logic.carrier())) {
            const QString label =
                product.amount ? formatMoneyCode(*product.amount, _inputs.currencies) : product.name;
            const QString code = product.code;
            children.append(new LSecondaryButton({.key = QStringLiteral("product-") + code,
                                                  .label = label,
                                                  .onPressed = [this, code] { _logic->chooseProduct(code); },
                                                  .accent = logic.product() && logic.product()->code == code,
                                                  .compact = true}));
        }
    }
    return new LCard(
        {.title = pins ? QStringLiteral("Celular que recibe el código") : QStringLiteral("Número a recargar"),
         .subtitle = QStringLiteral(
             "Se captura dos veces: la compañía no devuelve una recarga a un número equivocado."),
         .child = column(children)});
}

QWidget *TopupScreen::summaryCard()
{
    const TopupLogic &logic = *_logic;
    const bool pins = logic.kind() == ServiceKind::pin;
    const std::optional<ServiceProduct> &product = logic.product();
    const qint64 amount = product ? product->amount.value_or(0) : 0;
    QString submit;
    if (logic.isBusy()) {
        submit = QStringLiteral("Enviando… no cierres esta pantalla");
    } else if (!product) {
        submit = pins ? QStringLiteral("Vender pin") : QStringLiteral("Recargar");
    } else {
        submit = (pins ? QStringLiteral("Vender ") : QStringLiteral("Recargar "))
                 + formatMoneyCode(amount, _inputs.currencies);
    }
    auto *total = cardText(QStringLiteral("topup-total"), formatMoneyCode(amount, _inputs.currencies), 800);
    auto *button = new LPrimaryButton(
        {.key = QStringLiteral("topup-submit"),
         .label = submit,
         .onPressed = logic.isBusy() ? std::function<void()>() : std::function<void()>([this] {
             runDetached(_logic->send(), QStringLiteral("recarga"));
         }),
         .keyHint = QStringLiteral("Enter"),
         .fullWidth = true});
    QList<QWidget *> children{
        topupRow(QStringLiteral("summary-carrier"),
                 pins ? QStringLiteral("Tarjeta") : QStringLiteral("Compañía"),
                 logic.carrier().value_or(dash)),
        topupRow(QStringLiteral("summary-number"), QStringLiteral("Número"),
                 logic.phone().isEmpty() ? dash : logic.phone()),
        topupRow(QStringLiteral("summary-product"), QStringLiteral("Producto"),
                 product ? product->name : dash),
        cardText(QString(), QStringLiteral("TOTAL A COBRAR"), 700),
        total,
    };
    if (logic.error()) {
        children.append(cardText(QStringLiteral("topup-error"), *logic.error(), 700));
    }
    children.append(button);
    children.append(cardText(QString(), QStringLiteral("Esc para volver a la venta.")));
    return new LCard({.title = QStringLiteral("Resumen"), .child = column(children)});
}

QWidget *TopupScreen::resultCard(const ServiceOperation &operation)
{
    const bool busy = _logic->isBusy();
    QList<QWidget *> children;
    QString heading;
    switch (operation.status) {
    case OperationStatus::approved:
        heading = QStringLiteral("✓ Aplicada");
        break;
    case OperationStatus::declined:
        heading = QStringLiteral("✕ No se aplicó");
        break;
    default:
        heading = QStringLiteral("⚠ Sin confirmar todavía");
        break;
    }
    children.append(cardText(QStringLiteral("operation-heading"), heading, 800));
    children.append(cardText(QString(), labelOf(operation.kind) + QLatin1Char(' ') + operation.productName
                                            + QStringLiteral(" · ") + operation.reference));
    QList<QWidget *> buttons;
    const bool final = isFinal(operation.status);
    buttons.append(new LSecondaryButton(
        {.key = QStringLiteral("operation-new"),
         .label = final ? QStringLiteral("Nueva operación") : QStringLiteral("Atender a otro cliente"),
         .onPressed = busy ? std::function<void()>() : std::function<void()>([this] {
             _phone->setText(QString());
             _phoneAgain->setText(QString());
             _logic->newOperation();
         })}));
    if (operation.status == OperationStatus::approved) {
        children.append(cardText(QString(), QStringLiteral("Folio de autorización")));
        auto *code = cardText(QStringLiteral("authorization-code"),
                              operation.authorizationCode.value_or(QString()), 800);
        children.append(code);
        if (operation.pinCode && !operation.pinCode->isEmpty()) {
            children.append(cardText(QString(), QStringLiteral("PIN")));
            auto *pin = cardText(QStringLiteral("pin-code"), *operation.pinCode, 800);
            children.append(pin);
        }
        children.append(
            cardText(QStringLiteral("operation-charge"),
                     QStringLiteral("Cobra al cliente ")
                         + formatMoneyCode(operation.amount + operation.customerFee, _inputs.currencies),
                     700));
        if (_inputs.printer != nullptr) {
            buttons.append(new LPrimaryButton({.key = QStringLiteral("operation-print"),
                                               .label = QStringLiteral("Imprimir ticket"),
                                               .onPressed = [this, operation] { print(operation); },
                                               .icon = LIcons::printer()}));
        }
    } else if (operation.status == OperationStatus::declined) {
        children.append(cardText(QStringLiteral("operation-message"),
                                 operation.message.value_or(QStringLiteral("La compañía no la aceptó."))));
        children.append(cardText(QString(), QStringLiteral("No cobres: no se descontó nada."), 800));
    } else {
        children.append(
            cardText(QString(),
                     QStringLiteral(
                         "No sabemos todavía si se aplicó. NO la repitas con otro folio ni cobres de nuevo: "
                         "consulta en un momento. Si la compañía la confirma, aquí aparece el folio.")));
        if (operation.message) {
            children.append(cardText(QStringLiteral("operation-message"), *operation.message));
        }
        buttons.append(
            new LPrimaryButton({.key = QStringLiteral("operation-check"),
                                .label = busy ? QStringLiteral("Consultando…") : QStringLiteral("Consultar"),
                                .onPressed = busy ? std::function<void()>() : std::function<void()>([this] {
                                    runDetached(_logic->consult(), QStringLiteral("consultar servicio"));
                                })}));
    }
    if (_logic->error()) {
        children.append(cardText(QStringLiteral("topup-error"), *_logic->error(), 700));
    }
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *button : buttons) {
        rowLayout->addWidget(button);
    }
    rowLayout->addStretch(1);
    children.append(row);
    auto *card = new LCard({.child = column(children)});
    card->setObjectName(QStringLiteral("operation-result-") + toKey(operation.status));
    return card;
}

QWidget *TopupScreen::pendingList()
{
    const std::vector<StoredOperation> rows = _logic->pending();
    if (rows.empty()) {
        return nullptr;
    }
    QList<QWidget *> children;
    for (const StoredOperation &row : rows) {
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(cardText(QString(), QStringLiteral("⚠ ") + labelOf(row.kind) + QLatin1Char(' ')
                                                  + row.productName + QLatin1Char('\n') + row.reference),
                          1);
        const QString id = row.id;
        layout->addWidget(new LSecondaryButton(
            {.key = QStringLiteral("pending-check-") + id,
             .label = QStringLiteral("Consultar"),
             .onPressed = _logic->isBusy() ? std::function<void()>() : std::function<void()>([this, id] {
                 runDetached(_logic->checkPending(id), QStringLiteral("consultar servicio"));
             }),
             .compact = true}));
        children.append(line);
    }
    auto *card =
        new LCard({.title = QStringLiteral("Por confirmar"),
                   .subtitle = QStringLiteral("Operaciones que la compañía aún no confirma en esta caja."),
                   .child = column(children)});
    card->setObjectName(QStringLiteral("pending-operations"));
    return card;
}

QWidget *TopupScreen::offlineNotice()
{
    QList<QWidget *> children{
        cardText(QString(), QStringLiteral("☁ Sin internet"), 800),
        cardText(QString(),
                 QStringLiteral("Las recargas, los pagos de servicios y los pines necesitan conexión: la "
                                "compañía tiene que confirmar cada operación. Puedes seguir vendiendo "
                                "normalmente; esto se activa cuando vuelva la señal.")),
    };
    if (!_logic->wasUnreachable() && _logic->loadError()) {
        children.append(cardText(QStringLiteral("services-offline-detail"), *_logic->loadError()));
    }
    children.append(new LPrimaryButton(
        {.key = QStringLiteral("services-retry"), .label = QStringLiteral("Reintentar"), .onPressed = [this] {
             runDetached(_logic->load(), QStringLiteral("catálogo de servicios"));
         }}));
    auto *card = new LCard({.child = column(children)});
    card->setObjectName(QStringLiteral("services-offline"));
    return card;
}

void TopupScreen::print(const ServiceOperation &operation)
{
    try {
        const Ticket ticket =
            ServiceReceipt::ticket(operation, _inputs.businessName, QDateTime::currentDateTime());
        runDetached(_inputs.printer->printTicket(ticket), QStringLiteral("ticket de servicio"));
    } catch (const std::exception &) {
        // An approval without an authorisation code has no ticket; the card still shows the charge.
    }
}
