/*
 * Checks how a scale reading or a typed weight becomes a quantity, first through three plain
 * functions and then through the weight dialog. In the dialog F2 starts a reading, whose outcome
 * fills the field or shows an error, and F12 or Return confirms what the field holds. The scale is
 * a coroutine that stops at a timer owned by the fixture, so a test must call release after F2 to
 * let the reading end. That gap is where the tests press F2 again or close the dialog.
 */
#include "ui/sale/dialogs/weight_dialog.h"

#include "bulk_dialog_fixture.h"
#include "domain/base/errors.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

TEST(WeightReading, putsAStableWeightInTheProductsUnitOrSaysWhatIsWrong)
{
    // A reading is a weight in kilograms and whether it was stable. A null text stands for an
    // empty optional, so a row with a weight also proves there is no error, and the reverse.
    struct Row
    {
        const char *name, *unit;
        ScaleReading reading;
        const char *fieldText, *error;
    };
    // For grams the weight is multiplied by 1000 and rounded: 0.3504 kg gives 350, and 0.0125 kg
    // is 12.5, which becomes 13 where rounding to even would give 12. Kilograms keep the trailing
    // zero of "0.350". An unsupported unit gets the same message as zero, even with a stable
    // weight of 1.
    const Row rows[] = {
        {"kilograms to three decimals", "kg", {0.3504, true}, "0.350", nullptr},
        {"whole grams", "g", {0.3504, true}, "350", nullptr},
        {"grams round halves up", "g", {0.0125, true}, "13", nullptr},
        {"moving", "kg", {0.3504, false}, nullptr, "La báscula se está moviendo; espera a que se estabilice"},
        {"zero", "kg", {0, true}, nullptr, "La báscula marca cero"},
        {"negative", "kg", {-0.01, true}, nullptr, "La báscula marca cero"},
        {"a unit the scale cannot give", "liter", {1, true}, nullptr, "La báscula marca cero"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const WeightReadingOutcome outcome = weightReadingOutcome(QString::fromUtf8(row.unit), row.reading);
        EXPECT_EQ(outcome.fieldText,
                  row.fieldText ? std::optional<QString>(QString::fromUtf8(row.fieldText)) : std::nullopt);
        EXPECT_EQ(outcome.error,
                  row.error ? std::optional<QString>(QString::fromUtf8(row.error)) : std::nullopt);
    }
}

TEST(WeightReading, tellsASilentScaleFromEveryOtherFailure)
{
    EXPECT_EQ(scaleFailureText(std::make_exception_ptr(ScaleTimeout())),
              QStringLiteral("La báscula no contesta. Captura el peso a mano."));
    // The type of the exception decides the message. The text inside these two is not shown to the
    // cashier; both give the same general sentence.
    for (const std::exception_ptr &failure :
         {std::make_exception_ptr(StateError(QStringLiteral("No se pudo abrir /dev/ttyUSB0"))),
          std::make_exception_ptr(std::runtime_error("garbage"))}) {
        EXPECT_EQ(scaleFailureText(failure),
                  QStringLiteral("No se pudo leer la báscula. Captura el peso a mano."));
    }
}

// A single comma is a decimal point whatever follows it, so "1,500" is 1.5 here, while the price
// field of the unknown-code form reads three digits after a comma as thousands.
TEST(WeightReading, readsTheCommaOfATypedWeightAsTheDecimalPoint)
{
    EXPECT_EQ(typedQuantity(QStringLiteral("1,5")), 1.5);
    EXPECT_EQ(typedQuantity(QStringLiteral("0,250")), 0.25);
    EXPECT_EQ(typedQuantity(QStringLiteral("1,500")), 1.5);
    EXPECT_EQ(typedQuantity(QStringLiteral(" 0.350 ")), 0.35);
    for (const char *refused : {"", "0", "-1", "abc", "nan", "inf", "1,5,0"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(typedQuantity(QString::fromUtf8(refused)));
    }
}

// A scale whose answer the test releases: each reading waits for the gate, then answers or fails.
class WeightDialogTest : public BulkDialogFixture
{
protected:
    // An empty port stands for a business with no scale set up. The read callback keeps a pointer
    // to the fixture, so the fixture must outlive any reading.
    WeightScale scale(std::optional<QString> port = QStringLiteral("/dev/ttyUSB0"))
    {
        return {.settings =
                    [port = std::move(port)] {
                        ScaleSettings settings;
                        settings.port = port;
                        return settings;
                    },
                .read = [this](const ScaleSettings &) { return fakeRead(this); }};
    }

    // The fixture is passed as a parameter because a coroutine keeps its parameters in its own
    // frame; nothing depends on the lambda that called it still existing after the wait.
    static QCoro::Task<ScaleReading> fakeRead(WeightDialogTest *test)
    {
        // Counted before the wait, so this is the number of readings started, not finished.
        ++test->readings;
        co_await qCoro(&test->gate, &QTimer::timeout);
        // Looked at after the gate opens. The stored exception is not cleared, so it serves later
        // readings too until a test replaces it.
        if (test->failure) {
            std::rethrow_exception(test->failure);
        }
        co_return test->answer;
    }

    // Call it once a reading is waiting: a timeout that fires with nobody listening is lost, and
    // the next reading would wait for another.
    void release()
    {
        gate.start(0);
        settle();
        settle();
    }

    QCoro::Task<WeightAnswer> open(Product product, bool allowByAmount, WeightScale withScale,
                                   QSize size = {1024, 768})
    {
        openWindow(size);
        // Single shot, so one release lets the gate fire once instead of on every pass of the
        // event loop.
        gate.setSingleShot(true);
        QCoro::Task<WeightAnswer> shown = WeightDialog::show(window.get(), std::move(product), allowByAmount,
                                                             std::move(withScale), currencies);
        settle();
        return shown;
    }

    QWidget *readButton() const { return window->findChild<QWidget *>(QStringLiteral("leer-bascula")); }

    QTimer gate;
    int readings = 0;
    ScaleReading answer{0.3504, true};
    std::exception_ptr failure;
};

TEST_F(WeightDialogTest, fillsTheFieldFromAStableReadingAndAddsOnlyWhenConfirmed)
{
    QCoro::Task<WeightAnswer> shown = open(bulk(18000), true, scale());
    ASSERT_TRUE(readButton());
    press(Qt::Key_F2);
    press(Qt::Key_F2);
    release();
    EXPECT_EQ(readings, 1) << "a second F2 while the first reading runs starts nothing";
    EXPECT_EQ(field(QStringLiteral("weight-field"))->text(), QStringLiteral("0.350"));
    EXPECT_EQ(QApplication::focusWidget(), field(QStringLiteral("weight-field")));
    // At 18000 cents per kilogram, 0.350 costs 6300 cents. The raw 0.3504 would give about 6307,
    // so the amount follows the rounded text in the field.
    EXPECT_EQ(text(QStringLiteral("weight-amount")), QStringLiteral("$63.00"));
    sheet(QStringLiteral("weight-1024"));
    press(Qt::Key_F12);
    const WeightAnswer result = QCoro::waitFor(std::move(shown));
    EXPECT_DOUBLE_EQ(*result.quantity, 0.35);
}

TEST_F(WeightDialogTest, showsEachFailureOfTheScaleAndKeepsWhatWasTyped)
{
    struct Row
    {
        const char *name;
        ScaleReading reading;
        std::exception_ptr failure;
        const char *error;
    };
    // The rows with an exception leave the reading empty because the fake scale throws before it
    // would answer. The others carry a null exception, which also clears the one left by the row
    // before.
    const Row rows[] = {
        {"silence",
         {},
         std::make_exception_ptr(ScaleTimeout()),
         "La báscula no contesta. Captura el peso a mano."},
        {"port missing",
         {},
         std::make_exception_ptr(StateError(QStringLiteral("No se pudo abrir"))),
         "No se pudo leer la báscula. Captura el peso a mano."},
        {"moving", {0.4, false}, nullptr, "La báscula se está moviendo; espera a que se estabilice"},
        {"zero", {0, true}, nullptr, "La báscula marca cero"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        answer = row.reading;
        failure = row.failure;
        QCoro::Task<WeightAnswer> shown = open(bulk(18000), true, scale());
        type(QStringLiteral("weight-field"), QStringLiteral("0.25"));
        press(Qt::Key_F2);
        release();
        EXPECT_EQ(text(QStringLiteral("weight-error")), QString::fromUtf8(row.error));
        // A failed reading must not cost the cashier the weight already typed by hand.
        EXPECT_EQ(field(QStringLiteral("weight-field"))->text(), QStringLiteral("0.25"));
        EXPECT_EQ(QApplication::focusWidget(), field(QStringLiteral("weight-field")));
        press(Qt::Key_Escape);
        EXPECT_FALSE(QCoro::waitFor(std::move(shown)).quantity);
    }
}

TEST_F(WeightDialogTest, offersNoScaleWithoutAPortOrForAUnitItCannotWeigh)
{
    struct Row
    {
        const char *name, *unit;
        std::optional<QString> port;
    };
    // Each row removes one condition: the first has a port but a unit that cannot be weighed, the
    // second a good unit but no port.
    const Row rows[] = {{"liter", "liter", QStringLiteral("/dev/ttyUSB0")}, {"no port", "kg", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QCoro::Task<WeightAnswer> shown =
            open(bulk(2000, QString::fromUtf8(row.unit)), false, scale(row.port));
        EXPECT_FALSE(readButton());
        // The shortcut is tried as well as the button, since F2 could start a reading with no
        // button on screen.
        press(Qt::Key_F2);
        EXPECT_EQ(readings, 0);
        type(QStringLiteral("weight-field"), QStringLiteral("1,5"));
        press(Qt::Key_F12);
        EXPECT_DOUBLE_EQ(*QCoro::waitFor(std::move(shown)).quantity, 1.5);
    }
}

TEST_F(WeightDialogTest, asksForAWeightAndShowsWhatItCosts)
{
    QCoro::Task<WeightAnswer> shown = open(bulk(18000), true, scale());
    // Confirming an empty field shows an error and leaves the dialog open, so the same task can
    // still be answered below.
    press(Qt::Key_F12);
    EXPECT_EQ(text(QStringLiteral("weight-error")), QStringLiteral("Captura el peso"));
    type(QStringLiteral("weight-field"), QStringLiteral("0.25"));
    EXPECT_EQ(text(QStringLiteral("weight-error")), QString());
    // A quarter of 18000 cents is 4500.
    EXPECT_EQ(text(QStringLiteral("weight-amount")), QStringLiteral("$45.00"));
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(*QCoro::waitFor(std::move(shown)).quantity, 0.25);
}

TEST_F(WeightDialogTest, switchesToTheAmountOnlyWhenOffered)
{
    QCoro::Task<WeightAnswer> shown = open(bulk(18000), true, scale());
    auto *byAmount = window->findChild<QWidget *>(QStringLiteral("weight-por-importe"));
    ASSERT_TRUE(byAmount && byAmount->isVisible());
    QTest::mouseClick(byAmount, Qt::LeftButton);
    settle();
    EXPECT_TRUE(QCoro::waitFor(std::move(shown)).switchToAmount);

    QCoro::Task<WeightAnswer> fromStepper = open(bulk(18000), false, scale());
    // When the switch is not allowed the button is not created at all, rather than hidden.
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("weight-por-importe")));
    press(Qt::Key_Escape);
    QCoro::waitFor(std::move(fromStepper));
}

TEST_F(WeightDialogTest, aReadingThatEndsAfterTheDialogClosedChangesNothing)
{
    QCoro::Task<WeightAnswer> shown = open(bulk(18000), true, scale());
    press(Qt::Key_F2);
    press(Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(std::move(shown)).quantity);
    // The reading was still waiting at the gate when the dialog closed. Releasing it now makes it
    // finish with no dialog left to fill, which must do no harm and start no second reading.
    release();
    EXPECT_EQ(readings, 1);
}
