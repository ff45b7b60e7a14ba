#pragma once

#include "ui/catalog_tools/promotions_screen.h"
#include "ui/products/promotions_list.h"

class Register;

// The promotions editor of one product over the open register: its promotions, its stock's lots
// for the loss guard, its money and its ids.
PromotionsScreenInputs promotionEditorInputs(Register &reg, const Product &product);
// What a row of the promotions list opens: the editor in its dialog.
PromotionEditorOpener promotionEditorOpener(Register &reg);
// The compact editor the product drawer shows under "Nueva promoción".
std::function<QWidget *(const Product &)> drawerPromotionEditor(Register &reg);
