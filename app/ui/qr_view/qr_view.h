#pragma once

#include <QWidget>

#include <optional>
#include <vector>

// A QR code as modules: n per side, dark or light, row by row from the top left.
struct QrMatrix
{
    int side = 0;
    std::vector<bool> dark{};

    bool isDark(int row, int column) const
    {
        return dark[std::size_t(row) * std::size_t(side) + std::size_t(column)];
    }
};

// The text's UTF-8 bytes in byte mode, level M, in the smallest version that holds them, with the
// mask of fewest penalty points; none when the text does not fit a version-40 code.
std::optional<QrMatrix> encodeQr(const QString &text);

// A square QR code of a text, quiet zone included in its size; announced as one picture.
class QrView final : public QWidget
{
    Q_OBJECT

public:
    QrView(const QString &data, qreal size, const QString &label, QWidget *parent = nullptr);

    void setData(const QString &data);
    const std::optional<QrMatrix> &matrix() const { return _matrix; }
    // The side of one module: the quiet zone is two modules on every side.
    qreal moduleSide() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
    std::optional<QrMatrix> _matrix;
};
