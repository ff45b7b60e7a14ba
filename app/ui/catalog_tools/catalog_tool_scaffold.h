#pragma once

#include <QWidget>

#include <functional>

class LPrimaryButton;
class QVBoxLayout;

struct CatalogToolSpec
{
    QString title{};
    QString subtitle{};
    QWidget *body = nullptr;
    // Shown at the right of the header.
    LPrimaryButton *primary = nullptr;
    // Shown as "Volver" and bound to Esc; without it the frame binds no key and the page that
    // hosts the tool decides what Esc does.
    std::function<void()> onBack{};
};

// The frame of every catalogue tool: its header, then the body over the rest of the height. It
// takes the keyboard focus when shown, so Esc goes back at once, before any click.
class CatalogToolScaffold final : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogToolScaffold(CatalogToolSpec spec, QWidget *parent = nullptr);

    static constexpr int wideFrom = 600;

    // Shows another subtitle under the title, as the tool moves from step to step.
    void setSubtitle(const QString &subtitle);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMargins();

    std::function<void()> _onBack;
    QVBoxLayout *_column;
};
