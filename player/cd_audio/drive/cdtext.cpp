// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cdtext.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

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
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Invisible format characters (bidirectional overrides, zero-width characters, byte-order
        // marks, soft hyphens) could make a title show other than it reads: they are dropped.
        if (category == QChar::Other_Format)
            continue;
        const bool control = category == QChar::Other_Control || c == QChar::LineSeparator ||
                             c == QChar::ParagraphSeparator;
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
