#pragma once

#include "ui/payment/payment_types.h"
#include "ui/sale/catalogue/quick_list_ranking.h"

class Register;

// The engine's answers on the sale's road. Each first teaches the engine the stored history when it
// has not learned it yet (a failed try is tried again at the next ask).

// The quick list's order: what this shop sells at this hour, given the cart, first.
QuickListRanking::Order quickListOrder(Register &reg);
// The cash amounts customers of this shop hand over for an amount, most likely first; none when
// the engine cannot tell, so the panel offers the plain cash options.
std::function<std::vector<LikelyTender>(qint64 amount)> likelyTendersOf(Register &reg);
