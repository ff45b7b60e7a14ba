#pragma once

#include <QWidget>

#include <functional>

class StepRunner;
struct ProductsStores;

// The bulk change screen over the register's catalogue; the department names are read once, now.
// Saving runs on `steps`, the register's runner, so it goes on when the screen closes.
QWidget *bulkUpdateScreenFor(const ProductsStores &stores, StepRunner &steps, std::function<void()> onClose,
                             bool withServer);
