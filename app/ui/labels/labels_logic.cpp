/*
 * Holds the state behind the labels screen and touches no widget. A search function handed in from
 * outside feeds the list, while a vector of picks, each a copy of a product with its count, feeds
 * the totals, button texts, preview and print jobs. Those are worked out from the picks on each
 * call, and products are matched by id. The free functions at the end put outcomes and questions
 * into the cashier's words.
 */
#include "ui/labels/labels_logic.h"

#include "domain/base/ean13.h"
#include "l10n/money_format.h"

#include <QStringList>

#include <algorithm>

namespace {

// Zero takes the plural form, as does 2 or more. The words are read as UTF-8 because some of them,
// such as "código", carry accents.
QString plural(int count, const char *one, const char *many)
{
    return groupedCount(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

QString lowerFirst(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toLower() + text.mid(1);
}

} // namespace

LabelsLogic::LabelsLogic(std::function<std::vector<Product>(const QString &text)> search)
    : _search(std::move(search))
{
}

std::vector<Product> LabelsLogic::listed() const
{
    // The search runs again on each call; the filter then drops products with a scannable code and
    // leaves the rest in the order the search gave.
    std::vector<Product> products = _search(_searchText.trimmed());
    if (_withoutBarcode) {
        std::erase_if(products, [](const Product &product) { return isScannableBarcode(product.code); });
    }
    return products;
}

void LabelsLogic::toggle(const Product &product)
{
    const auto picked = std::find_if(_picks.begin(), _picks.end(),
                                     [&](const LabelsPick &pick) { return pick.product.id == product.id; });
    if (picked != _picks.end()) {
        _picks.erase(picked);
    } else {
        _picks.push_back({product, 1});
    }
    // The last outcome spoke of the earlier picks, so it goes once they change.
    _message.reset();
}

void LabelsLogic::changeCopies(const QString &productId, int step)
{
    for (LabelsPick &pick : _picks) {
        if (pick.product.id == productId) {
            // At 1 a step of -1 still gives 1, so a pick leaves only through toggle; at 99 a step
            // of 1 still gives 99. An id that is not picked changes nothing.
            pick.copies = std::clamp(pick.copies + step, 1, maxCopies);
        }
    }
}

std::optional<int> LabelsLogic::copiesOf(const QString &productId) const
{
    for (const LabelsPick &pick : _picks) {
        if (pick.product.id == productId) {
            return pick.copies;
        }
    }
    return std::nullopt;
}

int LabelsLogic::totalLabels() const
{
    int total = 0;
    for (const LabelsPick &pick : _picks) {
        total += pick.copies;
    }
    return total;
}

std::vector<Product> LabelsLogic::withoutBarcode() const
{
    // Looks through the picks rather than the list, so a pick that the search text now hides still
    // counts for the assign button.
    std::vector<Product> products;
    for (const LabelsPick &pick : _picks) {
        if (!isScannableBarcode(pick.product.code)) {
            products.push_back(pick.product);
        }
    }
    return products;
}

std::optional<Product> LabelsLogic::previewProduct() const
{
    // The pick made first; when it is toggled off, the next one takes its place.
    return _picks.empty() ? std::nullopt : std::optional<Product>(_picks.front().product);
}

QString LabelsLogic::subtitle() const
{
    if (_picks.empty()) {
        return QStringLiteral("Escoge los productos");
    }
    // Two picks with 3 and 2 copies read "2 productos · 5 etiquetas".
    return plural(static_cast<int>(_picks.size()), "producto", "productos") + QStringLiteral(" · ")
           + plural(totalLabels(), "etiqueta", "etiquetas");
}

QString LabelsLogic::printText() const
{
    return QStringLiteral("Imprimir ") + groupedCount(totalLabels());
}

QString LabelsLogic::assignText() const
{
    return QStringLiteral("Generar código interno (")
           + groupedCount(static_cast<qint64>(withoutBarcode().size())) + QLatin1Char(')');
}

std::vector<ShelfLabel> LabelsLogic::labelsToPrint(const QString &businessName) const
{
    // Those same two picks, 3 and 2 copies, give five labels here but two entries in labelEntries,
    // which leaves the repeating to whoever prints them.
    std::vector<ShelfLabel> labels;
    for (const LabelsPick &pick : _picks) {
        for (int copy = 0; copy < pick.copies; ++copy) {
            labels.push_back(shelfLabelOf(pick.product, businessName));
        }
    }
    return labels;
}

std::vector<LabelEntry> LabelsLogic::labelEntries(const QString &businessName) const
{
    std::vector<LabelEntry> entries;
    for (const LabelsPick &pick : _picks) {
        entries.push_back({shelfLabelOf(pick.product, businessName), pick.copies});
    }
    return entries;
}

void LabelsLogic::takeAssigned(const std::vector<Product> &products)
{
    for (const Product &product : products) {
        const auto picked = std::find_if(_picks.begin(), _picks.end(), [&](const LabelsPick &pick) {
            return pick.product.id == product.id;
        });
        if (picked != _picks.end()) {
            // A pick holds the product as it was when toggled, so without this its label would
            // still carry the old code. Assigning the product alone leaves the copies untouched; a
            // product no longer picked is added with one copy.
            picked->product = product;
        } else {
            _picks.push_back({product, 1});
        }
    }
}

void LabelsLogic::showMessage(const QString &text, bool isError)
{
    _message = text;
    _messageIsError = isError;
}

ShelfLabel shelfLabelOf(const Product &product, const QString &businessName)
{
    return ShelfLabel{product.description, product.price, product.code, product.unit, businessName};
}

std::pair<QString, bool> labelsPrintedMessage(const LabelPrintResult &result)
{
    // Tested before the counts, so console output is never reported as a failure.
    if (result.toConsole) {
        return {QStringLiteral("Sin impresora: las etiquetas se escribieron en la consola."), false};
    }
    if (!result.error && result.printed == result.total) {
        return {result.printed == 1
                    ? QStringLiteral("Se imprimió 1 etiqueta.")
                    : QStringLiteral("Se imprimieron %1 etiquetas.").arg(groupedCount(result.printed)),
                false};
    }
    // Reached with an error or with fewer labels than asked. Printing 3 of 5 with the error "Sin
    // papel" gives "Se imprimieron 3 de 5: sin papel"; without an error text the counts end in a
    // full stop, yet still count as a failure.
    const QString counts = QStringLiteral("Se imprimieron %1 de %2")
                               .arg(groupedCount(result.printed), groupedCount(result.total));
    return {result.error ? counts + QStringLiteral(": ") + lowerFirst(*result.error)
                         : counts + QLatin1Char('.'),
            true};
}

QString labelsSentMessage(int count)
{
    return plural(count, "etiqueta mandada", "etiquetas mandadas") + QStringLiteral(" a la impresora.");
}

QString labelsSavedMessage(int count, const QString &path)
{
    return plural(count, "etiqueta guardada", "etiquetas guardadas") + QStringLiteral(" en ") + path
           + QLatin1Char('.');
}

QString assignQuestionTitle(const std::vector<Product> &products)
{
    const int count = static_cast<int>(products.size());
    return QStringLiteral("¿Generar ") + plural(count, "código interno", "códigos internos")
           + QLatin1Char('?');
}

QString assignQuestionText(const std::vector<Product> &products)
{
    QStringList codes;
    // Names at most three codes: five products show the first three and then "…", which keeps the
    // question short.
    for (std::size_t at = 0; at < products.size() && at < 3; ++at) {
        codes.append(QStringLiteral("«") + products[at].code + QStringLiteral("»"));
    }
    return QStringLiteral("A ")
           + (products.size() == 1 ? QStringLiteral("este producto") : QStringLiteral("estos productos"))
           + QStringLiteral(
               " se le pone un código EAN-13 que empieza con 29 para imprimirle etiqueta con barras. "
               "El código que tenía (")
           + codes.join(QStringLiteral(", ")) + (products.size() > 3 ? QStringLiteral("…") : QString())
           + QStringLiteral(") deja de funcionar al teclearlo o escanearlo.");
}

QString assignedMessage(int count)
{
    return plural(count, "código generado", "códigos generados") + QLatin1Char('.');
}
