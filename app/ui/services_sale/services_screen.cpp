#include "ui/services_sale/services_screen.h"

#include "services/detached_task.h"
#include "services_sale/service_receipt.h"
#include "services_sale/services_screen_logic.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// The wide or stacked arrangement and the page margin follow the width in these steps.
int servicesWidthStep(int width)
{
    return width >= 980 ? 2 : (width >= 600 ? 1 : 0);
}

} // namespace

ServicesScreen::ServicesScreen(ServicesScreenInputs inputs, const QString &key, const QString &title,
                               const QString &subtitleTail, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
{
    setObjectName(key);
    // Esc reaches the screen from whichever of its controls has the focus; Tab never stops on the
    // screen itself, where a cashier would see no focus at all.
    setFocusPolicy(Qt::ClickFocus);
    _page = new ServicesPage(title, _inputs.businessName + subtitleTail, [this] { closeScreen(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_page);
}

void ServicesScreen::start(ServicesScreenLogic &logic)
{
    _logic = &logic;
    runDetached(_logic->load(), QStringLiteral("catálogo de servicios"));
}

void ServicesScreen::redrawPage(ServicesBodySpec spec, const QList<QWidget *> &kept)
{
    // Nothing is drawn unseen: the width is not known yet, and a long list of operations to
    // confirm would be built twice on opening.
    if (!isVisible()) {
        _drawOnShow = true;
        return;
    }
    _drawOnShow = false;
    ServicesScreenLogic *logic = _logic;
    spec.onRetry = [logic] { runDetached(logic->load(), QStringLiteral("catálogo de servicios")); };
    spec.onConsult = [logic] { runDetached(logic->consult(), QStringLiteral("consultar servicio")); };
    spec.onCheckPending = [logic](const QString &id) {
        runDetached(logic->checkPending(id), QStringLiteral("consultar servicio"));
    };
    if (_inputs.printer != nullptr) {
        spec.onPrint = [this, logic](const ServiceOperation &operation) {
            printServiceReceipt(*_inputs.printer, operation, _inputs.businessName,
                                logic->countReceipt(operation.id));
        };
    }
    _page->redraw(spec, kept);
}

void ServicesScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ServicesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (servicesWidthStep(event->size().width()) != servicesWidthStep(event->oldSize().width())) {
        redraw();
    }
}

void ServicesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_drawOnShow) {
        redraw();
    }
}

void ServicesScreen::closeScreen()
{
    if (_logic != nullptr) {
        _logic->close();
    }
    if (_inputs.onClose) {
        _inputs.onClose();
    }
}
