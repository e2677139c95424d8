#include "ftp/ListingSize.h"

#include <QList>
#include <algorithm>

namespace kavrin::ftp {
namespace {

// Enough for the Unix layout's columns up to the first piece of the name.
constexpr qsizetype kTokensNeeded = 10;
// More digits could overflow, and no file is that large.
constexpr qsizetype kMaxSizeDigits = 18;

QList<QStringView> leadingTokens(QStringView line)
{
    QList<QStringView> tokens;
    qsizetype i = 0;
    while (tokens.size() < kTokensNeeded) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i == line.size())
            break;
        const qsizetype start = i;
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t')
            ++i;
        tokens.append(line.sliced(start, i - start));
    }
    return tokens;
}

bool isDigits(QStringView text, qsizetype minLength, qsizetype maxLength)
{
    return text.size() >= minLength && text.size() <= maxLength
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

qint64 number(QStringView digits)
{
    qint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// "-rw-r--r--", perhaps with a trailing mark of extended attributes.
bool isPlainFileMode(QStringView mode)
{
    static constexpr QStringView kPermissionCharacters = u"rwxsStTl-";
    if (mode.endsWith(u'+') || mode.endsWith(u'@') || mode.endsWith(u'.'))
        mode.chop(1);
    return mode.size() == 10 && mode[0] == u'-'
        && std::all_of(mode.begin() + 1, mode.end(), [](QChar c) { return kPermissionCharacters.contains(c); });
}

bool isMonth(QStringView text)
{
    static constexpr QStringView kMonths[]
        = { u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec" };
    return std::find(std::begin(kMonths), std::end(kMonths), text) != std::end(kMonths);
}

// "12:00" or "2024".
bool isTimeOrYear(QStringView text)
{
    if (text.size() == 5 && text[2] == u':')
        return isDigits(text.first(2), 2, 2) && isDigits(text.last(2), 2, 2);
    return isDigits(text, 4, 4);
}

qint64 unixSize(const QList<QStringView>& tokens)
{
    if (tokens.isEmpty() || !isPlainFileMode(tokens.first()))
        return -1;
    // The size stands right before the date "Mon DD HH:MM|YYYY", which a name must follow.
    for (qsizetype month = 3; month + 3 < tokens.size(); ++month) {
        if (isMonth(tokens[month]) && isDigits(tokens[month + 1], 1, 2) && isTimeOrYear(tokens[month + 2])
            && isDigits(tokens[month - 1], 1, kMaxSizeDigits))
            return number(tokens[month - 1]);
    }
    return -1;
}

// "01-31-24" or "01-31-2024".
bool isDosDate(QStringView text)
{
    return (text.size() == 8 || text.size() == 10) && text[2] == u'-' && text[5] == u'-'
        && isDigits(text.first(2), 2, 2) && isDigits(text.sliced(3, 2), 2, 2)
        && isDigits(text.sliced(6), text.size() - 6, text.size() - 6);
}

// "09:15AM".
bool isDosTime(QStringView text)
{
    if (text.size() < 6 || text.size() > 7)
        return false;
    const QStringView clock = text.first(text.size() - 2);
    const QStringView half = text.last(2);
    const qsizetype colon = clock.indexOf(u':');
    return colon > 0 && isDigits(clock.first(colon), 1, 2) && isDigits(clock.sliced(colon + 1), 2, 2)
        && (half.compare(u"AM", Qt::CaseInsensitive) == 0 || half.compare(u"PM", Qt::CaseInsensitive) == 0);
}

qint64 dosSize(const QList<QStringView>& tokens)
{
    if (tokens.size() < 4 || !isDosDate(tokens[0]) || !isDosTime(tokens[1]) || !isDigits(tokens[2], 1, kMaxSizeDigits))
        return -1;
    return number(tokens[2]);
}

} // namespace

qint64 sizeFromListingLine(QStringView line)
{
    const QList<QStringView> tokens = leadingTokens(line);
    const qint64 size = unixSize(tokens);
    return size >= 0 ? size : dosSize(tokens);
}

} // namespace kavrin::ftp
