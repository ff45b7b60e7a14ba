/*
 * Drives the rail through a whole sale screen: it opens windows of chosen sizes, clicks controls
 * found by object name, and checks what is visible and what the callbacks wrote down. The
 * fixture's constructor fills the inputs, and open() builds a new screen from them, so a test
 * changes inputs, counts or status before opening. tap() and resizeTo() act on the screen already
 * open, which is how a choice made by hand lives on through a resize. The later tests measure
 * texts against their boxes and load the design fonts before opening.
 */
#include "ui/sale/rail/side_rail.h"

#include "app/ui/sale/sale_fixture.h"
#include "support/design_scroll_bars.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/rail/rail_frame.h"
#include "ui/shell/sync_indicator.h"

#include <QDir>

namespace {

// Running the action only adds its id to the list and finishes at once, so it opens no section.
// The callback keeps a reference to the list and the bare id pointer: the list must outlive the
// action, and the id has to be a string literal or live as long.
SaleAction module(const char *id, const char *label, const char *keyLabel, QStringList &runs)
{
    return {.id = QString::fromUtf8(id),
            .label = QString::fromUtf8(label),
            .keyLabel = QString::fromUtf8(keyLabel),
            .run = [&runs, id](QWidget *, std::optional<int>) {
                runs << QString::fromUtf8(id);
                return done();
            }};
}

// Unlike the plain modules, this one opens a section in the shell. The run is recorded before the
// wait, so the list shows it even while the page is still open. The list is held by pointer across
// the wait and must outlive the task.
QCoro::Task<> openPlainPage(QWidget *context, QStringList *runs)
{
    *runs << QStringLiteral("customers-page");
    SaleScreen::PageBuilder page = [] { return new QWidget; };
    co_await openInShell(context, std::move(page), QStringLiteral("customers-page"));
}

// The search goes through the whole tree below the widget and takes hidden labels too, so a caller
// that cares about visibility has to check it separately.
QStringList textsUnder(const QWidget *widget)
{
    QStringList texts;
    for (const LTextLabel *label : widget->findChildren<LTextLabel *>()) {
        texts << label->text();
    }
    return texts;
}

// Where a rail stands: the window's size, and the control tapped to open it, if any.
struct RailPlace
{
    const char *name;
    QSize window;
    // Null where the rail already stands open at that window size and needs no tap.
    const char *tap;
};

} // namespace

// The sale screen with a full set of rail modules, the signals entry, the settings and a shell
// that offers closing the shift; every exit and sync tap is written down.
class SideRailTest : public SaleFixture
{
protected:
    // The callbacks read the fixture's members when they are called, not when they are stored, so
    // a test may set the counts and the status after this constructor has run. The recording list
    // is passed by reference for the same reason.
    SideRailTest()
    {
        inputs.railActions = {
            module("cash", "Turno", "F2", runs),         module("intelligence", "Señales", "F3", runs),
            module("products", "Productos", "F4", runs), module("customers", "Clientes", "F5", runs),
            module("suppliers", "Compras", "F6", runs),  module("reports", "Panorama", "F7", runs)};
        inputs.settingsAction = module("settings", "Configuración", "Shift+F5", runs);
        // These three modules get a tab on the phone bar. The other modules are reached there
        // through the "rail-more" tab.
        inputs.phoneBarIds = {QStringLiteral("cash"), QStringLiteral("intelligence"),
                              QStringLiteral("products")};
        inputs.cashierName = QStringLiteral("Marta Ruiz");
        inputs.registerLabel = QStringLiteral("Caja 1");
        inputs.pendingSuggestions = [this] { return pending; };
        inputs.syncFailed = [this] { return status.failedCount > 0; };
        // The rail chooses between the square and the row by style. Both read the same status
        // member, and the time handed in is fixed at zero, so the texts don't move with the clock.
        inputs.syncIndicator = [this](RailSyncStyle style) -> QWidget * {
            return new SyncIndicator(
                style == RailSyncStyle::icon ? SyncIndicatorStyle::railIcon : SyncIndicatorStyle::railRow,
                status, Timestamp::fromMicros(0), [this] { ++syncs; }, false, SyncServer::linked);
        };
        inputs.exit = [this](SaleExit how) { exits.push_back(how); };
        // The call is counted and answered with false at once. Tests check the count, and the
        // presence of this function is itself an input: when it is empty the rail offers no shift
        // closing.
        inputs.closeShift = [this]() -> QCoro::Task<bool> {
            ++shiftCloses;
            return ready(false);
        };
    }

