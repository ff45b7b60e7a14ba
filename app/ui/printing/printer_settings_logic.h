#pragma once

#include "ticket/printer_settings.h"
#include "ticket/printer_transport.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class ThermalPrinter;

// The decisions of the printer settings screen: a working copy of the settings that the printer
// service takes only on saving, the printers found, and one action at a time.
class PrinterSettingsLogic final : public QObject
{
    Q_OBJECT

public:
    enum class Action { save, test, probe, search };

    // The printer outlives the logic; the settings file is written on saving.
    PrinterSettingsLogic(ThermalPrinter &printer, QString businessName, QString settingsPath,
                         QObject *parent = nullptr);

    const PrinterSettings &working() const { return _working; }
    const std::vector<DiscoveredPrinter> &found() const { return _found; }
    bool isBusy() const { return _busy; }
    const std::optional<QString> &errorText() const { return _error; }
    const std::optional<QString> &successText() const { return _success; }
    // The step the last answer leads to: a printer that answered the probe is ready for its test
    // print. None while an action runs or once the settings change.
    std::optional<Action> nextStep() const { return _nextStep; }

    bool linkEnabled(PrinterLinkKind kind) const;
    bool canTest() const { return !_busy && _working.link != PrinterLinkKind::none; }
    bool canProbe() const { return !_busy && !_working.deviceId.isEmpty(); }
    bool canSearch() const { return !_busy; }
    bool canSave() const { return !_busy; }

    // Each field keeps its own text once shown, across changes of the link kind.
    QString ipText();
    QString portText();
    QString windowsPortText();

    void chooseLink(PrinterLinkKind kind);
    void setIp(const QString &text);
    void setPort(const QString &text);
    void setWindowsPort(const QString &text);
    void choosePrinter(const DiscoveredPrinter &printer);
    void setPaper(PaperWidth paper);
    void setCodePage(EscPosCodePage codePage);
    void setCut(bool on);
    void setOpenDrawer(bool on);
    void setLabelBarcode(LabelBarcodeMode mode);
    void setLabelCut(bool on);

    // Does nothing while another action runs. Never throws: failures become the error text.
    QCoro::Task<> run(Action action);

signals:
    void changed();

private:
    void change(const PrinterSettings::Changes &changes);
    void initialiseNetworkFields();
    void rebuildNetworkDevice();
    QCoro::Task<> perform(Action action);

    ThermalPrinter &_printer;
    QString _businessName;
    QString _settingsPath;
    PrinterSettings _working;
    std::vector<DiscoveredPrinter> _found;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _success;
    std::optional<Action> _nextStep;
    std::optional<QString> _ip;
    std::optional<QString> _port;
    std::optional<QString> _windowsPort;
};
