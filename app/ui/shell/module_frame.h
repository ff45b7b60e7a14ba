#pragma once

#include <QWidget>

#include <functional>

// The frame of every page the shell opens: F1 and Esc close the page (unless the page refuses,
// by setting its "refusesClose" property), and the frame takes the keyboard focus when shown so
// that these keys and the page's own work without a click.
class ModuleFrame final : public QWidget
{
    Q_OBJECT
    // The page's own refusal, read by a page stack that closes the frame by its keys.
    Q_PROPERTY(bool refusesClose READ refusesClose)

public:
    ModuleFrame(QWidget *page, std::function<void()> close, QWidget *parent = nullptr);

    QWidget *page() const { return _page; }
    // Closes the page unless it refuses; true when it closed.
    bool requestClose();
    bool refusesClose() const;
    // In the sale screen's section area the screen answers F1 and Esc for its top page itself.
    void setClosesOnKeys(bool closes) { _closesOnKeys = closes; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Tab reads the page in the order its layouts place its controls: the page's controls are often
    // made after the shell's rail (redraws, lists filled in once sized) and the window's focus chain
    // would send Tab out to the rail before them.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *_page;
    std::function<void()> _close;
    bool _closesOnKeys = true;
};
