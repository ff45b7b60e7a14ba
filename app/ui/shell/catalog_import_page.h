#pragma once

#include <QWidget>

#include <functional>

class FileSelectorPlugin;
class Register;

// The catalogue import bound to the open register: its catalogue and stock, the one product saver,
// the inventory switch of the business settings (on while none are stored) and the host's dialogs.
QWidget *catalogImportScreenFor(Register &reg, FileSelectorPlugin *files, std::function<void()> onClose = {});