    // Gives null when no widget has that name and type, and the first match when several share the
    // name. It searches below the current screen, so open() must have run.
    template <typename T = QWidget> T *find(const QString &key) const { return screen->findChild<T *>(key); }

    // Visibility is judged up to the window, so a control inside a hidden parent counts as not
    // shown. A control that was never built gives false as well; tests that must tell the two
    // apart use find() instead.
    bool shows(const QString &key) const
    {
        const QWidget *found = find(key);
        return found && found->isVisibleTo(window.get());
    }

    void tap(const QString &key)
    {
        auto *control = find<QAbstractButton>(key);
        // A failed assertion leaves only this helper, not the test that called it, so the test
        // goes on with its next line.
        ASSERT_TRUE(control) << key.toStdString();
        control->click();
        // Actions run as tasks and closed widgets are deleted later, so the checks after a tap
        // need this pass over the queue.
        settle();
    }

    // Keeps the same screen, and with it the rail's stored choice. Calling open() at the new size
    // would start over with no choice.
    void resizeTo(QSize size)
    {
        window->resize(size);
        settle();
    }

    // Saves the window as a picture when LUMARO_SHEETS_DIR names a folder.
    void sheet(const QString &name) const
    {
        // This version hides the base fixture's sheet(): the picture's name gets no prefix, and
        // nothing is settled before the window is grabbed.
        const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder)) {
            window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    QStringList runs;
    std::vector<SaleExit> exits;
    int pending = 0;
    int syncs = 0;
    int shiftCloses = 0;
    // Two items wait, none has failed and no sync has ever happened, unless a test changes this
    // before opening.
    SyncStatus status{.pendingCount = 2, .lastSync = std::nullopt, .failedCount = 0};
};

