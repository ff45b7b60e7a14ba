#pragma once

#include <QWidget>

#include <optional>

// The application's root: it holds the start-up screen for as long as the window lives.
class LumaroApp final : public QWidget
{
public:
    LumaroApp(std::optional<QString> bootVersionText, QWidget *parent);

    const std::optional<QString> &bootVersionText() const { return _bootVersionText; }

private:
    std::optional<QString> _bootVersionText;
};
