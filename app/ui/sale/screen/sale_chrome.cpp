// The sale screen's navigation chrome: the rail or the phone bar, made again when what it shows
// changed.
#include "ui/sale/rail/phone_nav.h"
#include "ui/sale/rail/rail_frame.h"
#include "ui/sale/rail/side_rail.h"
#include "ui/sale/screen/sale_screen.h"

namespace {

// Opens a page as a section and lets its result go: the "Más" screen answers nothing.
QCoro::Task<> openDroppingResult(QPointer<SaleScreen> screen, SaleScreen::PageBuilder builder, QString id)
{
    if (screen) {
        co_await screen->openSection(std::move(builder), id);
    }
}

std::vector<SaleAction> barActionsOf(const SaleScreenInputs &inputs)
{
    std::vector<SaleAction> bar;
    for (const SaleAction &action : inputs.railActions) {
        if (inputs.phoneBarIds.contains(action.id)) {
            bar.push_back(action);
        }
    }
    return bar;
}

} // namespace

RailSpec SaleScreen::railSpec(int width)
{
    const QString current = section().value_or(QStringLiteral("sales"));
    RailSpec spec{.cashierName = _inputs.cashierName,
                  .registerLabel = _inputs.registerLabel,
                  .shiftStart = _inputs.shiftStart,
                  .current = current,
                  .actions = _inputs.railActions,
                  .settings = _inputs.settingsAction,
                  .pendingSuggestions = _inputs.pendingSuggestions ? _inputs.pendingSuggestions() : 0,
                  .windowWidth = width,
                  .syncIndicator = _inputs.syncIndicator};
    // Picking a place on a floating rail folds it away first; a rail beside the content stays.
    spec.backToSale = [this, width] {
        _railChoice.pickedAt(width);
        backToSale();
        redraw();
    };
    spec.run = [this, width](const SaleAction &action) {
        _railChoice.pickedAt(width);
        redraw();
        runDetachedAction(action);
    };
    spec.toggle = [this, width] {
        _railChoice.toggleAt(width);
        redraw();
    };
    spec.exit = _inputs.exit;
    if (_inputs.closeShift && !_logic.blocked()) {
        spec.closeShift = [this] { detach(closeShift(), QStringLiteral("cerrar-turno")); };
    }
    return spec;
}

void SaleScreen::redrawChrome()
{
    const int width = window()->width();
    const RailPlacement placement = _railChoice.placementAt(width);
    RailSpec rail = railSpec(width);
    SaleChromeView view{.placement = placement,
                        .current = rail.current,
                        .pendingSuggestions = rail.pendingSuggestions,
                        .syncFailed = placement.layout == RailLayout::phone && _inputs.syncFailed
                                      && _inputs.syncFailed(),
                        .closeShift = static_cast<bool>(rail.closeShift),
                        .windowWidth = width};
    if (_inputs.syncIndicator && _inputs.syncState) {
        view.syncState = _inputs.syncState();
    }
    // A sync indicator keeps no state: without a comparable state from the shell, a rail that
    // carries one is made on every redraw.
    const bool comparable = !_inputs.syncIndicator || view.syncState.has_value();
    if (_shown.chrome == view && comparable) {
        return;
    }
    _shown.chrome = view;
    if (placement.layout == RailLayout::phone) {
        const PhoneNavSpec phone{.rail = std::move(rail),
                                 .barActions = barActionsOf(_inputs),
                                 .syncFailed = view.syncFailed,
                                 .openMore = [this] { openPhoneMore(); }};
        _frame->place(placement.layout, buildPhoneNav(phone), {});
        return;
    }
    const bool overlay = placement.layout == RailLayout::overlay;
    _frame->place(placement.layout, new SideRail(std::move(rail), placement.collapsed, overlay),
                  [this, width] {
                      _railChoice.pickedAt(width);
                      redraw();
                  });
}

void SaleScreen::openPhoneMore()
{
    PhoneNavSpec spec{.rail = railSpec(window()->width()), .barActions = barActionsOf(_inputs)};
    // The screen is built when the section opens, so it reads the section it stands for.
    SaleScreen::PageBuilder builder = [spec = std::move(spec)]() mutable {
        spec.rail.current = QStringLiteral("more");
        return buildPhoneMore(spec);
    };
    detach(openDroppingResult(this, std::move(builder), QStringLiteral("more")), QStringLiteral("mas"));
}
