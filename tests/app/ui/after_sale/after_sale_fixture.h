/*
 * Gives the after-sale dialog tests a window, ready-made sales and refunds, authorisations with
 * and without rights, and helpers that act on widgets by key. A test builds its records with the
 * static helpers, opens a dialog over them, then clicks, presses or types. Those actions let the
 * event loop settle and sweep deleted widgets before they return, so the next lookup sees the
 * dialog as it is now. Amounts are whole cents.
 */
#pragma once

#include "app/ui/access/access_fixture.h"
#include "data/history/sale_record.h"
#include "domain/cash/currency_catalog.h"
#include "ui/access/permission_gate.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>

// A window with the overlay and the cashier store, and the sales the dialogs are opened over.
class AfterSaleTest : public AccessTest
{
protected:
    static SoldLine line(const char *productId, const char *description, double quantity, qint64 unitPrice,
                         qint64 discount = 0)
    {
        return {QString::fromLatin1(productId),
                QString::fromUtf8(description),
                quantity,
                unitPrice,
                discount,
                {}};
    }

    static SaleRecord sale(std::vector<SoldLine> lines, std::vector<SalePaymentRecord> payments = {})
    {
        SaleRecord record;
        record.id = QStringLiteral("sale-1");
        record.receiptNumber = QStringLiteral("A-0042");
        record.occurredAt = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
        record.lines = std::move(lines);
        // The total is summed from the lines first, because the default payment and the payload
        // below are both built from it.
        for (const SoldLine &sold : record.lines) {
            record.total += sold.amount();
        }
        // Without payments the sale counts as paid in full in cash. Payments that are passed in
        // are taken as they are and are not compared with the total.
        record.payments = payments.empty()
                              ? std::vector<SalePaymentRecord>{{QStringLiteral("cash"), record.total, {}}}
                              : std::move(payments);
        // A stored sale always has its payload: a reprint is rebuilt from it.
        record.payload = Json{{"lines", Json::array()}, {"payments", Json::array()}, {"total", record.total}};
        // Repeats the lines and payments in the payload, so that the record and its JSON describe
        // the same sale. A test that edits the record afterwards has to change both.
        for (const SoldLine &sold : record.lines) {
            record.payload["lines"].push_back(Json{{"productId", sold.productId.toStdString()},
                                                   {"description", sold.description.toStdString()},
                                                   {"quantity", sold.quantity},
                                                   {"unitPrice", sold.unitPrice},
                                                   {"discount", sold.discount}});
        }
        for (const SalePaymentRecord &payment : record.payments) {
            record.payload["payments"].push_back(
                Json{{"method", payment.method.toStdString()}, {"amount", payment.amount}});
        }
        return record;
    }

    // Splits the refund between the customer's credit and cash: an amount of 5000 with 2000 of
    // credit leaves 3000 in cash. The credit must not exceed the amount, or the cash part turns
    // negative.
    static RefundRecord refundOf(const char *productId, double quantity, qint64 amount, qint64 credit = 0)
    {
        RefundRecord refund;
        refund.lines = {{QString::fromLatin1(productId), quantity, amount}};
        refund.creditAmount = credit;
        refund.cashAmount = amount - credit;
        return refund;
    }

    // A plain cashier who may neither refund nor void; authorisations go to the test's callback.
    SaleAuthorization
    withoutRights(bool askNumber,
                  std::function<std::optional<Cashier>(std::optional<qint64>, QString)> answer)
    {
        SaleAuthorization authorization;
        authorization.cashier = someone("c1", "Beto");
        authorization.askNumber = askNumber;
        // The lambda returns the task of answerNow and is no coroutine itself, so its captures are
        // not needed once it has returned. It does hold this, so the authorisation must not be
        // used after the fixture is gone.
        authorization.authorizeCallback = [this,
                                           answer](std::optional<qint64> number, QString pin,
                                                   CashierPermission) -> QCoro::Task<std::optional<Cashier>> {
            // Counted before the answer is worked out, so refused attempts count too.
            ++authorizeCalls;
            return answerNow(answer(number, std::move(pin)));
        };
        return authorization;
    }

    // Sets no callback, since the owner's role is meant to allow the action without asking
    // anybody.
    static SaleAuthorization owner()
    {
        SaleAuthorization authorization;
        authorization.cashier = someone("o1", "Dueña");
        authorization.cashier.role = CashierRole::owner;
        return authorization;
    }

    // Finishes without suspending, so the task is ready as soon as it is returned.
    static QCoro::Task<std::optional<Cashier>> answerNow(std::optional<Cashier> who) { co_return who; }

    // Looks for a label first and then for a note under the same key. An empty result can mean an
    // empty text or no such widget, and hidden widgets are read too.
    QString textOf(const char *key) const
    {
        if (auto *label = find<LTextLabel>(QString::fromLatin1(key))) {
            return label->text();
        }
        if (auto *note = find<LNote>(QString::fromLatin1(key))) {
            return note->text();
        }
        return QString();
    }

    void click(const QString &key)
    {
        QWidget *target = find(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settleAndSweep();
    }
    void click(const char *key) { click(QString::fromLatin1(key)); }

    void press(Qt::Key key)
    {
        // Shortcuts are sent to the window when no widget has the focus.
        QWidget *target = focused() != nullptr ? focused() : _window.get();
        QTest::keyClick(target, key);
        settleAndSweep();
    }

    // Types into what is already there and does not clear it. Select the text first to replace it.
    void typeIn(const char *key, const QString &text)
    {
        QLineEdit *edit = field(key);
        ASSERT_NE(edit, nullptr) << key;
        edit->setFocus();
        typeInto(edit, text);
        settleAndSweep();
    }

    // Dialogs rebuild their parts and close with deleteLater: sweep the leftovers so that a key is
    // found on what is on screen now.
    void settleAndSweep()
    {
        settle();
        // Deferred deletes wait until control returns to the event loop, so they are sent by hand
        // here; nullptr means for every object. The second settle handles what the deletions set
        // off.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    // False for a widget that does not exist as well as for a disabled one.
    bool enabled(const char *key) const
    {
        QWidget *widget = find(QString::fromLatin1(key));
        return widget != nullptr && widget->isEnabled();
    }

    CurrencyCatalog currencies;
    // Starts at zero in each test, because the test framework builds a new fixture for each one.
    int authorizeCalls = 0;
};
