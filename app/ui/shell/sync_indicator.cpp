/*
 * Draws a register's sync state in one of three shapes and calls the host's callback when it is
 * clicked or pressed by key. The functions of sync_indicator_texts turn a status, a moment and a
 * server flag into words: the constructor uses them for the tooltip and the accessible name,
 * sizeHint() to measure the pill, and paintEvent() to draw. The status and the moment are fixed at
 * construction, so "hace 5 min" does not advance while the widget lives. The diagnostics hook is
 * shared between indicators and is read when a tooltip is built.
 */
#include "ui/shell/sync_indicator.h"

#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/line_icon/line_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

enum class SyncState { upToDate, failed, waiting };

// A failure outranks waiting events: 1 failed and 5 pending gives failed. With both counts at zero
// but no last sync the answer is waiting, because a register that has never synced cannot be
// called up to date.
SyncState stateOf(const SyncStatus &status)
{
    if (status.failedCount > 0) {
        return SyncState::failed;
    }
    if (status.pendingCount == 0 && status.lastSync) {
        return SyncState::upToDate;
    }
    return SyncState::waiting;
}

struct PillColours
{
    QColor dot, text, background;
};

PillColours pillColours(SyncState state)
{
    switch (state) {
    case SyncState::failed:
        return {QColor(0xA82626), QColor(0xA82626), QColor(0xFDEEEE)};
    case SyncState::upToDate:
        return {QColor(0x0F9D68), QColor(0x04724D), QColor(0xE3F7EE)};
    case SyncState::waiting:
        break;
    }
    // Amber serves the waiting state and stands after the switch, so that each path returns a set
    // of colours.
    return {QColor(0xE0A020), QColor(0x8F5B00), QColor(0xFFF4DF)};
}

const QString syncingText = QStringLiteral("Sincronizando…");
const QString noServerTitle = QStringLiteral("Sin servidor");
// The rail row's second line, short enough for the rail's width; the tooltip says it whole.
const QString noServerDetail = QStringLiteral("Nada sube mientras tanto");
// Where there is room for one line: the wizard's pill and the tooltips.
const QString noServerSentence = QStringLiteral("Sin servidor: nada sube hasta conectar uno");

// The rail row: the cloud 20 wide from 8, the texts from 34, the sync square 24 wide 8 from the
// right edge with 4 of air before it.
constexpr int railRowTextLeft = 34;
constexpr int railRowSquareRoom = 8 + 24 + 4;

} // namespace

