// How the sale screen lays itself out by window size, and its banners.
#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/sale/cart/cart_panel.h"
#include "ui/sale/catalogue/catalogue_column.h"
#include "ui/sale/catalogue/sale_column_rows.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTime>
#include <QVBoxLayout>

namespace {

// 0 phone, 1 up to 900, 2 up to 1100, 3 desk; and short windows apart.
int widthClassOf(QSize window)
{
    const int width = window.width();
    // The two bounds combine into one number from 0 to 7, so crossing either changes the class: a
    // window of 1024 by 768 falls in band 2 and gets 4, and the same width at 540 high gets 5.
    const int band = width <= 500 ? 0 : width <= 900 ? 1 : width <= 1100 ? 2 : 3;
    return band * 2 + (window.height() < 560 ? 1 : 0);
}

// The info tone leaves the switch and takes the page colour after it, as does any value without a
// case of its own.
QRgb noticeFill(NoticeTone tone)
{
    switch (tone) {
    case NoticeTone::good:
        return 0xFFE3F7EE;
    case NoticeTone::bad:
        return LPalette::dangerFill;
    case NoticeTone::info:
        break;
    }
    return LPalette::page;
}

QRgb noticeInk(NoticeTone tone)
{
    switch (tone) {
    case NoticeTone::good:
        return 0xFF04724D;
    case NoticeTone::bad:
        return LPalette::danger;
    case NoticeTone::info:
        break;
    }
    return LPalette::muted;
}

} // namespace

// Within one class the Qt layouts only stretch what is there. A change of class goes through
// redraw(), which stores the new class and rebuilds the working area, so later resizes within that
// class do nothing more here.
void SaleScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (widthClassOf(window()->size()) != _widthClass) {
        redraw();
    }
}

