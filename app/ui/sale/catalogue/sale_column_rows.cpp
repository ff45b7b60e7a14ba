/*
 * Builds three pieces of the sale column from plain data: a tools menu, a row of quick-action
 * buttons and a section of suggested products. The builders return widgets without a parent, so
 * the caller has to place them in a layout or otherwise own them. Taps go out through callbacks
 * that are copied into the buttons, so the runner and the spec need not outlive the call. The
 * window width picks the sizes and, for suggestions, decides between fixed slots and a strip that
 * scrolls sideways.
 */
#include "ui/sale/catalogue/sale_column_rows.h"

#include "l10n/money_format.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/line_icon/line_icon.h"
#include "ui/sale/screen/sale_surface.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString &plusGlyph()
{
    // Built on the first call and shared afterwards, which is why a reference can be returned.
    static const QString icon = QStringLiteral("<path d=\"M12 5v14\"/><path d=\"M5 12h14\"/>");
    return icon;
}

const QString &phoneGlyph()
{
    static const QString icon =
        QStringLiteral("<rect x=\"7\" y=\"2.5\" width=\"10\" height=\"19\" rx=\"2\"/><path d=\"M11 18h2\"/>");
    return icon;
}

const QString &walletGlyph()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M4 7h15a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z\"/><path d=\"M4 7l12-3v3\"/>"
        "<path d=\"M16 13.5h.01\"/>");
    return icon;
}

const QString &dotsGlyph()
{
    static const QString icon =
        QStringLiteral("<path d=\"M5 12h.01\"/><path d=\"M12 12h.01\"/><path d=\"M19 12h.01\"/>");
    return icon;
}

const QString &quickGlyph(const QString &id)
{
    if (id == QLatin1String("common_product")) {
        return plusGlyph();
    }
    if (id == QLatin1String("topups")) {
        return phoneGlyph();
    }
    if (id == QLatin1String("bill_payments")) {
        return LIcons::bolt();
    }
    // Any other id lands here, which for the row from quickActions means price_checker.
    return LIcons::search();
}

