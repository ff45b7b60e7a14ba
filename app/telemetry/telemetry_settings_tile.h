#pragma once

#include <QWidget>

class LSwitchRow;
class LTextLabel;
class TelemetryService;

// The opt-in switch of anonymous usage statistics. Only who may change it can toggle it; anyone
// else sees it disabled with a note saying so.
class TelemetrySettingsTile final : public QWidget
{
    Q_OBJECT

public:
    TelemetrySettingsTile(TelemetryService &service, bool canChange, QWidget *parent = nullptr);

private:
    void refresh();

    TelemetryService &_service;
    bool _canChange;
    LSwitchRow *_switch;
};
