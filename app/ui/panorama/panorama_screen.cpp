/*
 * Shows the dashboard as a header above a scrolling body and redraws them when the period, the
 * branch or the width changes. Each change ends in redraw, which replaces the header only if its
 * contents differ, then tries to resize the existing cards and builds a new body only when that is
 * not enough. Branch fetches and exports run detached; a fetch reports back through redraw. The
 * figures come from the logic member, whose computation count tells whether the cards on screen
 * are still current.
 */
#include "ui/panorama/panorama_screen.h"

#include "data/reports/reports_repository.h"
#include "domain/base/clock.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/access/permission_gate.h"
#include "ui/design/buttons/export_menu_button.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/panorama/panorama_cards.h"
#include "ui/panorama/panorama_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString panoramaUploadIcon =
    QStringLiteral("<path d=\"M12 16V4M7 9l5-5 5 5\"/><path d=\"M4 16v4h16v-4\"/>");
constexpr int panoramaResizeDebounceMs = 80;
constexpr int panoramaPadding = 16;

} // namespace

PanoramaScreen::PanoramaScreen(PanoramaLogic::Sources sources, PanoramaScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _logic(std::move(sources),
             [this]() -> std::optional<Cashier> {
                 // Looked up at each check and not stored, so the next redraw follows a change of
                 // acting cashier. Without one, mayShowOthers is false and the branch control is
                 // left out.
                 const ActingCashier *acting = ActingCashier::maybeOf(this);
                 return acting != nullptr ? std::optional<Cashier>(acting->cashier()) : std::nullopt;
             })
    , _inputs(std::move(inputs))
    , _column(new QVBoxLayout(this))
    , _resize(new QTimer(this))
{
    setObjectName(QStringLiteral("panorama"));
    _column->setContentsMargins(panoramaPadding, panoramaPadding, panoramaPadding, 0);
    _column->setSpacing(12);
    _resize->setObjectName(QStringLiteral("panorama-resize-timer"));
    _resize->setSingleShot(true);
    _resize->setInterval(panoramaResizeDebounceMs);
    connect(_resize, &QTimer::timeout, this, [this] {
        // A change of height alone, or a drag that ends at the width already drawn, needs no
        // redraw.
        if (std::pair(windowWidth(), width()) != _drawnWidth) {
            redraw();
        }
    });
    // Exporting needs both the file service and the clock; without them _export stays null and
    // exportReports does nothing.
    if (_inputs.files != nullptr && _inputs.clock != nullptr) {
        _export = new ExportMenuButton(
            _inputs.branding,
            [this] {
                // Period and time are read when the document is built, so the export follows the
                // period chosen at that moment. dataCompare is given only the range, not the
                // selected branch.
                const PanoramaPeriod period = _logic.period();
                const auto [from, to] = panoramaRange(period, _inputs.clock->now());
                const ReportComparison comparison = _logic.dataCompare(from, to);
                std::vector<ReportTable> tables = ReportsRepository::toTables(comparison.current);
                tables.push_back(ReportsRepository::toTable(comparison));
                const ExportDocument built =
                    exportDocumentFromReports(QStringLiteral("Panorama · ") + panoramaShortLabel(period),
                                              tables, panoramaShortLabel(period));
                return ExportDocument(built.title(), built.tables(), built.subtitle(),
                                      QStringLiteral("panorama"));
            },
            {ExportFormat::xlsx, ExportFormat::pdf}, *_inputs.files, *_inputs.clock, this);
        // Kept out of sight because the header's own button starts the export through choose.
        _export->hide();
    }
    // The body scrolls to the control the keyboard lands on, wherever the Tab came from.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        auto *scroll = qobject_cast<QScrollArea *>(_body);
        if (now != nullptr && scroll != nullptr && scroll->widget() != nullptr
            && scroll->widget()->isAncestorOf(now)) {
            scroll->ensureWidgetVisible(now, 0, panoramaPadding);
        }
    });
    // Draws with whatever size the widget has during construction; the resize timer corrects it
    // once the real width is known.
    redraw();
}

