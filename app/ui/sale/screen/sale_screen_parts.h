#pragma once

#include "domain/catalog/product.h"
#include "ui/sale/catalogue/catalogue_texts.h"
#include "ui/sale/rail/rail_logic.h"
#include "ui/sale/screen/sale_screen_logic.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

// What each row of the sale screen's column and its chrome showed when it was last made. A redraw
// makes a part again only when what it would show changed, so a scan into a long cart leaves the
// banners, the tools, the suggestions and the rail alone.
struct SaleBannerView
{
    bool blocked = false;
    std::optional<QString> notice{};
    NoticeTone tone = NoticeTone::info;
    bool narrow = false;
    // What the shell's notices under the banner show; none when the shell cannot say.
    std::optional<QString> shellNotices{};

    bool operator==(const SaleBannerView &) const = default;
};

struct SaleQuickRowView
{
    int windowWidth = 0;
    QStringList ids{};
    QStringList labels{};
    QList<bool> runnable{};

    bool operator==(const SaleQuickRowView &) const = default;
};

struct SaleSuggestionView
{
    int windowWidth = 0;
    std::vector<Product> products{};
    std::vector<std::optional<PromoTexts>> promotions{};
    bool enabled = false;

    bool operator==(const SaleSuggestionView &) const = default;
};

struct SalePhoneBarView
{
    bool phone = false;
    QString pieces{};
    QString total{};
    bool empty = true;

    bool operator==(const SalePhoneBarView &) const = default;
};

struct SaleChromeView
{
    RailPlacement placement{};
    QString current{};
    int pendingSuggestions = 0;
    bool syncFailed = false;
    std::optional<QString> syncState{};
    bool closeShift = false;
    int windowWidth = 0;

    bool operator==(const SaleChromeView &) const = default;
};

// What the catalogue's idle grid ranks from: the grid is asked again only when it changed (the
// stand-in ranking reads the hour).
struct SaleGridView
{
    std::vector<Product> pool{};
    QStringList cartProductIds{};
    int hour = 0;

    bool operator==(const SaleGridView &) const = default;
};

struct SaleSuggestionSource
{
    SaleGridView grid{};
    int windowWidth = 0;
    bool tall = false;
    bool enabled = false;

    bool operator==(const SaleSuggestionSource &) const = default;
};

// The views of the parts on show; all are forgotten when the working area is made again.
struct SaleScreenParts
{
    std::optional<SaleBannerView> banner{};
    std::optional<SaleQuickRowView> quickRow{};
    std::optional<SaleSuggestionView> suggestions{};
    // What the suggestions were chosen from: they are chosen again only when it changes.
    std::optional<SaleSuggestionSource> suggestionSource{};
    std::optional<SalePhoneBarView> phoneBar{};
    std::optional<SaleChromeView> chrome{};
    std::optional<SaleGridView> grid{};
};
