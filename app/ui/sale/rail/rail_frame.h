#pragma once

#include "ui/sale/rail/rail_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// Frames the sale screen's content with its navigation: the phone bar below it, the rail beside
// it, or the expanded rail floating over a veil with a narrow strip kept at the content's left.
class RailFrame final : public QWidget
{
    Q_OBJECT

public:
    explicit RailFrame(QWidget *content, QWidget *parent = nullptr);

    // Puts the navigation in place for the layout; the frame takes the navigation control and
    // retires the one it showed before. A tap on the veil calls onVeil.
    void place(RailLayout layout, QWidget *navigation, std::function<void()> onVeil);
    RailLayout shownLayout() const { return _layout; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeFloating();

    QWidget *_content;
    RailLayout _layout = RailLayout::beside;
    QPointer<QWidget> _navigation;
    QPointer<QWidget> _veil;
    QWidget *_strip = nullptr;
};