int PanoramaScreen::windowWidth() const
{
    return window()->width();
}

void PanoramaScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Starting a running timer restarts it, so a drag with many resize events leads to one check,
    // 80 ms after the last.
    _resize->start();
}

void PanoramaScreen::pickBranch(std::optional<QString> branch)
{
    // The callback can run several times: on selection, when loading starts and when it ends.
    // Holding a QPointer keeps it from redrawing a screen that has been destroyed.
    const QPointer<PanoramaScreen> alive(this);
    runDetached(_logic.pick(std::move(branch),
                            [alive] {
                                if (alive) {
                                    alive->redraw();
                                }
                            }),
                QStringLiteral("traer ventas de la sucursal"));
}

void PanoramaScreen::exportReports()
{
    if (_export != nullptr) {
        runDetached(_export->choose(this), QStringLiteral("exportar panorama"));
    }
}

void PanoramaScreen::rebuildHeader()
{
    // Has to agree with PanoramaLayout::isNarrow, or the header and the cards would switch at
    // different widths.
    const bool narrow = windowWidth() <= 500;
    const bool others = _logic.mayShowOthers();
    // Joins what the header depends on into one string to compare. Anything new that alters the
    // header has to be added here, or the old header stays.
    const QString shows = QStringLiteral("%1|%2|%3|%4")
                              .arg(narrow)
                              .arg(others)
                              .arg(static_cast<int>(_logic.period()))
                              .arg(_logic.chosenOption());
    // Keeping an unchanged header also keeps the keyboard focus in its controls during a resize.
    if (_header != nullptr && shows == _headerShows) {
        return;
    }
    _headerShows = shows;
    QList<QWidget *> controls;
    QList<SSegOption> periods;
    for (PanoramaPeriod period : {PanoramaPeriod::today, PanoramaPeriod::week, PanoramaPeriod::month}) {
        periods.append({static_cast<int>(period), panoramaShortLabel(period), std::nullopt,
                        QStringLiteral("periodo-") + panoramaKey(period)});
    }
    auto *periodControl = new SSeg(periods, static_cast<int>(_logic.period()), [this](const QVariant &value) {
        _logic.setPeriod(static_cast<PanoramaPeriod>(value.toInt()));
        redraw();
    });
    periodControl->setObjectName(QStringLiteral("reportes-fecha"));
    controls.append(periodControl);
    if (others) {
        QList<SSegOption> branches;
        for (const PanoramaBranch &branch : _logic.branches()) {
            branches.append({branch.id, branch.name, std::nullopt, QStringLiteral("sucursal-") + branch.id});
        }
        // This id must match the one the logic uses for all branches, since chosenOption returns
        // it and pick receives it.
        branches.append(
            {QStringLiteral("*"), QStringLiteral("Todas"), std::nullopt, QStringLiteral("sucursal-todas")});
        auto *branchControl = new SSeg(branches, _logic.chosenOption(),
                                       [this](const QVariant &value) { pickBranch(value.toString()); });
        branchControl->setObjectName(QStringLiteral("panorama-sucursal"));
        controls.append(branchControl);
    }
    QList<QWidget *> actions;
    actions.append(
        new SBtn({.key = QStringLiteral("reports-export"),
                  .label = narrow ? std::nullopt : std::optional<QString>(QStringLiteral("Exportar")),
                  .icon = panoramaUploadIcon,
                  .onPressed = [this] { exportReports(); },
                  .tooltip = QStringLiteral("Exportar")}));
    auto *header =
        new SHeader({.title = QStringLiteral("Panorama"), .controls = controls, .actions = actions});
    if (_header != nullptr) {
        // replaceWidget hands back the old layout item, which the caller owns; deleting it leaves
        // the old header widget alive.
        delete _column->replaceWidget(_header, header);
        // Later: the period control that asked for this drawing is inside the old header.
        _header->hide();
        _header->deleteLater();
    } else {
        _column->addWidget(header);
    }
    _header = header;
    _header->show();
}

