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

// The texts of the indicator, from one status at one moment.
namespace sync_indicator_texts {
// "2 sin subir", "3 por subir" or the status legend.
QString shortLegend(const SyncStatus &status);
// The failure legend when something failed, else the short legend.
QString explanation(const SyncStatus &status);
// "hace un momento", "hace 5 min", "hace 3 h", "hace 2 d".
QString timeAgo(const Timestamp &lastSync, const Timestamp &now);
// A line break and the diagnostics hook's text while something waits; empty otherwise.
QString diagnosticsSuffix(const SyncStatus &status);
// The rail row's second line.
QString railRowDetail(const SyncStatus &status, const Timestamp &now);
QString tooltip(SyncIndicatorStyle style, const SyncStatus &status, bool syncing);
} // namespace sync_indicator_texts

// Whether the register's operations reached the server, at a glance; a tap asks for a sync now.
// It keeps no state: the host makes it anew on every status.
class SyncIndicator final : public QWidget
{
    Q_OBJECT

public:
    SyncIndicator(SyncIndicatorStyle style, SyncStatus status, Timestamp now, std::function<void()> onTap,
                  bool syncing, QWidget *parent = nullptr);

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
    QString pillText() const;

    SyncIndicatorStyle _style;
    SyncStatus _status;
    Timestamp _now;
    std::function<void()> _onTap;
    bool _syncing;
};
