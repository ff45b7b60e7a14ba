/*
 * Supplies the line drawings as SVG shape elements without an enclosing svg element, so whoever
 * draws them must add the 24 by 24 view box and the stroke settings. Each drawing is a
 * function-local static, built on the first call and then handed out by reference, so callers can
 * hold the reference while the program runs and repeated calls cost no new string. Two of the
 * functions return a drawing from LIcons instead of holding their own.
 */
#include "ui/design/tokens/l_icons.h"

const QString &LIcons::printer()
{
    // The body's outline is left open between (7,18) and (17,18), where the sheet drawn last, from
    // y 14 to 21, comes out of it.
    static const QString icon = QStringLiteral("<path d=\"M7 9V3h10v6\"/><path d=\"M7 18H5a2 2 0 0 "
                                               "1-2-2v-5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v5a2 2 0 0 1-2 "
                                               "2h-2\"/><path d=\"M7 14h10v7H7z\"/>");
    return icon;
}

const QString &LIcons::warning()
{
    // The path "h.01" is a stroke of almost no length: with round line caps it shows as a dot,
    // with flat caps it all but vanishes. The info and tag drawings rely on the same trick.
    static const QString icon = QStringLiteral(
        "<path d=\"M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z\"/>"
        "<path d=\"M12 9v4\"/><path d=\"M12 17h.01\"/>");
    return icon;
}

const QString &LIcons::info()
{
    static const QString icon = QStringLiteral(
        "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7.5v5.5\"/><path d=\"M12 16.5h.01\"/>");
    return icon;
}

const QString &LIcons::box()
{
    // The inner edges meet at (12,13), and the last stroke runs from there to the outline's lowest
    // corner at (12,21); the three paths must move together.
    static const QString icon = QStringLiteral(
        "<path d=\"M21 8 12 3 3 8v8l9 5 9-5z\"/><path d=\"M3 8l9 5 9-5\"/><path d=\"M12 13v8\"/>");
    return icon;
}

const QString &LIcons::tag()
{
    static const QString icon = QStringLiteral("<path d=\"M3 12V4h8l9.5 9.5-8 8zM7.5 7.5h.01\"/>");
    return icon;
}

const QString &LIcons::check()
{
    static const QString icon = QStringLiteral("<path d=\"M5 12.5l4.5 4.5L19 7.5\"/>");
    return icon;
}

const QString &LIcons::key()
{
    // The shaft starts at (10.7,12.3), about 4.5 from the circle's centre and so on its rim. Both
    // teeth start on the shaft, where x + y = 23.
    static const QString icon = QStringLiteral(
        "<circle cx=\"7.5\" cy=\"15.5\" r=\"4.5\"/><path d=\"M10.7 12.3 20 3\"/><path d=\"M15.5 7.5l3 3\"/>"
        "<path d=\"M18 5l2.5 2.5\"/>");
    return icon;
}

const QString &LIcons::scale()
{
    static const QString icon = QStringLiteral("<path d=\"M5 6h14\"/><path d=\"M12 6v12\"/><path d=\"M6 "
                                               "18h12a1 1 0 0 1 1 1v2H5v-2a1 1 0 0 1 1-1z\"/>");
    return icon;
}

const QString &LIcons::lock()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M6 11h12a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-8a1 1 0 0 1 1-1z\"/>"
        "<path d=\"M8 11V7a4 4 0 0 1 8 0v4\"/>");
    return icon;
}

const QString &LIcons::search()
{
    // The handle ends at (16,16), about 7.07 from the lens centre, so it just touches the circle
    // of radius 7.
    static const QString icon =
        QStringLiteral("<circle cx=\"11\" cy=\"11\" r=\"7\"/><path d=\"m20 20-4-4\"/>");
    return icon;
}

const QString &LIcons::pencil()
{
    static const QString icon =
        QStringLiteral("<path d=\"M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z\"/><path d=\"M15 5l4 4\"/>");
    return icon;
}

const QString &LIcons::download()
{
    static const QString icon =
        QStringLiteral("<path d=\"M12 4v11\"/><path d=\"m7 10 5 5 5-5\"/><path d=\"M5 20h14\"/>");
    return icon;
}

const QString &LIcons::filter()
{
    // The bars are 16, 10 and 4 wide, each centred on x = 12.
    static const QString icon =
        QStringLiteral("<path d=\"M4 6h16\"/><path d=\"M7 12h10\"/><path d=\"M10 18h4\"/>");
    return icon;
}