// Builds a new column and cart side for the current window and retires the old pair last. The
// capture field and the catalogue are made once and carried over from column to column; the other
// rows start as empty widgets, which the redraw methods fill right after, so this must run inside
// redraw() and before them.
void SaleScreen::rebuildWorkingArea()
{
    QWidget *oldColumn = _columnWidget;
    QWidget *oldSide = _cartSide;
    // A widget holds only one layout, so the old one has to go before `_work` can take another.
    // Deleting a layout does not delete its widgets: the old column and cart side stay alive as
    // children of `_work` until the end of this method.
    delete _work->layout();
    _workRow = new QHBoxLayout(_work);
    _workRow->setContentsMargins(0, 0, 0, 0);
    _workRow->setSpacing(0);

    auto *column = new QWidget;
    _columnWidget = column;
    _column = new QVBoxLayout(column);
    // The rows above the grid keep the column's side margin; the grid keeps its own, so that its
    // cards line up with the rows and it scrolls from edge to edge.
    const int sidePad = window()->width() > 500 ? 14 : 12;
    _column->setContentsMargins(0, 14, 0, 14);
    _column->setSpacing(10);
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(sidePad, 0, sidePad, 0);
    rows->setSpacing(10);
    // Made on the first build only. Hint, icon colour and enabled state therefore follow whether
    // selling was blocked at that moment, while the text lives in `_captureText`.
    if (!_captureField) {
        const bool blocked = _logic.blocked();
        _captureField = new SField(
            {.controller = _captureText,
             .fieldKey = QStringLiteral("captura"),
             .hint = blocked ? QStringLiteral("Sin turno abierto: abre el turno para vender")
                             : QStringLiteral("Código de barras o nombre del producto"),
             .icon = LIcons::search(),
             .iconColour = QColor::fromRgba(blocked ? LPalette::muted : LPalette::accent),
             .onSubmitted = [this](const QString &text) { detach(capture(text), QStringLiteral("captura")); },
             .autofocus = true,
             .height = 46,
             .fontSize = 15,
             .highlighted = !blocked,
             .enabled = !blocked});
        _captureField->setObjectName(QStringLiteral("captura"));
    }
    _banners = new QWidget;
    auto *bannerColumn = new QVBoxLayout(_banners);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(8);
    // The old banner and notices are children of the old column and go with it. Forgetting them
    // keeps redrawBanners() from removing them from a layout that never held them.
    _banner = nullptr;
    _shellNotices = nullptr;
    // The rows of the new column are made afresh: none of them is on show yet.
    _shown = {};
    rows->addWidget(_banners);
    auto *captureRow = new QHBoxLayout;
    captureRow->setSpacing(8);
    captureRow->addWidget(_captureField, 1);
    _saleTools = buildSaleToolsButton(_inputs.saleTools, actionRunner());
    if (_saleTools) {
        captureRow->addWidget(_saleTools, 0, Qt::AlignVCenter);
    }
    rows->addLayout(captureRow);
    _quickRow = new QWidget;
    rows->addWidget(_quickRow);
    _suggestions = new QWidget;
    rows->addWidget(_suggestions);
    // Until this call the nested rows belong to no widget. Joining them to the column's layout
    // makes the column the parent of their widgets, and this is what takes the reused capture
    // field out of the old column.
    _column->addLayout(rows);
    // Must come before the catalogue is added below, since the first call is what creates it.
    mountCatalogue(window()->size());
    _column->addWidget(_catalogue, 1);
    _phoneBar = new QWidget;
    _column->addWidget(_phoneBar);
    _workRow->addWidget(column, 1);
    const SDense dense(window()->width());
    // The height bound of 560 is the one widthClassOf() uses, so crossing it always brings a new
    // cart side built for the new height.
    _cartSide = new SaleCartPanel(*this, dense, window()->height() >= 560);
    // Beside the column the cart keeps a fixed width: 330 up to 900, 340 up to 1100, 396 beyond.
    // On a phone it gets no fixed width and a stretch of 1, because there it takes the column's
    // place.
    if (!dense.phone()) {
        _cartSide->setFixedWidth(dense.width() <= 900 ? 330 : dense.width() <= 1100 ? 340 : 396);
    }
    _workRow->addWidget(_cartSide, dense.phone() ? 1 : 0);
    // The capture field and the catalogue have moved to the new column by now, so they outlive the
    // old one.
    for (QWidget *old : {oldColumn, oldSide}) {
        // Both are null on the first build.
        if (old) {
            retireWidget(old);
        }
    }
}

// Brings the whole screen in line with the cart: prices first, then the logic's state, then the
// layout if the window class changed, then each row, and last what is visible. The rows compare a
// view value with the one in `_shown` and keep their widgets when nothing differs, so calling this
// often is cheap and leaves unchanged rows undisturbed.
void SaleScreen::redraw()
{
    // One pricing serves the whole pass, so the tender and the phone bar work from the same total.
    // It has to be replaced before either reads it.
    _pricing = std::make_unique<CartPricing>(_logic.cart().pricing());
    // Settling may end payment mode or drop a selection that no longer exists, so it comes before
    // anything is drawn from that state.
    _logic.settle(_pricing->total());
    const QSize size = window()->size();
    const int widthClass = widthClassOf(size);
    // A null `_workRow` means nothing has been built yet, which forces the first build whatever
    // class is stored.
    if (widthClass != _widthClass || !_workRow) {
        _widthClass = widthClass;
        rebuildWorkingArea();
    }
    const SDense dense(size.width());
    const bool phone = dense.phone();

    redrawBanners(size.width());
    redrawCatalogueRows(size);
    redrawPhoneBar(phone);

    // A phone shows either the column or the cart, and payment mode brings the cart forward even
    // if it was not opened by hand. Wider windows show both.
    const bool cartOverPhone = phone && (_logic.phoneCartOpen() || _logic.paymentMode());
    _cartSide->refresh();
    _columnWidget->setVisible(!cartOverPhone);
    _cartSide->setVisible(!phone || cartOverPhone);
    redrawChrome();
}

SaleActionRunner SaleScreen::actionRunner()
{
    return {.canRun = [this](const SaleAction &action) { return _logic.canRun(action); },
            .run = [this](const SaleAction &action) { runDetachedAction(action); }};
}

