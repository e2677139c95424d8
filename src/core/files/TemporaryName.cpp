#include "files/TemporaryName.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace kavrin::files {
namespace {

// 64 random bits in base 36, zero-padded: a name of one fixed length.
constexpr int kRandomLength = 13;

} // namespace

QString newTemporaryName()
{
    const quint64 random = QRandomGenerator::global()->generate64();
    return QStringLiteral(".~kavrin~%1.part").arg(random, kRandomLength, 36, QLatin1Char('0'));
}

bool isTemporaryName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.~kavrin~[0-9a-z]{%1}\\.part$").arg(kRandomLength));
    return pattern.match(name).hasMatch();
}

} // namespace kavrin::files
