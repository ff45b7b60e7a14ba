#pragma once

#include "session/promotions_stores.h"
#include "ui/products/promotions_list.h"

class QWidget;

// The screen "Promociones" of the products tools over the register's promotions; without
// `openEditor` a tap on a row opens nothing.
QWidget *makePromotionsModule(const PromotionsStores &stores, PromotionEditorOpener openEditor = {});
