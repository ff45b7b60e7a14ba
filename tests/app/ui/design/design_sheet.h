/*
 * Draws controls into a window, grabs it as a picture and saves it as a PNG. DesignSheet::save()
 * sets up the page, lets the caller fill its column and passes the window to savePicture(), which
 * can also be used alone on a window already built. The small helpers supply captions and rows for
 * filling the page.
 */
#pragma once

#include "design_fixture.h"
#include "ui/design/tokens/l_text_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <functional>

// Renders the controls in their main states into PNG sheets beside the test program
// (build/tests/design-sheets), for review by eye.
inline QString sheetFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/design-sheets");
    QDir().mkpath(folder);
    return folder;
}

// A widget that paints its whole area in one flat colour, used as the background of pages and
// rows.
class Surface final : public QWidget
{
public:
    explicit Surface(QRgb colour)
        : _colour(colour)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(_colour));
    }

private:
    QRgb _colour;
};

inline QWidget *caption(const QString &text)
{
    auto *label =
        new LTextLabel(text, {.size = 11, .weight = 700, .colour = QColor::fromRgba(LPalette::muted)});
    label->setMaxLines(1);
    return label;
}

// Adding the items to the layout makes the holder their parent, so it deletes them. The stretch at
// the end keeps them together on the left.
inline QWidget *row(const QList<QWidget *> &items, QRgb background = LPalette::surface)
{
    auto *holder = new Surface(background);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    for (QWidget *item : items) {
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
    return holder;
}

// A callback that does nothing, for controls that need one in order to be drawn.
inline const std::function<void()> press = [] {};

class DesignSheet : public DesignFixture
{
protected:
    // Lays the sections out in a page of the given width, grabs it and checks the picture.
    void save(const QString &name, QSize size, const std::function<void(QVBoxLayout &)> &fill)
    {
        QWidget *window = makeWindow(size);
        auto *page = new Surface(LPalette::page);
        auto *outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(6);
        fill(*column);
        // Added after the sections so that spare height gathers below them instead of spreading
        // them apart.
        column->addStretch();
        settle();
        savePicture(name, window);
    }

    void savePicture(const QString &name, QWidget *window)
    {
        // Pending layout work has to finish first, or the picture could show half-placed controls.
        settle();
        const QImage picture = window->grab().toImage();
        const QString path = sheetFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        // A sheet of a few flat colours drew nothing: text and icons bring many shades.
        QSet<QRgb> shades;
        // Looks at one pixel in nine, every third across and down, which is enough to count shades
        // without reading the full picture.
        for (int y = 0; y < picture.height(); y += 3) {
            for (int x = 0; x < picture.width(); x += 3) {
                shades.insert(picture.pixel(x, y));
            }
        }
        EXPECT_GT(shades.size(), 40) << path.toStdString();
    }
};
