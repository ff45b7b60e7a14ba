/*
 * Tests the two dialogs that set a PIN: the one that registers the first person and the one that
 * changes an existing PIN. Both ask for the PIN twice and check the input before calling the
 * callback that stores it. The tests replace that callback to count calls, hold a save open or
 * make it fail, and one test lets it write to the real store. A dialog stays open after a refusal,
 * so it has to succeed or be closed before its task is awaited.
 */
#include "access_fixture.h"
#include "domain/business/cashier_rule.h"
#include "ui/access/first_person_dialog.h"
#include "ui/access/new_pin_dialog.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QCoro/QCoroSignal>

namespace {

class Held : public QObject
{
    Q_OBJECT

signals:
    void release();
};

// Keeps a creation unfinished until release is emitted, so a test can look at the dialog while it
// is saving. The person is held by value in the coroutine meanwhile.
QCoro::Task<Cashier> createLater(Held *held, Cashier created)
{
    co_await qCoro(held, &Held::release);
    co_return created;
}

QCoro::Task<Cashier> refuseCreation()
{
    throw CashierRuleError(CashierRule::nameRequired);
    // The co_return makes this a coroutine, so the refusal reaches the dialog when it awaits the
    // task and not while it calls the callback.
    co_return Cashier{};
}

// Fails in one of two ways, with a rule of the domain or with a general error, so one test can
// compare how the dialog treats them.
QCoro::Task<> refuseChange(bool asRule)
{
    if (asRule) {
        throw CashierRuleError(CashierRule::pinMustBeFourDigits);
    }
    throw std::runtime_error("disco lleno");
    co_return;
}

class PinDialogs : public AccessTest
{
protected:
    // Replaces what the field holds. The old text goes by selecting it and pressing Backspace, so
    // the field sees an edit like the cashier's. A failed assertion leaves only this helper, and
    // the test goes on.
    void fill(const char *key, const QString &text)
    {
        QLineEdit *input = field(key);
        ASSERT_TRUE(input) << key;
        input->setFocus();
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        typeInto(input, text);
    }

    QString errorOf(const char *key) const
    {
        auto *label = find<LTextLabel>(QString::fromLatin1(key));
        return label != nullptr && label->isVisible() ? label->text() : QString();
    }
};

} // namespace

TEST_F(PinDialogs, firstPersonNeedsNamesAndTheSamePinTwice)
{
    // Counts calls of the creation callback. It must stay at zero through the table of bad input,
    // since a dialog that stored first and checked later would show the same messages.
    int created = 0;
    Held held;
    QCoro::Task<std::optional<Cashier>> answer = FirstPersonDialog::show(
        openWindow(),
        [&](const QString &, const QString &, const QString &) {
            ++created;
            return createLater(&held, someone("c-1", "Rosa"));
        },
        PersonRecordHome::thisRegister);
    settle();
    struct Row
    {
        const char *name, *given, *surnames, *pin, *again, *error;
    };
    // Three spaces count as a blank name. In the third row the letter is dropped and 12 remains,
    // so the error is the one for a short PIN.
    const Row rows[] = {
        {"blank names", "   ", "Pérez", "1234", "1234", "Captura los nombres"},
        {"three digits", "Rosa", "", "123", "123", "El PIN son 4 números"},
        {"letters never enter", "Rosa", "", "12a", "12a", "El PIN son 4 números"},
        {"one digit differs", "Rosa", "", "1234", "1235", "Los dos PIN no coinciden"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Names hold accents, so they are read as UTF-8. The PINs are plain ASCII.
        fill("alta-nombres", QString::fromUtf8(row.given));
        fill("alta-apellidos", QString::fromUtf8(row.surnames));
        fill("alta-pin", QString::fromLatin1(row.pin));
        fill("alta-pin-otra-vez", QString::fromLatin1(row.again));
        QTest::keyClick(field("alta-pin-otra-vez"), Qt::Key_Return);
        EXPECT_EQ(errorOf("alta-error"), QString::fromUtf8(row.error));
    }
    EXPECT_EQ(created, 0) << "nothing is stored";
    fill("alta-pin", QStringLiteral("12345"));
    EXPECT_EQ(field("alta-pin")->text(), QStringLiteral("1234")) << "at most four digits";

    // The last row left Rosa, no surnames and 1235 in the repeat field. Correcting the repeat to
    // 1234 makes the form valid, which also shows that surnames may stay empty.
    fill("alta-pin-otra-vez", QStringLiteral("1234"));
    QTest::keyClick(field("alta-pin-otra-vez"), Qt::Key_Return);
    // The first Enter started a save that waits on held, so this one arrives while the dialog is
    // busy.
    QTest::keyClick(field("alta-pin-otra-vez"), Qt::Key_Return);
    EXPECT_EQ(created, 1) << "Enter during a save starts no second person";
    auto *save = find<LPrimaryButton>(QStringLiteral("alta-guardar"));
    EXPECT_EQ(save->spec().label, QStringLiteral("Guardando…"));
    EXPECT_FALSE(save->isEnabled());
    emit held.release();
    const std::optional<Cashier> person = waitForTask(std::move(answer));
    ASSERT_TRUE(person);
    EXPECT_EQ(person->id, QStringLiteral("c-1"));
}

// The input passes the dialog's own checks, so the error can only come from the callback. The
// dialog shows the rule's own message and can be used again.
TEST_F(PinDialogs, firstPersonShowsTheStoresRefusalAndKeepsTheFields)
{
    QCoro::Task<std::optional<Cashier>> answer = FirstPersonDialog::show(
        openWindow(), [](const QString &, const QString &, const QString &) { return refuseCreation(); },
        PersonRecordHome::panel);
    settle();
    fill("alta-nombres", QStringLiteral("Rosa"));
    fill("alta-pin", QStringLiteral("1234"));
    fill("alta-pin-otra-vez", QStringLiteral("1234"));
    QTest::mouseClick(find(QStringLiteral("alta-guardar")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !errorOf("alta-error").isEmpty(); }));
    EXPECT_EQ(errorOf("alta-error"), CashierRuleError(CashierRule::nameRequired).userMessage());
    EXPECT_EQ(field("alta-nombres")->text(), QStringLiteral("Rosa"));
    EXPECT_TRUE(find(QStringLiteral("alta-guardar"))->isEnabled());
    QTest::mouseClick(find(QStringLiteral("alta-cancelar")), Qt::LeftButton);
    EXPECT_FALSE(waitForTask(std::move(answer)));
}