// One id per line, in cart order, so a product on two lines appears twice. The grid and suggestion
// views compare this list, and so a reordered cart counts as a change too.
QStringList SaleScreen::cartProductIds() const
{
    QStringList ids;
    for (const SaleLine &line : _logic.cart().lines()) {
        ids << line.product().id;
    }
    return ids;
}

// The first call creates the catalogue; later ones only pass on the new width, so the column's
// search and its connection to the capture text survive a rebuild.
void SaleScreen::mountCatalogue(QSize windowSize)
{
    if (_catalogue) {
        _catalogue->setWindowWidth(windowSize.width());
        return;
    }
    // A copy, so that the screen's own currencies, grocery mode and blocked state can be set on it
    // without touching `_inputs`. The screen's error report is used only if the catalogue was
    // given none.
    CatalogueColumnInputs inputs = _inputs.catalogue;
    inputs.cards.currencies = &_needs.currencies;
    inputs.cards.groceryMode = _inputs.groceryMode;
    inputs.cards.enabled = !_logic.blocked();
    if (!inputs.errorReport) {
        inputs.errorReport = _inputs.errorReport;
    }
    _catalogue = new CatalogueColumn(
        std::move(inputs),
        {.add = [this](const Product &product) { detach(addFromGrid(product), QStringLiteral("catalogo")); },
         .setQuantityPrefix = [this](int quantity) { setQuantityPrefix(quantity); },
         .pool = [this] { return _pool; },
         .cartProductIds = [this] { return cartProductIds(); }},
        windowSize.width());
    // Every change of the capture text searches the catalogue; the column drops stale answers.
    connect(_captureText, &LTextController::changed, _catalogue, [this] {
        // Text that trims to the query already held starts no search: typing a space after "pan"
        // changes nothing.
        if (_captureText->text().trimmed() != _catalogue->query().text()) {
            detach(_catalogue->searchChanged(_captureText->text()), QStringLiteral("busqueda"));
        }
    });
}

// Draws the quick actions, the suggestions and the grid, each only when its view differs from the
// one on show. A view must hold whatever its row depends on, or a change would go unseen; this is
// why the quick row's view lists which tools can run besides their ids and labels.
void SaleScreen::redrawCatalogueRows(QSize windowSize)
{
    SaleQuickRowView quickView{.windowWidth = windowSize.width()};
    for (const SaleAction &tool : _inputs.tools) {
        quickView.ids << tool.id;
        quickView.labels << tool.label;
        quickView.runnable << _logic.canRun(tool);
    }
    if (_shown.quickRow != quickView) {
        QWidget *quick = buildQuickActionRow(_inputs.tools, windowSize.width(), actionRunner());
        // replaceWidget() searches nested layouts too, which matters because this row sits inside
        // the inner one. It hands back the old layout item, which the caller must delete, and
        // leaves the old widget alive, so that is retired separately.
        delete _column->replaceWidget(_quickRow, quick);
        retireWidget(_quickRow);
        _quickRow = quick;
        _shown.quickRow = std::move(quickView);
    }

    // Ranking either waits for rankSuggestionsLater() or runs now, within this pass.
    if (_rankAfterPaint) {
        rankSuggestionsLater();
    } else {
        rankSuggestions(windowSize);
    }
    // The hour is part of the view, so the first redraw after 13:59 turns to 14:00 refreshes the
    // grid even with the same pool and cart.
    SaleGridView gridView{
        .pool = _pool, .cartProductIds = cartProductIds(), .hour = QTime::currentTime().hour()};
    if (_shown.grid != gridView) {
        _catalogue->refresh();
        _shown.grid = std::move(gridView);
    }
}

