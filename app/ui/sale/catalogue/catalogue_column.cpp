/*
 * Shows the product catalogue as department chips over a grid, with an explanatory view in place
 * of the grid when it has nothing to show. Typing, department taps and syncing change the query or
 * a flag and then go through one refresh, which compares the wanted state with what was last shown
 * and rebuilds just the parts that differ. Searches and lookups are coroutines, so an answer can
 * arrive after the column is gone or the query has moved on. Both are checked before the answer is
 * used.
 */
#include "ui/sale/catalogue/catalogue_column.h"

#include "ui/brand_logo/brand_logo.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/table/l_scroll_arrows.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// A scanner types a whole code in a few milliseconds per key; a person typing digits pauses longer
// than this between keys and sees the results as soon as they stop.
constexpr std::chrono::milliseconds scanPause{120};

// True when the text is digits throughout, such as a barcode; "coca 600" is not, because of its
// letters and space. Empty text also passes, as there is no character to fail the test.
bool mayBeScanned(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar character) { return character.isDigit(); });
}

QWidget *chip(const QString &key, const QString &label, bool selected, int height,
              std::function<void()> onTap)
{
    // A corner radius of half the height gives the chip fully round ends.
    auto *surface =
        new SaleSurface(selected ? LPalette::navy : LPalette::surface, SaleSurface::Rule::none, height / 2.0);
    if (!selected) {
        surface->setBorder(LPalette::line);
    }
    surface->setObjectName(key);
    surface->setFixedHeight(height);
    surface->setAction(std::move(onTap));
    auto *row = new QHBoxLayout(surface);
    row->setContentsMargins(14, 0, 14, 0);
    row->addWidget(saleText(label, 13, 600, selected ? LPalette::surface : LPalette::ink), 0,
                   Qt::AlignVCenter);
    return surface;
}

