/*
 * Checks the sale screen's key map without any widget. saleBindings turns the action lists and the
 * screen's state into a list of bindings, bindingFor picks the one that answers a key press, and
 * outcome() reduces the result to a word that the tables can compare. What changes with the
 * screen, such as an open section or payment mode, goes into building the list. What changes with
 * each press, such as a selected line or a field that holds text, goes into the press. The last
 * test covers keyOrder, which ranks actions by their key label.
 */
#include "ui/sale/screen/sale_keys.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

// Builds an action with just an id and a key. No run callback is set, since these tests only look
// at which action is chosen and never start it.
SaleAction action(const char *id, int key, const char *keyLabel, bool shift = false)
{
    return {.id = QString::fromUtf8(id),
            .activator = KeyActivator{key, shift},
            .keyLabel = QString::fromUtf8(keyLabel)};
}

// A small sale screen's worth of actions. The price checker and the settings need Shift, so a
// plain F3 must find nothing.
struct Lists
{
    std::vector<SaleAction> rail{action("cash", Qt::Key_F2, "F2"), action("products", Qt::Key_F4, "F4"),
                                 action("reports", Qt::Key_F7, "F7")};
    std::vector<SaleAction> functions{action("customer", Qt::Key_F8, "F8"),
                                      action("discount", Qt::Key_F9, "F9"),
                                      action("note", Qt::Key_F10, "F10")};
    std::vector<SaleAction> tools{
        action("common_product", Qt::Key_Insert, "Insert"), action("hold", Qt::Key_End, "Fin"),
        action("change_price", Qt::Key_PageDown, "AvPág"), action("reports", Qt::Key_F7, "F7"),
        action("price_checker", Qt::Key_F3, "Shift+F3", true)};
    std::optional<SaleAction> settings = action("settings", Qt::Key_F5, "Shift+F5", true);
};

// What a key does, as a word: an operation or the id of the action it runs; "" when nothing.
QString outcome(const std::vector<SaleBinding> &bindings, const SaleKeyPress &press)
{
    const std::optional<SaleBinding> binding = bindingFor(bindings, press);
    // An unbound key gives a null string, which equals the empty text the tables expect.
    if (!binding) {
        return {};
    }
    // Each operation returns its own word, except runAction, which leaves the switch. The switch
    // has no default, so a compiler that warns about unhandled enum values can point out a new
    // operation.
    switch (binding->operation) {
    case SaleKeyOperation::charge:
        return QStringLiteral("charge");
    case SaleKeyOperation::escape:
        return QStringLiteral("escape");
    case SaleKeyOperation::removeSelected:
        return QStringLiteral("remove");
    case SaleKeyOperation::selectNewerLine:
        return QStringLiteral("newer");
    case SaleKeyOperation::selectOlderLine:
        return QStringLiteral("older");
    case SaleKeyOperation::openTools:
        return QStringLiteral("tools");
    case SaleKeyOperation::backToSale:
        return QStringLiteral("back");
    case SaleKeyOperation::runAction:
        break;
    }
    // Reached for runAction, the one operation here whose binding is expected to carry an action.
    return binding->action->id;
}

// The key map while selling, or with a section open.
std::vector<SaleBinding> bindingsOf(const Lists &lists, bool section)
{
    // Payment mode is left at its default here; the test about the payment panel builds its own
    // list to set it.
    return saleBindings({.rail = lists.rail,
                         .functions = lists.functions,
                         .tools = lists.tools,
                         .settings = lists.settings,
                         .sectionOpen = section,
                         .hasSaleTools = true});
}

} // namespace

