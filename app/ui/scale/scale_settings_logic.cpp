/*
 * Keeps the scale settings in memory and turns each choice into a changed copy that is stored
 * first and adopted only if storing succeeds. The port listing and the test reading run as
 * detached coroutines that may outlast the object, so both check a QPointer after their await
 * before touching a member. Changes to what can be shown end in changed(), and a listener then
 * reads the new state through the getters. The free functions at the end turn a reading or an
 * exception into its text.
 */
#include "ui/scale/scale_settings_logic.h"

#include "l10n/money_format.h"
#include "services/detached_task.h"

#include <QPointer>

namespace {

QStringList prefixesForCodeLength(int codeLength)
{
    // Six-digit codes go with the single prefix 2; any other length takes the prefixes a
    // default-constructed format carries.
    if (codeLength == 6) {
        return {QStringLiteral("2")};
    }
    return EmbeddedBarcodeFormat{}.prefixes;
}

// Also the text scaleTestFailureText() looks for at the start of an error, so that the words are
// not put in front twice. Changing it here alone would bring back the doubled prefix.
const QString cannotOpenPrefix = QStringLiteral("No se pudo abrir ");

} // namespace

ScaleSettingsLogic::ScaleSettingsLogic(ScaleSettingsRepository repository, const CurrencyCatalog &currencies,
                                       SerialPortListing listing, ScaleTestReader reader, QObject *parent)
    : QObject(parent)
    , _repository(repository)
    , _currencies(currencies)
    , _listing(std::move(listing))
    , _reader(std::move(reader))
    , _settings(_repository.read())
{
}

void ScaleSettingsLogic::start()
{
    if (_started) {
        return;
    }
    _started = true;
    runDetached(loadPorts(), QStringLiteral("puertos serie"));
}

QCoro::Task<> ScaleSettingsLogic::loadPorts()
{
    QPointer<ScaleSettingsLogic> alive(this);
    QStringList ports;
    try {
        ports = co_await _listing();
    } catch (const std::exception &) {
        // A list that cannot be read shows like a machine without ports.
        ports.clear();
    }
    if (!alive) {
        co_return;
    }
    _ports = ports;
    emit changed();
}

std::optional<QString> ScaleSettingsLogic::shownPort() const
{
    // A saved port that is not listed is only left out of the answer: it stays in the settings,
    // and canTestReading() still counts it.
    if (_settings.port && _ports && _ports->contains(*_settings.port)) {
        return _settings.port;
    }
    return std::nullopt;
}

void ScaleSettingsLogic::save(const ScaleSettings &next)
{
    try {
        _repository.save(next);
    } catch (const std::exception &) {
        logDetachedFailure(QStringLiteral("guardar la báscula"), std::current_exception());
        emit saveFailed(QStringLiteral("No se pudo guardar el cambio; la báscula sigue como estaba."));
        // Sent although the settings are the same, so that a control already showing the refused
        // choice is redrawn from the stored one.
        emit changed();
        return;
    }
    _settings = next;
    emit changed();
}

void ScaleSettingsLogic::chooseValue(EmbeddedValue value)
{
    ScaleSettings next = _settings;
    next.barcode.value = value;
    save(next);
}

void ScaleSettingsLogic::chooseCodeLength(int codeLength)
{
    ScaleSettings next = _settings;
    // Anything but 6 becomes 5, so a choice that converts to 0 is stored as 5. The prefixes are
    // then taken from the corrected length, not from the argument.
    next.barcode.codeLength = codeLength == 6 ? 6 : 5;
    next.barcode.prefixes = prefixesForCodeLength(next.barcode.codeLength);
    save(next);
}

void ScaleSettingsLogic::choosePort(const QString &port)
{
    if (port.isEmpty()) {
        return;
    }
    ScaleSettings next = _settings;
    next.port = port;
    save(next);
}

void ScaleSettingsLogic::chooseProtocol(ScaleProtocol protocol)
{
    ScaleSettings next = _settings;
    next.protocol = protocol;
    save(next);
}

void ScaleSettingsLogic::testLabel(const QString &code)
{
    const std::optional<ScaleLabel> label = _settings.barcode.decode(code);
    if (!label) {
        _labelResult = QStringLiteral("No es una etiqueta de báscula con este formato");
    } else if (label->weightKg) {
        _labelResult =
            QStringLiteral("Clave %1 · %2 kg").arg(label->code, QString::number(*label->weightKg, 'f', 3));
    } else {
        // Reached only when the label has no weight, so it relies on decode() having filled in
        // priceCents.
        _labelResult = QStringLiteral("Clave %1 · %2")
                           .arg(label->code, formatMoneyCode(*label->priceCents, _currencies));
    }
    emit changed();
}

void ScaleSettingsLogic::testReading()
{
    if (!canTestReading()) {
        return;
    }
    // Set before the coroutine starts: from here canTestReading() turns a second call away until
    // readOnce() clears the flag.
    _reading = true;
    _readingResult.reset();
    emit changed();
    runDetached(readOnce(_settings), QStringLiteral("prueba de báscula"));
}

// Takes the settings by value, so a port or protocol chosen during the reading does not alter the
// test under way.
QCoro::Task<> ScaleSettingsLogic::readOnce(ScaleSettings settings)
{
    QPointer<ScaleSettingsLogic> alive(this);
    // Copied out first, because the settings are moved into the reader and a failure text may
    // still need the port's name.
    const QString port = settings.port.value_or(QString());
    QString text;
    try {
        text = scaleTestReadingText(co_await _reader(std::move(settings)));
    } catch (...) {
        text = scaleTestFailureText(port, std::current_exception());
    }
    // A screen closed meanwhile drops the result; the reader has closed the port either way.
    if (!alive) {
        co_return;
    }
    _reading = false;
    _readingResult = text;
    emit changed();
}

QString scaleTestReadingText(const ScaleReading &reading)
{
    if (!reading.stable) {
        return QStringLiteral("La báscula se está moviendo; espera a que se estabilice");
    }
    return QStringLiteral("Lectura: %1 kg").arg(QString::number(reading.weightKg, 'f', 3));
}

QString scaleTestFailureText(const QString &port, const std::exception_ptr &failure)
{
    // Rethrowing gives back the type behind the pointer. The first handler that matches wins, so
    // std::exception has to stay last or it would take the types derived from it.
    try {
        std::rethrow_exception(failure);
    } catch (const ScaleTimeout &) {
        return QStringLiteral("La báscula no contesta. Revisa el cable, el puerto y el protocolo.");
    } catch (const ScaleDisconnected &error) {
        return error.userMessage();
    } catch (const UserError &error) {
        // The port's own refusal already names it.
        if (error.userMessage().startsWith(cannotOpenPrefix)) {
            return error.userMessage();
        }
        return cannotOpenPrefix + port + QStringLiteral(": ") + error.userMessage();
    } catch (const std::exception &error) {
        return cannotOpenPrefix + port + QStringLiteral(": ") + QString::fromLocal8Bit(error.what());
    }
}
