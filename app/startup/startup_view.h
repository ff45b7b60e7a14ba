#pragma once

#include <QWidget>

#include <optional>

class StartupState;

// The home of the application: the splash while start-up works, the error screen when a stage
// failed, the enrolment on a first run, and the open register once it is handed over.
class StartupView final : public QWidget
{
    Q_OBJECT

public:
    StartupView(StartupState &state, std::optional<QString> bootVersion, QWidget *parent = nullptr);

    // Starts start-up once the event loop runs, so the splash shows first.
    void start();

private:
    void rebuild();
    QWidget *buildSplash();
    QWidget *buildError();
    QWidget *buildEnrolment();
    QWidget *buildPlaceholder(bool kiosk);

    StartupState &_state;
    std::optional<QString> _bootVersion;
    QWidget *_current = nullptr;
};