const QString &LIcons::chevronRight()
{
    static const QString icon = QStringLiteral("<path d=\"m9 6 6 6-6 6\"/>");
    return icon;
}

const QString &LIcons::chevronLeft()
{
    // The mirror image of chevronRight about x = 12; a change to one needs the same change in the
    // other.
    static const QString icon = QStringLiteral("<path d=\"m15 6-6 6 6 6\"/>");
    return icon;
}

const QString &LIcons::percent()
{
    static const QString icon = QStringLiteral("<path d=\"M19 5 5 19\"/><circle cx=\"6.5\" cy=\"6.5\" "
                                               "r=\"2.5\"/><circle cx=\"17.5\" cy=\"17.5\" r=\"2.5\"/>");
    return icon;
}

const QString &LIcons::pause()
{
    static const QString icon = QStringLiteral("<path d=\"M9 5v14\"/><path d=\"M15 5v14\"/>");
    return icon;
}

const QString &LIcons::receipt()
{
    // The lower edge zigzags between y 21 and y 19.5, which gives the torn-paper look.
    static const QString icon = QStringLiteral(
        "<path d=\"M5 3h14v18l-2.33-1.5-2.34 1.5L12 19.5 9.67 21l-2.34-1.5L5 21z\"/><path d=\"M9 8h6\"/>"
        "<path d=\"M9 12h6\"/>");
    return icon;
}

const QString &LIcons::note()
{
    // The outline closes with a slant from (19,8) to (14,3); the second path joins the same two
    // points with a right angle to form the folded corner.
    static const QString icon = QStringLiteral(
        "<path d=\"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z\"/><path d=\"M14 3v5h5\"/>"
        "<path d=\"M9 13h6\"/><path d=\"M9 17h4\"/>");
    return icon;
}

const QString &LIcons::camera()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M4 8h3l2-3h6l2 3h3a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V9a1 1 0 0 1 1-1z\"/>"
        "<circle cx=\"12\" cy=\"13\" r=\"3.5\"/>");
    return icon;
}

const QString &LIcons::bolt()
{
    static const QString icon = QStringLiteral("<path d=\"M13 2 4 14h7l-1 8 9-12h-7z\"/>");
    return icon;
}

const QString &LIcons::cloud()
{
    static const QString icon =
        QStringLiteral("<path d=\"M7 18a4.5 4.5 0 0 1-.5-8.97A6 6 0 0 1 18 9.5a4.25 4.25 0 0 1-.5 8.5z\"/>");
    return icon;
}

const QString &LIcons::close()
{
    static const QString icon = QStringLiteral("<path d=\"M6 6l12 12\"/><path d=\"M18 6 6 18\"/>");
    return icon;
}

const QString &DesignIcons::cart()
{
    static const QString icon =
        QStringLiteral("<path d=\"M3 4h2l2.4 11.2a1 1 0 0 0 1 .8h9.2a1 1 0 0 0 1-.8L20 8H6\"/>"
                       "<circle cx=\"9\" cy=\"20\" r=\"1.5\"/><circle cx=\"17\" cy=\"20\" r=\"1.5\"/>");
    return icon;
}

const QString &DesignIcons::chevronRight()
{
    // Shares the LIcons drawing, so the two sets cannot drift apart.
    return LIcons::chevronRight();
}
const QString &DesignIcons::sync()
{
    // The second arc and arrowhead are the first ones turned by half a circle about (12,12): a
    // point (x,y) becomes (24-x,24-y), as (20,12) becomes (4,12).
    static const QString icon =
        QStringLiteral("<path d=\"M20 12a8 8 0 0 1-14.3 4.9\"/><path d=\"M4 12a8 8 0 0 1 14.3-4.9\"/>"
                       "<path d=\"M18.5 3v4.5H14\"/><path d=\"M5.5 21v-4.5H10\"/>");
    return icon;
}

namespace LControlGlyphs {
const QString &backArrow()
{
    static const QString icon = QStringLiteral("<path d=\"M19 12H5\"/><path d=\"m11 6-6 6 6 6\"/>");
    return icon;
}
const QString &closeCross()
{
    return LIcons::close();
}
const QString &dash()
{
    static const QString icon = QStringLiteral("<path d=\"M6 12h12\"/>");
    return icon;
}
} // namespace LControlGlyphs