TEST_F(SideRailTest, picksItsControlsByWindowSize)
{
    struct Row
    {
        int width, height;
        bool phone, collapsed, keyCap;
    };
    // The widths step over the limits at 500 and 1100, with 900 and 901 as middle widths that
    // behave alike. The last four rows vary the height around 560 and show that it changes
    // nothing: 1280 stays expanded, 800 collapsed and 420 a phone.
    const Row rows[] = {{500, 800, true, false, false},  {501, 800, false, true, false},
                        {900, 800, false, true, false},  {901, 800, false, true, false},
                        {1100, 800, false, true, false}, {1101, 800, false, false, true},
                        {1280, 559, false, false, true}, {1280, 560, false, false, true},
                        {800, 559, false, true, false},  {420, 559, true, false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        // A new screen for each row, so no choice or open menu from the row before affects the
        // next.
        open({row.width, row.height});
        EXPECT_EQ(shows(QStringLiteral("phone-nav")), row.phone);
        EXPECT_EQ(shows(QStringLiteral("rail-more")), row.phone);
        EXPECT_EQ(shows(QStringLiteral("riel")), !row.phone);
        // The column for collapsed is false on phones too, so expanded needs both conditions:
        // neither a phone nor collapsed.
        const bool expanded = !row.phone && !row.collapsed;
        EXPECT_EQ(shows(QStringLiteral("rail-avatar-menu")), !row.phone && row.collapsed);
        EXPECT_EQ(shows(QStringLiteral("rail-settings")), !row.phone);
        EXPECT_EQ(shows(QStringLiteral("rail-person")), expanded);
        EXPECT_EQ(shows(QStringLiteral("rail-close-shift")), expanded);
        EXPECT_EQ(shows(QStringLiteral("rail-sign-out")), expanded);
        EXPECT_TRUE(shows(QStringLiteral("rail-products"))) << "a rail entry, or a tab of the phone bar";
        EXPECT_EQ(shows(QStringLiteral("rail-customers")), !row.phone) << "on phones it sits in «Más»";
        EXPECT_FALSE(shows(QStringLiteral("riel-velo")));
        const QWidget *products = find(QStringLiteral("rail-products"));
        // The key cap is a child widget of the entry that exists only when it is to be shown, so
        // its absence is tested by searching rather than by visibility.
        EXPECT_EQ(products && !products->findChildren<SKey *>().isEmpty(), row.keyCap);
        if (const QWidget *settings = find(QStringLiteral("rail-settings")); settings && expanded) {
            EXPECT_TRUE(settings->findChildren<SKey *>().isEmpty()) << "a shifted key shows no cap";
        }
    }
}

TEST_F(SideRailTest, floatsTheExpandedRailOverAVeilOnMiddleWidths)
{
    // At 800 the rail starts collapsed, so the toggle stores expanded and the rail floats over the
    // content with the veil behind it.
    open({800, 700});
    tap(QStringLiteral("rail-toggle"));
    EXPECT_TRUE(shows(QStringLiteral("riel-velo")));
    EXPECT_TRUE(shows(QStringLiteral("rail-person")));
    sheet(QStringLiteral("riel-flotante-800"));

    // The veil is itself a button. Tapping it collapses the rail again, which brings back the
    // avatar menu in place of the person row.
    tap(QStringLiteral("riel-velo"));
    EXPECT_FALSE(shows(QStringLiteral("riel-velo")));
    EXPECT_TRUE(shows(QStringLiteral("rail-avatar-menu")));

    tap(QStringLiteral("rail-toggle"));
    // Picking a module from the floating rail runs it once and folds the rail away.
    tap(QStringLiteral("rail-products"));
    EXPECT_EQ(runs, QStringList{QStringLiteral("products")});
    EXPECT_FALSE(shows(QStringLiteral("riel-velo")));

    tap(QStringLiteral("rail-toggle"));
    tap(QStringLiteral("rail-sign-out"));
    // The sign-out button pauses the register here because closing the shift is on offer. Without
    // that offer the same button signs out, as another test shows.
    EXPECT_EQ(exits, std::vector<SaleExit>{SaleExit::pause});
    EXPECT_TRUE(shows(QStringLiteral("riel-velo"))) << "an exit leaves the floating rail open";
}

TEST_F(SideRailTest, keepsAHandMadeChoiceWhenTheWindowChanges)
{
    open({1300, 800});
    // The toggle on a wide window stores collapsed. At 900 that looks the same as the default, so
    // the second toggle is what proves the stored flag is carried along: it turns to expanded,
    // floats at 900 and docks at 1300 without a veil.
    tap(QStringLiteral("rail-toggle"));
    resizeTo({900, 800});
    EXPECT_TRUE(shows(QStringLiteral("rail-avatar-menu")));
    EXPECT_FALSE(shows(QStringLiteral("riel-velo")));

    tap(QStringLiteral("rail-toggle"));
    EXPECT_TRUE(shows(QStringLiteral("riel-velo")));
    resizeTo({1300, 800});
    EXPECT_TRUE(shows(QStringLiteral("rail-person")));
    EXPECT_FALSE(shows(QStringLiteral("riel-velo")));
    EXPECT_TRUE(screen->railChoice().collapsed() == std::optional<bool>(false));
}

TEST_F(SideRailTest, countsPendingSuggestionsOnTheSignalsButton)
{
    struct Row
    {
        int width, count;
        const char *badge;
    };
    const Row rows[] = {
        {1280, 0, nullptr}, {1280, 12, "12"}, {800, 12, "12"}, {420, 3, "3"}, {420, 0, nullptr}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " count " + std::to_string(row.count));
        // The count is set before opening, so the screen is built with it in place.
        pending = row.count;
        open({row.width, 800});
        const QWidget *badge = find(QStringLiteral("si-contador"));
        // With a count of zero the badge is not built at all, rather than hidden, on wide and
        // phone windows alike. The assertion also stops the test before a missing badge's text is
        // compared.
        ASSERT_EQ(badge != nullptr, row.badge != nullptr);
        if (badge) {
            EXPECT_EQ(textsUnder(badge), QStringList{QString::fromUtf8(row.badge)});
        }
    }
}