void dim(QWidget *widget, qreal opacity)
{
    // The widget owns its effect and holds one at a time, so a second call replaces the first
    // opacity instead of adding to it. The effect covers the child widgets too.
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

QWidget *quickButton(const QuickAction &quick, int windowWidth, const SaleActionRunner &runner)
{
    const bool compact = windowWidth <= 900;
    auto *button = new SaleSurface(LPalette::surface, SaleSurface::Rule::none, 8);
    button->setBorder(LPalette::line);
    button->setObjectName(QStringLiteral("rapida-") + quick.action.id);
    // Height by width class: 48 up to 500 px, 52 up to 900, 36 above that.
    button->setFixedHeight(windowWidth <= 500 ? 48 : compact ? 52 : 36);
    // With the size hint ignored, a long label cannot claim more room, and the equal stretch
    // factors in the row give the buttons equal widths.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The full wording stays reachable when the compact layout shows only the short label.
    button->setToolTip(quick.wideLabel);
    const QColor ink = QColor::fromRgba(LPalette::ink);
    auto *glyph = new LineIcon(quickGlyph(quick.action.id), 16, ink, sIconStroke);
    if (compact) {
        auto *column = new QVBoxLayout(button);
        column->setContentsMargins(4, 6, 4, 6);
        column->setSpacing(3);
        column->addWidget(glyph, 0, Qt::AlignHCenter);
        LTextLabel *label = saleText(quick.compactLabel, 11.5, 700, LPalette::ink);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    } else {
        const bool desk = windowWidth > 1100;
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(desk ? 6 : 4);
        // This stretch and the one at the end keep the glyph and label together in the middle of
        // the button.
        row->addStretch(1);
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        row->addWidget(saleText(quick.wideLabel, desk ? 13 : 12, 700, LPalette::ink), 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
    // Without a canRun callback the button is dimmed and gets no action; the tools menu does the
    // opposite and enables its entries.
    if (runner.canRun && runner.canRun(quick.action)) {
        // The lambda holds its own copies because runner and quick are gone by the time of a tap;
        // an empty run makes the tap do nothing.
        button->setAction([run = runner.run, action = quick.action] {
            if (run) {
                run(action);
            }
        });
    } else {
        dim(button, 0.45);
    }
    return button;
}

QWidget *offerBar(const QString &key, const PromoTexts &texts)
{
    auto *bar = new SaleSurface(LPalette::danger);
    bar->setObjectName(key);
    bar->setFixedHeight(18);
    bar->setToolTip(texts.longText);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    LTextLabel *label = saleText(texts.shortText, 10.5, 700, 0xFFFFFFFF);
    row->addWidget(label, 1, Qt::AlignVCenter);
    return bar;
}

QWidget *suggestionTile(const Product &product, const SuggestionSectionSpec &spec)
{
    auto *tile = new SaleSurface(LPalette::surface, SaleSurface::Rule::none, 8);
    tile->setBorder(LPalette::line);
    tile->setObjectName(QStringLiteral("sugerencia-") + product.id);
    tile->setFixedHeight(60);
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A missing callback and a product without an offer both leave this empty, and the tile then
    // has no offer bar.
    const std::optional<PromoTexts> promotion =
        spec.promotionTexts ? spec.promotionTexts(product) : std::optional<PromoTexts>();
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto *texts = new QVBoxLayout;
    // The tile is 60 high, or 58 inside its margins. The offer bar takes 18 of that, so the text
    // margins shrink from 8 + 8 to 3 + 2: 35 px remain for the two lines with an offer, 42
    // without.
    texts->setContentsMargins(9, promotion ? 3 : 8, 9, promotion ? 2 : 8);
    texts->setSpacing(1);
    texts->addWidget(saleText(product.description, 12.5, 600, LPalette::ink));
    texts->addWidget(saleText(formatMoneyCode(product.price, *spec.currencies), 13, 800, LPalette::ink));
    column->addLayout(texts, 1);
    if (promotion) {
        column->addWidget(offerBar(QStringLiteral("sugerencia-promo-") + product.id, *promotion));
    }
    if (spec.enabled) {
        // The product is copied, so a tap adds it as it was when the tile was built.
        tile->setAction([add = spec.add, product] {
            if (add) {
                add(product);
            }
        });
    } else {
        dim(tile, 0.55);
    }
    return tile;
}

} // namespace

SToolsButton *buildSaleToolsButton(const std::vector<SaleAction> &saleTools, const SaleActionRunner &runner)
{
    // Callers have to expect a null pointer here.
    if (saleTools.empty()) {
        return nullptr;
    }
    QList<STool> tools;
    for (const SaleAction &action : saleTools) {
        // Two ids have an icon of their own; every other tool shows the dots.
        const QString &icon = action.id == QLatin1String("sales_history")   ? LIcons::receipt()
                              : action.id == QLatin1String("partial_count") ? walletGlyph()
                                                                            : dotsGlyph();
        // canRun is asked once, while the entry is built, so the menu must be built again when the
        // answer may have changed. Without canRun the entries are enabled.
        tools.append({.id = action.id,
                      .label = action.label,
                      .icon = icon,
                      .action =
                          [run = runner.run, action] {
                              if (run) {
                                  run(action);
                              }
                          },
                      .enabled = !runner.canRun || runner.canRun(action)});
    }
    return new SToolsButton({.tools = tools, .name = QStringLiteral("venta"), .height = 46, .width = 46});
}

QWidget *buildQuickActionRow(const std::vector<SaleAction> &tools, int windowWidth,
                             const SaleActionRunner &runner)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("acciones-rapidas"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The sequence comes from quickActions, and the stretch of 1 on each button shares the width
    // evenly.
    for (const QuickAction &quick : quickActions(tools)) {
        layout->addWidget(quickButton(quick, windowWidth, runner), 1);
    }
    // No everyday tool offered: the column closes the gap.
    if (layout->isEmpty()) {
        row->hide();
    }
    return row;
}

QWidget *buildSuggestionSection(const SuggestionSectionSpec &spec)
{
    // suggestionTile dereferences currencies without a check, so this test has to come first. The
    // caller gets a null pointer and no heading.
    if (spec.products.empty() || !spec.currencies) {
        return nullptr;
    }
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = new SiLabel(QStringLiteral("Sales Intelligence"));
    heading->setObjectName(QStringLiteral("seccion-sugerencias"));
    column->addWidget(heading);
    const SuggestionSlots room = suggestionSlots(spec.windowWidth);
    auto *tiles = new QWidget;
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (!room.strip) {
        // Slots without a suggestion stay as empty room, so a tile keeps its width whatever the count.
        for (int slot = 0; slot < room.count; ++slot) {
            // At a width of 1000 there are 4 slots, so two products give two tiles and two blank
            // widgets. Products beyond the slot count are not shown.
            QWidget *tile = slot < int(spec.products.size())
                                ? suggestionTile(spec.products[size_t(slot)], spec)
                                : new QWidget;
            // A real tile already has this policy and height; the blank widget needs them to take
            // the same share of the row.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            tile->setFixedHeight(60);
            row->addWidget(tile, 1);
        }
        column->addWidget(tiles);
        return section;
    }
    // The phone strip: tiles of 43 % of the column's width that scroll sideways.
    const int tileWidth = std::max(120, int((spec.windowWidth - 32) * 0.43));
    // The strip shows every product it is given and does not apply room.count; the limit has to be
    // kept when spec.products is filled.
    for (const Product &product : spec.products) {
        QWidget *tile = suggestionTile(product, spec);
        // A fixed width overrides the ignored size policy set in suggestionTile, so the tiles keep
        // their size and the row can grow wider than the strip.
        tile->setFixedWidth(tileWidth);
        row->addWidget(tile);
    }
    auto *strip = new LScrollArea;
    strip->setObjectName(QStringLiteral("sugerencias-tira"));
    strip->setFrameShape(QFrame::NoFrame);
    // As high as the tiles, which leaves no room for a scroll bar; both bars are therefore
    // switched off.
    strip->setFixedHeight(60);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidget(tiles);
    strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    strip->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, because QScrollArea turns the background fill on for the
    // widget it receives.
    tiles->setAutoFillBackground(false);
    column->addWidget(strip);
    return section;
}
