/*
 * Reads weights from a scale in two ways: from the text lines it sends and from the barcodes it
 * prints on labels. Serial bytes gather in ScaleLineCollector, which hands complete lines to
 * parseScaleLine. A scanned code goes through resolveScaleLabel, which decodes it, looks up a
 * product and works out the quantity. ScaleSettings holds the port, protocol and label format, and
 * its repository keeps them as JSON in a single table row, cached after the first read.
 */
#include "hardware/scale.h"

#include "data/database/app_database.h"
#include "domain/base/errors.h"
#include "domain/base/money.h"

#include <QRegularExpression>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>

// These keys are what the settings store, so renaming one makes saved settings fall back to
// torrey.
QString scaleProtocolKey(ScaleProtocol protocol)
{
    switch (protocol) {
    case ScaleProtocol::torrey:
        return QStringLiteral("torrey");
    case ScaleProtocol::mettler8217:
        return QStringLiteral("mettler8217");
    case ScaleProtocol::continuous:
        return QStringLiteral("continuous");
    }
    return QStringLiteral("torrey");
}

// Searches through scaleProtocolKey, so both directions share one set of names. A new protocol
// must join this list too, or its saved key reads back as torrey.
ScaleProtocol scaleProtocolFromKey(const QString &key)
{
    for (const ScaleProtocol protocol :
         {ScaleProtocol::torrey, ScaleProtocol::mettler8217, ScaleProtocol::continuous}) {
        if (scaleProtocolKey(protocol) == key) {
            return protocol;
        }
    }
    return ScaleProtocol::torrey;
}

QString scaleProtocolLabel(ScaleProtocol protocol)
{
    switch (protocol) {
    case ScaleProtocol::torrey:
        return QStringLiteral("Torrey (EQ / L-EQ / PCR)");
    case ScaleProtocol::mettler8217:
        return QStringLiteral("Mettler Toledo 8217");
    case ScaleProtocol::continuous:
        return QStringLiteral("Continuo (Rhino y genéricas)");
    }
    return {};
}

std::optional<char> scaleProtocolRequest(ScaleProtocol protocol)
{
    switch (protocol) {
    case ScaleProtocol::torrey:
        return 'P';
    case ScaleProtocol::mettler8217:
        return 'W';
    case ScaleProtocol::continuous:
        return std::nullopt;
    }
    return std::nullopt;
}

// The 7 data bits of mettler8217 go together with the even parity below; the other protocols use 8
// bits without even parity.
int scaleProtocolDataBits(ScaleProtocol protocol)
{
    return protocol == ScaleProtocol::mettler8217 ? 7 : 8;
}

bool scaleProtocolEvenParity(ScaleProtocol protocol)
{
    return protocol == ScaleProtocol::mettler8217;
}

std::optional<ScaleReading> parseScaleLine(ScaleProtocol protocol, const QString &line)
{
    QString clean = line;
    for (QChar &character : clean) {
        // Control characters become spaces instead of vanishing, so the fields they separate do
        // not run together.
        if (character.unicode() < 32) {
            character = QLatin1Char(' ');
        }
    }
    clean = clean.trimmed();
    if (clean.isEmpty()) {
        return std::nullopt;
    }
    if (protocol == ScaleProtocol::mettler8217) {
        // A status answer instead of a weight: it counts as a reading, but an unstable one of
        // zero, so the caller can tell it from a line that makes no sense.
        if (clean.startsWith(QLatin1Char('?'))) {
            return ScaleReading{0, false};
        }
        static const QRegularExpression notNumber(QStringLiteral("[^0-9.\\-]"));
        // Drops units and other letters: "00.450 kg" leaves "00.450", which reads as 0.45. A line
        // without digits leaves nothing to convert and gives none.
        const QString digits = QString(clean).remove(notNumber);
        bool read = false;
        const double kilograms = digits.toDouble(&read);
        if (!read || !std::isfinite(kilograms)) {
            return std::nullopt;
        }
        return ScaleReading{kilograms, true};
    }
    // Takes the first number in the line, with an optional sign before it and unit after it.
    // Without a unit the number is taken as kilograms.
    static const QRegularExpression weight(QStringLiteral("([-+]?)\\s*(\\d+(?:\\.\\d+)?)\\s*(kg|g|lb)?"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = weight.match(clean);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    double kilograms = match.captured(2).toDouble();
    if (match.captured(1) == QLatin1String("-")) {
        kilograms = -kilograms;
    }
    const QString unit = match.captured(3).toLower();
    if (unit == QLatin1String("g")) {
        kilograms /= 1000.0;
    } else if (unit == QLatin1String("lb")) {
        kilograms *= 0.45359237;
    }
    // Rounds to whole grams: "2 lb" is 0.90718474 kg and becomes 0.907.
    kilograms = static_cast<double>(roundToInt64(kilograms * 1000.0)) / 1000.0;
    // Marks of a weight still moving: US or M as whole words, or a word that begins with MOT.
    // "US,GS,0.450kg" is therefore unstable, while a line with none of them counts as stable.
    static const QRegularExpression moving(QStringLiteral("\\bUS\\b|\\bM\\b|\\bMOT"),
                                           QRegularExpression::CaseInsensitiveOption);
    return ScaleReading{kilograms, !moving.match(clean).hasMatch()};
}

// Once a line has parsed, that reading is returned for good, so each new reading needs a new
// collector. Latin-1 maps every byte to one character, so a chunk may end anywhere.
std::optional<ScaleReading> ScaleLineCollector::add(const QByteArray &chunk)
{
    _buffer += QString::fromLatin1(chunk);
    if (_reading) {
        return _reading;
    }
    // Text after the last break may be half a number, so it waits for more: "0.100kg\r\n0.4" gives
    // 0.1, not 0.4.
    const qsizetype lastBreak =
        std::max(_buffer.lastIndexOf(QLatin1Char('\r')), _buffer.lastIndexOf(QLatin1Char('\n')));
    if (lastBreak < 0) {
        return std::nullopt;
    }
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    const QStringList lines = _buffer.left(lastBreak).split(breaks);
    // Goes from the newest line back, passing over blank and unreadable ones until one parses.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->trimmed().isEmpty()) {
            continue;
        }
        if (std::optional<ScaleReading> reading = parseScaleLine(_protocol, *line)) {
            _reading = reading;
            break;
        }
    }
    return _reading;
}

