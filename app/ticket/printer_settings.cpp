/*
 * Turns printer settings into JSON and back, and derives from them the paper measures, code page
 * data and labels that printing and screens use. One table per enum pairs each value with its
 * saved key and, for some, a label; toKey, toJson and fromJson go through these tables, so writing
 * and reading cannot drift apart. Reading is lenient about missing or unknown values, but a few
 * keys of the wrong JSON type raise FormatError.
 */
#include "ticket/printer_settings.h"

#include "domain/base/format_error.h"
#include "domain/base/keyed_enum.h"
#include "ticket/code_page_tables.h"

namespace {

// The keys are what the settings file stores: renaming one makes files already saved fall back to
// the default.
constexpr KeyedTable<PrinterLinkKind, 4> linkKinds{{
    {PrinterLinkKind::none, "none"},
    {PrinterLinkKind::bluetooth, "bluetooth"},
    {PrinterLinkKind::windows, "windows"},
    {PrinterLinkKind::network, "network"},
}};
static_assert(inDeclarationOrder(linkKinds));

// The first row doubles as the default when keyed reads the file, so here the narrow paper. The
// third column is the text shown to people.
constexpr KeyedTable<PaperWidth, 2> papers{{
    {PaperWidth::mm58, "mm58", "58 mm"},
    {PaperWidth::mm80, "mm80", "80 mm"},
}};
static_assert(inDeclarationOrder(papers));

// The order matters twice: the first row is the default, and codePageOperand lists its numbers in
// the same order.
constexpr KeyedTable<EscPosCodePage, 4> codePages{{
    {EscPosCodePage::cp850, "cp850", "CP850 · multilingüe (recomendada)"},
    {EscPosCodePage::cp437, "cp437", "CP437 · Estados Unidos (de fábrica)"},
    {EscPosCodePage::cp858, "cp858", "CP858 · CP850 con €"},
    {EscPosCodePage::wpc1252, "wpc1252", "Windows-1252 · Latin-1"},
}};
static_assert(inDeclarationOrder(codePages));

constexpr KeyedTable<LabelBarcodeMode, 3> barcodeModes{{
    {LabelBarcodeMode::native, "native", "Barras de la impresora (GS k)"},
    {LabelBarcodeMode::raster, "raster", "Barras como imagen (compatibilidad)"},
    {LabelBarcodeMode::digits, "digits", "Sólo los números"},
}};
static_assert(inDeclarationOrder(barcodeModes));

constexpr KeyedTable<ReceiptPrintMode, 2> printModes{{
    {ReceiptPrintMode::always, "always"},
    {ReceiptPrintMode::ask, "ask"},
}};
static_assert(inDeclarationOrder(printModes));

// A value of another type counts as missing here, unlike in keyed, which throws.
QString textOr(const Json &object, const char *key, const QString &fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : fallback;
}

// True only for a JSON true; a missing key, a number or a text such as "true" all read as false.
bool flag(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// A missing key or one that names no value gives the first value; a value of another JSON type
// is a damaged file.
template <typename Enum, std::size_t size>
Enum keyed(const Json &object, const char *key, const KeyedTable<Enum, size> &table)
{
    const auto found = object.find(key);
    // An explicit null is treated like a missing key, not like a wrong type.
    if (found == object.end() || found->is_null()) {
        return table[0].value;
    }
    if (!found->is_string()) {
        throw FormatError(QStringLiteral("impresora.json: \"%1\" no es un texto").arg(QLatin1String(key)));
    }
    // A text that matches no key also falls back to the first row, so a file with an unfamiliar
    // value still loads.
    return valueOfKey(table, QString::fromStdString(found->get<std::string>())).value_or(table[0].value);
}

} // namespace

QString toKey(PrinterLinkKind kind)
{
    return keyIn(linkKinds, kind);
}
QString toKey(PaperWidth paper)
{
    return keyIn(papers, paper);
}
QString toKey(EscPosCodePage codePage)
{
    return keyIn(codePages, codePage);
}
QString toKey(LabelBarcodeMode mode)
{
    return keyIn(barcodeModes, mode);
}
QString toKey(ReceiptPrintMode mode)
{
    return keyIn(printModes, mode);
}

int paperDots(PaperWidth paper)
{
    // Both widths come to 12 dots per column: 576 / 48 and 384 / 32. Changing a figure here
    // without its partner in paperColumns breaks that ratio.
    return paper == PaperWidth::mm80 ? 576 : 384;
}
int paperColumns(PaperWidth paper)
{
    return paper == PaperWidth::mm80 ? 48 : 32;
}
QString paperLabel(PaperWidth paper)
{
    return labelIn(papers, paper);
}
QString labelBarcodeLabel(LabelBarcodeMode mode)
{
    return labelIn(barcodeModes, mode);
}
QString codePageLabel(EscPosCodePage codePage)
{
    return labelIn(codePages, codePage);
}

int codePageOperand(EscPosCodePage codePage)
{
    // Indexed by the enum's value, so cp850 gives 2 and cp858 gives 19. A new code page needs its
    // number at the matching position.
    constexpr std::array<int, 4> operands{2, 0, 19, 16};
    return operands[static_cast<std::size_t>(codePage)];
}

const std::array<char16_t, 128> &codePageTable(EscPosCodePage codePage)
{
    switch (codePage) {
    case EscPosCodePage::cp437:
        return cp437Table;
    case EscPosCodePage::cp858:
        return cp858Table;
    case EscPosCodePage::wpc1252:
        return wpc1252Table;
    // Leaves the switch for the return below, which also serves a value outside the enum, so the
    // function always has a table to refer to.
    case EscPosCodePage::cp850:
        break;
    }
    return cp850Table;
}

QString PrinterSettings::defaultFooter()
{
    return QStringLiteral("¡Gracias por su compra!");
}

// A field left unset in the changes keeps its present value, while one set to an empty text or to
// false replaces it. Whatever is not listed below, the footer included, stays as copied.
PrinterSettings PrinterSettings::copyWith(const Changes &changes) const
{
    PrinterSettings copy = *this;
    copy.link = changes.link.value_or(link);
    copy.deviceId = changes.deviceId.value_or(deviceId);
    copy.deviceName = changes.deviceName.value_or(deviceName);
    copy.paper = changes.paper.value_or(paper);
    copy.codePage = changes.codePage.value_or(codePage);
    copy.cut = changes.cut.value_or(cut);
    copy.openDrawer = changes.openDrawer.value_or(openDrawer);
    copy.labelBarcode = changes.labelBarcode.value_or(labelBarcode);
    copy.labelCut = changes.labelCut.value_or(labelCut);
    copy.receiptPrintMode = changes.receiptPrintMode.value_or(receiptPrintMode);
    return copy;
}

// Enums are written as keys and not as numbers, so the file does not depend on their numeric
// values.
Json PrinterSettings::toJson() const
{
    return Json{{"link", toKey(link).toStdString()},
                {"deviceId", deviceId.toStdString()},
                {"deviceName", deviceName.toStdString()},
                {"paper", toKey(paper).toStdString()},
                {"codePage", toKey(codePage).toStdString()},
                {"cut", cut},
                {"openDrawer", openDrawer},
                {"footer", footer.toStdString()},
                {"labelBarcode", toKey(labelBarcode).toStdString()},
                {"labelCut", labelCut},
                {"receiptPrintMode", toKey(receiptPrintMode).toStdString()}};
}

PrinterSettings PrinterSettings::fromJson(const Json &object)
{
    PrinterSettings settings;
    const auto link = object.find("link");
    // The link is read more leniently than the other enums: even a value that is not a text gives
    // none, where keyed would throw.
    if (link != object.end() && link->is_string()) {
        settings.link = valueOfKey(linkKinds, QString::fromStdString(link->get<std::string>()))
                            .value_or(PrinterLinkKind::none);
    }
    settings.deviceId = textOr(object, "deviceId", QString());
    settings.deviceName = textOr(object, "deviceName", QString());
    settings.paper = keyed(object, "paper", papers);
    settings.codePage = keyed(object, "codePage", codePages);
    settings.cut = flag(object, "cut");
    settings.openDrawer = flag(object, "openDrawer");
    // The default applies only when the footer is missing or not a text; an empty one that was
    // saved stays empty.
    settings.footer = textOr(object, "footer", defaultFooter());
    settings.labelBarcode = keyed(object, "labelBarcode", barcodeModes);
    settings.labelCut = flag(object, "labelCut");
    settings.receiptPrintMode = keyed(object, "receiptPrintMode", printModes);
    return settings;
}

QString PrinterSettings::toString() const
{
    // All four texts go into a single arg call, so a "%1" inside a device name is not taken for a
    // placeholder. The device id is left out.
    return QStringLiteral("PrinterSettings(%1, %2, %3, %4)")
        .arg(toKey(link), deviceName, paperLabel(paper), toKey(codePage));
}
