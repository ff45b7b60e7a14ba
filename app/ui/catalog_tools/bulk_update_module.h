#pragma once

#include <QWidget>

#include <functional>

struct ProductsStores;

// The bulk change screen over the register's catalogue; the department names are read once, now.
// Saving goes on when the screen closes.
QWidget *bulkUpdateScreenFor(const ProductsStores &stores, std::function<void()> onClose);
