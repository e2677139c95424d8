#include "ftp/ListingSize.h"

#include <QList>
#include <algorithm>

namespace kavrin::ftp {
namespace {

// Enough for the Unix layout's columns, a full ISO time with its zone, and the first piece
// of the name.
constexpr qsizetype kTokensNeeded = 12;
// More digits could overflow, and no file is that large.
constexpr qsizetype kMaxSizeDigits = 18;
// No month name of any language is longer.
constexpr qsizetype kMaxMonthLength = 12;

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

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isDigits(QStringView text, qsizetype minLength, qsizetype maxLength)
{
    return text.size() >= minLength && text.size() <= maxLength && std::all_of(text.begin(), text.end(), isDigit);
}

// The size as a number, -1 unless it is one.
qint64 number(QStringView digits)
{
    if (!isDigits(digits, 1, kMaxSizeDigits))
        return -1;
    qint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Digits and dashes in the given shape: "NNNN-NN-NN" for "2024-01-31".
bool isDigitsShaped(QStringView text, QStringView shape)
{
    if (text.size() != shape.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (shape[i] == u'N' ? !isDigit(text[i]) : text[i] != shape[i])
            return false;
    }
    return true;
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

// "12:00", "12:00:59" or "12:00:59.123456789".
bool isTime(QStringView text)
{
    if (text.size() < 5 || !isDigitsShaped(text.first(5), u"NN:NN"))
        return false;
    if (text.size() == 5)
        return true;
    if (text.size() < 8 || !isDigitsShaped(text.sliced(5, 3), u":NN"))
        return false;
    return text.size() == 8 || (text[8] == u'.' && isDigits(text.sliced(9), 1, 9));
}

// A month as a server's "ls" names it in its own language: "Jan", "avg", "Mär", "déc.", "1月".
bool isMonthName(QStringView text)
{
    return !text.isEmpty() && text.size() <= kMaxMonthLength
        && std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'.'; });
}

// "1", "31" or, where the day comes first, "31.".
bool isDay(QStringView text)
{
    if (text.endsWith(u'.'))
        text.chop(1);
    return isDigits(text, 1, 2);
}

// The date and time of a Unix line from tokens[at] on, with the name after it: "Jan 31 12:00",
// "31. Jan 2024" (a month in any language, either order), "2024-01-31 12:00[:00[.0] +0100]",
// "2024-01-31" or "01-31 12:00".
bool isUnixDate(const QList<QStringView>& tokens, qsizetype at)
{
    const auto has = [&](qsizetype count) { return at + count < tokens.size(); }; // and a name after them
    if (has(1) && isDigitsShaped(tokens[at], u"NNNN-NN-NN"))
        return true;
    if (has(2) && isDigitsShaped(tokens[at], u"NN-NN") && isTime(tokens[at + 1]))
        return true;
    if (!has(3))
        return false;
    const QStringView first = tokens[at];
    const QStringView second = tokens[at + 1];
    const QStringView timeOrYear = tokens[at + 2];
    const bool monthAndDay = (isMonthName(first) && isDay(second)) || (isDay(first) && isMonthName(second));
    return monthAndDay && (isTime(timeOrYear) || isDigits(timeOrYear, 4, 4));
}

qint64 unixSize(const QList<QStringView>& tokens)
{
    if (tokens.isEmpty() || !isPlainFileMode(tokens.first()))
        return -1;
    // The size stands right before the date. Not before the owner: the link count is no size.
    for (qsizetype size = 2; size + 1 < tokens.size(); ++size) {
        if (isDigits(tokens[size], 1, kMaxSizeDigits) && isUnixDate(tokens, size + 1))
            return number(tokens[size]);
    }
    return -1;
}

// "01-31-24" or "01-31-2024".
bool isDosDate(QStringView text)
{
    return isDigitsShaped(text, u"NN-NN-NN") || isDigitsShaped(text, u"NN-NN-NNNN");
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
    if (tokens.size() < 4 || !isDosDate(tokens[0]) || !isDosTime(tokens[1]))
        return -1;
    return number(tokens[2]);
}

// EPLF: "+i8388621.29609,m824255902,s300000,\tname"; a "/" fact marks a folder.
qint64 eplfSize(QStringView line)
{
    const qsizetype tab = line.indexOf(u'\t');
    if (!line.startsWith(u'+') || tab < 0)
        return -1;
    qint64 size = -1;
    for (const QStringView fact : line.sliced(1, tab - 1).split(u',')) {
        if (fact == u"/")
            return -1;
        if (fact.startsWith(u's'))
            size = number(fact.sliced(1));
    }
    return size;
}

// Facts as MLSD gives them: "type=file;size=300000;modify=20240101000000; name".
qint64 factsSize(QStringView line)
{
    const qsizetype space = line.indexOf(u' ');
    if (space <= 0 || line[space - 1] != u';')
        return -1;
    qint64 size = -1;
    for (const QStringView fact : line.first(space - 1).split(u';')) {
        const qsizetype equals = fact.indexOf(u'=');
        if (equals <= 0)
            return -1; // no facts line
        const QStringView key = fact.first(equals);
        const QStringView value = fact.sliced(equals + 1);
        if (key.compare(u"type", Qt::CaseInsensitive) == 0 && value.compare(u"file", Qt::CaseInsensitive) != 0)
            return -1;
        if (key.compare(u"size", Qt::CaseInsensitive) == 0)
            size = number(value);
    }
    return size;
}

} // namespace

qint64 sizeFromListingLine(QStringView line)
{
    if (line.startsWith(u'+'))
        return eplfSize(line);
    if (const qint64 size = factsSize(line); size >= 0)
        return size;
    const QList<QStringView> tokens = leadingTokens(line);
    const qint64 size = unixSize(tokens);
    return size >= 0 ? size : dosSize(tokens);
}

} // namespace kavrin::ftp
