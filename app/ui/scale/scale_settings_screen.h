#pragma once

#include "ui/scale/scale_settings_logic.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

// "Báscula": the label format of the label-printing scale, tried on a scanned label, and the port
// and protocol of a counter scale, tried with a test reading.
class ScaleSettingsScreen final : public QWidget
{
    Q_OBJECT

public:
    ScaleSettingsScreen(ScaleSettingsRepository repository, const CurrencyCatalog &currencies,
                        SerialPortListing listing, ScaleTestReader reader, std::function<void()> onBack,
                        QWidget *parent = nullptr);

    ScaleSettingsLogic &logic() { return _logic; }

private:
    void rebuild();
    QWidget *labelCard();
    QWidget *connectedCard();
    QWidget *portControls();

    ScaleSettingsLogic _logic;
    QVBoxLayout *_content = nullptr;
    QLineEdit *_labelTest = nullptr;
};

// The screen as the shell opens it; the register's repository, the machine's port listing
// (`LibSerialPortProvider::listing()`) and `readConfiguredScale` in the register.
QWidget *makeScaleSettingsScreen(ScaleSettingsRepository repository, const CurrencyCatalog &currencies,
                                 SerialPortListing listing, ScaleTestReader reader,
                                 std::function<void()> onBack);