namespace sync_indicator_texts {

// The order of the tests decides what is told: a missing server hides the counts, and failures
// hide the pending ones. 2 failed and 3 pending reads "2 sin subir"; the status's own legend
// appears when neither count is above zero.
QString shortLegend(const SyncStatus &status, SyncServer server)
{
    if (server == SyncServer::none) {
        return noServerTitle;
    }
    if (status.failedCount > 0) {
        return QString::number(status.failedCount) + QStringLiteral(" sin subir");
    }
    if (status.pendingCount < 1) {
        return status.legend();
    }
    return QString::number(status.pendingCount) + QStringLiteral(" por subir");
}

QString explanation(const SyncStatus &status)
{
    // The server is left at its default, linked, so the fallback can be a count or the status
    // legend but not "Sin servidor".
    return status.failureLegend().value_or(shortLegend(status));
}

QString timeAgo(const Timestamp &lastSync, const Timestamp &now)
{
    // The divisions below drop the remainder: 119 seconds is "hace 1 min", 23 h 59 min is "hace 23
    // h" and 47 hours is "hace 1 d".
    const qint64 elapsed = now.micros() - lastSync.micros();
    const qint64 minutes = elapsed / (60LL * Timestamp::microsPerSecond);
    // A last sync later than now gives a negative elapsed time, which ends here as well instead of
    // showing negative minutes.
    if (minutes < 1) {
        return QStringLiteral("hace un momento");
    }
    if (minutes < 60) {
        return QStringLiteral("hace %1 min").arg(minutes);
    }
    const qint64 hours = elapsed / 3'600'000'000LL;
    if (hours > 23) {
        return QStringLiteral("hace %1 d").arg(hours / 24);
    }
    return QStringLiteral("hace %1 h").arg(hours);
}

QString diagnosticsSuffix(const SyncStatus &status)
{
    // With nothing pending or failed the hook is not even called.
    if (status.pendingCount == 0 && status.failedCount <= 0) {
        return {};
    }
    const std::function<QString()> &hook = SyncIndicator::diagnostics();
    if (!hook) {
        return {};
    }
    try {
        const QString text = hook();
        // The line break goes in with the text, so an empty answer leaves no blank line at the end
        // of the tooltip.
        return text.isEmpty() ? QString() : QStringLiteral("\n") + text;
    } catch (const std::exception &) {
        // Support text is a help, never a reason for the indicator to fail.
        return {};
    }
}

QString railRowDetail(const SyncStatus &status, const Timestamp &now, SyncServer server)
{
    // The tests run in the same order as in shortLegend(), so the row's two lines speak of the
    // same case: "2 sin subir" goes with "Toca para reintentar".
    if (server == SyncServer::none) {
        return noServerDetail;
    }
    if (status.failedCount > 0) {
        return QStringLiteral("Toca para reintentar");
    }
    if (status.pendingCount < 1) {
        if (!status.lastSync) {
            return QStringLiteral("Todavía sin sincronizar");
        }
        QString ago = timeAgo(*status.lastSync, now);
        // The text starts a line here, so "hace 5 min" becomes "Hace 5 min". Index 0 exists
        // because timeAgo() returns a non-empty text on each of its paths.
        ago[0] = ago[0].toUpper();
        return ago;
    }
    return QStringLiteral("Suben solas con señal");
}

QString pillText(const SyncStatus &status, const Timestamp &now, bool syncing, SyncServer server)
{
    // A running sync is told before a missing server; paintEvent() gives it the same precedence
    // when it picks the pill's colours.
    if (syncing) {
        return syncingText;
    }
    if (server == SyncServer::none) {
        return noServerSentence;
    }
    if (!status.lastSync) {
        return status.legend();
    }
    return status.legend() + QStringLiteral(" · ") + timeAgo(*status.lastSync, now);
}

QString tooltip(SyncIndicatorStyle style, const SyncStatus &status, bool syncing, SyncServer server)
{
    if (server == SyncServer::none && style != SyncIndicatorStyle::pill && !syncing) {
        // Nothing to ask for: the tap does nothing without a server.
        return noServerSentence + diagnosticsSuffix(status);
    }
    switch (style) {
    case SyncIndicatorStyle::railIcon:
        if (syncing) {
            return syncingText;
        }
        // The icon shows no words of its own, so its tooltip carries the whole explanation, while
        // the row below already shows the legend and repeats an explanation only after a failure.
        return explanation(status) + QStringLiteral(" · Sincronizar ahora") + diagnosticsSuffix(status);
    case SyncIndicatorStyle::railRow:
        return (status.failedCount > 0 ? explanation(status) + QStringLiteral(" · Sincronizar ahora")
                                       : QStringLiteral("Sincronizar ahora"))
               + diagnosticsSuffix(status);
    case SyncIndicatorStyle::pill:
        break;
    }
    // The pill gets no tooltip, since its text is on the widget; the constructor skips an empty
    // one.
    return {};
}

} // namespace sync_indicator_texts

std::function<QString()> &SyncIndicator::diagnostics()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // start. The reference lets the caller assign the hook; until then it is empty, which
    // diagnosticsSuffix() checks.
    static std::function<QString()> hook;
    return hook;
}

