#include "ui/sale/rail/rail_frame.h"

#include "ui/sale/rail/rail_parts.h"
#include "ui/sale/screen/sale_surface.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>

namespace {

constexpr int stripWidth = 86;

// A replaced control may be the one whose tap caused the change: it goes at once from view and
// is deleted once that tap is over.
void retireRailPart(QWidget *part)
{
    if (!part) {
        return;
    }
    part->hide();
    part->setParent(nullptr);
    part->deleteLater();
}

// A layout shows a new child only on the next turn of the event loop; laid out in between without
// it, the content would take the rail's width for a moment and a page sized by its width would
// build itself twice.
void showAtOnce(QWidget *navigation)
{
    if (navigation->parentWidget() != nullptr && navigation->parentWidget()->isVisible()) {
        navigation->show();
    }
}

} // namespace

RailFrame::RailFrame(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , _content(content)
{
    setObjectName(QStringLiteral("riel-marco"));
    auto *layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_content, 1);
}

void RailFrame::place(RailLayout how, QWidget *navigation, std::function<void()> onVeil)
{
    retireRailPart(_navigation);
    retireRailPart(_veil);
    delete _strip;
    _strip = nullptr;
    _layout = how;
    _navigation = navigation;

    auto *box = static_cast<QBoxLayout *>(this->layout());
    box->setDirection(how == RailLayout::phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    switch (how) {
    case RailLayout::phone:
        box->insertWidget(1, navigation);
        showAtOnce(navigation);
        break;
    case RailLayout::beside:
        box->insertWidget(0, navigation);
        showAtOnce(navigation);
        break;
    case RailLayout::overlay: {
        _strip = new QWidget;
        _strip->setFixedWidth(stripWidth);
        box->insertWidget(0, _strip);
        auto *veil = new SaleSurface(qRgba(0x0E, 0x1A, 0x2E, 102), SaleSurface::Rule::none, 0, this);
        veil->setObjectName(QStringLiteral("riel-velo"));
        veil->setAction(std::move(onVeil));
        _veil = veil;
        navigation->setParent(this);
        auto *shadow = new QGraphicsDropShadowEffect(navigation);
        shadow->setBlurRadius(24);
        shadow->setOffset(6, 0);
        shadow->setColor(QColor(0, 0, 0, 90));
        navigation->setGraphicsEffect(shadow);
        arrangeFloating();
        veil->show();
        navigation->show();
        veil->raise();
        navigation->raise();
        break;
    }
    }
}

void RailFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeFloating();
}

void RailFrame::arrangeFloating()
{
    if (_layout != RailLayout::overlay) {
        return;
    }
    if (_veil) {
        _veil->setGeometry(rect());
    }
    if (_navigation) {
        _navigation->setGeometry(0, 0, _navigation->width(), height());
    }
}
