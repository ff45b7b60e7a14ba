// The toast that ends a charge: how long it stays and the after-sale button it may carry.
#include "ui/sale/screen/sale_checkout.h"

#include "app/ui/sale/sale_fixture.h"
#include "ui/design/overlay/l_toast.h"

#include <chrono>
#include <vector>

namespace {

// Swaps the overlay's timers for ones that only record their duration, so the tests can check how
// long a toast would stay without waiting for it.
class CompletionToast : public SaleFixture
{
protected:
    // The overlay's timers are only written down: a toast then stays until the test looks.
    class NotedTimer final : public LTimerHandle
    {
    };

    void noteToastTimers()
    {
        // The callback is dropped, so no timer set through here ever closes a toast. The handle is
        // still returned because the overlay expects to own one.
        LOverlay::of(window.get())
            ->setTimers([this](std::chrono::milliseconds duration, const std::function<void()> &) {
                durations.push_back(duration);
                return std::unique_ptr<LTimerHandle>(new NotedTimer);
            });
    }

    static CheckoutCompletion completion(CompletionStatus status)
    {
        CheckoutCompletion done;
        done.status = status;
        done.receiptNumber = QStringLiteral("A-000001");
        done.toast = CheckoutMessage{QStringLiteral("Cobrado A-000001 · Sin cambio"), CheckoutTone::good};
        return done;
    }

    // One entry for each timer asked for since the last clear(), in order.
    std::vector<std::chrono::milliseconds> durations;
};

} // namespace

TEST_F(CompletionToast, staysLongerWhenItOffersTheAfterSaleAction)
{
    int runs = 0;
    SaleAction invoice{.id = QStringLiteral("invoice"), .label = QStringLiteral("Pedir factura")};
    // Captures runs by reference, so the copies of the action handed to each toast all count into
    // the same variable.
    invoice.run = [&runs](QWidget *, std::optional<int>) -> QCoro::Task<> {
        ++runs;
        return done();
    };
    struct Row
    {
        const char *name;
        CompletionStatus status;
        bool withAction;
        std::chrono::milliseconds duration;
        bool button;
    };
    // The action doubles the stay from 4 to 8 seconds, also when the sale was recorded with
    // errors. A failed charge gets 3 seconds and no button, even though an action is passed in.
    const Row rows[] = {
        {"recorded", CompletionStatus::recorded, false, std::chrono::seconds(4), false},
        {"recorded, after-sale action", CompletionStatus::recorded, true, std::chrono::seconds(8), true},
        {"recorded with errors, after-sale action", CompletionStatus::recordedWithErrors, true,
         std::chrono::seconds(8), true},
        {"not recorded", CompletionStatus::failed, true, std::chrono::seconds(3), false},
    };
    open();
    noteToastTimers();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the previous row's timers, so that a size of 1 below means this toast asked for
        // exactly one.
        durations.clear();
        showCompletionToast(screen, completion(row.status),
                            row.withAction ? std::optional<SaleAction>(invoice) : std::nullopt);
        settle();
        ASSERT_EQ(durations.size(), 1u);
        EXPECT_EQ(durations.front(), row.duration);
        QAbstractButton *button = nullptr;
        // Toasts of earlier rows never time out here and may have left a button with the same
        // name, so only a visible one counts.
        for (auto *found : window->findChildren<QAbstractButton *>(QStringLiteral("after-sale-invoice"))) {
            if (found->isVisible()) {
                button = found;
            }
        }
        EXPECT_EQ(button != nullptr, row.button);
        if (button != nullptr) {
            EXPECT_EQ(button->text(), QStringLiteral("Pedir factura"));
            // The counter runs on across the rows, so the click is measured against its value just
            // before.
            const int before = runs;
            QTest::mouseClick(button, Qt::LeftButton);
            settle();
            EXPECT_EQ(runs, before + 1) << "the button runs the action once";
        }
    }
}