TEST_F(SideRailTest, marksTheSectionOnViewAndIgnoresTapsOnIt)
{
    open({1280, 800});
    auto *sale = find<QAbstractButton>(QStringLiteral("rail-sales"));
    ASSERT_TRUE(sale);
    // With no section opened, the sale itself counts as the one on view.
    EXPECT_TRUE(sale->isChecked());
    tap(QStringLiteral("rail-customers"));
    EXPECT_EQ(runs, QStringList{QStringLiteral("customers")});
    // The mark follows the section on view, not the click: this module only recorded its run, so
    // its button must not stay checked.
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("rail-customers"))->isChecked())
        << "the action opened no section";
}

TEST_F(SideRailTest, offersSignOutAloneWithoutShiftClosing)
{
    // An empty function and an empty optional are how the inputs say that the shop has no shift
    // closing and no settings. Both are cleared before the first open().
    inputs.closeShift = {};
    inputs.settingsAction.reset();
    for (int width : {1280, 800, 420}) {
        SCOPED_TRACE(width);
        open({width, 800});
        // Searches with find() rather than shows(), so the control must not exist at all, not even
        // hidden, at wide, middle and phone widths.
        EXPECT_FALSE(find(QStringLiteral("rail-close-shift")));
        EXPECT_FALSE(find(QStringLiteral("rail-settings")));
    }
    open({1280, 800});
    auto *signOut = find<SBtn>(QStringLiteral("rail-sign-out"));
    ASSERT_TRUE(signOut);
    EXPECT_EQ(signOut->spec().label, QStringLiteral("Cerrar sesión"));
    tap(QStringLiteral("rail-sign-out"));
    tap(QStringLiteral("rail-person"));
    // The list keeps the order of the taps: the exit button gives signOut, and the person row then
    // gives switchCashier.
    EXPECT_EQ(exits, (std::vector<SaleExit>{SaleExit::signOut, SaleExit::switchCashier}));
}

TEST_F(SideRailTest, listsThePersonMenuOfTheCollapsedRail)
{
    open({900, 800});
    tap(QStringLiteral("rail-avatar-menu"));
    auto *rail = find<SideRail>(QStringLiteral("riel"));
    ASSERT_TRUE(rail && rail->personMenu().isOpen());
    // The entries are searched from the menu's own panel, so the check doesn't depend on where
    // that panel hangs in the window.
    QWidget *menu = rail->personMenu().panel();
    QStringList items;
    for (const LMenuEntry *entry : menu->findChildren<LMenuEntry *>()) {
        items << entry->spec().label;
    }
    // The comparison includes the order. With shift closing on offer, the last entry pauses the
    // register instead of signing out.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Cambiar de cajero"), QStringLiteral("Cerrar turno"),
                                  QStringLiteral("Pausar caja")}));
    EXPECT_TRUE(textsUnder(menu).contains(QStringLiteral("Marta Ruiz")));
    sheet(QStringLiteral("riel-menu-persona"));
    menu->findChild<QAbstractButton *>(QStringLiteral("rail-menu-close-shift"))->click();
    settle();
    // Choosing the entry must start the closing exactly once and shut the menu, even though the
    // fixture answers the closing with false.
    EXPECT_EQ(shiftCloses, 1);
    EXPECT_FALSE(rail->personMenu().isOpen());
}