// Two comparisons save work at different points. If the source (pool, cart, hour, window, blocked
// state) is unchanged, nothing is ranked; if it changed but the ranking gives the same products
// and promotion texts, the widgets stay.
void SaleScreen::rankSuggestions(QSize windowSize)
{
    SaleSuggestionSource source{
        .grid = {.pool = _pool, .cartProductIds = cartProductIds(), .hour = QTime::currentTime().hour()},
        .windowWidth = windowSize.width(),
        .tall = windowSize.height() >= 560,
        .enabled = !_logic.blocked()};
    if (_shown.suggestionSource == source) {
        return;
    }
    SaleSuggestionView suggestionView{.windowWidth = source.windowWidth, .enabled = source.enabled};
    // A window under 560 high skips the ranking and ends with an empty list of products.
    if (source.tall) {
        suggestionView.products = chooseSuggestions(_pool, source.grid.cartProductIds,
                                                    _inputs.catalogue.ranker, windowSize.width());
        // The promotion texts are kept in the view so that a new text for the same products still
        // redraws the section.
        for (const Product &product : suggestionView.products) {
            const auto &texts = _inputs.catalogue.cards.promotionTexts;
            suggestionView.promotions.push_back(texts ? texts(product) : std::nullopt);
        }
    }
    if (_shown.suggestions != suggestionView) {
        redrawSuggestions(suggestionView);
        _shown.suggestions = std::move(suggestionView);
    }
    _shown.suggestionSource = std::move(source);
}

// Forces a new ranking and a grid refresh when something outside the compared values may have
// changed. The suggestions on show are not forgotten, so an identical result leaves their widgets
// in place.
void SaleScreen::rankAgain()
{
    _shown.suggestionSource.reset();
    _shown.grid.reset();
    redraw();
}

void SaleScreen::redrawSuggestions(const SaleSuggestionView &view)
{
    QWidget *suggestions =
        buildSuggestionSection({.products = view.products,
                                .windowWidth = view.windowWidth,
                                .currencies = &_needs.currencies,
                                .promotionTexts = _inputs.catalogue.cards.promotionTexts,
                                .enabled = view.enabled,
                                .add = [this](const Product &product) {
                                    detach(addFromGrid(product), QStringLiteral("sugerencia"));
                                }});
    if (!suggestions) {
        // No section: the column closes the gap.
        suggestions = new QWidget;
        // Though hidden, the empty widget stays in the layout as the place where the next
        // replaceWidget() puts a section.
        suggestions->hide();
    }
    delete _column->replaceWidget(_suggestions, suggestions);
    retireWidget(_suggestions);
    _suggestions = suggestions;
}

// Does nothing when no button was built or when it is out of sight, for example while the phone
// cart covers the column.
void SaleScreen::toggleSaleTools()
{
    if (_saleTools && _saleTools->isVisible()) {
        _saleTools->toggle();
    }
}

// Handles two things stacked in one column: the screen's own banner on top and the shell's notices
// below. A blocked screen shows the no-shift banner instead of any notice of the logic.
void SaleScreen::redrawBanners(int width)
{
    const SaleNotice &notice = _logic.notice();
    SaleBannerView view{.blocked = _logic.blocked(), .narrow = width <= 500};
    if (!view.blocked && notice.text) {
        view.notice = notice.text;
        view.tone = notice.tone;
    }
    if (_inputs.shellNoticeState) {
        view.shellNotices = _inputs.shellNoticeState();
    }
    // Must be worked out before `_shown.banner` is overwritten below, or the state would be
    // compared with itself. Without a state function there is no value here, so the notices are
    // made again on each redraw.
    const bool noticesKept =
        view.shellNotices.has_value() && _shown.banner && _shown.banner->shellNotices == view.shellNotices;
    auto *column = static_cast<QVBoxLayout *>(_banners->layout());
    if (_shown.banner != view) {
        QWidget *banner = buildBanner(view);
        if (_banner) {
            column->removeWidget(_banner);
            retireWidget(_banner);
        }
        if (banner) {
            // Index 0 keeps the banner above the shell's notices, which are appended and may
            // already be there.
            column->insertWidget(0, banner);
        }
        _banner = banner;
        _shown.banner = std::move(view);
    }
    if (noticesKept) {
        return;
    }
    // The shell's notices come as widgets of its own making.
    QWidget *notices = _inputs.shellNotices ? _inputs.shellNotices() : nullptr;
    if (_shellNotices) {
        column->removeWidget(_shellNotices);
        retireWidget(_shellNotices);
    }
    if (notices) {
        column->addWidget(notices);
    }
    _shellNotices = notices;
}

