/*
 * Turns modules and tools into actions and sorts them into the lists of the sale screen, from the
 * rail and phone bar to the menus. The composing step works on copies, so relabelling an action or
 * replacing its run in one list leaves the sources and the other lists as they were. An id with no
 * matching action is left out without an error. Permissions move entries instead of dropping them:
 * what the rail withholds is still found among the tools.
 */
#include "ui/shell/shell_actions.h"

#include "ui/shell/shell_texts.h"

#include <algorithm>

namespace {

const QString returnIcon =
    QStringLiteral("<path d=\"M9 14L4 9l5-5\"/><path d=\"M4 9h10a6 6 0 0 1 0 12h-3\"/>");

// Returns a copy of the first action with this id, so with duplicate ids the later ones are never
// reached.
std::optional<SaleAction> findAction(const std::vector<SaleAction> &actions, const QString &id)
{
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&id](const SaleAction &action) { return action.id == id; });
    return found == actions.end() ? std::nullopt : std::optional<SaleAction>(*found);
}

} // namespace

SaleAction moduleAction(const ModuleDefinition &module, SaleAction::Run run)
{
    // The history module is presented as a return here; the composed lists later give one copy its
    // history title back.
    const bool history = module.id == QLatin1String("sales_history");
    // Qt numbers its function keys consecutively, so key number 3 gives F1 + 2 = F3, labelled
    // "Shift+F3" when shift is set. Numbers start at 1; 0 would fall on the code before F1.
    const int key = Qt::Key_F1 + (module.key.number - 1);
    return SaleAction{
        .id = module.id,
        .label = history ? QStringLiteral("Devolución") : module.title,
        .icon = history ? returnIcon : module.icon,
        .activator = KeyActivator{key, module.key.shift},
        .keyLabel = (module.key.shift ? QStringLiteral("Shift+F") : QStringLiteral("F"))
                    + QString::number(module.key.number),
        .run = std::move(run),
    };
}

SaleAction toolAction(const QString &id, const QString &label, const QString &icon, SaleAction::Run run)
{
    SaleAction action{
        .id = id, .group = toolGroupOf(id), .label = label, .icon = icon, .run = std::move(run)};
    // A tool without a shortcut keeps both its activator and its key label unset.
    if (const std::optional<QKeyCombination> key = toolShortcut(id)) {
        action.activator =
            KeyActivator{static_cast<int>(key->key()), key->keyboardModifiers().testFlag(Qt::ShiftModifier)};
        action.keyLabel = keyLabelOf(*key);
    }
    return action;
}

SaleLists composeSaleLists(const SaleListSources &sources)
{
    SaleLists lists;
    auto module = [&sources](const char *id) { return findAction(sources.modules, QString::fromLatin1(id)); };
    auto append = [](std::vector<SaleAction> &list, const std::optional<SaleAction> &action) {
        if (action) {
            list.push_back(*action);
        }
    };

    // The order of these appends is the order of the rail. With both permissions and every action
    // present it is cash, intelligence, products, customers, suppliers, reports; with neither,
    // cash and customers.
    append(lists.rail, module("cash"));
    if (sources.reportsAllowed) {
        lists.rail.push_back(sources.intelligence);
    }
    if (sources.catalogueAllowed) {
        append(lists.rail, module("products"));
    }
    append(lists.rail, module("customers"));
    if (sources.catalogueAllowed) {
        append(lists.rail, module("suppliers"));
    }
    if (sources.reportsAllowed) {
        if (const std::optional<SaleAction> reports = findAction(sources.tools, QStringLiteral("reports"))) {
            // Only the rail copy loses its group; the original stays grouped in the tools list
            // below.
            lists.rail.push_back(reports->inGroup(std::nullopt));
        }
    }

    const QStringList barIds =
        sources.reportsAllowed
            ? QStringList{QStringLiteral("cash"), QStringLiteral("intelligence"), QStringLiteral("products")}
            : QStringList{QStringLiteral("cash"), QStringLiteral("customers")};
    // Filtering the rail keeps the bar to actions the rail really has, in rail order. With reports
    // but no catalogue permission, products is absent from the rail and so from the bar too.
    for (const SaleAction &action : lists.rail) {
        if (barIds.contains(action.id)) {
            lists.phoneBar.append(action.id);
        }
    }

    lists.functions = sources.functions;
    const std::optional<SaleAction> history = module("sales_history");
    if (history) {
        // First of two copies of the history action: this one takes F11 whatever key the module
        // had, and keeps the module's own run when no refund picker is given.
        SaleAction refund = *history;
        refund.label = QStringLiteral("Devolución");
        refund.activator = KeyActivator{Qt::Key_F11};
        refund.keyLabel = QStringLiteral("F11");
        if (sources.refundPicker) {
            refund.run = sources.refundPicker;
        }
        lists.functions.push_back(std::move(refund));
    }

    lists.tools = sources.tools;
    if (!sources.reportsAllowed) {
        lists.tools.push_back(sources.intelligence.inGroup(QStringLiteral("Sales Intelligence")));
    }
    if (!sources.catalogueAllowed) {
        for (const auto &[id, group] :
             {std::pair{"products", "Productos"}, std::pair{"suppliers", "Compras"}}) {
            if (std::optional<SaleAction> fallback = module(id)) {
                if (sources.askForCatalogue) {
                    // The wrapper receives the action while it still has its original run, so it
                    // can start that once access is granted.
                    fallback->run = sources.askForCatalogue(*fallback);
                }
                lists.tools.push_back(fallback->inGroup(QString::fromLatin1(group)));
            }
        }
    }

    if (history) {
        SaleAction entry = *history;
        entry.label = QStringLiteral("Historial de ventas");
        // Key and label are cleared together, leaving this second copy without a shortcut beside
        // the F11 refund entry.
        entry.activator.reset();
        entry.keyLabel.reset();
        if (sources.history) {
            entry.run = sources.history;
        }
        lists.saleTools.push_back(std::move(entry));
    }
    // A partial count is offered here only while a shift is open.
    if (sources.shiftOpen) {
        append(lists.saleTools, findAction(sources.tools, QStringLiteral("partial_count")));
    }
    // No key of its own reaches the catalogue tools: they open from this menu.
    for (const char *id : {"promotions", "departments", "kits", "catalog_import", "bulk_update", "labels"}) {
        append(lists.saleTools, findAction(sources.tools, QString::fromLatin1(id)));
    }

    lists.settings = module("settings");
    lists.afterSale = sources.invoice;
    return lists;
}
