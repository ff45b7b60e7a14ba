/*
 * Hands out SVG shape markup for six icons by const reference. Each string is a function-local
 * static, set up on the first call and kept until the program ends, so callers may hold on to the
 * reference; the fragments have no svg root, stroke or colour of their own.
 */
#include "ui/intelligence/si_icons.h"

const QString &SiIcons::truck()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M2 6h11v10H2z\"/><path d=\"M13 10h4l3 3v3h-7\"/><circle cx=\"6\" cy=\"18\" r=\"2\"/>"
        "<circle cx=\"17\" cy=\"18\" r=\"2\"/>");
    return icon;
}

const QString &SiIcons::clock()
{
    static const QString icon =
        QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3 2\"/>");
    return icon;
}

const QString &SiIcons::eye()
{
    // The space ending the first literal keeps the last two coordinates apart: without it "2 12z"
    // would read "212z".
    static const QString icon = QStringLiteral("<path d=\"M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 "
                                               "12z\"/><circle cx=\"12\" cy=\"12\" r=\"3\"/>");
    return icon;
}

const QString &SiIcons::person()
{
    static const QString icon =
        QStringLiteral("<circle cx=\"12\" cy=\"8\" r=\"4\"/><path d=\"M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7\"/>");
    return icon;
}

const QString &SiIcons::shield()
{
    static const QString icon = QStringLiteral("<path d=\"M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z\"/>");
    return icon;
}

const QString &SiIcons::barChart()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M4 20h16\"/><path d=\"M7 16v-5\"/><path d=\"M12 16V6\"/><path d=\"M17 16v-8\"/>");
    return icon;
}
