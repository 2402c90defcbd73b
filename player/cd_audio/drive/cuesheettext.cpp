// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cuesheettext.h"

#include "player/cd_audio/drive/cuecodepage.h"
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

QString decodedAs(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decodes only once taken as a string
    return !decoder.hasError();
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The format's words are ASCII and stand between ASCII blanks, which no code page a sheet is
// written in uses inside a character.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The words of a line, and where each begins.
struct Word
{
    QByteArray text;
    qsizetype at = 0;
};
std::vector<Word> wordsOf(const QByteArray& line)
{
    std::vector<Word> words;
    for (qsizetype i = 0; i < line.size();) {
        if (isBlank(line.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line.at(i)))
            ++i;
        words.push_back({line.mid(start, i - start), start});
    }
    return words;
}

QByteArray trimmed(QByteArray bytes)
{
    while (!bytes.isEmpty() && isBlank(bytes.back()))
        bytes.chop(1);
    while (!bytes.isEmpty() && isBlank(bytes.front()))
        bytes.remove(0, 1);
    return bytes;
}

// The name and kind of `FILE name KIND`, as the sheet's bytes: a quoted name is taken whole; an
// unquoted one is everything up to the kind, the last word, since a name may hold spaces.
struct RawFileLine
{
    QByteArray name;
    QByteArray kind;
    bool quoted = false;
};
RawFileLine fileLineOf(const QByteArray& rest)
{
    RawFileLine entry;
    if (rest.startsWith('"')) {
        entry.quoted = true;
        const qsizetype close = rest.indexOf('"', 1);
        entry.name = close > 0 ? rest.mid(1, close - 1) : rest.mid(1);
        const std::vector<Word> after = wordsOf(close > 0 ? rest.mid(close + 1) : QByteArray());
        if (!after.empty())
            entry.kind = after.back().text;
    } else {
        const std::vector<Word> words = wordsOf(rest);
        if (words.size() == 1) {
            entry.name = words.front().text;
        } else if (words.size() > 1) {
            entry.name = trimmed(rest.left(words.back().at));
            entry.kind = words.back().text;
        }
    }
    return entry;
}

// The sheet's keywords, which rippers and hand edits write in any case; libcue and libcdio's
// own reader know them in capitals only.
bool isKeyword(const QByteArray& upper)
{
    static const QByteArrayList keywords{
        "ARRANGER",  "CATALOG", "CDTEXTFILE", "COMPOSER",   "DISC_ID", "FILE",
        "FLAGS",     "GENRE",   "INDEX",      "ISRC",       "MESSAGE", "PERFORMER",
        "POSTGAP",   "PREGAP",  "REM",        "SONGWRITER", "TITLE",   "TOC_INFO1",
        "TOC_INFO2", "TRACK",   "UPC_EAN",    "SIZE_INFO"};
    return keywords.contains(upper);
}

// `word` with its ASCII letters in capitals: the format's words are ASCII, and the word keeps
// its length, so that the words after it stay where they are in the line.
QByteArray asciiUpper(QByteArray word)
{
    for (char& c : word) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return word;
}

// `line` with its keyword in capitals, and what follows it that is a word of the format too:
// a track's mode (AUDIO, MODE1/2352, ...) and a track's flags (DCP, 4CH, PRE, SCMS).
void capitalised(QByteArray& line, const std::vector<Word>& words)
{
    const QByteArray keyword = asciiUpper(words.front().text);
    if (!isKeyword(keyword))
        return;
    auto capitalise = [&](size_t i) {
        if (i < words.size())
            line.replace(words[i].at, words[i].text.size(), asciiUpper(words[i].text));
    };
    capitalise(0);
    if (keyword == "TRACK") {
        capitalise(2); // its mode; the word before it is its number
    } else if (keyword == "FLAGS") {
        for (size_t i = 1; i < words.size(); ++i)
            capitalise(i);
    }
}

// A TRACK's number as libcdio reads it (sscanf's %d): a sign, then the leading digits; a number
// above any a sheet may hold counts as 1000.
int trackNumberOf(const QByteArray& word)
{
    qsizetype at = word.startsWith('+') ? 1 : 0;
    int number = 0;
    for (; at < word.size() && word.at(at) >= '0' && word.at(at) <= '9'; ++at)
        number = std::min(number * 10 + (word.at(at) - '0'), 1000);
    return number;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The sheet's bytes with Unicode's byte-order marks read: UTF-16 becomes UTF-8, UTF-8 loses its
// mark. No reader of sheets gets past a NUL, nor does anything a sheet means hold one.
QByteArray unmarked(const QByteArray& bytes)
{
    QByteArray text;
    if (bytes.startsWith("\xFF\xFE"))
        text = decodedAs(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2)).toUtf8();
    else if (bytes.startsWith("\xFE\xFF"))
        text = decodedAs(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2)).toUtf8();
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = bytes.sliced(3);
    else
        text = bytes;
    text.removeIf([](char c) { return c == '\0'; });
    return text;
}