TEST(SaleKeys, answerTheKeyMapWhileSellingAndInsideASection)
{
    struct Row
    {
        const char *name;
        int key;
        bool shift;
        bool section;
        bool lineSelected;
        // Stands for a focused field that holds text and needs Home and End for its caret. With it
        // set, both keys must find no binding, so the press stays with the field.
        bool textKeeps;
        const char *expected;
    };
    // The same key can change meaning with the section flag: Esc escapes while selling and goes
    // back inside a section. F4 and Shift+F5 keep working there, while F9, F12 and End go silent,
    // so nothing acts on a sale that is out of sight.
    const Row rows[] = {
        {"F12 charges", Qt::Key_F12, false, false, false, false, "charge"},
        {"Esc escapes", Qt::Key_Escape, false, false, false, false, "escape"},
        {"Delete removes the selected line", Qt::Key_Delete, false, false, true, false, "remove"},
        {"Delete without a selection is the field's", Qt::Key_Delete, false, false, false, false, ""},
        {"Home opens the sale tools", Qt::Key_Home, false, false, false, false, "tools"},
        {"Home stays with a field holding text", Qt::Key_Home, false, false, false, true, ""},
        {"End holds", Qt::Key_End, false, false, false, false, "hold"},
        {"End stays with a field holding text", Qt::Key_End, false, false, false, true, ""},
        {"F2 opens the cash module", Qt::Key_F2, false, false, false, false, "cash"},
        {"F7 is the rail's before the tools'", Qt::Key_F7, false, false, false, false, "reports"},
        {"F9 discounts", Qt::Key_F9, false, false, false, false, "discount"},
        {"Shift+F3 is not F3", Qt::Key_F3, true, false, false, false, "price_checker"},
        {"plain F3 is not bound here", Qt::Key_F3, false, false, false, false, ""},
        {"Shift+F5 opens the settings", Qt::Key_F5, true, false, false, false, "settings"},
        {"Esc inside a section goes back", Qt::Key_Escape, false, true, false, false, "back"},
        {"F1 inside a section goes back", Qt::Key_F1, false, true, false, false, "back"},
        {"F4 inside a section opens products", Qt::Key_F4, false, true, false, false, "products"},
        {"F9 inside a section does nothing", Qt::Key_F9, false, true, false, false, ""},
        {"F12 inside a section does nothing", Qt::Key_F12, false, true, false, false, ""},
        {"End inside a section does nothing", Qt::Key_End, false, true, false, false, ""},
        {"settings inside a section", Qt::Key_F5, true, true, false, false, "settings"},
    };
    const Lists lists;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row because an open section changes the list itself, not the way a
        // press is matched.
        const std::vector<SaleBinding> bindings = bindingsOf(lists, row.section);
        const SaleKeyPress press{.key = row.key,
                                 .shift = row.shift,
                                 .lineSelected = row.lineSelected,
                                 .textKeepsNavigation = row.textKeeps};
        EXPECT_EQ(outcome(bindings, press), QString::fromUtf8(row.expected));
    }
}

TEST(SaleKeys, arrowsWalkTheTicketUnlessAnotherTextWantsThem)
{
    struct Row
    {
        const char *name;
        int key;
        bool section;
        // Kept apart from otherText because the capture is a single line: it needs Home and End
        // for its caret but has no use for Up and Down.
        bool captureHoldsText;
        bool otherText;
        const char *expected;
    };
    const Row rows[] = {
        {"Up goes to a newer line", Qt::Key_Up, false, false, false, "newer"},
        {"Down goes to an older line", Qt::Key_Down, false, false, false, "older"},
        {"a code half typed keeps them: the capture has one line", Qt::Key_Down, false, true, false, "older"},
        {"another text moves its caret", Qt::Key_Up, false, false, true, ""},
        {"inside a section they are the page's", Qt::Key_Down, true, false, false, ""},
    };
    const Lists lists;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SaleBinding> bindings = bindingsOf(lists, row.section);
        // Text in either place keeps Home and End, but only another text keeps the arrows. With a
        // half-typed code, Down therefore still gives "older".
        const SaleKeyPress press{.key = row.key,
                                 .textKeepsNavigation = row.captureHoldsText || row.otherText,
                                 .textKeepsArrows = row.otherText};
        EXPECT_EQ(outcome(bindings, press), QString::fromUtf8(row.expected));
    }
}

TEST(SaleKeys, leaveEveryKeyToThePaymentPanelAndRefuseOtherModifiers)
{
    const Lists lists;
    // Payment mode yields an empty list, so no press can match and every key is left to the panel.
    const std::vector<SaleBinding> paying = saleBindings({.rail = lists.rail,
                                                          .functions = lists.functions,
                                                          .tools = lists.tools,
                                                          .settings = lists.settings,
                                                          .paymentMode = true,
                                                          .hasSaleTools = true});
    EXPECT_TRUE(paying.empty());

    // hasSaleTools is left out on purpose: Home then has nothing to open and must stay unbound.
    const std::vector<SaleBinding> selling = saleBindings(
        {.rail = lists.rail, .functions = lists.functions, .tools = lists.tools, .settings = lists.settings});
    // F9 alone runs the discount, as the first table shows. Another modifier held down must stop
    // the match.
    EXPECT_EQ(outcome(selling, {.key = Qt::Key_F9, .otherModifiers = true}), QString());
    EXPECT_EQ(outcome(selling, {.key = Qt::Key_Home}), QString()) << "no sale tools, no Home";
}

TEST(SaleKeys, ordersFunctionActionsByTheirKeyNumber)
{
    struct Row
    {
        const char *label;
        int expected;
    };
    // Only a plain F label gives its number. A label with Shift, a named key or no label gives 99,
    // which sorts after the function keys.
    const Row rows[] = {{"F9", 9}, {"F12", 12}, {"Shift+F5", 99}, {"Fin", 99}, {"", 99}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        SaleAction a{.id = QStringLiteral("x")};
        // For the empty row the label is never assigned, so this checks an action that has no key
        // label at all.
        if (*row.label) {
            a.keyLabel = QString::fromUtf8(row.label);
        }
        EXPECT_EQ(keyOrder(a), row.expected);
    }
}
