#include "ui/services_sale/services_screen_parts.h"

#include "l10n/money_format.h"
#include "services_sale/services_screen_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Side by side from this width of the page; narrower, the three cards stand one under the other.
constexpr int servicesWideWidth = 980;
// The key of an operation's result card starts so; its status follows.
const QString resultCardPrefix = QStringLiteral("operation-result-");

QWidget *servicesRow(const QList<QWidget *> &children)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *child : children) {
        layout->addWidget(child);
    }
    layout->addStretch(1);
    return row;
}

QString resultHeading(OperationStatus status)
{
    switch (status) {
    case OperationStatus::approved:
        return QStringLiteral("✓ Aplicada");
    case OperationStatus::declined:
        return QStringLiteral("✕ No se aplicó");
    default:
        return QStringLiteral("⚠ Sin confirmar todavía");
    }
}

// The card of the operation shown, if the content shows one.
QWidget *resultCardIn(const QWidget &content)
{
    for (QWidget *child : content.findChildren<QWidget *>()) {
        if (child->objectName().startsWith(resultCardPrefix)) {
            return child;
        }
    }
    return nullptr;
}

QWidget *servicesCards(int width, QWidget *left, QWidget *middle, QWidget *right)
{
    auto *cards = new QWidget;
    const bool wide = servicesCardsSideBySide(width);
    QBoxLayout *row = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(cards))
                           : static_cast<QBoxLayout *>(new QVBoxLayout(cards));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    if (wide) {
        left->setFixedWidth(300);
        right->setFixedWidth(330);
        row->addWidget(left, 0, Qt::AlignTop);
        row->addWidget(middle, 1, Qt::AlignTop);
        row->addWidget(right, 0, Qt::AlignTop);
    } else {
        for (QWidget *card : {left, middle, right}) {
            row->addWidget(card);
        }
    }
    return cards;
}

} // namespace

QWidget *servicesColumn(const QList<QWidget *> &children)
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

QWidget *servicesSummaryRow(const QString &key, const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cardText(QString(), label), 1);
    LTextLabel *shown = cardText(key, value, 700);
    shown->setMaxLines(2);
    shown->setAlignment(Qt::AlignRight);
    layout->addWidget(shown, 1);
    return row;
}

QList<QWidget *> servicesTotal(const QString &key, const QString &amount)
{
    auto *total = new LTextLabel(amount, {.size = 30, .weight = 800});
    total->setObjectName(key);
    return {cardText(QString(), QStringLiteral("TOTAL A COBRAR"), 700), total};
}

