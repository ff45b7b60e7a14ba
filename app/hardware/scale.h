#pragma once

#include "domain/base/ean13.h"
#include "domain/base/json.h"
#include "domain/base/user_error.h"
#include "domain/catalog/product.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// The scale families the register can read.
enum class ScaleProtocol {
    torrey,
    mettler8217,
    continuous,
};

QString scaleProtocolKey(ScaleProtocol protocol);
// Any other text reads as torrey.
ScaleProtocol scaleProtocolFromKey(const QString &key);
QString scaleProtocolLabel(ScaleProtocol protocol);
// The single letter sent before each reading; none for a scale that sends on its own.
std::optional<char> scaleProtocolRequest(ScaleProtocol protocol);
int scaleProtocolDataBits(ScaleProtocol protocol);
bool scaleProtocolEvenParity(ScaleProtocol protocol);

// One reading of the scale.
struct ScaleReading
{
    double weightKg = 0; // may be 0 or negative
    bool stable = false;

    bool operator==(const ScaleReading &) const = default;
};

// The reading one text line holds for the protocol, or none.
std::optional<ScaleReading> parseScaleLine(ScaleProtocol protocol, const QString &line);

// Collects the scale's bytes of one reading and answers with the newest complete line that parses.
class ScaleLineCollector
{
public:
    explicit ScaleLineCollector(ScaleProtocol protocol)
        : _protocol(protocol)
    {
    }
    // The reading once one is complete; later chunks change nothing.
    std::optional<ScaleReading> add(const QByteArray &chunk);

private:
    ScaleProtocol _protocol;
    QString _buffer;
    std::optional<ScaleReading> _reading;
};

// What the value digits of a label mean.
enum class EmbeddedValue {
    weight,
    price,
};

// One decoded label of a label-printing scale.
struct ScaleLabel
{
    QString prefix;
    QString code;
    std::optional<double> weightKg;
    std::optional<qint64> priceCents;

    // The catalogue codes to try, in order, without repeats.
    QStringList candidateCodes() const;
    // The sale quantity the label stands for.
    double quantityFor(const Product &product) const;
};

// How the register's label scale is programmed.
struct EmbeddedBarcodeFormat
{
    QStringList prefixes{QStringLiteral("20"), QStringLiteral("21"), QStringLiteral("22"),
                         QStringLiteral("23"), QStringLiteral("24"), QStringLiteral("25"),
                         QStringLiteral("26"), QStringLiteral("27"), QStringLiteral("28"),
                         QStringLiteral("29"), QStringLiteral("02")};
    EmbeddedValue value = EmbeddedValue::weight;
    int codeLength = 5;

    // Never fails: a text that is no label of this format gives none.
    std::optional<ScaleLabel> decode(const QString &text) const;
    Json toJson() const;
    // Throws TypeError for a value of the wrong type.
    static EmbeddedBarcodeFormat fromJson(const Json &json);
};

// The scale settings of this register; they stay on it and are never published.
struct ScaleSettings
{
    EmbeddedBarcodeFormat barcode;
    std::optional<QString> port;
    ScaleProtocol protocol = ScaleProtocol::torrey;

    Json toJson() const;
    static ScaleSettings fromJson(const Json &json);
};

// Scans read the settings, a person rarely changes them: they are read from the file once and again
// after a save. Copies share what was read, so the register keeps one repository (its table is
// made when that one is) and hands copies to whoever reads or saves.
class ScaleSettingsRepository final
{
public:
    explicit ScaleSettingsRepository(AppDatabase &database);
    // A missing or damaged row reads as the defaults; a failing select reaches the caller.
    ScaleSettings read() const;
    void save(const ScaleSettings &settings);

private:
    struct Kept
    {
        AppDatabase &database;
        std::optional<ScaleSettings> settings;
    };

    std::shared_ptr<Kept> _kept;
};

using ProductLookupByCode = std::function<std::optional<Product>(const QString &code)>;

// A label, the product of its first candidate code the lookup finds, and the quantity.
struct ScaleLabelMatch
{
    ScaleLabel label;
    Product product;
    double quantity = 0;
};

// None when the text is no label or no candidate code finds a product; a failing lookup throws.
std::optional<ScaleLabelMatch> resolveScaleLabel(const QString &scanned, const EmbeddedBarcodeFormat &format,
                                                 const ProductLookupByCode &lookup);

// No answer from the scale in time: distinct from every other failure of a reading.
class ScaleTimeout final : public UserError
{
public:
    ScaleTimeout()
        : UserError(QStringLiteral("La báscula no contesta."))
    {
    }
};

// The device failed in the middle of a reading (a cable pulled out): unlike silence, waiting
// longer cannot help.
class ScaleDisconnected final : public UserError
{
public:
    ScaleDisconnected()
        : UserError(
            QStringLiteral("No se pudo leer la báscula: el puerto dejó de responder. Revisa el cable."))
    {
    }
};

// Opens the configured port, takes one reading within 2 s and closes the port on every way
// out. Throws StateError "No hay báscula configurada" without a port, StateError "No se pudo abrir …"
// when the port does not open, ScaleTimeout when no line gives a reading in time, ScaleDisconnected
// when the device fails while it is read.
QCoro::Task<ScaleReading> readConfiguredScale(ScaleSettings settings);
// The same with a limit of the caller's own.
QCoro::Task<ScaleReading> readConfiguredScaleWithin(ScaleSettings settings,
                                                    std::chrono::milliseconds timeout);
