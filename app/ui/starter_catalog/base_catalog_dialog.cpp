/*
 * Offers to bring a ready-made set of products into the catalogue and shows how that goes. The
 * constructor renders the state at hand and starts load(), which fills _logic with a summary, the
 * presence counts and later the missing entries, rendering after each stage. render() turns the
 * state of _logic into a completely new LDialog, while excludedChanged() adjusts the present one
 * in place. Pressing the bring button starts bring(), whose outcome goes back through _logic to
 * render(). Both coroutines can outlast the dialog, so they are static and reach it through a
 * QPointer.
 */
#include "ui/starter_catalog/base_catalog_dialog.h"

#include "services/base_catalog_loader.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/starter_catalog/base_catalog_preview.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr int starterPickerListHeight = 220;

const QString starterBarcodeIcon = QStringLiteral("barcode");

QWidget *starterLoadingIndicator()
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("base-catalog-cargando"));
    bar->setRange(0, 0); // no known end: it spins
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    auto *box = new QWidget;
    box->setFixedHeight(90);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(bar);
    column->addStretch(1);
    return box;
}

// There is no default case, so compilers that check switches over enums can point out a view added
// later. The return at the end covers a value outside the listed ones.
LTone starterToneOf(BaseCatalogView view)
{
    switch (view) {
    case BaseCatalogView::offline:
        return LTone::neutral;
    case BaseCatalogView::loading:
    case BaseCatalogView::offer:
        return LTone::blue;
    case BaseCatalogView::complete:
    case BaseCatalogView::done:
    case BaseCatalogView::nothingNeeded:
        return LTone::green;
    }
    return LTone::neutral;
}

QString starterViewKey(BaseCatalogView view)
{
    switch (view) {
    case BaseCatalogView::complete:
        return QStringLiteral("base-catalog-ya-esta");
    case BaseCatalogView::offer:
        return QStringLiteral("base-catalog-ofrecer");
    case BaseCatalogView::done:
    case BaseCatalogView::nothingNeeded:
        return QStringLiteral("base-catalog-listo");
    case BaseCatalogView::offline:
        return QStringLiteral("base-catalog-sin-internet");
    case BaseCatalogView::loading:
        return QStringLiteral("base-catalog-preparando");
    }
    return {};
}

} // namespace

BaseCatalogDialog::BaseCatalogDialog(LRoute &route, BaseCatalogLoader &loader, CatalogSqlite &catalog,
                                     QWidget *parent)
    : QWidget(parent)
    , _route(route)
    , _loader(loader)
    , _catalog(catalog)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("base-catalog-dialog"));
    _column->setContentsMargins(0, 0, 0, 0);
    // Rendering comes first so that the dialog has something to show while the download is still
    // running.
    render();
    runDetached(load(QPointer<BaseCatalogDialog>(this), &_loader, &_catalog),
                QStringLiteral("catálogo de abarrotes"));
}

// Loads in two stages, so that the offer can appear before the full list of entries is known. The
// loader and catalogue are borrowed and used across the waits, so they have to outlive this
// coroutine, even if the dialog is closed earlier.
QCoro::Task<> BaseCatalogDialog::load(QPointer<BaseCatalogDialog> dialog, BaseCatalogLoader *loader,
                                      CatalogSqlite *catalog)
{
    const bool fresh = co_await loader->download();
    try {
        BaseCatalogSummary summary = co_await loader->defaultSetSummary(6);
        // Tested again after each wait that is followed by a use of the dialog, since the user may
        // have closed it in the meantime.
        if (!dialog) {
            co_return;
        }
        const BaseCatalogPresence presence = co_await loader->defaultSetPresence(*catalog);
        if (!dialog) {
            co_return;
        }
        // Marks the copy as stale only if a download was possible and still brought nothing fresh.
        // When the loader can't download at all, the flag stays false.
        dialog->_logic.staleCopy = !fresh && loader->canDownload();
        dialog->_logic.loaded(std::move(summary), presence);
        dialog->render();
    } catch (const std::exception &) {
        if (dialog) {
            dialog->_logic.failed = true;
            dialog->render();
        }
        co_return;
    }
    // A separate try keeps a failure here from spoiling the offer already rendered: _logic.failed
    // isn't set, missing stays empty and offerBody() keeps to the preview instead of the picker.
    try {
        const std::vector<BaseCatalogEntry> entries = co_await loader->defaultSetEntries();
        if (!dialog) {
            co_return;
        }
        dialog->_logic.missing = missingEntries(entries, *catalog);
        dialog->render();
    } catch (const std::exception &) {
        // Without the list the offer keeps the presence counts and brings every entry.
    }
}