QWidget *operationResultCard(const OperationResultSpec &spec)
{
    const ServiceOperation &operation = spec.operation;
    QList<QWidget *> children{
        cardText(QStringLiteral("operation-heading"), resultHeading(operation.status), 800),
        cardText(QString(), labelOf(operation.kind) + QLatin1Char(' ') + operation.productName
                                + QStringLiteral(" · ") + operation.reference)};
    const bool final = isFinal(operation.status);
    QList<QWidget *> buttons{new LSecondaryButton(
        {.key = QStringLiteral("operation-new"),
         .label = final ? QStringLiteral("Nueva operación") : QStringLiteral("Atender a otro cliente"),
         .onPressed = spec.busy ? std::function<void()>() : spec.onNew})};
    if (operation.status == OperationStatus::approved) {
        children.append(cardText(QString(), QStringLiteral("Folio de autorización")));
        children.append(
            new LTextLabel(operation.authorizationCode.value_or(QString()), {.size = 26, .weight = 800}));
        children.back()->setObjectName(QStringLiteral("authorization-code"));
        if (operation.pinCode && !operation.pinCode->isEmpty()) {
            children.append(cardText(QString(), QStringLiteral("PIN")));
            children.append(new LTextLabel(*operation.pinCode, {.size = 26, .weight = 800}));
            children.back()->setObjectName(QStringLiteral("pin-code"));
        }
        children.append(
            cardText(QStringLiteral("operation-charge"),
                     QStringLiteral("Cobra al cliente ")
                         + formatMoneyCode(operation.amount + operation.customerFee, spec.currencies),
                     700));
        if (spec.onPrint) {
            buttons.append(new LPrimaryButton({.key = QStringLiteral("operation-print"),
                                               .label = QStringLiteral("Imprimir ticket"),
                                               .onPressed = spec.onPrint,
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
        buttons.append(new LPrimaryButton(
            {.key = QStringLiteral("operation-check"),
             .label = spec.busy ? QStringLiteral("Consultando…") : QStringLiteral("Consultar"),
             .onPressed = spec.busy ? std::function<void()>() : spec.onConsult}));
    }
    if (spec.error) {
        children.append(cardText(spec.errorKey, *spec.error, 700));
    }
    children.append(servicesRow(buttons));
    auto *card = new LCard({.child = servicesColumn(children)});
    card->setObjectName(resultCardPrefix + toKey(operation.status));
    // It takes the keyboard when an answer takes away the control that held it; never a Tab stop.
    lHoldKeysOffTheTabChain(card);
    return card;
}

QWidget *pendingOperationsList(const std::vector<StoredOperation> &rows, bool busy,
                               const std::function<void(const QString &id)> &onCheck)
{
    if (rows.empty()) {
        return nullptr;
    }
    QList<QWidget *> children;
    for (const StoredOperation &row : rows) {
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        // The reference on a line of its own under the product: a line feed inside one text is
        // no line break to the text layout, and would run the two together.
        auto *lines = new QVBoxLayout;
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        lines->addWidget(cardText(QString(), QStringLiteral("⚠ ") + labelOf(row.kind) + QLatin1Char(' ')
                                                 + row.productName));
        lines->addWidget(cardText(QString(), row.reference));
        layout->addLayout(lines, 1);
        const QString id = row.id;
        layout->addWidget(
            new LSecondaryButton({.key = QStringLiteral("pending-check-") + id,
                                  .label = QStringLiteral("Consultar"),
                                  .onPressed = busy ? std::function<void()>()
                                                    : std::function<void()>([onCheck, id] { onCheck(id); }),
                                  .compact = true}));
        children.append(line);
    }
    auto *card =
        new LCard({.title = QStringLiteral("Por confirmar"),
                   .subtitle = QStringLiteral("Operaciones que la compañía aún no confirma en esta caja."),
                   .child = servicesColumn(children)});
    card->setObjectName(QStringLiteral("pending-operations"));
    return card;
}

QWidget *awaitingDepositList(const std::vector<StoredOperation> &rows, const CurrencyCatalog &currencies)
{
    if (rows.empty()) {
        return nullptr;
    }
    QList<QWidget *> children;
    for (const StoredOperation &row : rows) {
        const std::optional<ServiceOperation> answer = row.lastResponse();
        const qint64 cash = answer ? answer->amount + answer->customerFee : 0;
        auto *line = new QWidget;
        auto *lines = new QVBoxLayout(line);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        lines->addWidget(cardText(QString(), labelOf(row.kind) + QLatin1Char(' ') + row.productName
                                                 + QStringLiteral(" · ")
                                                 + formatMoneyCode(cash, currencies)));
        lines->addWidget(cardText(QString(), row.reference));
        children.append(line);
    }
    auto *card = new LCard({.title = QStringLiteral("Por depositar"),
                            .subtitle = QStringLiteral("Aprobadas con el turno cerrado: su efectivo entra en "
                                                       "la caja al abrir el siguiente turno."),
                            .child = servicesColumn(children)});
    card->setObjectName(QStringLiteral("awaiting-deposit"));
    return card;
}

QWidget *servicesOfflineNotice(const std::optional<QString> &detail, std::function<void()> onRetry,
                               bool hasServer)
{
    // Without a server no signal will bring the services back: the notice says what they need.
    QList<QWidget *> children{
        cardText(QString(), hasServer ? QStringLiteral("☁ Sin internet") : QStringLiteral("☁ Sin servidor"),
                 800),
        cardText(
            QString(),
            hasServer
                ? QStringLiteral("Las recargas, los pagos de servicios y los pines necesitan conexión: la "
                                 "compañía tiene que confirmar cada operación. Puedes seguir vendiendo "
                                 "normalmente; esto se activa cuando vuelva la señal.")
                : QStringLiteral("Las recargas, los pagos de servicios y los pines pasan por un servidor "
                                 "donde la compañía confirma cada operación, y esta caja trabaja sin "
                                 "servidor. Puedes seguir vendiendo normalmente.")),
    };
    if (detail) {
        children.append(new LCard({.child = cardText(QStringLiteral("services-offline-detail"), *detail)}));
    }
    // Without a server no try can go through: the notice offers none.
    if (hasServer) {
        children.append(servicesRow({new LPrimaryButton({.key = QStringLiteral("services-retry"),
                                                         .label = QStringLiteral("Reintentar"),
                                                         .onPressed = std::move(onRetry)})}));
    }
    auto *card = new LCard({.child = servicesColumn(children)});
    card->setObjectName(QStringLiteral("services-offline"));
    return card;
}

ServicesPage::ServicesPage(const QString &title, const QString &subtitle, std::function<void()> onBack,
                           QWidget *parent)
    : QWidget(parent)
{
    lHoldKeysOffTheTabChain(this);
    auto *content = new QWidget;
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(0, 0, 0, 0);
    // The parts stand at the top of a tall page, not spread over it.
    _body->addStretch(1);
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new LScreen({.title = title, .subtitle = subtitle, .body = scroll, .onBack = std::move(onBack)}));
}

QList<QWidget *> ServicesPage::partsOf(const ServicesBodySpec &spec) const
{
    const ServicesScreenLogic &logic = spec.logic;
    QList<QWidget *> parts;
    if (logic.catalog()) {
        auto *pill = new LPill(QStringLiteral("Saldo de la bolsa: ")
                                   + formatMoneyCode(logic.catalog()->balance, spec.currencies),
                               LTone::blue);
        pill->setObjectName(QStringLiteral("services-balance"));
        parts.append(servicesRow({pill}));
    }
    if (logic.isLoading()) {
        parts.append(new LCard({.child = cardText(QStringLiteral("services-loading"),
                                                  QStringLiteral("Cargando el catálogo…"))}));
    } else if (logic.loadError()) {
        parts.append(servicesOfflineNotice(logic.wasUnreachable() || !logic.hasServer() ? std::nullopt
                                                                                        : logic.loadError(),
                                           spec.onRetry, logic.hasServer()));
    } else if (logic.result()) {
        const ServiceOperation &operation = *logic.result();
        std::function<void()> print;
        if (spec.onPrint && operation.status == OperationStatus::approved) {
            print = [onPrint = spec.onPrint, operation] { onPrint(operation); };
        }
        parts.append(operationResultCard({.operation = operation,
                                          .busy = logic.isBusy(),
                                          .currencies = spec.currencies,
                                          .onConsult = spec.onConsult,
                                          .onNew = spec.onNew,
                                          .onPrint = print,
                                          .error = logic.error(),
                                          .errorKey = spec.errorKey}));
    } else {
        parts.append(servicesCards(width(), spec.left(), spec.middle(), spec.right()));
    }
    if (logic.catalog()) {
        parts.append(pendingOperationsList(logic.pending(), logic.isBusy(), spec.onCheckPending));
    }
    parts.append(awaitingDepositList(logic.awaitingDeposit(), spec.currencies));
    return parts;
}

void ServicesPage::redraw(const ServicesBodySpec &spec, const QList<QWidget *> &kept)
{
    if (_redrawing) {
        return;
    }
    _redrawing = true;
    QWidget *focused = QApplication::focusWidget();
    // The control the keyboard was on inside the redrawn content, by its key; on the result card
    // while a wait disabled that control, the key it had before.
    std::optional<QString> heldKey;
    bool heldRing = false;
    const bool onHolder =
        focused != nullptr && (focused == this || focused->objectName().startsWith(resultCardPrefix));
    if (_parkedKey && onHolder) {
        heldKey = _parkedKey;
        heldRing = _parkedRing;
    } else if (_content && focused != nullptr && _content->isAncestorOf(focused)) {
        heldKey = focused->objectName();
        heldRing = LFocusRing::isShownOn(focused);
    }
    QWidget *refocus = nullptr;
    // A control drawn anew hands the focus to its namesake or to the one in its place.
    const LFocusKeep keep(this);
    for (QWidget *field : kept) {
        if (field == nullptr) {
            continue;
        }
        if (focused != nullptr && (field == focused || field->isAncestorOf(focused))) {
            refocus = focused;
        }
        // Out of the old content before it goes, so it is not deleted with it.
        field->setParent(this);
        field->hide();
    }
    if (_content) {
        // Out of the tree now, deleted once the press that asked for the redraw has returned.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = servicesColumn(partsOf(spec));
    const int margin = width() >= 600 ? 30 : 16;
    _content->setContentsMargins(margin, 0, margin, 16);
    // The kept fields are shown before the content: a layout leaves out what is hidden when it is
    // first laid out, and would squeeze them to nothing until the next turn of the event loop. A
    // field the screen let go while drawing (made anew for another kind) has no parent any more:
    // shown, it would stand as a window of its own and take the keyboard out of the page.
    for (QWidget *field : kept) {
        if (field != nullptr && field->parent() != nullptr && field->parent() != this) {
            field->show();
        }
    }
    _body->insertWidget(0, _content);
    // At the width the page gives it before it is shown, so its text is laid out once for that
    // width and not first for a default size.
    _content->resize(_body->parentWidget()->width(), _content->height());
    // A layout of a shown widget only queues the show of what it is given: shown now, so a redraw
    // is on screen before the event loop runs again.
    _content->show();
    for (auto *choice : _content->findChildren<LSecondaryButton *>()) {
        if (choice->spec().accent) {
            choice->installEventFilter(this);
        }
    }
    if (QWidget *card = resultCardIn(*_content)) {
        card->installEventFilter(this);
    }
    if (refocus != nullptr && refocus->isVisible()) {
        _parkedKey.reset();
        refocus->setFocus();
    } else if (!keepTheKeyboard(heldKey, heldRing)) {
        _parkedKey.reset();
        keep.restore();
    }
    _redrawing = false;
}

bool ServicesPage::keepTheKeyboard(const std::optional<QString> &heldKey, bool heldRing)
{
    if (!heldKey) {
        return false;
    }
    QWidget *card = resultCardIn(*_content);
    // An answer arrives without the cashier asking for anything: the keyboard stays on what it
    // was on. While that control waits, disabled, for the answer, or once it is gone from a result
    // (an approval takes "Consultar" away), the card or the page holds the keyboard, where Enter
    // does nothing: the Enter meant for "Consultar" must not print the receipt, start another
    // operation or leave the screen.
    QWidget *namesake = heldKey->isEmpty() ? nullptr : _content->findChild<QWidget *>(*heldKey);
    if (namesake == card) {
        namesake = nullptr;
    }
    if (namesake != nullptr && namesake->isEnabled() && namesake->focusPolicy() != Qt::NoFocus
        && lShowsOrWillShow(namesake, this)) {
        lShowPendingUpTo(namesake, this);
        namesake->setFocus(heldRing ? Qt::TabFocusReason : Qt::OtherFocusReason);
        _parkedKey.reset();
        return true;
    }
    if (card == nullptr && namesake == nullptr) {
        return false;
    }
    // The control is gone with the answer: the card's first useful action takes the keyboard,
    // with its ring. Never "Imprimir ticket": an Enter meant for "Consultar" must not print.
    if (namesake == nullptr) {
        for (const QString &key : {QStringLiteral("operation-check"), QStringLiteral("operation-new")}) {
            QWidget *action = card->findChild<QWidget *>(key);
            if (action != nullptr && action->isEnabled() && lShowsOrWillShow(action, this)) {
                lShowPendingUpTo(action, this);
                action->setFocus(Qt::OtherFocusReason);
                _parkedKey.reset();
                return true;
            }
        }
    }
    QWidget *holder = card != nullptr ? card : this;
    lShowPendingUpTo(holder, this);
    holder->setFocus(Qt::OtherFocusReason);
    if (namesake != nullptr) {
        _parkedKey = heldKey;
        _parkedRing = heldRing;
    } else {
        _parkedKey.reset();
    }
    return true;
}

bool ServicesPage::focusNextPrevChild(bool next)
{
    if (lFocusNextInLayoutOrder(this, next)) {
        return true;
    }
    // The form opens in the number, below the choices of company: from its last control Tab goes
    // round to its first, so that every choice is reached from the fields by Tab alone.
    const QList<QWidget *> stops = lTabStopsInLayoutOrder(this);
    if (stops.size() > 1 && stops.contains(QApplication::focusWidget())) {
        (next ? stops.front() : stops.back())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool ServicesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !_content) {
        return QWidget::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched->objectName().startsWith(resultCardPrefix)) {
        // From the card that holds the keyboard, Tab goes on to the card's own buttons.
        const QList<QWidget *> stops = lTabStopsInLayoutOrder(static_cast<QWidget *>(watched));
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && !stops.isEmpty()) {
            stops.front()->setFocus(Qt::TabFocusReason);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return QWidget::eventFilter(watched, event);
    }
    for (LPrimaryButton *action : _content->findChildren<LPrimaryButton *>()) {
        if (action->spec().keyHint == QStringLiteral("Enter") && action->isEnabled() && action->isVisible()) {
            action->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool servicesCardsSideBySide(int width)
{
    return width >= servicesWideWidth;
}
