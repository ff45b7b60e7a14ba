#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

class UncaughtErrorChannel;

// A critical or fatal message of the toolkit (a layout, painting or object error it reported
// instead of throwing), carried as an error so that it counts like any other.
class ToolkitError final : public std::runtime_error
{
public:
    explicit ToolkitError(const QString &message);
};

// The program's two error hooks: the toolkit's critical and fatal messages, and exceptions that
// escaped an event handler (the host hands those over). Both pass the error to the current sink
// and then to whatever handled it before; neither ends the program. Installed once, they stay until
// uninstalled; the sink changes as the services that count errors come and go.
namespace ErrorHooks {

using Sink = std::function<void(std::exception_ptr)>;

// Installs both hooks the first time; later calls only change the sink. The channel may be none
// when the host cannot catch escaped errors.
void install(UncaughtErrorChannel *uncaughtErrors, Sink sink);
// An empty sink sends errors nowhere, the previous handlers still run.
void setSink(Sink sink);
// Hands both hooks back to the handlers they found, so that the next install starts afresh (with
// another channel, perhaps). The channel given to install must still be alive.
void uninstall();

} // namespace ErrorHooks
