#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class FileSelectorPlugin;
class Register;
class RegisterShell;

// The catalogue import bound to the open register: its catalogue and stock, the one product saver,
// the inventory switch of the business settings (on while none are stored) and the host's dialogs.
QWidget *catalogImportScreenFor(Register &reg, FileSelectorPlugin *files, std::function<void()> onClose = {});

// The catalogue import pushed over what the shell shows (the first-run wizard, before anybody can
// sign in, so nobody is asked for a permission). Completes once the page has closed, whatever it
// imported, or once the shell dropped it.
QCoro::Task<> importCatalogueOverShell(QPointer<RegisterShell> shell);