SyncIndicator::SyncIndicator(SyncIndicatorStyle style, SyncStatus status, Timestamp now,
                             std::function<void()> onTap, bool syncing, SyncServer server, QWidget *parent)
    : QWidget(parent)
    , _style(style)
    , _status(status)
    , _now(now)
    , _onTap(std::move(onTap))
    , _syncing(syncing)
    , _server(server)
{
    using namespace sync_indicator_texts;
    if (_style == SyncIndicatorStyle::railRow) {
        setObjectName(QStringLiteral("rail-sync"));
    }
    const QString tip = tooltip(_style, _status, _syncing, _server);
    if (!tip.isEmpty()) {
        setToolTip(tip);
    }
    // The hand appears under the same two conditions that the mouse and key handlers test, so the
    // cursor promises a tap only when one would act.
    setCursor(_onTap && !_syncing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Tab reaches it in the rail: Enter or Space asks for a sync as a tap does.
    if (_style != SyncIndicatorStyle::pill && _onTap) {
        // A running sync is not tested here: the indicator can still take the focus then, and
        // keyPressEvent() declines the key.
        setFocusPolicy(Qt::TabFocus);
        LFocusRing::setPressable(this);
        LFocusRing::setRadius(this, _style == SyncIndicatorStyle::railRow ? 10 : 12);
    }
    if (_style == SyncIndicatorStyle::pill) {
        setAccessibleName(pillText(_status, _now, _syncing, _server));
    } else {
        setAccessibleName(_syncing ? syncingText : shortLegend(_status, _server));
    }
    // The row takes the width its rail gives it; the other two styles keep the width of
    // sizeHint().
    setSizePolicy(_style == SyncIndicatorStyle::railRow ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
}

QSize SyncIndicator::sizeHint() const
{
    switch (_style) {
    case SyncIndicatorStyle::railIcon:
        return {44, 44};
    case SyncIndicatorStyle::railRow:
        return {220, 48};
    case SyncIndicatorStyle::pill:
        break;
    }
    // Size and weight must match the font paintEvent() sets for the pill, or the text would be
    // measured wrongly and elided. Of the 40 added, 26 are the left margin with the dot and 12 the
    // right one, which leaves 2 to spare.
    QFont font = this->font();
    font.setPointSizeF(12);
    font.setBold(true);
    return {
        QFontMetrics(font).horizontalAdvance(sync_indicator_texts::pillText(_status, _now, _syncing, _server))
            + 40,
        30};
}

// The texts start close to the cloud so that the longest title, "Sin sincronizar aún", is read whole
// beside the sync square on the expanded rail's width; the second line runs on under the square.
QRect SyncIndicator::titleBox() const
{
    // At the hinted width of 220 the title gets 220 - 34 - 36 = 150, so it ends at 184, 4 before
    // the sync square at 188.
    return {railRowTextLeft, 7, width() - railRowTextLeft - railRowSquareRoom, 18};
}

QRect SyncIndicator::detailBox() const
{
    // Only the right margin of 8 is taken off, which gives 178 at a width of 220.
    return {railRowTextLeft, 27, width() - railRowTextLeft - 8, 16};
}

void SyncIndicator::keyPressEvent(QKeyEvent *event)
{
    const bool press =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Auto-repeat is ignored so that a held key asks for one sync and not for a stream of them.
    // Keys not used here go on to QWidget, which leaves them for the parent.
    if (press && !event->isAutoRepeat() && _onTap && !_syncing) {
        _onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SyncIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on the release lets the user drag off the indicator to change their mind.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap
        && !_syncing) {
        _onTap();
    }
    QWidget::mouseReleaseEvent(event);
}

void SyncIndicator::paintEvent(QPaintEvent *)
{
    using namespace sync_indicator_texts;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The state comes from the counts and the last sync alone, so the server and a running sync
    // are tested separately in each style. Pill and icon return early; what follows them draws the
    // row.
    const SyncState state = stateOf(_status);
    const QColor grey(0xA5AEBD);
    QFont font = this->font();

    if (_style == SyncIndicatorStyle::pill) {
        // Without a server nothing is waiting: the pill says so in the neutral colours, not amber.
        const PillColours colours = _server == SyncServer::none && !_syncing
                                        ? PillColours{grey, QColor(0x667389), QColor(0xF3F5F9)}
                                        : pillColours(state);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
        painter.fillPath(pill, colours.background);
        const QPointF dotCentre(14, height() / 2.0);
        if (_syncing) {
            painter.setPen(QPen(colours.dot, 2));
            // Qt counts arc angles in sixteenths of a degree, so 270 * 16 is three quarters of a
            // circle: the open ring that marks a running sync in all three styles.
            painter.drawArc(QRectF(dotCentre.x() - 4, dotCentre.y() - 4, 8, 8), 0, 270 * 16);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours.dot);
            painter.drawEllipse(dotCentre, 3, 3);
        }
        const QString text = pillText(_status, _now, _syncing, _server);
        font.setPointSizeF(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colours.text);
        // These margins are the ones sizeHint() adds to the text's width; change them together.
        const QRect textBox = rect().adjusted(26, 0, -12, 0);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(text, Qt::ElideRight, textBox.width()));
        return;
    }

    if (_style == SyncIndicatorStyle::railIcon) {
        const QRectF icon(12, 12, 20, 20);
        if (_server == SyncServer::none && !_syncing) {
            // Nothing waits to go up and no sync can be asked for: the cloud alone, as the row shows it.
            paintLineIcon(painter, icon, LIcons::cloud(), grey, 2.0);
            return;
        }
        if (_syncing) {
            painter.setPen(QPen(grey, 2));
            painter.drawArc(icon.adjusted(2, 2, -2, -2), 0, 270 * 16);
        } else {
            paintLineIcon(painter, icon, DesignIcons::sync(), grey, 2.0);
        }
        // The dot is drawn during a sync too, so a failure stays visible while it is retried. At
        // 44 wide its centre is at 32.5, 11.5, over the icon's upper right corner.
        if (state != SyncState::upToDate) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(state == SyncState::failed ? QColor(0xE8656F) : QColor(0xE0A020));
            painter.drawEllipse(QPointF(width() - 8 - 3.5, 8 + 3.5), 3.5, 3.5);
        }
        return;
    }

    // Rail row.
    const bool failed = state == SyncState::failed;
    QPainterPath frame;
    // The half-pixel inset puts the one-pixel border on pixel centres; without it half the stroke
    // would fall outside the widget and be clipped.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor red(0xE8656F);
    if (failed) {
        QColor fill = red;
        fill.setAlphaF(0.07);
        QColor border = red;
        border.setAlphaF(0.35);
        painter.fillPath(frame, fill);
        painter.setPen(border);
    } else {
        painter.setPen(QColor(255, 255, 255, 20));
    }
    painter.drawPath(frame);
    paintLineIcon(painter, QRectF(8, 14, 20, 20), LIcons::cloud(), failed ? QColor(0xF08A8A) : grey, 2.0);
    // The rail's own type sizes, in pixels; the detail runs on under the sync square, so that
    // "Suben solas con señal" and "Hace un momento" are read whole on the rail's width.
    const QFont title = lFont(12, 700);
    painter.setFont(title);
    painter.setPen(Qt::white);
    const QRect titleArea = titleBox();
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(_syncing ? syncingText : shortLegend(_status, _server),
                                                    Qt::ElideRight, titleArea.width()));
    const QFont detail = lFont(11, 500);
    painter.setFont(detail);
    painter.setPen(grey);
    const QRect detailArea = detailBox();
    painter.drawText(detailArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(detail).elidedText(railRowDetail(_status, _now, _server), Qt::ElideRight,
                                                     detailArea.width()));
    if (_server == SyncServer::none) {
        return; // no sync to ask for: no square that looks as if it could
    }
    // The 8 and the 24 here are also part of railRowSquareRoom, so moving or resizing the square
    // means changing that sum, or the title may run into it.
    const QRectF tile(width() - 8 - 24, 5, 24, 24);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    QColor tileFill = failed ? red : QColor(255, 255, 255);
    tileFill.setAlphaF(failed ? 0.25 : 0.08);
    painter.fillPath(tilePath, tileFill);
    if (_syncing) {
        painter.setPen(QPen(grey, 2));
        painter.drawArc(tile.adjusted(7, 7, -7, -7), 0, 270 * 16);
    } else {
        paintLineIcon(painter, tile.adjusted(5, 5, -5, -5), DesignIcons::sync(), failed ? Qt::white : grey,
                      2.0);
    }
}
