/*
 * Turns a shelf label into centred text, bars painted through a QPainter, or ESC/POS bytes for the
 * receipt printer. ean13Modules() gives the bar pattern that both the painter and the raster image
 * take, while the printer draws the native barcode from the digits alone. escPosLabel() reuses the
 * line breaking of labelText(), strips its padding because the printer does the centring, and
 * writes the code and business name itself at the end. A code that fails the EAN-13 check is
 * printed as plain text.
 */
#include "ticket/shelf_label.h"

#include "l10n/money_format.h"
#include "ticket/escpos_builder.h"
#include "ticket/escpos_documents.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

// The seven-module patterns of the EAN/UPC number sets A (L codes), B (G codes) and C (R codes).
constexpr std::array<const char *, 10> setA = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                               "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr std::array<const char *, 10> setB = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                               "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr std::array<const char *, 10> setC = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                               "1001110", "1010000", "1000100", "1001000", "1110100"};
// Which of the six left digits use set B, by the leading digit.
constexpr std::array<const char *, 10> parity = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                                 "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};

constexpr int quietModules = 9;
constexpr int allModules = 95 + 2 * quietModules;
constexpr int rasterQuiet = 18;
constexpr int rasterHeight = 80;

QString centred(const QString &text, int width)
{
    // Cutting first keeps the room from going negative. An odd space goes to the right: "abc" in 8
    // columns gets 2 before and 3 after.
    const QString kept = text.left(width);
    const qsizetype room = width - kept.size();
    return QString(room / 2, QLatin1Char(' ')) + kept + QString(room - room / 2, QLatin1Char(' '));
}

// Greedy by words; a word longer than the line is cut, its rest dropped.
QStringList wrapped(const QString &text, int width)
{
    QStringList lines;
    QString current;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        // A candidate of exactly the width still fits: at width 10, "Leche entera 1 L" gives
        // "Leche" and "entera 1 L".
        if (candidate.size() > width) {
            if (!current.isEmpty()) {
                lines.append(current);
            }
            current = word.left(width);
        } else {
            current = candidate;
        }
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return lines;
}

QByteArray nativeBarcode(const QString &code)
{
    // In order: height 80 dots, module width 2, digits below the bars, their font, then EAN-13
    // with a count of 12 digits; the printer works out the thirteenth. The explicit length of 16
    // is needed because the data holds a zero byte, and the letter f is written as an escape
    // because it would otherwise be read as part of the hex number before it.
    QByteArray bytes("\x1dh\x50\x1dw\x02\x1dH\x02\x1d\x66\x00\x1dk\x43\x0c", 16);
    bytes.append(code.left(12).toLatin1());
    return bytes;
}

QByteArray rasterBarcode(const std::vector<bool> &modules)
{
    // For 95 modules this is 18 * 2 + 95 * 2 = 226 dots, rounded up to 29 bytes per row.
    const int dots = rasterQuiet * 2 + static_cast<int>(modules.size()) * 2;
    const int widthBytes = (dots + 7) / 8;
    QByteArray row(widthBytes, '\0');
    for (std::size_t module = 0; module < modules.size(); ++module) {
        if (!modules[module]) {
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            const int dot = rasterQuiet + static_cast<int>(module) * 2 + half;
            // The leftmost dot is the highest bit. Module 0 covers dots 18 and 19, so it sets 0x20
            // and 0x10 in byte 2.
            row[dot / 8] = static_cast<char>(static_cast<quint8>(row[dot / 8]) | (0x80 >> (dot % 8)));
        }
    }
    QByteArray bytes("\x1dv\x30\x00", 4);
    // Width in bytes and height in dots go low byte first; the high bytes are fixed at zero, so
    // both values must stay below 256.
    bytes.append(static_cast<char>(widthBytes)).append('\0');
    bytes.append(static_cast<char>(rasterHeight)).append('\0');
    for (int line = 0; line < rasterHeight; ++line) {
        bytes.append(row);
    }
    return bytes;
}

} // namespace

