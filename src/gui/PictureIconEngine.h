#pragma once

#include <QIconEngine>
#include <QImage>

namespace kavrin::gui {

// A picture of the resources from its two renders, 1x and 2x: at any size up to its 1x size
// the 1x render, above it the 2x render, reduced smoothly to exactly the size asked for. So
// a button's picture stays sharp at 125 % and 150 % too, where a stock icon would stretch
// the 1x render.
class PictureIconEngine : public QIconEngine
{
public:
    explicit PictureIconEngine(const QString& name);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    PictureIconEngine(const PictureIconEngine& other) = default;

    QImage m_single;
    QImage m_double;
};

} // namespace kavrin::gui