TEST_F(SideRailTest, dotsTheMoreTabWhenSomethingFailedToSync)
{
    for (qint64 failed : {0, 1}) {
        SCOPED_TRACE(failed);
        status.failedCount = failed;
        open({420, 800});
        // The dot exists only when something failed. The two items still pending in the status are
        // not enough to bring it out.
        EXPECT_EQ(find(QStringLiteral("mas-punto")) != nullptr, failed > 0);
    }
}

TEST_F(SideRailTest, keepsTheMoreTabSelectedForAModuleOpenedFromIt)
{
    // Added to the six modules of the constructor and left out of the phone bar, so this one too
    // is listed under "rail-more". It is the only one of them that really opens a page.
    inputs.railActions.push_back(
        {.id = QStringLiteral("customers-page"),
         .label = QStringLiteral("Clientes"),
         .run = [this](QWidget *context, std::optional<int>) { return openPlainPage(context, &runs); }});
    open({420, 800});
    tap(QStringLiteral("rail-more"));
    ASSERT_TRUE(find(QStringLiteral("mas")));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("rail-more"))->isChecked());
    QStringList rows;
    // Collects the rows by the prefix of their names, leaving out the card that surrounds them,
    // which shares it.
    for (const QWidget *row : find(QStringLiteral("mas"))->findChildren<QWidget *>()) {
        if (row->objectName().startsWith(QLatin1String("mas-"))
            && row->objectName() != QLatin1String("mas-tarjeta")) {
            rows << row->objectName();
        }
    }
    // Seven modules less the three with a tab leave four, in the order they were given, and the
    // settings follow as the last row.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("mas-customers"), QStringLiteral("mas-suppliers"),
                                 QStringLiteral("mas-reports"), QStringLiteral("mas-customers-page"),
                                 QStringLiteral("mas-settings")}));
    EXPECT_TRUE(
        textsUnder(find(QStringLiteral("mas"))).contains(QStringLiteral("Saldos, abonos y facturas")));
    sheet(QStringLiteral("telefono-mas"));

    find<QAbstractButton>(QStringLiteral("mas-customers-page"))->click();
    settle();
    EXPECT_EQ(screen->section(), std::optional<QString>(QStringLiteral("customers-page")));
    auto *more = find<QAbstractButton>(QStringLiteral("rail-more"));
    // The open section has no tab of its own, so the tab it was reached through stays marked.
    // Tapping that marked tab is not ignored: it leads back to the list.
    EXPECT_TRUE(more->isChecked());
    more->click();
    settle();
    EXPECT_EQ(screen->section(), std::optional<QString>(QStringLiteral("more")));
}

TEST_F(SideRailTest, drawsTheSheetsOfEveryWidth)
{
    pending = 4;
    status.failedCount = 1;
    for (QSize size : {QSize(1280, 800), QSize(1000, 700), QSize(420, 780)}) {
        open(size);
        sheet(QStringLiteral("riel-%1x%2").arg(size.width()).arg(size.height()));
        // The pictures are meant for the eye and are written only when a folder is named. Without
        // one, the test still proves that the screen opens at the three sizes with a count and a
        // failure showing.
        EXPECT_TRUE(find(QStringLiteral("rail-sales")));
    }
}

