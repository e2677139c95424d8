/*
 * Finds how a folder treats letter case by creating a probe file with a temporary name and looking
 * for it under that name in capitals. A value set for tests, held at file scope, answers every
 * call without a probe.
 */
#include "files/LetterCaseProbe.h"

#include "files/TemporaryName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavrin::files {
namespace {

// Set only by tellLetterCaseForTesting(); while it holds a value, no probe file is created.
std::optional<platform::LetterCase> toldAnswer;

} // namespace

platform::LetterCase probeLetterCase(const QString& folder)
{
    if (toldAnswer)
        return *toldAnswer;
    const QDir dir(folder);
    const QString name = newTemporaryName();
    const QString upper = dir.filePath(name.toUpper());
    QFile probe(dir.filePath(name));
    // Capitals there before our probe: a file of someone else's, which tells nothing.
    if (QFileInfo::exists(upper) || !probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return platform::LetterCase::Ignored;
    probe.close();
    // This is checked before remove(), while the probe still exists.
    const bool ignored = QFileInfo::exists(upper);
    probe.remove();
    return ignored ? platform::LetterCase::Ignored : platform::LetterCase::Distinct;
}

void tellLetterCaseForTesting(std::optional<platform::LetterCase> answer)
{
    toldAnswer = answer;
}

} // namespace kavrin::files
