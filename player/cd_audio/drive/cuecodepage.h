// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QLocale>
#include <QString>
#include <vector>

// The code page of what a cue sheet holds that is not UTF-8. Rippers with a non-Unicode setting
// (Exact Audio Copy's default) write the code page of the Windows they ran on: 1252 in Western
// Europe and the Americas, 1250 in Central Europe, 1251 for Cyrillic, 1253 Greek, 1255 Hebrew,
// 1256 Arabic, GBK and Big5 for Chinese, Shift_JIS for Japanese and 949 for Korean; nothing in
// the sheet says which. The code pages are tried on the sheet, and the guess is sure when:
//   - the FILE names, read in it, find the files on disk where no other code page's reading
//     does (the names are the rip's own, written by the same ripper, and were converted to
//     UTF-8 when the rip was copied here);
//   - or it is the only code page that reads the sheet with no byte undefined and its words as a
//     language writes them (one script to a word, no capital inside a small-letter word, a
//     Latin word with a plain letter in it, no symbol in mid-word), or all that do read it alike;
//   - or, among those that read it so, ICU's detector ranks one multi-byte code page far ahead
//     (it knows each language's common characters, but only from a dozen characters on);
//   - or one of them is the code page of the user's language (the prior between single-byte
//     code pages, whose letters share their bytes);
//   - or, among single-byte ones, the detector ranks one far ahead of the others.
// Where nothing is sure, Windows-1252 stands, as most rips come from it.
class CueCodePage
{
public:
    // One piece of a sheet that is not UTF-8: a quoted field, or what a line holds outside its
    // quotes. A FILE line's name is one, with the lookup it gets (audio files may have another
    // extension).
    struct Field
    {
        QByteArray bytes;
        enum class Kind
        {
            Text,
            DataFile,
            AudioFile
        } kind = Kind::Text;
    };

    static constexpr const char* variable = "BROLT_CUE_CODEPAGE";
    static constexpr const char* fallback = "windows-1252";

    // The code page to read `fields` of a sheet in `folder` in: the one BROLT_CUE_CODEPAGE names
    // if Qt knows it, else the guess for the user's locale.
    static QByteArray forSheet(const std::vector<Field>& fields, const QDir& folder);
    // The guess alone, with `locale` as the user's.
    static QByteArray guess(const std::vector<Field>& fields, const QDir& folder,
                            const QLocale& locale);
    // The line to tell the user when BROLT_CUE_CODEPAGE names a code page Qt does not know;
    // empty when it is unset or known.
    static QString namedProblem();

    // `bytes` read in `codePage`; what it leaves undefined shows as U+FFFD. `clean` says whether
    // every byte was text: none undefined, no control or private character.
    static QString decoded(QByteArrayView bytes, const QByteArray& codePage, bool* clean = nullptr);
};