// Centres the content in both directions and lets it scroll when the space is too small. The
// scroll area, its viewport and the holder are left unfilled so the column's background shows
// through.
QWidget *centred(QWidget *content, int maxWidth)
{
    auto *scroll = new LScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    content->setMaximumWidth(maxWidth);
    // Centred by stretches, not by alignment: an aligned item is given its height for its preferred
    // width, so wrapped lines under the width cap were cut off.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The 100 against 1 on either side gives the content nearly the whole width until it reaches
    // its cap. Beyond that the rest goes to the sides: in a width of 1000 with a cap of 420, about
    // 290 on each.
    row->addWidget(content, 100);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// The grid is built from the _inputs and _actions members because the parameters have been moved
// from by then. Those members must therefore be declared before _grid, as members are initialised
// in the order of their declaration. The closing refresh fills the column for the first time and
// needs the layout and grid in place.
CatalogueColumn::CatalogueColumn(CatalogueColumnInputs inputs, Actions actions, int windowWidth,
                                 QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _actions(std::move(actions))
    , _windowWidth(windowWidth)
    , _layout(new QVBoxLayout(this))
    , _grid(new CatalogueGrid(_inputs.cards, windowWidth, _actions.add))
{
    setObjectName(QStringLiteral("catalogo"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(10);
    _layout->addWidget(_grid, 1);
    refresh();
}

// Builds the whole row anew for the current department and width. Refresh replaces the old row
// with it.
QWidget *CatalogueColumn::buildChips()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const int height = _windowWidth > 1100 ? 32 : 42;
    const std::optional<QString> &selected = _query.department();
    _chipsFor = selected;
    layout->addWidget(
        chip(QStringLiteral("departamento-todos"), QStringLiteral("Todos"), !selected, height, [this] {
            runDetached(selectDepartment(std::nullopt), QStringLiteral("departamento"), _inputs.errorReport);
        }));
    for (const QString &name : _inputs.departments) {
        layout->addWidget(
            chip(QStringLiteral("departamento-") + name, name, selected == name, height, [this, name] {
                runDetached(selectDepartment(name), QStringLiteral("departamento"), _inputs.errorReport);
            }));
    }
    layout->addStretch(1);
    auto *scroller = new LArrowScroll(row, 220, QStringLiteral("departamentos"));
    scroller->setObjectName(QStringLiteral("departamentos"));
    // The chips keep the column's side margin; the grid below keeps its own.
    auto *holder = new QWidget;
    auto *padded = new QHBoxLayout(holder);
    const int sidePad = _windowWidth > 500 ? 14 : 12;
    padded->setContentsMargins(sidePad, 0, sidePad, 0);
    padded->addWidget(scroller);
    return holder;
}

// Takes new capture text and decides whether to search at once, after a pause or not at all. The
// text is taken by value because a coroutine's reference parameters may dangle once it has been
// suspended.
QCoro::Task<> CatalogueColumn::searchChanged(QString captureText)
{
    // Drops a search still waiting for older text. While digits keep coming faster than the pause,
    // each call cancels the one before, and just the last one searches.
    _pause.reset();
    const std::optional<QString> text = _query.searchFor(captureText);
    // When there is nothing to ask for, or no search to ask, the column is simply redrawn from
    // what it already holds.
    if (!text || !_inputs.search) {
        refresh();
        co_return;
    }
    // Digits wait for the pause, since a scanner may still be sending the rest of the code. Other
    // text is searched right away. The grid stays as it was until the answer arrives.
    if (_inputs.pauseTimers && mayBeScanned(*text)) {
        // The timer belongs to this column: it cannot fire once the column is gone.
        _pause = _inputs.pauseTimers(scanPause, [this, searched = *text] {
            runDetached(search(searched), QStringLiteral("la búsqueda del catálogo"));
        });
        co_return;
    }
    co_await search(*text);
}

QCoro::Task<> CatalogueColumn::search(QString text)
{
    // The column can be destroyed while the answer is awaited. The guarded pointer is tested
    // first, so _query is not touched on a dead object. After that the query compares the answer
    // with the text it was asked for and may turn it down, in which case nothing is redrawn.
    QPointer<CatalogueColumn> alive{this};
    QCoro::Task<std::vector<Product>> asked = _inputs.search(text);
    std::vector<Product> answer = co_await std::move(asked);
    if (alive && _query.acceptSearch(text, std::move(answer))) {
        refresh();
    }
}

// Redraws twice: at once, so the chip responds to the tap with the products at hand, and again
// when the lookup's answer is accepted. Without a lookup to make, the first redraw is the last.
QCoro::Task<> CatalogueColumn::selectDepartment(std::optional<QString> department)
{
    const std::optional<QString> lookup = _query.selectDepartment(department);
    refresh();
    if (!lookup || !_inputs.departmentLookup) {
        co_return;
    }
    QPointer<CatalogueColumn> alive{this};
    QCoro::Task<std::vector<Product>> asked = _inputs.departmentLookup(*lookup);
    std::vector<Product> answer = co_await std::move(asked);
    // The order matters here as in search: first whether the column still exists, then whether the
    // query still wants this department's answer.
    if (alive && _query.acceptDepartment(*lookup, std::move(answer))) {
        refresh();
    }
}

// Asks again for what is on screen. Captured text wins over the selected department, and with
// neither nothing is asked.
QCoro::Task<> CatalogueColumn::repeatLookup(QString captureText)
{
    if (!captureText.trimmed().isEmpty()) {
        co_await searchChanged(std::move(captureText));
    } else if (_query.department()) {
        co_await selectDepartment(_query.department());
    }
}

// Chip height and side margins depend on the width, so the record of the drawn chips is cleared to
// force a new row. Going from 1200 to 1000, for example, takes the chips from 32 to 42 px high.
void CatalogueColumn::setWindowWidth(int windowWidth)
{
    if (windowWidth == _windowWidth) {
        return;
    }
    _windowWidth = windowWidth;
    _grid->setWindowWidth(windowWidth);
    _chipsFor.reset();
    refresh();
}

void CatalogueColumn::clearCapture()
{
    // The field is emptied after this without asking for a search, so the search of the code that
    // went into the cart, still waiting for the typing to pause, goes here.
    _pause.reset();
    _query.clearCapture();
}

// Brings the chips, grid and empty view into line with the current query and inputs. It may be
// called at any time, because parts that already match are left standing.
void CatalogueColumn::refresh()
{
    const bool wantChips = !_inputs.departments.isEmpty();
    // An empty outer value means the chips must be redrawn whatever the department. Otherwise they
    // are redrawn when the department differs from the one they were drawn for.
    if (wantChips && (!_chips || !_chipsFor || *_chipsFor != _query.department())) {
        QWidget *chips = buildChips();
        if (_chips) {
            // replaceWidget hands back the old layout item, which the caller must delete. The old
            // widget itself is hidden and deleted later, because this may be running inside the
            // tap handler of one of its chips.
            delete _layout->replaceWidget(_chips, chips);
            _chips->hide();
            _chips->deleteLater();
        } else {
            _layout->insertWidget(0, chips);
        }
        _chips = chips;
    } else if (!wantChips && _chips) {
        _layout->removeWidget(_chips);
        _chips->hide();
        _chips->deleteLater();
        _chips = nullptr;
    }
    const std::vector<Product> pool = _actions.pool ? _actions.pool() : std::vector<Product>();
    const QStringList cart = _actions.cartProductIds ? _actions.cartProductIds() : QStringList();
    const bool emptyCatalogue = _inputs.catalogueEmpty && _inputs.catalogueEmpty();
    // An empty catalogue skips the query altogether, so the grid shows nothing even if the query
    // still holds earlier results.
    std::vector<Product> shown =
        emptyCatalogue ? std::vector<Product>() : _query.gridResults(pool, cart, _inputs.ranker);
    // Must be read before shown is moved into the grid below.
    const bool nothing = shown.empty();
    // Setting the same products again would make every card anew and scroll the grid back up; their
    // cards are only checked for stock and offers that moved.
    if (!_gridShown || shown != _grid->model().products()) {
        _grid->setProducts(std::move(shown));
        _gridShown = true;
    } else {
        _grid->model().recheckCards();
    }
    _grid->setVisible(!nothing);
    std::optional<CatalogueEmptyView> empty = emptyViewOf(emptyCatalogue, nothing);
    // Comparing the views is not enough: forgetShown clears the record while the widget may still
    // stand. If products have come in since, both views are empty, and without the second test the
    // old message would stay beside the grid.
    if (empty == _emptyShown && (_empty != nullptr) == empty.has_value()) {
        return;
    }
    if (_empty) {
        _layout->removeWidget(_empty);
        _empty->hide();
        // Deleted later for the same reason as the chips: the sync button inside this view
        // triggers a refresh from its own handler.
        _empty->deleteLater();
        _empty = nullptr;
    }
    if (empty) {
        _empty = buildEmptyState(*empty);
        _layout->addWidget(_empty, 1);
    }
    _emptyShown = std::move(empty);
}

// Clears the records of what is drawn, so the next refresh rebuilds the parts even if the query is
// unchanged. It does not redraw by itself, so the caller must follow it with a refresh.
void CatalogueColumn::forgetShown()
{
    _gridShown = false;
    _emptyShown.reset();
    _chipsFor.reset();
    if (_inputs.readDepartments) {
        _inputs.departments = _inputs.readDepartments();
        // A department renamed or emptied away is no longer a place to stand in.
        if (_query.department() && !_inputs.departments.contains(*_query.department())) {
            // Goes back to showing every department. The returned lookup is not needed, as there
            // is no department left to ask about.
            _query.selectDepartment(std::nullopt);
        }
    }
}

// Picks the reason for an empty grid, the strongest first: no catalogue, then a search without
// matches, then waiting for input. With an empty catalogue the search text is not mentioned,
// because no spelling would find anything.
std::optional<CatalogueEmptyView> CatalogueColumn::emptyViewOf(bool emptyCatalogue, bool nothing) const
{
    if (!nothing) {
        return std::nullopt;
    }
    const bool enabled = _inputs.cards.enabled;
    if (emptyCatalogue) {
        // The syncing flag is part of this view, so refresh sees a difference when a sync starts
        // or ends and rebuilds the button.
        return CatalogueEmptyView{
            .key = QStringLiteral("sin-catalogo"), .syncing = _syncing, .enabled = enabled};
    }
    if (!_query.text().isEmpty()) {
        return CatalogueEmptyView{
            .key = QStringLiteral("sin-coincidencias"), .text = _query.text(), .enabled = enabled};
    }
    return CatalogueEmptyView{.key = QStringLiteral("esperando-captura"), .enabled = enabled};
}

// The view's key chooses one of three layouts, and a key that matches neither test ends in the
// waiting view.
QWidget *CatalogueColumn::buildEmptyState(const CatalogueEmptyView &view)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->addWidget(new BrandMark(44, 0.9), 0, Qt::AlignHCenter);
    const bool blocked = !view.enabled;
    auto centre = [](LTextLabel *label) {
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    if (view.key == QStringLiteral("sin-catalogo")) {
        content->setObjectName(view.key);
        column->addWidget(centre(
            saleText(QStringLiteral("Esta caja todavía no tiene productos"), 18, 800, LPalette::ink, 0)));
        // Without a server nothing ever comes down: the products are made on this register.
        const bool withServer = static_cast<bool>(_inputs.syncNow);
        // Having a sync callback is what counts as working with a server. It selects the
        // explanation, the steps below it and whether the sync button is shown.
        column->addWidget(centre(saleText(
            withServer
                ? QStringLiteral(
                    "Tus productos se dan de alta en el panel de Lumaro y bajan solos a la caja cuando hay "
                    "internet. Mientras no bajen, ni el lector ni la búsqueda van a encontrar nada: no "
                    "está descompuesta, está vacía.")
                : QStringLiteral("Esta caja trabaja sin servidor: sus productos se dan de alta aquí mismo. "
                                 "Mientras no haya ninguno, ni el lector ni la búsqueda van a encontrar "
                                 "nada: no está descompuesta, está vacía."),
            13, 400, LPalette::muted, 0)));
        const std::vector<std::pair<const char *, QString>> steps =
            withServer ? std::vector<std::pair<
                const char *, QString>>{{"1", QStringLiteral("Revisa que este equipo tenga internet.")},
                                        {"2",
                                         QStringLiteral("Da de alta tus productos en el panel de Lumaro.")},
                                        {"3", QStringLiteral("Trae el catálogo con el botón de aquí abajo.")}}
                       : std::vector<std::pair<const char *, QString>>{
                           {"1", QStringLiteral("Abre Productos con F4.")},
                           {"2", QStringLiteral("Da de alta cada producto con «Nuevo producto».")},
                           {"3", QStringLiteral("¿Ya tienes tu lista en un archivo? Inicio abre las "
                                                "herramientas: elige «Importar catálogo».")}};
        for (const auto &[number, text] : steps) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(saleText(QString::fromLatin1(number), 13, 800, LPalette::accent));
            row->addWidget(saleText(text, 13, 500, LPalette::secondaryText, 0), 1);
            column->addLayout(row);
        }
        // Without a server there is nothing to fetch, so the view ends before the button.
        if (!withServer) {
            return centred(content, 420);
        }
        // Left empty while a sync is running, so the button cannot start a second one on top of
        // it.
        std::function<void()> sync;
        if (!_syncing) {
            sync = [this] { runSync(); };
        }
        column->addWidget(new LPrimaryButton(
            {.key = QStringLiteral("traer-productos"),
             .label = _syncing ? QStringLiteral("Buscando…") : QStringLiteral("Traer mis productos"),
             .onPressed = sync,
             .icon = LIconRef{.markup = LIcons::cloud()},
             .tone = LButtonTone::blue,
             .height = 44}));
        return centred(content, 420);
    }
    if (view.key == QStringLiteral("sin-coincidencias")) {
        content->setObjectName(view.key);
        column->addWidget(centre(
            saleText(QStringLiteral("Ningún producto coincide con «") + view.text + QStringLiteral("»"), 16,
                     700, LPalette::ink, 0)));
        column->addWidget(
            centre(saleText(QStringLiteral("Revisa cómo se escribe, prueba con una sola palabra, o "
                                           "pasa el código de barras por el lector."),
                            13, 400, LPalette::muted, 0)));
        return centred(content, 420);
    }
    content->setObjectName(QStringLiteral("esperando-captura"));
    column->addWidget(centre(saleText(blocked ? QStringLiteral("Escanea un producto")
                                              : QStringLiteral("Busca o escanea un producto"),
                                      16, 700, LPalette::ink)));
    // While capture is disabled the quantity pills are left out, and the heading invites to scan
    // without mentioning a search.
    if (!blocked) {
        column->addWidget(centre(saleText(QStringLiteral("CANTIDAD RÁPIDA"), 11, 800, LPalette::muted)));
        auto *pills = new QHBoxLayout;
        pills->setSpacing(6);
        for (const int quantity : {2, 3, 4, 6, 10, 12}) {
            pills->addWidget(chip(QStringLiteral("cantidad-%1").arg(quantity),
                                  QStringLiteral("%1×").arg(quantity), false, 40, [this, quantity] {
                                      // The callback is optional and is tested at the moment of
                                      // the tap.
                                      if (_actions.setQuantityPrefix) {
                                          _actions.setQuantityPrefix(quantity);
                                      }
                                  }));
        }
        column->addLayout(pills);
    }
    return centred(content, 420);
}

// The flag is set before the refresh so the button changes to its busy state before the work
// begins. It is reached from the button that exists when syncNow is set, which is why the
// coroutine can call syncNow without testing it.
void CatalogueColumn::runSync()
{
    _syncing = true;
    refresh();
    runDetached(syncAsync(), QStringLiteral("traer-productos"), _inputs.errorReport);
}

// Clears the busy flag on both ways out, or the button would stay without a handler after a
// failure. The column may be gone by then, so the flag is touched after checking that it is alive.
QCoro::Task<> CatalogueColumn::syncAsync()
{
    QPointer<CatalogueColumn> alive{this};
    try {
        QCoro::Task<> syncing = _inputs.syncNow();
        co_await std::move(syncing);
    } catch (...) {
        if (alive) {
            _syncing = false;
            refresh();
        }
        // Passed on after the cleanup, so the failure still reaches runDetached, which was given
        // the error report.
        throw;
    }
    if (alive) {
        _syncing = false;
        refresh();
    }
}
