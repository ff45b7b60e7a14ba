/*
 * Asks for a description, a price and a quantity and turns them into a product made on the spot,
 * with an id of its own kind. readCommonProduct does the reading without touching any widget and
 * returns either the choice or a complaint. The dialog calls it from accept(): a complaint goes to
 * the error line and leaves the dialog open, while a choice closes the route and comes back out of
 * show().
 */
#include "ui/sale/dialogs/common_product_dialog.h"

#include "domain/base/clock.h"
#include "domain/base/typed_number.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>

#include <cmath>

namespace {

// Both making and recognising an id depend on this prefix. If it changed, ids made with the old
// one would no longer be recognised.
const QString commonPrefix = QStringLiteral("common-");

} // namespace

QString commonProductId(Timestamp now)
{
    // The number is the timestamp in microseconds, so 1500 gives "common-1500". Two products made
    // with the same timestamp would share an id.
    return commonPrefix + QString::number(now.micros());
}

bool isCommonProductId(const QString &productId)
{
    return productId.startsWith(commonPrefix);
}

// Checks the description, then the price, then the quantity, and returns at the first failure, so
// the cashier sees one complaint at a time.
std::variant<CommonProductChoice, QString> readCommonProduct(const QString &description, const QString &price,
                                                             const QString &quantity, Timestamp now)
{
    const QString trimmed = description.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Escribe qué se vende");
    }
    const std::optional<qint64> cents = parseMoneyInput(price);
    if (!cents) {
        return QStringLiteral("Captura el precio");
    }
    // The comma of the quantity separates thousands: "1,5" is fifteen.
    bool read = false;
    // Works on a copy because remove() edits the string in place. "1,500" reads as 1500 and "0.5"
    // as a half, while empty text, letters, 0 and negative numbers are refused. The finite test is
    // needed beside the sign test: a NaN is not <= 0 and would otherwise get through.
    const double units = QString(quantity).remove(QLatin1Char(',')).trimmed().toDouble(&read);
    if (!read || !std::isfinite(units) || units <= 0) {
        return QStringLiteral("Cantidad inválida");
    }
    // Just these four fields are filled in; the others keep the defaults of Product. The price is
    // in cents.
    Product made;
    made.id = commonProductId(now);
    made.description = trimmed;
    made.price = *cents;
    made.unit = QStringLiteral("unit");
    return CommonProductChoice{.product = std::move(made), .quantity = units};
}

QCoro::Task<std::optional<CommonProductChoice>> CommonProductDialog::show(QWidget *context,
                                                                          const Clock &clock)
{
    // The clock is borrowed, here and by the dialog object, which reads it again on each confirm.
    // It must outlive the dialog.
    LDialogBuilder builder = [&clock](LRoute &route) -> QWidget * {
        auto *dialog = new CommonProductDialog(clock, route);
        return dialog->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    // A dialog closed without a choice ends here, as does a result of any other type, so value()
    // below is not asked to convert something it cannot.
    if (!result.isValid() || !result.canConvert<CommonProductChoice>()) {
        co_return std::nullopt;
    }
    co_return result.value<CommonProductChoice>();
}

// The quantity starts at "1", so a single piece needs just a description and a price. The
// controllers are children of this object and this object is a child of the route, so they are
// destroyed along with it.
CommonProductDialog::CommonProductDialog(const Clock &clock, LRoute &route)
    : QObject(&route)
    , _clock(clock)
    , _route(&route)
    , _description(new LTextController({}, this))
    , _price(new LTextController({}, this))
    , _quantity(new LTextController(QStringLiteral("1"), this))
{
}

QWidget *CommonProductDialog::build(QWidget *parent)
{
    // The three fields share this handler, so Enter in any of them tries to confirm the whole
    // form, not just that field.
    auto submit = [this](const QString &) { accept(); };
    auto *description = new LTextField({.fieldKey = QStringLiteral("comun-descripcion"),
                                        .controller = _description,
                                        .label = QStringLiteral("Descripción"),
                                        .hint = QStringLiteral("Bolsa de hielo"),
                                        .autofocus = true,
                                        .onSubmitted = submit},
                                       parent);
    auto *row = new QWidget(parent);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(new LMoneyField({.fieldKey = QStringLiteral("comun-precio"),
                                          .controller = _price,
                                          .label = QStringLiteral("Precio"),
                                          .prefix = QStringLiteral("$"),
                                          .onSubmitted = submit,
                                          .figureSize = 34},
                                         row),
                         1);
    auto *quantity = new LMoneyField({.fieldKey = QStringLiteral("comun-cantidad"),
                                      .controller = _quantity,
                                      .label = QStringLiteral("Cantidad"),
                                      .onSubmitted = submit,
                                      .figureSize = 34},
                                     row);
    quantity->setFixedWidth(130);
    rowLayout->addWidget(quantity);

    _error = new LTextLabel(
        QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)}, parent);
    _error->setObjectName(QStringLiteral("comun-error"));
    _error->setMaxLines(0);
    _error->hide();

    // Enter confirms through the fields' own submit.
    return new LDialog(
        {.key = QStringLiteral("comun-dialogo"),
         .title = QStringLiteral("Producto común"),
         .subtitle = QStringLiteral("Se vende sin código y no se da de alta en el catálogo."),
         .icon = LIcons::box(),
         .tone = LTone::blue,
         .body = {description, row, _error},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("comun-agregar"),
                                               .confirmLabel = QStringLiteral("Enter · Agregar"),
                                               .onConfirm = [this] { accept(); },
                                               .cancelKey = QStringLiteral("comun-cancelar"),
                                               .cancelLabel = QStringLiteral("Esc · Cancelar"),
                                               .tone = LButtonTone::charge},
         .maxWidth = 560});
}

void CommonProductDialog::accept()
{
    if (!_route || _route->isClosed()) {
        return;
    }
    // The clock is read at each attempt, so the id carries the moment of the confirm that
    // succeeded rather than the moment the dialog opened.
    std::variant<CommonProductChoice, QString> read =
        readCommonProduct(_description->text(), _price->text(), _quantity->text(), _clock.now());
    // The dialog stays open with the typed text untouched. A later complaint replaces this one,
    // and the label is not hidden again in between.
    if (const auto *complaint = std::get_if<QString>(&read)) {
        _error->setText(*complaint);
        _error->show();
        return;
    }
    _route->close(QVariant::fromValue(std::get<CommonProductChoice>(read)));
}