// Writes the entries to the catalogue, except those in leaveOut. Destroying the dialog doesn't
// stop this; the outcome is then simply not shown. The set is the coroutine's own copy,
// independent of later changes to _logic.excluded.
QCoro::Task<> BaseCatalogDialog::bring(QPointer<BaseCatalogDialog> dialog, BaseCatalogLoader *loader,
                                       CatalogSqlite *catalog, QSet<QString> leaveOut)
{
    try {
        const int count = co_await loader->seedDefaultSet(*catalog, std::move(leaveOut));
        if (dialog) {
            dialog->_logic.seeded(count);
            dialog->render();
        }
    } catch (const std::exception &) {
        if (dialog) {
            dialog->_logic.seedingFailed();
            dialog->render();
        }
    }
}

// The value given to the route is what showBaseCatalogDialog() returns to its caller.
void BaseCatalogDialog::close()
{
    _route.close(QVariant(_logic.broughtIn()));
}

// Updates the subtitle, the picker and the button in place, because a render() would replace the
// picker in which the user is choosing.
void BaseCatalogDialog::excludedChanged(QSet<QString> excluded)
{
    _logic.excluded = std::move(excluded);
    if (_picker != nullptr) {
        _picker->setExcluded(_logic.excluded);
    }
    if (_dialog != nullptr) {
        _dialog->setSubtitle(_logic.subtitle());
    }
    if (_bring != nullptr) {
        LPrimaryButtonSpec spec = _bring->spec();
        spec.label = _logic.bringLabel();
        // Once canBring() turns false the handler is dropped, and the button's spec can't give it
        // back. So if canBring() is true again and the handler is empty, as when something is
        // chosen after everything had been excluded, only a render() can build a new one. If it is
        // still there, the label alone changes.
        spec.onPressed = _logic.canBring() ? spec.onPressed : nullptr;
        if (_logic.canBring() && !spec.onPressed) {
            render();
            return;
        }
        _bring->setSpec(std::move(spec));
    }
}

QWidget *BaseCatalogDialog::offerBody()
{
    // An empty optional means the list hasn't arrived or couldn't be read; an empty list means
    // there is nothing to choose from. Both get the preview, which relies on the summary being
    // loaded.
    if (_logic.missing && !_logic.missing->empty()) {
        _picker = new BaseCatalogPicker(
            {.entries = *_logic.missing,
             .excluded = _logic.excluded,
             .onChanged = [this](QSet<QString> excluded) { excludedChanged(std::move(excluded)); },
             .maxListHeight = starterPickerListHeight},
            _place);
        return _picker;
    }
    return new BaseCatalogPreview(*_logic.summary, 6);
}

