#include "intelligence/sales_intelligence.h"

#include "intelligence/si_knowledge.h"

SalesIntelligence::SalesIntelligence(SiInstant now, const LocalTimeZone &zone)
    : _zone(zone)
    , _knowledge(siKnowledge())
    , _demand(now, zone)
    , _payments(now)
{
}

void SalesIntelligence::learn(const SiSale &sale)
{
    _demand.learn(sale);
    _payments.learn(sale, denominationsOf(_currency));
}

void SalesIntelligence::unlearn(const SiSale &sale)
{
    _demand.unlearn(sale);
}

const std::vector<std::int64_t> &SalesIntelligence::denominationsOf(std::string_view currencyCode) const
{
    const auto found = _knowledge.denominations.find(std::string(currencyCode));
    return found != _knowledge.denominations.end() ? found->second : _knowledge.denominations.at("MXN");
}
