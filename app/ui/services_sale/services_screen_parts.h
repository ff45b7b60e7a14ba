#pragma once

#include "data/services_sale/service_types.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CurrencyCatalog;
class QVBoxLayout;
class ServicesScreenLogic;

// Whether the three cards of a page that wide stand side by side; narrower, one under the other.
bool servicesCardsSideBySide(int width);

// A column of parts 10 apart; null parts are left out.
QWidget *servicesColumn(const QList<QWidget *> &children);

// A label on the left and its value on the right, in at most two lines.
QWidget *servicesSummaryRow(const QString &key, const QString &label, const QString &value);

// The caption "TOTAL A COBRAR" over the amount to collect.
QList<QWidget *> servicesTotal(const QString &key, const QString &amount);

// The outcome of one operation and what the cashier may do next.
struct OperationResultSpec
{
    const ServiceOperation &operation;
    bool busy = false;
    const CurrencyCatalog &currencies;
    // Resend of an unconfirmed operation, check of any other unresolved one.
    std::function<void()> onConsult;
    std::function<void()> onNew;
    // None when no printer is configured.
    std::function<void()> onPrint;
    std::optional<QString> error;
    QString errorKey;
};
QWidget *operationResultCard(const OperationResultSpec &spec);

// The operations still to confirm with a check for each; null when there are none.
QWidget *pendingOperationsList(const std::vector<StoredOperation> &rows, bool busy,
                               const std::function<void(const QString &id)> &onCheck);

// The approved operations whose cash waits for a shift to be opened; null when there are none.
QWidget *awaitingDepositList(const std::vector<StoredOperation> &rows, const CurrencyCatalog &currencies);

// Shown instead of the cards when the catalogue could not be loaded; "Reintentar" only where a
// server could answer a new try.
QWidget *servicesOfflineNotice(const std::optional<QString> &detail, std::function<void()> onRetry,
                               bool hasServer);

// What a services screen draws from its logic and its own three cards.
struct ServicesBodySpec
{
    const ServicesScreenLogic &logic;
    const CurrencyCatalog &currencies;
    std::function<QWidget *()> left;
    std::function<QWidget *()> middle;
    std::function<QWidget *()> right;
    std::function<void()> onRetry{};
    std::function<void()> onConsult{};
    std::function<void(const QString &id)> onCheckPending{};
    std::function<void()> onNew;
    // Given only for an approved operation with a printer to print on.
    std::function<void(const ServiceOperation &operation)> onPrint{};
    QString errorKey;
};

// The page of a services screen: header with "Volver" and a scrolling body redrawn whole on every
// change. Fields handed in as kept live across redraws, so typing keeps its
// cursor and focus.
class ServicesPage final : public QWidget
{
    Q_OBJECT

public:
    ServicesPage(const QString &title, const QString &subtitle, std::function<void()> onBack,
                 QWidget *parent = nullptr);

    void redraw(const ServicesBodySpec &spec, const QList<QWidget *> &kept);

protected:
    // Enter on a choice already made presses the page's action that shows the Enter key.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // From the page holding the keyboard, Tab goes to its first control in layout order.
    bool focusNextPrevChild(bool next) override;

private:
    QList<QWidget *> partsOf(const ServicesBodySpec &spec) const;
    // Gives the keyboard back to the control it was on before a redraw, or, while that one waits
    // disabled or once a result stands in its place, holds it where Enter does nothing; false
    // when neither applies.
    bool keepTheKeyboard(const std::optional<QString> &heldKey, bool heldRing);

    QVBoxLayout *_body = nullptr;
    QPointer<QWidget> _content;
    bool _redrawing = false;
    // The control the keyboard goes back to once it is enabled again, while the card holds it.
    std::optional<QString> _parkedKey;
    bool _parkedRing = false;
};
