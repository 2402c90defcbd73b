// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cuesheettext.h"

#include "player/cd_audio/drive/cuefilelookup.h"
#include "player/cd_audio/drive/imagedatafile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Windows-1252 where it differs from ISO 8859-1; the five bytes it leaves undefined are U+FFFD.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? windows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

QString decodedAs(QStringConverter::Encoding encoding, QByteArrayView bytes, bool* valid = nullptr)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (valid)
        *valid = !decoder.hasError();
    return text;
}

// The words of a line, and where each begins.
struct Word
{
    QString text;
    qsizetype at = 0;
};
std::vector<Word> wordsOf(const QString& line)
{
    std::vector<Word> words;
    for (qsizetype i = 0; i < line.size();) {
        if (line.at(i).isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && !line.at(i).isSpace())
            ++i;
        words.push_back({line.mid(start, i - start), start});
    }
    return words;
}

// The name and kind of `FILE name KIND`: a quoted name is taken whole; an unquoted one is
// everything up to the kind, the last word, since a name may hold spaces.
CueSheetText::FileLine fileLineOf(const QString& rest)
{
    CueSheetText::FileLine entry;
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        entry.name = close > 0 ? rest.mid(1, close - 1) : rest.mid(1);
        const std::vector<Word> after = wordsOf(close > 0 ? rest.mid(close + 1) : QString());
        if (!after.empty())
            entry.kind = after.back().text;
    } else {
        const std::vector<Word> words = wordsOf(rest);
        if (words.size() == 1) {
            entry.name = words.front().text;
        } else if (words.size() > 1) {
            entry.name = rest.left(words.back().at).trimmed();
            entry.kind = words.back().text;
        }
    }
    return entry;
}

// The sheet's keywords, which rippers and hand edits write in any case; libcue and libcdio's
// own reader know them in capitals only.
bool isKeyword(const QString& upper)
{
    static const QStringList keywords{
        QStringLiteral("ARRANGER"),   QStringLiteral("CATALOG"), QStringLiteral("CDTEXTFILE"),
        QStringLiteral("COMPOSER"),   QStringLiteral("DISC_ID"), QStringLiteral("FILE"),
        QStringLiteral("FLAGS"),      QStringLiteral("GENRE"),   QStringLiteral("INDEX"),
        QStringLiteral("ISRC"),       QStringLiteral("MESSAGE"), QStringLiteral("PERFORMER"),
        QStringLiteral("POSTGAP"),    QStringLiteral("PREGAP"),  QStringLiteral("REM"),
        QStringLiteral("SONGWRITER"), QStringLiteral("TITLE"),   QStringLiteral("TOC_INFO1"),
        QStringLiteral("TOC_INFO2"),  QStringLiteral("TRACK"),   QStringLiteral("UPC_EAN"),
        QStringLiteral("SIZE_INFO")};
    return keywords.contains(upper);
}

// `word` with its ASCII letters in capitals: the format's words are ASCII, and the word keeps
// its length, so that the words after it stay where they are in the line.
QString asciiUpper(QString word)
{
    for (QChar& c : word) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return word;
}

// `line` with its keyword in capitals, and what follows it that is a word of the format too:
// a track's mode (AUDIO, MODE1/2352, ...) and a track's flags (DCP, 4CH, PRE, SCMS).
void capitalised(QString& line, const std::vector<Word>& words)
{
    const QString keyword = asciiUpper(words.front().text);
    if (!isKeyword(keyword))
        return;
    auto capitalise = [&](size_t i) {
        if (i < words.size())
            line.replace(words[i].at, words[i].text.size(), asciiUpper(words[i].text));
    };
    capitalise(0);
    if (keyword == QLatin1String("TRACK")) {
        capitalise(2); // its mode; the word before it is its number
    } else if (keyword == QLatin1String("FLAGS")) {
        for (size_t i = 1; i < words.size(); ++i)
            capitalise(i);
    }
}