// The sync row's two lines are read whole wherever it stands: the expanded rail of a wide window,
// the rail opened over a middle one and the phone's "Más". Beside the sync square the title had
// 108 points and "Sin sincronizar aún" needs 110 in the shop's fonts.
TEST_F(SideRailTest, theSyncRowShowsItsTextsWholeAtEveryWidth)
{
    // Loaded before the metrics are built and before any screen opens, so that the measured texts
    // and the drawn ones use the same fonts.
    loadDesignFonts();
    const QFontMetrics title(lFont(12, 700));
    const QFontMetrics detail(lFont(11, 500));
    const QStringList titles{QStringLiteral("Sin sincronizar aún"), QStringLiteral("Sincronizando…"),
                             QStringLiteral("99 por subir"), QStringLiteral("12 sin subir"),
                             sync_indicator_texts::shortLegend(status, SyncServer::none)};
    const QStringList details{QStringLiteral("Todavía sin sincronizar"),
                              QStringLiteral("Suben solas con señal"), QStringLiteral("Toca para reintentar"),
                              QStringLiteral("Hace un momento"),
                              sync_indicator_texts::railRowDetail(status, Timestamp(), SyncServer::none)};
    const RailPlace places[] = {{"expanded rail", {1280, 800}, nullptr},
                                {"rail opened over the sale", {800, 700}, "rail-toggle"},
                                {"phone's Más", {420, 800}, "rail-more"}};
    // Cleared only after both lists above have taken their last text from the status with two
    // items pending. The screens below then open with the default status.
    status = SyncStatus{};
    for (const RailPlace &place : places) {
        SCOPED_TRACE(place.name);
        open(place.window);
        if (place.tap != nullptr) {
            tap(QString::fromLatin1(place.tap));
        }
        SyncIndicator *row = nullptr;
        // More than one indicator may carry this name, so only one visible in the window counts.
        // If none is, the assertion below ends the test instead of passing without a measurement.
        for (SyncIndicator *found : screen->findChildren<SyncIndicator *>(QStringLiteral("rail-sync"))) {
            if (found->isVisibleTo(window.get())) {
                row = found;
            }
        }
        ASSERT_NE(row, nullptr);
        // Each text is measured against the box of the row on view, so the indicator need not be
        // brought into each state to prove that the text would fit.
        for (const QString &text : titles) {
            EXPECT_LE(title.horizontalAdvance(text), row->titleBox().width()) << text.toStdString();
        }
        for (const QString &text : details) {
            EXPECT_LE(detail.horizontalAdvance(text), row->detailBox().width()) << text.toStdString();
        }
        // Counted from the row's right edge: in a row 200 wide, the title's box may reach 168 at
        // the most.
        EXPECT_LE(row->titleBox().right(), row->width() - 8 - 24) << "the title stands clear of the square";
    }
    sheet(QStringLiteral("riel-sincronizacion"));
}

// On a small screen the rail opened over the sale scrolls its entries with the design's bar, not
// one drawn by the platform because of the see-through background behind the entries.
TEST_F(SideRailTest, theRailOpenedOverASmallScreenScrollsWithTheDesignsBar)
{
    // Held in a local from before the screen is built until the test returns, so it covers the
    // whole life of the check.
    const ThemeApplied theme;
    open(QSize(800, 520));
    tap(QStringLiteral("rail-toggle"));
    settle();
    QScrollBar *bar = nullptr;
    for (QScrollBar *found : screen->findChildren<QScrollBar *>()) {
        // The screen may hold other scroll bars. Only a visible vertical one whose left edge,
        // measured in window coordinates, is less than 320 from the left is taken for the rail's.
        if (found->isVisibleTo(window.get()) && found->orientation() == Qt::Vertical
            && found->mapTo(window.get(), QPoint()).x() < 320) {
            bar = found;
        }
    }
    expectDesignScrollBar(bar);
    window->grab().save(QStringLiteral("/tmp/riel-abierto-800x520.png"));
}

