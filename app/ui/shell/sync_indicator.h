#pragma once

#include "data/sync/sync_status.h"
#include "domain/base/timestamp.h"

#include <QWidget>

#include <functional>
#include <optional>

enum class SyncIndicatorStyle {
    pill,     // last step of the first-run wizard
    railIcon, // collapsed side rail
    railRow,  // expanded side rail and the phone's "more" sheet
};

// Whether the register has a server to send its operations to. Without one nothing ever goes up,
// so no count or promise of an upload is shown.
enum class SyncServer { linked, none };

// The texts of the indicator, from one status at one moment.
namespace sync_indicator_texts {
// "2 sin subir", "3 por subir" or the status legend; "Sin servidor" without one.
QString shortLegend(const SyncStatus &status, SyncServer server = SyncServer::linked);
// The failure legend when something failed, else the short legend.
QString explanation(const SyncStatus &status);
// "hace un momento", "hace 5 min", "hace 3 h", "hace 2 d".
QString timeAgo(const Timestamp &lastSync, const Timestamp &now);
// A line break and the diagnostics hook's text while something waits; empty otherwise.
QString diagnosticsSuffix(const SyncStatus &status);
// The rail row's second line.
QString railRowDetail(const SyncStatus &status, const Timestamp &now, SyncServer server = SyncServer::linked);
// The wizard's pill: the status legend and how long ago the last sync was.
QString pillText(const SyncStatus &status, const Timestamp &now, bool syncing,
                 SyncServer server = SyncServer::linked);
QString tooltip(SyncIndicatorStyle style, const SyncStatus &status, bool syncing,
                SyncServer server = SyncServer::linked);
} // namespace sync_indicator_texts

// Whether the register's operations reached the server, at a glance; a tap asks for a sync now.
// It keeps no state: the host makes it anew on every status.
class SyncIndicator final : public QWidget
{
    Q_OBJECT

public:
    SyncIndicator(SyncIndicatorStyle style, SyncStatus status, Timestamp now, std::function<void()> onTap,
                  bool syncing, SyncServer server, QWidget *parent = nullptr);

    // Set by the shell at its start: the unsent events by type, for support.
    static std::function<QString()> &diagnostics();

    QSize sizeHint() const override;
    // Where the rail row draws its title and its second line.
    QRect titleBox() const;
    QRect detailBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SyncIndicatorStyle _style;
    SyncStatus _status;
    Timestamp _now;
    std::function<void()> _onTap;
    bool _syncing;
    SyncServer _server;
};