// A TRACK's number as libcdio reads it (sscanf's %d): a sign, then the leading digits; a number
// above any a sheet may hold counts as 1000.
int trackNumberOf(const QString& word)
{
    qsizetype at = word.startsWith(u'+') ? 1 : 0;
    int number = 0;
    for (; at < word.size() && word.at(at).isDigit(); ++at)
        number = std::min(number * 10 + word.at(at).digitValue(), 1000);
    return number;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

QString CueSheetText::decoded(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = decodedAs(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = decodedAs(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = decodedAs(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    } else {
        bool valid = false;
        text = decodedAs(QStringConverter::Utf8, bytes, &valid);
        // Bytes that are no UTF-8 come from a ripper writing the Windows code page.
        if (!valid)
            text = fromWindows1252(bytes);
    }
    // No reader of sheets gets past a NUL; nor does anything a sheet means hold one.
    text.remove(QChar(u'\0'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!text.endsWith(QLatin1Char('\n')))
        text.append(QLatin1Char('\n'));
    return text;
}

CueSheetText CueSheetText::fromBytes(const QByteArray& bytes, const QDir& folder)
{
    CueSheetText sheet;
    QStringList lines = decoded(bytes).split(QLatin1Char('\n'));
    lines.removeLast(); // after the final newline
    for (QString& line : lines) {
        const std::vector<Word> words = wordsOf(line);
        for (const Word& word : words) {
            if (word.text.compare(QLatin1String("TRACK"), Qt::CaseInsensitive) == 0)
                ++sheet.m_trackEntries;
        }
        if (words.empty())
            continue;
        capitalised(line, words);
        const QString keyword = words.front().text.toUpper();
        if (keyword == QLatin1String("TRACK") && ++sheet.m_trackLines == 1 && words.size() > 1)
            sheet.m_firstTrackNumber = trackNumberOf(words[1].text);
        if (keyword == QLatin1String("PREGAP"))
            sheet.m_hasPregapLines = true;
        const QString rest = line.mid(words.front().at + words.front().text.size()).trimmed();
        if (keyword == QLatin1String("FILE")) {
            FileLine entry = fileLineOf(rest);
            // A name holding a quote cannot be quoted: the line stays as the sheet has it.
            if (!entry.name.contains(QLatin1Char('"')))
                line = QStringLiteral("FILE %1 %2")
                           .arg(quoted(entry.name), entry.kind.toUpper())
                           .trimmed();
            sheet.m_files.push_back(std::move(entry));
        } else if (keyword == QLatin1String("CDTEXTFILE")) {
            // Made absolute, as libcdio may read the sheet from a copy in another folder.
            // A disc has one block of CD-Text: a sheet naming more is read for its first.
            const QString name = fileLineOf(rest).name;
            if (name.isEmpty() || name.contains(QLatin1Char('"')) ||
                !sheet.m_cdTextFiles.isEmpty()) {
                line.clear();
                continue;
            }
            QString error;
            const QString path = CueFileLookup::find(folder, name, false, &error);
            // libcdio refuses a whole sheet over a CD-Text file that was not copied with it, and
            // reads a quoted name up to its first quote: a path with one in it (an album folder
            // named "Heroes", with the quotes) cannot be written for it, and is passed over too.
            if (path.isEmpty() || !QFileInfo::exists(path) ||
                QFileInfo(path).absoluteFilePath().contains(QLatin1Char('"'))) {
                line.clear();
                continue;
            }
            sheet.m_cdTextFiles.append(QFileInfo(path).absoluteFilePath());
            line = QStringLiteral("CDTEXTFILE %1").arg(quoted(sheet.m_cdTextFiles.back()));
        }
    }
    sheet.m_utf8 = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    sheet.m_asWritten = sheet.m_utf8 == bytes;
    return sheet;
}

std::optional<CueSheetText> CueSheetText::read(const QString& path, QString* error)
{
    if (const QString problem = ImageDataFile::problem(path, true); !problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    // Non-blocking, so that a FIFO put there since cannot hold the reading either.
    QFile file;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    return fromBytes(file.read(maxBytes), QFileInfo(path).dir());
}
