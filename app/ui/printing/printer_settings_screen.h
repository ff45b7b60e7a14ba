#pragma once

#include "ui/printing/printer_settings_logic.h"

#include <QWidget>

class LScrollArea;
class QLineEdit;
class QVBoxLayout;

// "Impresora de tickets": how the receipt printer is reached, its paper, code page, ticket ending
// and shelf labels, with search, probe, test print and save.
class PrinterSettingsScreen final : public QWidget
{
    Q_OBJECT

public:
    // The printer outlives the screen; the settings file is written on saving.
    PrinterSettingsScreen(ThermalPrinter &printer, QString businessName, QString settingsPath,
                          QWidget *parent = nullptr);

    PrinterSettingsLogic &logic() { return _logic; }

private:
    void rebuild();
    QWidget *linkSection();
    QWidget *deviceSection();
    QWidget *paperSection();
    QWidget *codePageSection();
    QWidget *endingSection();
    QWidget *labelsSection();
    QWidget *actionsRow();
    QWidget *field(QLineEdit *&edit, const QString &key, const QString &label, const QString &hint,
                   const QString &text, void (PrinterSettingsLogic::*onEdited)(const QString &));
    void start(PrinterSettingsLogic::Action action);

    PrinterSettingsLogic _logic;
    QVBoxLayout *_content = nullptr;
    QWidget *_body = nullptr;
    LScrollArea *_scroll = nullptr;
    QLineEdit *_ip = nullptr;
    QLineEdit *_port = nullptr;
    QLineEdit *_windowsPort = nullptr;
    // The key of a button that had the keyboard when it was disabled to work: it gets it back once
    // the work is over.
    QString _waitingKey;
    bool _wasBusy = false;
};
