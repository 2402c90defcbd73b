// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cdtext.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <algorithm>

namespace {

QString decodedUtf8(const QByteArray& bytes, bool* valid)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    *valid = !utf8.hasError();
    return text;
}

// libcdio reads a cue sheet's text as ISO 8859-1 and hands it on as UTF-8, so a sheet written
// in UTF-8, as current rippers write them, arrives encoded twice ("CafÃ©"). Such text is all
// Latin-1 characters whose bytes are UTF-8 with at least one multi-byte sequence; genuine
// Latin-1 titles practically never are.
QString undoubled(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return text;
    const QByteArray latin1 = text.toLatin1();
    bool valid = false;
    QString once = decodedUtf8(latin1, &valid);
    return valid && once.size() < text.size() ? once : text;
}

// Characters that can make a title show other than it reads, and that no script needs: the
// bidirectional embeddings, overrides and isolates, and the invisible zero-width ones. Every
// other format character is part of how some text is written (ZWNJ and ZWJ in Persian and in
// emoji sequences, the direction marks, the Arabic number signs, the soft hyphen) and is kept.
bool disguises(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200B ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

bool isTag(char32_t c)
{
    return c >= 0xE0000 && c <= 0xE007F;
}

// A picture an emoji tag sequence may follow (a flag's U+1F3F4 above all).
bool isTagBase(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF);
}

// The length of the well-formed emoji tag sequence at `at` (tag characters U+E0020 to U+E007E,
// then TAG END), 0 where there is none.
qsizetype tagSequence(const QList<uint>& text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && text[end] >= 0xE0020 && text[end] <= 0xE007E)
        ++end;
    if (end == at || end >= text.size() || text[end] != 0xE007F)
        return 0;
    return end + 1 - at;
}

} // namespace

QString CdText::field(const char* bytes)
{
    if (!bytes)
        return {};
    const QByteArray raw(bytes);
    bool valid = false;
    QString text = decodedUtf8(raw, &valid);
    text = valid ? undoubled(text) : QString::fromLatin1(raw);
    return cleaned(text);
}

QString CdText::cleaned(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    const QList<uint> codes = text.toUcs4();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t c = codes[i];
        if (disguises(c))
            continue;
        if (isTag(c)) {
            // Tag characters are kept only as an emoji tag sequence after its picture (England's
            // flag); anywhere else they are invisible text.
            const qsizetype tags = i > 0 && isTagBase(codes[i - 1]) ? tagSequence(codes, i) : 0;
            if (tags > 0)
                clean.append(QString::fromUcs4(
                    reinterpret_cast<const char32_t*>(codes.constData()) + i, tags));
            i += std::max<qsizetype>(tags, 1) - 1;
            continue;
        }
        const bool control = QChar::category(c) == QChar::Other_Control ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (control)
            clean.append(QChar(u' '));
        else
            clean.append(QString::fromUcs4(&c, 1));
    }
    clean = clean.simplified();
    if (clean.size() > maxLength) {
        clean.truncate(maxLength);
        if (clean.back().isHighSurrogate())
            clean.chop(1);
    }
    return clean;
}