// Gives null when selling is not blocked and there is no notice; the caller then leaves the place
// empty.
QWidget *SaleScreen::buildBanner(const SaleBannerView &view)
{
    if (view.blocked) {
        auto *banner = new SaleSurface(LPalette::surface, SaleSurface::Rule::none, 10);
        banner->setBorder(LPalette::line);
        banner->setObjectName(QStringLiteral("sin-turno"));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(saleText(QStringLiteral("Sin turno abierto"), 14, 700, LPalette::ink));
        texts->addWidget(saleText(noShiftLine(_inputs.managedModules), 13, 400, LPalette::muted, 0));
        auto *open = new SBtn({.key = QStringLiteral("sin-turno-abrir"),
                               .label = QStringLiteral("Abrir turno"),
                               .onPressed = _inputs.openShift,
                               .tone = SBtnTone::green,
                               .expand = view.narrow});
        // A narrow window stacks the button under the texts, a wider one sets it beside them. The
        // casts give both branches the one type the conditional needs.
        QBoxLayout *row = view.narrow ? static_cast<QBoxLayout *>(new QVBoxLayout(banner))
                                      : static_cast<QBoxLayout *>(new QHBoxLayout(banner));
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        row->addLayout(texts, 1);
        row->addWidget(open, 0, view.narrow ? Qt::Alignment() : Qt::AlignVCenter);
        return banner;
    }
    if (!view.notice) {
        return nullptr;
    }
    auto *banner = new SaleSurface(noticeFill(view.tone), SaleSurface::Rule::none, 8);
    banner->setObjectName(QStringLiteral("aviso"));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 9, 12, 9);
    row->addWidget(saleText(*view.notice, 13, 700, noticeInk(view.tone), 0));
    return banner;
}

// Off the phone the view keeps its default values, so cart changes there never rebuild the empty
// widget that holds the bar's place.
void SaleScreen::redrawPhoneBar(bool phone)
{
    SalePhoneBarView view{.phone = phone};
    if (phone) {
        view.pieces = _logic.countText();
        view.total = formatMoney(_pricing->total(), _needs.currencies);
        view.empty = _logic.cart().isEmpty();
    }
    if (_shown.phoneBar == view) {
        return;
    }
    QWidget *bar = phone ? buildPhoneCartBar() : new QWidget;
    delete _column->replaceWidget(_phoneBar, bar);
    retireWidget(_phoneBar);
    _phoneBar = bar;
    _shown.phoneBar = std::move(view);
}

// Both the cart text and the "Cobrar" button open the phone cart; no payment starts from here.
QWidget *SaleScreen::buildPhoneCartBar()
{
    auto *bar = new SaleSurface(LPalette::surface, SaleSurface::Rule::top);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    auto *open = new SaleSurface(LPalette::surface);
    open->setObjectName(QStringLiteral("ver-carrito"));
    open->setAction([this] { setPhoneCartOpen(true); });
    auto *texts = new QVBoxLayout(open);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(saleText(QStringLiteral("Carrito · ") + _logic.countText(), 12, 500, LPalette::muted));
    texts->addWidget(saleText(formatMoney(_pricing->total(), _needs.currencies), 18, 800, LPalette::ink));
    row->addWidget(open, 1);
    // Stays empty for an empty cart, so the button gets no action, while the cart text beside it
    // still opens the cart.
    std::function<void()> charge;
    if (!_logic.cart().isEmpty()) {
        charge = [this] { setPhoneCartOpen(true); };
    }
    row->addWidget(new SBtn({.key = QStringLiteral("barra-cobrar"),
                             .label = QStringLiteral("Cobrar"),
                             .onPressed = charge,
                             .tone = SBtnTone::green}));
    return bar;
}