// The lines, at LF, CRLF or CR alone; the last needs no newline.
QByteArrayList linesOf(const QByteArray& text)
{
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\n' && text.at(i) != '\r')
            continue;
        lines.append(text.mid(start, i - start));
        if (text.at(i) == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// What a line holds between and outside its quotes, each read as one field; a quote is never
// part of a character in the code pages sheets are written in.
QByteArrayList piecesOf(const QByteArray& line)
{
    return line.split('"');
}

// One line of the sheet, as bytes and as what is known of it.
struct Line
{
    QByteArray bytes;
    std::vector<Word> words;
    QByteArray keyword;
    RawFileLine file; // for FILE and CDTEXTFILE
};

} // namespace

CueSheetText CueSheetText::fromBytes(const QByteArray& bytes, const QDir& folder)
{
    CueSheetText sheet;
    std::vector<Line> lines;
    std::vector<CueCodePage::Field> foreign; // what is not UTF-8, for its code page to be found
    qsizetype utf8Fields = 0;                // and the fields beyond ASCII that are
    for (const QByteArray& bytesOfLine : linesOf(unmarked(bytes))) {
        Line line{bytesOfLine, wordsOf(bytesOfLine), {}, {}};
        for (const Word& word : line.words) {
            if (asciiUpper(word.text) == "TRACK")
                ++sheet.m_trackEntries;
        }
        if (!line.words.empty()) {
            capitalised(line.bytes, line.words);
            line.keyword = asciiUpper(line.words.front().text);
            if (line.keyword == "TRACK" && ++sheet.m_trackLines == 1 && line.words.size() > 1)
                sheet.m_firstTrackNumber = trackNumberOf(line.words[1].text);
            if (line.keyword == "PREGAP")
                sheet.m_hasPregapLines = true;
            const Word& first = line.words.front();
            if (line.keyword == "FILE" || line.keyword == "CDTEXTFILE")
                line.file = fileLineOf(trimmed(line.bytes.mid(first.at + first.text.size())));
        }
        // A FILE name that is no UTF-8 is a field of its own, looked up on disk in each code
        // page tried; the line's other pieces are text.
        const bool foreignName = line.keyword == "FILE" && !isUtf8(line.file.name);
        if (foreignName) {
            const QByteArray kind = asciiUpper(line.file.kind);
            foreign.push_back({line.file.name, kind == "BINARY" || kind == "MOTOROLA"
                                                   ? CueCodePage::Field::Kind::DataFile
                                                   : CueCodePage::Field::Kind::AudioFile});
        }
        const QByteArrayList pieces = piecesOf(line.bytes);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const bool isName = foreignName && (!line.file.quoted || i == 1);
            if (!isUtf8(pieces[i])) {
                if (!isName)
                    foreign.push_back({pieces[i], CueCodePage::Field::Kind::Text});
            } else if (!isAscii(pieces[i])) {
                ++utf8Fields;
            }
        }
        lines.push_back(std::move(line));
    }
    const QByteArray codePage =
        foreign.empty() ? QByteArray() : CueCodePage::forSheet(foreign, folder);
    // Each field that is UTF-8 is read as UTF-8, whatever the rest of the sheet is in (an
    // editor's one line in another code page leaves the ripper's names as they were), unless
    // it reads rather as the rest does.
    const bool mostlyInCodePage = qsizetype(foreign.size()) > utf8Fields;
    const auto text = [&](const QByteArray& field) {
        const bool utf8 =
            isUtf8(field) && (codePage.isEmpty() || isAscii(field) ||
                              !CueCodePage::isRatherIn(field, codePage, mostlyInCodePage));
        return utf8 ? QString::fromUtf8(field) : CueCodePage::decoded(field, codePage);
    };

    QStringList out;
    for (const Line& line : lines) {
        QStringList pieces;
        for (const QByteArray& piece : piecesOf(line.bytes))
            pieces.append(text(piece));
        QString decodedLine = pieces.join(QLatin1Char('"'));
        if (line.keyword == "FILE") {
            FileLine entry{text(line.file.name), text(line.file.kind), line.file.name};
            // A name holding a quote cannot be quoted: the line stays as the sheet has it.
            if (!entry.name.contains(QLatin1Char('"')))
                decodedLine = QStringLiteral("FILE %1 %2")
                                  .arg(quoted(entry.name), entry.kind.toUpper())
                                  .trimmed();
            sheet.m_files.push_back(std::move(entry));
        } else if (line.keyword == "CDTEXTFILE") {
            // Made absolute, as libcdio may read the sheet from a copy in another folder.
            // A disc has one block of CD-Text: a sheet naming more is read for its first.
            const QString name = text(line.file.name);
            if (name.isEmpty() || name.contains(QLatin1Char('"')) ||
                !sheet.m_cdTextFiles.isEmpty()) {
                out.append(QString());
                continue;
            }
            QString error;
            const QString path = CueFileLookup::find(folder, name, false, &error);
            // libcdio refuses a whole sheet over a CD-Text file that was not copied with it, and
            // reads a quoted name up to its first quote: a path with one in it (an album folder
            // named "Heroes", with the quotes) cannot be written for it, and is passed over too.
            if (path.isEmpty() || !QFileInfo::exists(path) ||
                QFileInfo(path).absoluteFilePath().contains(QLatin1Char('"'))) {
                out.append(QString());
                continue;
            }
            sheet.m_cdTextFiles.append(QFileInfo(path).absoluteFilePath());
            decodedLine = QStringLiteral("CDTEXTFILE %1").arg(quoted(sheet.m_cdTextFiles.back()));
        }
        out.append(decodedLine);
    }
    sheet.m_utf8 = (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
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