void BaseCatalogDialog::render()
{
    // These point into the dialog about to be replaced. They are cleared first, since not every
    // view creates them again and excludedChanged() would otherwise use widgets that are already
    // deleted.
    _picker = nullptr;
    _bring = nullptr;
    const BaseCatalogView view = _logic.view();
    LDialogSpec spec{.key = starterViewKey(view),
                     .title = _logic.title(),
                     .subtitle = _logic.subtitle(),
                     .icon = starterBarcodeIcon,
                     .tone = starterToneOf(view)};
    auto understood = [this] {
        return new LPrimaryButton({.key = QStringLiteral("base-catalog-entendido"),
                                   .label = QStringLiteral("Entendido"),
                                   .onPressed = [this] { close(); },
                                   .autofocus = true});
    };
    switch (view) {
    case BaseCatalogView::offline:
    case BaseCatalogView::done:
    case BaseCatalogView::nothingNeeded:
        spec.actions = {understood()};
        break;
    case BaseCatalogView::loading:
        spec.body = {starterLoadingIndicator()};
        break;
    case BaseCatalogView::complete:
        spec.body = {new BaseCatalogPreview(*_logic.summary, 6)};
        spec.actions = {understood()};
        spec.footerNote =
            QStringLiteral("Los que aún no tienen precio salen en Productos con la píldora «Sin "
                           "precio».");
        break;
    case BaseCatalogView::offer: {
        spec.body = {offerBody()};
        // While the entries are being brought in, this button has no handler, so it can't close
        // the dialog halfway through.
        auto *later =
            new LSecondaryButton({.key = QStringLiteral("base-catalog-ahora-no"),
                                  .label = QStringLiteral("Ahora no"),
                                  .onPressed = _logic.busy ? std::function<void()>() : [this] { close(); }});
        // On a press, busy is set before render() so that the new buttons already reflect it, and
        // clearing seedFailure removes the message of an earlier attempt. The work starts after
        // that, with its own copy of the exclusions.
        _bring = new LPrimaryButton(
            {.key = QStringLiteral("base-catalog-traer"),
             .label = _logic.bringLabel(),
             .onPressed = _logic.canBring() ? std::function<void()>([this] {
                 _logic.busy = true;
                 _logic.seedFailure = false;
                 const QSet<QString> leaveOut = _logic.excluded;
                 render();
                 runDetached(bring(QPointer<BaseCatalogDialog>(this), &_loader, &_catalog, leaveOut),
                             QStringLiteral("traer el catálogo de abarrotes"));
             })
                                            : std::function<void()>(),
             .tone = LButtonTone::charge});
        spec.actions = {later, _bring};
        spec.footerNote = QStringLiteral("No se duplica nada: lo que ya diste de alta se queda como está.");
        spec.maxWidth = 620;
        break;
    }
    }
    // A problem isn't tied to one view: its line goes on top of whatever body the switch chose,
    // even an empty one.
    if (const std::optional<QString> problem = _logic.problem()) {
        auto *line = new LTextLabel(
            *problem, LTextStyle{.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
        line->setObjectName(QStringLiteral("base-catalog-problema"));
        line->setMaxLines(0);
        spec.body.prepend(line);
    }
    auto *dialog = new LDialog(std::move(spec));
    if (_dialog != nullptr) {
        // replaceWidget() hands back the old layout item, which the caller must delete; the widget
        // itself is not deleted with it. That waits for deleteLater(), because render() may be
        // running inside a handler of one of the old dialog's buttons. Hiding it at once keeps it
        // from staying visible until then.
        delete _column->replaceWidget(_dialog, dialog);
        _dialog->deleteLater();
        _dialog->hide();
    } else {
        _column->addWidget(dialog);
    }
    _dialog = dialog;
}

QCoro::Task<bool> showBaseCatalogDialog(QWidget *context, BaseCatalogLoader &loader, CatalogSqlite &catalog)
{
    // The callback holds references, so the loader and the catalogue must live at least until this
    // task ends.
    const QVariant result = co_await showLDialogAsync(context, [&loader, &catalog](LRoute &route) {
        return new BaseCatalogDialog(route, loader, catalog);
    });
    // A route closed without a value, so not through close(), gives an invalid QVariant and counts
    // as nothing brought in.
    co_return result.isValid() && result.toBool();
}
