#pragma once

#include "exports/export_document.h"
#include "ui/panorama/panorama_cards.h"
#include "ui/panorama/panorama_logic.h"

#include <QWidget>

#include <utility>

class Clock;
class CurrencyCatalog;
class ExportMenuButton;
class FileSelectorPlugin;
class QTimer;
class QVBoxLayout;

struct PanoramaScreenInputs
{
    const CurrencyCatalog &currencies;
    ExportBranding branding;
    FileSelectorPlugin *files = nullptr;
    const Clock *clock = nullptr;
    // Opens another part of the register: "intelligence" or "products".
    std::function<void(const QString &)> runAction;
};

// The sales dashboard "Panorama".
class PanoramaScreen final : public QWidget
{
    Q_OBJECT

public:
    PanoramaScreen(PanoramaLogic::Sources sources, PanoramaScreenInputs inputs, QWidget *parent = nullptr);

    PanoramaLogic &logic() { return _logic; }
    // Lays the kept figures out again for the current width.
    void redraw();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHeader();
    void pickBranch(std::optional<QString> branch);
    void exportReports();
    // The built cards sized for the current width, when only that changed since they were built.
    bool refitCards();
    void rebuildBody();
    QWidget *buildBody(int width);
    int rowWidth(const QWidget *scroll) const;
    // The arrangement follows the window, as the shell's other screens do.
    int windowWidth() const;

    PanoramaLogic _logic;
    PanoramaScreenInputs _inputs;
    QVBoxLayout *_column;
    QWidget *_header = nullptr;
    QWidget *_body = nullptr;
    ExportMenuButton *_export = nullptr;
    QTimer *_resize;
    std::pair<int, int> _drawnWidth{-1, -1};
    // What the header shows; a resize that keeps it leaves the header as it is.
    QString _headerShows;
    // The cards in the body, the layout they were sized for and the computation they show.
    std::optional<PanoramaCards> _cards;
    PanoramaLayout _cardsLayout{0, 0};
    int _cardsComputation = -1;
};