TEST_F(PinDialogs, newPinIsCheckedThenStored)
{
    const Cashier ana = make("Ana", "1234");
    QCoro::Task<bool> answer = NewPinDialog::show(openWindow(), ana, [this](QString id, QString pin) {
        return store().changePin(std::move(id), std::move(pin));
    });
    settle();
    EXPECT_EQ(focused(), field("nuevo-pin"));
    struct Row
    {
        const char *name, *pin, *again, *error;
    };
    const Row rows[] = {{"three digits", "567", "567", "El PIN son 4 números"},
                        {"one digit differs", "5678", "5679", "Los dos PIN no coinciden"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fill("nuevo-pin", QString::fromLatin1(row.pin));
        fill("nuevo-pin-otra-vez", QString::fromLatin1(row.again));
        QTest::keyClick(field("nuevo-pin-otra-vez"), Qt::Key_Return);
        EXPECT_EQ(errorOf("nuevo-pin-error"), QString::fromUtf8(row.error));
    }
    // The first field still holds 5678 from the last row, so only the repeat has to change for the
    // two to match.
    fill("nuevo-pin-otra-vez", QStringLiteral("5678"));
    QTest::mouseClick(find(QStringLiteral("nuevo-pin-guardar")), Qt::LeftButton);
    EXPECT_TRUE(waitForTask(std::move(answer)));
    // Looks the person up by the new PIN, which proves that the change reached the store and not
    // just that the dialog answered true.
    EXPECT_EQ(waitForTask(store().findByPin(QStringLiteral("5678")))->id, ana.id);
}

TEST_F(PinDialogs, aRefusedPinChangeKeepsTheDialogOpenWithAMessage)
{
    // Both kinds of failure lead to the same general message here, unlike the first person's
    // dialog, which shows the text of the rule.
    for (const bool asRule : {true, false}) {
        SCOPED_TRACE(asRule ? "a rule of the store" : "any other failure");
        QCoro::Task<bool> answer =
            NewPinDialog::show(openWindow(), someone("c-1"),
                               [asRule](const QString &, const QString &) { return refuseChange(asRule); });
        settle();
        fill("nuevo-pin", QStringLiteral("5678"));
        fill("nuevo-pin-otra-vez", QStringLiteral("5678"));
        QTest::keyClick(field("nuevo-pin-otra-vez"), Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return !errorOf("nuevo-pin-error").isEmpty(); }));
        EXPECT_EQ(errorOf("nuevo-pin-error"), QStringLiteral("No se pudo guardar el PIN."));
        QTest::keyClick(field("nuevo-pin-otra-vez"), Qt::Key_Escape);
        EXPECT_FALSE(waitForTask(std::move(answer))) << "Esc abandons the change";
    }
}

#include "pin_dialogs_test.moc"