// Prefix and code fill the first seven digits, the value the next five, and the check digit ends
// the code. With the defaults 2012345012509 splits into prefix 20, code 12345 and value 01250,
// which is 1.25 kg or, for a price format, 1250 cents. A codeLength of 6 leaves a one-digit
// prefix, which the list must then contain.
std::optional<ScaleLabel> EmbeddedBarcodeFormat::decode(const QString &text) const
{
    const QString code = text.trimmed();
    if (!isValidEan13(code)) {
        return std::nullopt;
    }
    const int prefixLength = 7 - codeLength;
    const QString prefix = code.left(prefixLength);
    if (!prefixes.contains(prefix)) {
        return std::nullopt;
    }
    ScaleLabel label;
    label.prefix = prefix;
    label.code = code.mid(prefixLength, codeLength);
    const int value = code.mid(7, 5).toInt();
    // The local value hides the member of the same name, hence this->. Exactly one of weight and
    // price is set, and quantityFor relies on that.
    if (this->value == EmbeddedValue::weight) {
        label.weightKg = value / 1000.0;
    } else {
        label.priceCents = value;
    }
    return label;
}

Json EmbeddedBarcodeFormat::toJson() const
{
    Json list = Json::array();
    for (const QString &prefix : prefixes) {
        list.push_back(prefix.toStdString());
    }
    return Json{{"prefixes", list},
                {"value", value == EmbeddedValue::price ? "price" : "weight"},
                {"codeLength", codeLength}};
}

// A missing or null field keeps its default.
EmbeddedBarcodeFormat EmbeddedBarcodeFormat::fromJson(const Json &json)
{
    EmbeddedBarcodeFormat format;
    if (json.contains("prefixes") && !json["prefixes"].is_null()) {
        if (!json["prefixes"].is_array()) {
            throw TypeError(QStringLiteral("prefixes"), QStringLiteral("los prefijos deben ser una lista"));
        }
        // A given list replaces the default prefixes instead of extending them; an empty one makes
        // decode reject every code.
        format.prefixes.clear();
        for (const Json &prefix : json["prefixes"]) {
            if (!prefix.is_string()) {
                throw TypeError(QStringLiteral("prefixes"), QStringLiteral("un prefijo debe ser texto"));
            }
            format.prefixes.append(QString::fromStdString(prefix.get<std::string>()));
        }
    }
    // Anything but the text "price" means weight, whatever its type.
    format.value =
        json.contains("value") && json["value"] == "price" ? EmbeddedValue::price : EmbeddedValue::weight;
    if (json.contains("codeLength") && !json["codeLength"].is_null()) {
        if (!json["codeLength"].is_number_integer()) {
            throw TypeError(QStringLiteral("codeLength"), QStringLiteral("la longitud debe ser un entero"));
        }
        // Only 5 and 6 are possible lengths; any other integer becomes 5.
        format.codeLength = json["codeLength"].get<qint64>() == 6 ? 6 : 5;
    }
    return format;
}

// For prefix 20 and code 00123 the order is 00123, 123, 2000123. At least one digit stays, so
// 00000 shortens to 0.
QStringList ScaleLabel::candidateCodes() const
{
    QString withoutZeros = code;
    while (withoutZeros.size() > 1 && withoutZeros.startsWith(QLatin1Char('0'))) {
        withoutZeros.remove(0, 1);
    }
    QStringList candidates;
    for (const QString &candidate : {code, withoutZeros, prefix + code}) {
        if (!candidates.contains(candidate)) {
            candidates.append(candidate);
        }
    }
    return candidates;
}