QString ShelfLabel::priceText(const CurrencyCatalog &currencies) const
{
    QString amount = formatMoney(price, currencies);
    if (unit == QStringLiteral("kg")) {
        return amount + QStringLiteral(" /kg");
    }
    if (unit == QStringLiteral("liter")) {
        return amount + QStringLiteral(" /L");
    }
    return amount;
}

bool ShelfLabel::hasBarcode() const
{
    return isValidEan13(code);
}

std::optional<std::vector<bool>> ean13Modules(const QString &code)
{
    if (!isValidEan13(code)) {
        return std::nullopt;
    }
    const auto digit = [&code](int at) { return code.at(at).unicode() - u'0'; };
    QByteArray pattern("101");
    // The first digit has no bars of its own: it picks the parity row that says which set each of
    // the next six digits uses. With a leading 7 the row is ABABAB, so the second digit comes from
    // set A and the third from set B. The whole pattern is 3 + 42 + 5 + 42 + 3 = 95 modules.
    const char *sets = parity[static_cast<std::size_t>(digit(0))];
    for (int at = 1; at <= 6; ++at) {
        const auto &table = sets[at - 1] == 'A' ? setA : setB;
        pattern.append(table[static_cast<std::size_t>(digit(at))]);
    }
    pattern.append("01010");
    for (int at = 7; at <= 12; ++at) {
        pattern.append(setC[static_cast<std::size_t>(digit(at))]);
    }
    pattern.append("101");
    std::vector<bool> modules;
    modules.reserve(static_cast<std::size_t>(pattern.size()));
    for (const char module : pattern) {
        modules.push_back(module == '1');
    }
    return modules;
}

void paintEan13(QPainter &painter, const std::vector<bool> &modules, const QRectF &area, const QColor &colour)
{
    // An area 226 wide gives 2 per module, so the first bar starts 18 from the left edge.
    const qreal module = area.width() / allModules;
    for (std::size_t at = 0; at < modules.size(); ++at) {
        if (modules[at]) {
            // The extra hundredth makes neighbouring bars touch without a hairline between them.
            const qreal left = area.left() + (static_cast<qreal>(at) + quietModules) * module;
            painter.fillRect(QRectF(left, area.top(), module + 0.01, area.height()), colour);
        }
    }
}

QString labelText(const ShelfLabel &label, int columns, const CurrencyCatalog &currencies)
{
    QStringList lines{centred(label.priceText(currencies), columns)};
    for (const QString &line : wrapped(label.description, columns).mid(0, 2)) {
        lines.append(centred(line, columns));
    }
    lines.append(centred(label.code, columns));
    const QString business = label.businessName.trimmed();
    if (!business.isEmpty()) {
        lines.append(centred(business, columns));
    }
    QString text = lines.join(QLatin1Char('\n'));
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

QByteArray escPosLabel(const ShelfLabel &label, LabelBarcodeMode mode, EscPosCodePage codePage, bool cut,
                       PaperWidth paper, const CurrencyCatalog &currencies)
{
    const int columns = paperColumns(paper);
    QStringList lines = labelText(label, columns, currencies).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line = line.trimmed();
    }
    const QString business = label.businessName.trimmed();
    EscPosBuilder builder(codePage);
    builder.open().align(EscPosAlign::center);
    addBigName(builder, lines.value(0), columns);
    for (qsizetype at = 1; at < lines.size(); ++at) {
        const QString &line = lines.at(at);
        // The code and the name are written after the loop, so lines equal to either are left out
        // here.
        if (line != label.code && (business.isEmpty() || line != business)) {
            builder.line(line);
        }
    }
    const std::optional<std::vector<bool>> modules = ean13Modules(label.code);
    if (modules && mode == LabelBarcodeMode::native) {
        // The printer adds the digits under its own bars, so only the line is ended here; the
        // raster image has none and gets them as text.
        builder.raw(nativeBarcode(label.code)).line();
    } else if (modules && mode == LabelBarcodeMode::raster) {
        builder.raw(rasterBarcode(*modules)).line(label.code);
    } else {
        builder.line(label.code);
    }
    if (!business.isEmpty()) {
        builder.line(business);
    }
    builder.align(EscPosAlign::left);
    EscPosOptions options;
    options.codePage = codePage;
    options.cut = cut;
    options.paper = paper;
    return finished(builder, options);
}