void PanoramaScreen::redraw()
{
    // Recorded before drawing, so the resize timer compares against the widths this drawing used.
    _drawnWidth = {windowWidth(), width()};
    rebuildHeader();
    if (!refitCards()) {
        rebuildBody();
    }
    // Placed now, so a picture taken before the next turn of the event loop shows the new body.
    _column->activate();
}

// Takes off both side margins and the scroll bar's extent: 1200 wide with a 14 pixel bar leaves
// 1154. The bar's room is reserved whether or not it shows, so the cards' width does not depend on
// their height. The floor of 200 keeps the layout's sizes positive.
int PanoramaScreen::rowWidth(const QWidget *scroll) const
{
    const int gutter = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    return std::max(width() - 2 * panoramaPadding - gutter, 200);
}

// Resizes the cards in place and returns true, or returns false when redraw must build a new body.
// Cards are missing after a loading or no-connection body, so those cases end in a rebuild too.
bool PanoramaScreen::refitCards()
{
    if (!_cards || _logic.isLoading() || _logic.hasNoData()) {
        return false;
    }
    const int computed = _logic.computations();
    _logic.figures();
    const PanoramaLayout layout(windowWidth(), rowWidth(_body));
    // The first test catches figures recomputed by the call just made, the second those recomputed
    // elsewhere since the cards were built. In both cases the cards show old numbers and resizing
    // them is not enough.
    if (_logic.computations() != computed || computed != _cardsComputation
        || !_cardsLayout.arrangedAs(layout)) {
        return false;
    }
    fitPanoramaCards(*_cards, layout);
    _cardsLayout = layout;
    // Placed now, as a new body would be: the cards' rows at once, then the body in its viewport.
    _cards->body->layout()->activate();
    // The property is already true; setting it again makes the scroll area fit the body to its
    // viewport at once.
    static_cast<QScrollArea *>(_body)->setWidgetResizable(true);
    return true;
}

void PanoramaScreen::rebuildBody()
{
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("panorama-cuerpo"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The cards are sized to the row, so the body scrolls only up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildBody(rowWidth(scroll)));
    if (_body != nullptr) {
        delete _column->replaceWidget(_body, scroll);
        // Deleted later, so that a handler still running inside the old body can return first.
        _body->hide();
        _body->deleteLater();
    } else {
        _column->addWidget(scroll, 1);
    }
    _body = scroll;
    _body->show();
}

QWidget *PanoramaScreen::buildBody(int width)
{
    // The stored pointers belong to the body about to be replaced. Dropping them keeps refitCards
    // away from widgets that will be deleted.
    _cards.reset();
    // Tested before hasNoData, which is also true during a fetch and would show the connection
    // notice too early.
    if (_logic.isLoading()) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("panorama-cargando"));
        // Equal minimum and maximum make Qt show a busy bar without a percentage.
        progress->setRange(0, 0);
        return progress;
    }
    if (_logic.hasNoData()) {
        auto *notice =
            new SRecommendation(QStringLiteral("No se pudo traer esa sucursal: revisa la conexión. "
                                               "La de esta caja siempre está disponible."),
                                false, LIcons::cloud());
        notice->setObjectName(QStringLiteral("panorama-sin-conexion"));
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->addWidget(notice);
        column->addStretch(1);
        return holder;
    }
    const PanoramaFigures &figures = _logic.figures();
    _cardsLayout = PanoramaLayout(windowWidth(), width);
    // Read after figures(), which may raise the count; read earlier, it would make the next refit
    // take fresh cards for old ones.
    _cardsComputation = _logic.computations();
    // The context is a temporary, but what it refers to lives in this screen's members or inputs.
    // figures refers to the logic's kept copy, which a later computation overwrites in place.
    _cards = buildPanoramaCards({_logic, figures, _inputs.currencies, _inputs.runAction, _cardsLayout});
    return _cards->body;
}
