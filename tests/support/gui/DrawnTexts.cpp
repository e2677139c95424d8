/*
 * Records the texts a widget paints by rendering it onto a paint device whose engine draws nothing
 * and keeps each text item's string, font, box and clip in widget coordinates. drawnTexts builds a
 * RecordingDevice around the caller's list, the device hands out its RecordingEngine, and
 * QWidget::render drives a painter through it. Every drawing call but drawTextItem is dropped.
 * heightAtDeviceSize widens the box at device pixel ratios other than 1, and cutOff later compares
 * that box with the room the widget and clip leave.
 */
#include "support/gui/DrawnTexts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <utility>

namespace {

// The height of a line of text in font at devicePixelRatio times its size, ascent and descent
// and ink, brought back to the font's own pixels: top and bottom relative to the baseline.
// The device's font has whole pixels, as Windows' fonts have. The width is not its own: the
// glyphs stand where the layout in the font's own pixels put them.
std::pair<qreal, qreal> heightAtDeviceSize(const QFont& font, const QString& text, qreal devicePixelRatio)
{
    // A font given in points has 96 pixels per inch: 9 pt gives 12 px.
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    QFont scaled(font);
    // Rounded to whole pixels, as a device font would be: 13 px at ratio 1.25 is 16.25, so 16 px.
    scaled.setPixelSize(qRound(pixels * devicePixelRatio));
    const QFontMetricsF metrics(scaled);
    const QRectF ink = metrics.tightBoundingRect(text);
    // The wider of metrics and ink on each side, divided back by the ratio; ascent is negated
    // because y grows downward, so the top is negative above the baseline.
    return { std::min(-metrics.ascent(), ink.top()) / devicePixelRatio,
             std::max(metrics.descent(), ink.bottom()) / devicePixelRatio };
}

class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine(QList<DrawnText>& texts, const QRectF& widget, qreal devicePixelRatio)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_texts(texts)
        , m_widget(widget)
        , m_devicePixelRatio(devicePixelRatio)
    {
    }

    // begin must succeed for the painter to run at all; the empty overrides below drop everything
    // but text.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawRects(const QRectF*, int) override { }
    void drawPath(const QPainterPath&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
    Type type() const override { return QPaintEngine::User; }

    // position: the start of the text's baseline, in the painter's coordinates.
    void drawTextItem(const QPointF& position, const QTextItem& item) override
    {
        const QFontMetricsF metrics(item.font());
        // The box is relative to the baseline start: ascent above, descent below, advance wide.
        QRectF box(0, -item.ascent(), item.width(), item.ascent() + item.descent());
        box = box.united(metrics.tightBoundingRect(item.text()));
        // At ratio 1 the font's own pixels already are the device's, so the extra measure is
        // skipped.
        if (!qFuzzyCompare(m_devicePixelRatio, 1.0)) {
            const auto [top, bottom] = heightAtDeviceSize(item.font(), item.text(), m_devicePixelRatio);
            box.setTop(std::min(box.top(), top));
            box.setBottom(std::max(box.bottom(), bottom));
        }
        // Into the widget's own pixels; the device's scale lies beyond the world transform.
        const QTransform toWidget = painter()->transform();
        // The clip's bounding rect is in the painter's coordinates and is mapped like the box;
        // with no clip the whole widget rect stands in.
        const QRectF clip = painter()->hasClipping() ? toWidget.mapRect(painter()->clipBoundingRect()) : m_widget;
        // The box is moved to the baseline start before mapping, so both the item's position and
        // the painter's offset land in widget pixels.
        m_texts.append({ item.text(), item.font(), toWidget.mapRect(box.translated(position)), clip });
    }

private:
    QList<DrawnText>& m_texts;
    QRectF m_widget;
    qreal m_devicePixelRatio;
};

class RecordingDevice : public QPaintDevice
{
public:
    RecordingDevice(QList<DrawnText>& texts, const QSize& size, qreal devicePixelRatio)
        : m_size(size)
        , m_devicePixelRatio(devicePixelRatio)
        , m_engine(texts, QRectF(QPointF(0, 0), size), devicePixelRatio)
    {
    }
    ~RecordingDevice() override = default;

    // paintEngine is const, hence the mutable engine; every painter on this device gets this same
    // engine and so appends to the same list.
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            // Device pixels rounded up: a width of 101 at ratio 1.5 is 151.5, reported as 152.
            return qCeil(m_size.width() * m_devicePixelRatio);
        case PdmHeight:
            return qCeil(m_size.height() * m_devicePixelRatio);
        case PdmWidthMM:
        case PdmHeightMM:
            return 0;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // 96 DPI matches the 96 per inch used for point sizes above.
            return 96;
        case PdmDevicePixelRatio:
            // This metric is a whole number, so a ratio of 1.5 reports as 2; the scaled metric
            // below keeps the fraction, multiplied by devicePixelRatioFScale.
            return qRound(m_devicePixelRatio);
        case PdmDevicePixelRatioScaled:
            return qRound(m_devicePixelRatio * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    qreal m_devicePixelRatio;
    mutable RecordingEngine m_engine;
};

QString describe(const QRectF& rect)
{
    // Each edge with two decimals, for the cutOff message.
    return QStringLiteral("(%1, %2) to (%3, %4)")
        .arg(rect.left(), 0, 'f', 2)
        .arg(rect.top(), 0, 'f', 2)
        .arg(rect.right(), 0, 'f', 2)
        .arg(rect.bottom(), 0, 'f', 2);
}

} // namespace

QString DrawnText::cutOff(const QWidget& widget) const
{
    // The text's room is the clip cut down to the widget's own rectangle.
    const QRectF room = clip.intersected(QRectF(widget.rect()));
    if (room.contains(box))
        return {};
    return QStringLiteral("\"%1\" in %2 px %3: its line %4, its room %5")
        .arg(text)
        .arg(QFontInfo(font).pixelSize())
        .arg(QFontInfo(font).family(), describe(box), describe(room));
}

QList<DrawnText> drawnTexts(QWidget& widget, qreal devicePixelRatio)
{
    QList<DrawnText> texts;
    RecordingDevice device(texts, widget.size(), devicePixelRatio);
    // DrawWindowBackground without DrawChildren: only this widget's own painting is recorded, at
    // offset zero and over the whole widget.
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The engine appended to texts during render, in paint order.
    return texts;
}
