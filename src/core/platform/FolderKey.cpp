#include "platform/FolderKey.h"

#ifdef Q_OS_WIN
#include "platform/LongPath.h"

#include <algorithm>
#include <vector>
#include <windows.h>
#include <winternl.h>

extern "C" NTSYSAPI NTSTATUS NTAPI RtlHashUnicodeString(PCUNICODE_STRING string, BOOLEAN caseInsensitive,
                                                        ULONG algorithm, PULONG hash);
#else
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#endif

namespace kavrin::platform {

#ifdef Q_OS_WIN

namespace {

constexpr ULONG hashAlgorithmX65599 = 1;

// The full path, cleaned, with every part in its long form; as given, made absolute and
// cleaned, when the folder is not there to ask.
QString longForm(const QString& folder)
{
    const QString prefixed = QString::fromStdWString(longNativePath(folder));
    const QString plain = withoutLongPrefix(prefixed);
    // The plain form first: Wine expands short names only in that; past 260 characters
    // Windows takes only the prefixed one.
    for (const QString& asked : { plain, prefixed }) {
        std::vector<wchar_t> buffer(asked.size() + 1);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const DWORD length = GetLongPathNameW(reinterpret_cast<const wchar_t*>(asked.utf16()), buffer.data(),
                                                  DWORD(buffer.size()));
            if (length == 0)
                break;
            if (length < buffer.size())
                return withoutLongPrefix(QString::fromWCharArray(buffer.data(), int(length)));
            buffer.resize(length);
        }
    }
    return plain;
}

} // namespace

QString folderKey(const QString& folder)
{
    QString path = longForm(folder);
    UNICODE_STRING text;
    text.Buffer = reinterpret_cast<wchar_t*>(path.data());
    text.Length = USHORT(std::min<qsizetype>(path.size() * 2, 0xfffe));
    text.MaximumLength = text.Length;
    ULONG hash = 0;
    RtlHashUnicodeString(&text, TRUE, hashAlgorithmX65599, &hash);
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

#else

QString folderKey(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // The key names a socket, whose path the system keeps short.
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

#endif

} // namespace kavrin::platform