// The exit row's two buttons read whole beside each other wherever the rail stands open.
TEST_F(SideRailTest, theExitButtonsReadTheirLabelsWhole)
{
    loadDesignFonts();
    const RailPlace places[] = {{"docked rail", {1280, 800}, nullptr},
                                {"docked rail of a wide short window", {1280, 600}, nullptr},
                                {"rail opened over the sale", {800, 600}, "rail-toggle"}};
    for (const RailPlace &place : places) {
        SCOPED_TRACE(place.name);
        open(place.window);
        if (place.tap != nullptr) {
            tap(QString::fromLatin1(place.tap));
        }
        settle();
        int found = 0;
        for (const char *key : {"rail-close-shift", "rail-sign-out"}) {
            for (SBtn *button : screen->findChildren<SBtn *>(QString::fromLatin1(key))) {
                if (button->isVisibleTo(window.get())) {
                    ++found;
                    // The size hint is the width the button asks for with its label, so anything
                    // narrower would cut the text. The fonts loaded above decide that width.
                    EXPECT_GE(button->width(), button->sizeHint().width()) << key << " is cut";
                }
            }
        }
        // One visible button for each key. Without this count the loop would also pass when no
        // button was on view.
        EXPECT_EQ(found, 2);
        window->grab().save(QStringLiteral("/tmp/riel-salida-%1x%2.png")
                                .arg(place.window.width())
                                .arg(place.window.height()));
    }
}

// The person row reads "6:04 p. m." on one line wherever the rail stands open, however long the
// cashier's name: the hour and its suffix are one reading, never split over two lines.
TEST_F(SideRailTest, thePersonRowKeepsTheShiftsHourOnOneLine)
{
    loadDesignFonts();
    // Fixes the zone before the shift's start is built from a local hour.
    qputenv("TZ", "America/Mexico_City");
    inputs.cashierName = QStringLiteral("María Guadalupe Hernández de la Fuente");
    const RailPlace places[] = {{"docked rail", {1280, 800}, nullptr},
                                {"rail opened over the sale", {800, 600}, "rail-toggle"}};
    // Register names of several lengths, so that the line ends somewhere along the hour.
    const QStringList registers{QStringLiteral("Caja 1"), QStringLiteral("Caja A01"),
                                QStringLiteral("Caja B12"), QStringLiteral("Caja mostrador"),
                                QStringLiteral("Caja principal 1")};
    for (const QString &registerLabel : registers) {
        // One hour with a single digit and one with two, so the text before the suffix differs in
        // length and the line can break at different points.
        for (const auto &[hour, hourText] : {std::pair{18, "6:04 p. m."}, std::pair{10, "10:04 a. m."}}) {
            inputs.registerLabel = registerLabel;
            inputs.shiftStart = Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 12), QTime(hour, 4)));
            for (const RailPlace &place : places) {
                SCOPED_TRACE(std::string(place.name) + " " + registerLabel.toStdString() + " " + hourText);
                open(place.window);
                if (place.tap != nullptr) {
                    tap(QString::fromLatin1(place.tap));
                }
                const LTextLabel *detail = nullptr;
                for (QWidget *row : screen->findChildren<QWidget *>(QStringLiteral("rail-person"))) {
                    for (const LTextLabel *label : row->findChildren<LTextLabel *>()) {
                        // The full stop after the m is common to "a. m." and "p. m.", and it picks
                        // out the line with the hour from the cashier's name in the same row.
                        if (row->isVisibleTo(window.get()) && label->text().contains(QStringLiteral("m."))) {
                            detail = label;
                        }
                    }
                }
                ASSERT_NE(detail, nullptr);
                // Lays the text out again with the label's own style, width and line limit, which
                // gives the lines as they are broken. They are joined with a line break, so "6:04"
                // at the end of one line and "p. m." at the start of the next no longer match
                // "6:04 p. m.", and a cut hour fails too.
                const QStringList lines =
                    layoutText(detail->text(), detail->style(), detail->width(), detail->maxLines()).lines;
                EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QString::fromUtf8(hourText)))
                    << lines.join(QStringLiteral(" ⏎ ")).toStdString();
                window->grab().save(QStringLiteral("/tmp/riel-persona-%1x%2-%3.png")
                                        .arg(place.window.width())
                                        .arg(place.window.height())
                                        .arg(hour));
            }
        }
    }
}
