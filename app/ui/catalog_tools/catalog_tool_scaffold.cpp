/*
 * Builds a header and a body in one column, and keeps the side margins in step with the width. The
 * back callback is stored once and copied into the header, so the back button and Esc run the same
 * action. Showing the widget schedules a focus grab, which is what lets key presses reach it
 * without a click.
 */
#include "ui/catalog_tools/catalog_tool_scaffold.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_text_label.h"

#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int toolWideMargin = 24;
constexpr int toolNarrowMargin = 12;

} // namespace

CatalogToolScaffold::CatalogToolScaffold(CatalogToolSpec spec, QWidget *parent)
    : QWidget(parent)
    , _onBack(std::move(spec.onBack))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("catalog-tool"));
    lHoldKeysOffTheTabChain(this);
    _column->setSpacing(14);
    LHeaderSpec header{.title = spec.title,
                       .subtitle = spec.subtitle,
                       .subtitleKey = QStringLiteral("catalog-tool-subtitle")};
    if (_onBack) {
        header.onBack = _onBack;
        header.backLabel = QStringLiteral("Volver");
    }
    if (spec.primary != nullptr) {
        header.actions.append(spec.primary);
    }
    _column->addWidget(new LHeader(std::move(header)));
    // Without a body an empty widget takes the stretch, so the header stays at the top instead of
    // spreading over the height.
    QWidget *body = spec.body != nullptr ? spec.body : new QWidget;
    _column->addWidget(body, 1);
    applyMargins();
}

void CatalogToolScaffold::setSubtitle(const QString &subtitle)
{
    if (auto *label = findChild<LTextLabel *>(QStringLiteral("catalog-tool-subtitle"))) {
        label->setText(subtitle);
    }
}

void CatalogToolScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the page that hosts the tool has settled its own focus.
    QTimer::singleShot(0, this, [this] {
        // The widget may have been hidden again before the timer fires; a hidden tool must not
        // take the focus.
        if (isVisible()) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

void CatalogToolScaffold::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Esc counts; with a modifier, or with no callback, the key goes on to the base
    // class.
    if (_onBack && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        _onBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CatalogToolScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyMargins();
}

void CatalogToolScaffold::applyMargins()
{
    // A width of 600 gets margins of 24, 599 gets 12.
    const int side = width() >= wideFrom ? toolWideMargin : toolNarrowMargin;
    _column->setContentsMargins(side, 16, side, 16);
}
