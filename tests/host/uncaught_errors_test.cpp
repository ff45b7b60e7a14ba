/*
 * Checks that UncaughtErrorRelay stops exceptions at the edge of event delivery. deliver runs a
 * callable and passes on its answer; if it throws, the error goes to the current handler and the
 * answer is true. report hands an error over directly, and setHandler swaps the handler and
 * returns the one before.
 */
#include "uncaught_errors.h"

#include "support/exception_message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class FailingReceiver final : public QObject
{
public:
    bool event(QEvent *event) override
    {
        // Only the test's own event fails; others keep the normal handling.
        if (event->type() == QEvent::User) {
            throw std::runtime_error("pantalla rota");
        }
        return QObject::event(event);
    }
};

} // namespace

TEST(UncaughtErrorRelay, anErrorLeavingAnEventHandlerReachesTheHandlerAndTheEventCountsAsHandled)
{
    UncaughtErrorRelay relay;
    QStringList seen;
    relay.setHandler([&seen](const std::exception_ptr &error) { seen.append(messageOf(error)); });

    // Through the toolkit's own delivery, as the host's application object does it.
    FailingReceiver receiver;
    QEvent event(QEvent::User);
    // The exception crosses notify before it reaches deliver, which is the path a real handler's
    // error takes.
    const bool handled = relay.deliver(
        [&receiver, &event] { return QCoreApplication::instance()->notify(&receiver, &event); });
    EXPECT_TRUE(handled);
    EXPECT_EQ(seen, QStringList{QStringLiteral("pantalla rota")});

    // A delivery that does not fail keeps its own answer.
    EXPECT_FALSE(relay.deliver([] { return false; }));
    EXPECT_EQ(seen.size(), 1);
}

TEST(UncaughtErrorRelay, aNewHandlerGetsThePreviousOneAndAFailingHandlerDoesNotEscape)
{
    UncaughtErrorRelay relay;
    // Before the application installs its own, the host writes the error down itself.
    const UncaughtErrorChannel::Handler hostDefault = relay.setHandler(
        [](const std::exception_ptr &) { throw std::logic_error("el manejador también falla"); });
    EXPECT_TRUE(static_cast<bool>(hostDefault));

    // Two errors in a row: the callable throws, then the handler does too, and the answer is still
    // true. The lambda spells out bool because a body that only throws would deduce void.
    EXPECT_TRUE(relay.deliver([]() -> bool { throw std::runtime_error("primero"); }));
    // The handler throws whatever it is given, so this checks that report contains its error as
    // well.
    relay.report(nullptr);

    int calls = 0;
    const UncaughtErrorChannel::Handler failing =
        relay.setHandler([&calls](const std::exception_ptr &) { ++calls; });
    EXPECT_TRUE(static_cast<bool>(failing));
    relay.report(std::make_exception_ptr(std::runtime_error("segundo")));
    // Just one call: the replaced handler no longer takes part.
    EXPECT_EQ(calls, 1);
}
