#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

// Every text a widget draws when it paints itself, where it lands and what may cut it: taken
// from the paint commands themselves (a paint device that only records), so the boxes are the
// ones the widget and its style really chose, with the metrics of the font they drew with.
struct DrawnText
{
    QString text;
    QFont font;
    // The text's line: from its start to its advance, from its ascent to its descent, united
    // with its ink. At a device pixel ratio other than 1 its height is also taken from the
    // same font at the device's own pixel size, brought back to the widget's pixels: what
    // whole device pixels make of ascent and descent there.
    QRectF box;
    // The painter's clip while it was drawn, or the widget itself when there was none.
    QRectF clip;

    // The part of the box outside the widget or the clip; empty when the text is whole.
    QString cutOff(const QWidget& widget) const;
};

// Paints widget (without its children) at devicePixelRatio and returns its texts, in order.
QList<DrawnText> drawnTexts(QWidget& widget, qreal devicePixelRatio);