double ScaleLabel::quantityFor(const Product &product) const
{
    if (weightKg) {
        return *weightKg;
    }
    // A product without a positive price cannot turn an amount into a quantity, and this also
    // avoids dividing by zero.
    if (product.price <= 0) {
        return 0;
    }
    // Both amounts are in the same unit, so their ratio is the quantity, rounded to thousandths: a
    // label of 4550 for a product priced 9100 gives 0.5.
    const double thousandths = static_cast<double>(*priceCents) * 1000.0 / static_cast<double>(product.price);
    return static_cast<double>(roundToInt64(thousandths)) / 1000.0;
}

Json ScaleSettings::toJson() const
{
    return Json{{"barcode", barcode.toJson()},
                {"port", port ? Json(port->toStdString()) : Json(nullptr)},
                {"protocol", scaleProtocolKey(protocol).toStdString()}};
}

// A port of the wrong type throws, but a protocol that is no text or is unknown quietly stays
// torrey.
ScaleSettings ScaleSettings::fromJson(const Json &json)
{
    if (!json.is_object()) {
        throw TypeError(QString(), QStringLiteral("los ajustes de la báscula deben ser un objeto"));
    }
    ScaleSettings settings;
    if (json.contains("barcode") && !json["barcode"].is_null()) {
        if (!json["barcode"].is_object()) {
            throw TypeError(QStringLiteral("barcode"),
                            QStringLiteral("el formato de etiqueta debe ser un objeto"));
        }
        settings.barcode = EmbeddedBarcodeFormat::fromJson(json["barcode"]);
    }
    if (json.contains("port") && !json["port"].is_null()) {
        if (!json["port"].is_string()) {
            throw TypeError(QStringLiteral("port"), QStringLiteral("el puerto debe ser texto"));
        }
        settings.port = QString::fromStdString(json["port"].get<std::string>());
    }
    if (json.contains("protocol") && json["protocol"].is_string()) {
        settings.protocol = scaleProtocolFromKey(QString::fromStdString(json["protocol"].get<std::string>()));
    }
    return settings;
}

// Copies share one Kept, so a save through one is seen by all. It holds the database by reference,
// so the database must outlive every copy.
ScaleSettingsRepository::ScaleSettingsRepository(AppDatabase &database)
    : _kept(std::make_shared<Kept>(Kept{database, std::nullopt}))
{
    database.connection().exec("CREATE TABLE IF NOT EXISTS scale_settings (id INTEGER PRIMARY KEY CHECK (id "
                               "= 1), json TEXT NOT NULL)");
}

ScaleSettings ScaleSettingsRepository::read() const
{
    if (_kept->settings) {
        return *_kept->settings;
    }
    SQLite::Statement query(_kept->database.connection(), "SELECT json FROM scale_settings WHERE id = 1");
    ScaleSettings settings;
    // The step runs outside the try, so a database error reaches the caller and only bad content
    // falls back to the defaults.
    if (query.executeStep()) {
        try {
            settings = ScaleSettings::fromJson(parseJson(query.getColumn(0).getString()));
        } catch (const std::exception &) {
            // A damaged row reads as the defaults until the next save replaces it.
            settings = ScaleSettings{};
        }
    }
    // Defaults are cached as well, so a missing or damaged row is not queried again before a save.
    _kept->settings = settings;
    return settings;
}

void ScaleSettingsRepository::save(const ScaleSettings &settings)
{
    // The fixed id makes the first save insert the row and later ones overwrite it.
    SQLite::Statement statement(_kept->database.connection(),
                                "INSERT INTO scale_settings (id, json) VALUES (1, ?) "
                                "ON CONFLICT(id) DO UPDATE SET json = excluded.json");
    statement.bind(1, dumpJson(settings.toJson()));
    // Read again from what was stored, as the first read was.
    _kept->settings.reset();
    // The cache is already empty here, so if the write throws, the next read takes what the table
    // really holds.
    statement.exec();
}

std::optional<ScaleLabelMatch> resolveScaleLabel(const QString &scanned, const EmbeddedBarcodeFormat &format,
                                                 const ProductLookupByCode &lookup)
{
    const std::optional<ScaleLabel> label = format.decode(scanned);
    if (!label) {
        return std::nullopt;
    }
    // The first candidate with a product wins, so the full code goes before its shortened form.
    // The quantity may be 0 when that product has no price.
    for (const QString &candidate : label->candidateCodes()) {
        if (std::optional<Product> product = lookup(candidate)) {
            return ScaleLabelMatch{*label, *product, label->quantityFor(*product)};
        }
    }
    return std::nullopt;
}
