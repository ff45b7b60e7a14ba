#pragma once

#include <QImage>
#include <QWidget>

// A control's own pixels on a clear background: grab() would paint its parent's background
// under it first.
inline QImage renderAlone(QWidget *control)
{
    QImage image(control->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    control->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
