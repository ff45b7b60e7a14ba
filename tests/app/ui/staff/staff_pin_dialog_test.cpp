/*
 * Drives the dialog that replaces a cashier's PIN, once cancelled and once saved, and judges both
 * by which PIN the repository accepts afterwards.
 */
#include "ui/staff/staff_pin_dialog.h"

#include "app/ui/access/access_fixture.h"
#include "data/cashiers/cashier_repository.h"

class StaffPinDialogTest : public AccessTest
{
protected:
    void open(const Cashier &person)
    {
        // The dialog is still waiting for its user when open() returns, so the task stays in the
        // fixture until answer() collects it.
        _task = std::make_unique<QCoro::Task<bool>>(StaffPinDialog::show(openWindow(), store(), person));
        settle();
        ASSERT_TRUE(find(QStringLiteral("staff-pin-dialog")));
    }

    bool answer()
    {
        EXPECT_TRUE(eventually([&] { return _task->isReady(); }));
        // The result is moved out of the task, so one open() allows one answer().
        return waitForTask(std::move(*_task));
    }

    std::unique_ptr<QCoro::Task<bool>> _task;
};

TEST_F(StaffPinDialogTest, cancelKeepsTheOldPinAndGuardarStoresTheNewOne)
{
    const Cashier ana = make("Ana", "1111");
    open(ana);
    QTest::mouseClick(find(QStringLiteral("staff-new-pin-cancel")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(answer());
    EXPECT_TRUE(waitForTask(store().verifyPinOf(ana.id, QStringLiteral("1111"))));

    open(ana);
    typeInto(field("staff-new-pin"), QStringLiteral("4321"));
    QTest::mouseClick(find(QStringLiteral("staff-new-pin-save")), Qt::LeftButton);
    EXPECT_TRUE(answer());
    EXPECT_TRUE(waitForTask(store().verifyPinOf(ana.id, QStringLiteral("4321"))));
    EXPECT_FALSE(waitForTask(store().verifyPinOf(ana.id, QStringLiteral("1111"))));
}
