#pragma once

#include "ui/payment/payment_types.h"
#include "ui/sale/catalogue/quick_list_ranking.h"

#include <functional>

class Register;

// The engine's answers on the sale's road. Until the engine has learned the stored history they
// answer from what it knows; each ask starts the learning when it is not running (a failed try is
// tried again at the next ask).

// Starts teaching the engine the stored history in the background when it neither knows it nor is
// learning it; `loaded` runs once it does.
void startEngineLoad(Register &reg, std::function<void()> loaded);

// The quick list's order: what this shop sells at this hour, given the cart, first.
QuickListRanking::Order quickListOrder(Register &reg);
// The cash amounts customers of this shop hand over for an amount, most likely first; none when
// the engine cannot tell, so the panel offers the plain cash options.
std::function<std::vector<LikelyTender>(qint64 amount)> likelyTendersOf(Register &reg);
