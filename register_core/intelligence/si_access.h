#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The family of a finding; the autonomy policy sets one level per family.
enum class SiFamily { price, promotion, order, inventory, assortment, operation, customers };

// How far the register may act on a family of findings alone: only `autoLevel` applies a
// suggestion without a person.
enum class SiLevel { notify, draft, autoLevel };

std::string_view familyName(SiFamily family);
std::string_view levelName(SiLevel level);

// The organisation's limits on automatic approval, as the server sends them.
struct SiPolicy
{
    // Levels set explicitly, in the order they were read; an absent family has its default level.
    std::vector<std::pair<SiFamily, SiLevel>> levels;
    int maxPriceChangePct = 8;
    int maxMarkdownPct = 40;
    int minCertainty = 90;
    std::optional<std::int64_t> weeklyOrderBudget;
    bool clearanceBelowCost = true;

    // Either map may be null. A member of the wrong JSON type throws `std::invalid_argument`;
    // limits out of range are clamped, never rejected.
    static SiPolicy fromJson(const nlohmann::ordered_json &policy, const nlohmann::ordered_json &autoApprove);
    nlohmann::ordered_json toJson() const;
    // An unset family is `notify` for operation, customers and assortment, `draft` for the others.
    SiLevel levelOf(SiFamily family) const;

    bool operator==(const SiPolicy &) const = default;
};

// The server's access settings: the autonomy policy and whether the register may act and share.
struct SiAccess
{
    SiPolicy policy;
    bool autoPromotions = false;
    bool autoOrders = false;
    bool shareAnonymousData = true;

    // Null gives the defaults; a member of the wrong JSON type throws `std::invalid_argument`.
    static SiAccess fromJson(const nlohmann::ordered_json &access);
    bool sharesData() const { return shareAnonymousData; }

    bool operator==(const SiAccess &) const = default;
};
