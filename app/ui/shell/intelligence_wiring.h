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
// The method the customers of this shop most likely pay an amount with (the customer's own habit
// weighing most), among the candidate keys in their order; the first candidate when the engine
// cannot tell.
using LikelyMethod = std::function<QString(qint64 amount, const std::vector<QString> &candidates,
                                           const std::optional<QString> &customerId)>;
LikelyMethod likelyMethodOf(Register &reg);
