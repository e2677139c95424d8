/*
 * Draws resource pictures from a 1x and a 2x render. pixmap fits the asked size to the 1x
 * picture's proportions, takes the 1x render when the result fits inside it and the 2x render
 * otherwise, scales only when the size differs, and leaves disabled and selected modes to the
 * style. paint converts its rectangle to device pixels and goes through pixmap.
 */
#include "PictureIconEngine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace kavrin::gui {

PictureIconEngine::PictureIconEngine(const QString& name)
    : m_single(QStringLiteral(":/pictures/%1.png").arg(name))
    , m_double(QStringLiteral(":/pictures/%1@2x.png").arg(name))
{
}

void PictureIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // A 16x16 rectangle at ratio 1.5 asks for 24x24, more than a 16x16 1x render, so the 2x render
    // is reduced.
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->drawPixmap(rect, pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state));
}

QSize PictureIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // Keeps the 1x proportions: a 32x16 picture asked for 40x40 gives 40x20.
    return m_single.size().scaled(size, Qt::KeepAspectRatio);
}

QPixmap PictureIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    if (isNull() || size.isEmpty())
        return {};
    const QSize fitted = actualSize(size, mode, state);
    const bool singleIsEnough = fitted.width() <= m_single.width() && fitted.height() <= m_single.height();
    const QImage& source = singleIsEnough ? m_single : m_double;
    QPixmap picture = QPixmap::fromImage(
        source.size() == fitted ? source : source.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (mode == QIcon::Normal)
        return picture;
    // Disabled and selected pictures look as the style makes them of any icon.
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, picture, &option);
}

QPixmap PictureIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal)
{
    // size is in device pixels already.
    return pixmap(size, mode, state);
}

QList<QSize> PictureIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    if (isNull())
        return {};
    return { m_single.size(), m_double.size() };
}

bool PictureIconEngine::isNull()
{
    // Both renders must load, because pixmap may pick either one.
    return m_single.isNull() || m_double.isNull();
}

QString PictureIconEngine::key() const
{
    return QStringLiteral("KavrinPicture");
}

QIconEngine* PictureIconEngine::clone() const
{
    return new PictureIconEngine(*this);
}

} // namespace kavrin::gui
