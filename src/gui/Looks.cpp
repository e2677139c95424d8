#include "Looks.h"

#include "PictureIconEngine.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStyleFactory>

namespace kavrin::gui {

namespace {

constexpr int iconSizes[] = { 16, 32, 48, 128, 256 };

void substituteMissingFonts()
{
    const QStringList installed = QFontDatabase::families();
    for (const FontStandIn& font : fontStandIns) {
        const QString family = QString::fromLatin1(font.family);
        // Where the real family exists (Windows) it is used as it is.
        if (installed.contains(family, Qt::CaseInsensitive))
            continue;
        const QString standIn = QString::fromLatin1(font.standIn);
        if (!installed.contains(standIn, Qt::CaseInsensitive))
            qWarning("Looks: neither %s nor %s is installed; texts may not fit their boxes", font.family, font.standIn);
        if (!QFont::substitutes(family).contains(standIn, Qt::CaseInsensitive))
            QFont::insertSubstitution(family, standIn);
    }
}

} // namespace

QString silverStyleSheet()
{
    QFile file(QStringLiteral(":/style/silver.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Looks: the silver style sheet is missing from the resources");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QStringList unresolvedFonts()
{
    QStringList unresolved;
    for (const FontStandIn& font : fontStandIns) {
        const QString family = QString::fromLatin1(font.family);
        // QFontInfo gives the family the font really resolves to. A family ending in a third
        // family is listed as "family -> resolved".
        const QString resolved = QFontInfo(QFont(family)).family();
        if (resolved.compare(family, Qt::CaseInsensitive) != 0
            && resolved.compare(QString::fromLatin1(font.standIn), Qt::CaseInsensitive) != 0)
            unresolved << QStringLiteral("%1 -> %2").arg(family, resolved);
    }
    return unresolved;
}

QIcon pictureIcon(const QString& name)
{
    return QIcon(new PictureIconEngine(name));
}

QPixmap logoPixmap(const QSize& box, qreal devicePixelRatio)
{
    return pictureIcon(QStringLiteral("logo")).pixmap(box, devicePixelRatio);
}

QIcon applicationIcon()
{
    QIcon icon;
    // Each size comes from its own file, so the icon can pick the stored size closest to the one
    // asked for.
    for (int side : iconSizes)
        icon.addFile(QStringLiteral(":/icons/kavrin-%1.png").arg(side), QSize(side, side));
    return icon;
}

void applyLooks(QApplication& app)
{
    // Runs first, so the application font set next already resolves through the substitutions.
    substituteMissingFonts();
    // MS Sans Serif 8 pt is the windows' default font.
    app.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // One base style under the sheet, so the program looks the same on every platform.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    app.setStyleSheet(silverStyleSheet());
    app.setWindowIcon(applicationIcon());
}

} // namespace kavrin::gui
