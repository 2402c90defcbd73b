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
// the sheet says which, and a short sheet is too little text for a detector alone (a GBK sheet
// reads as Big5 without an undefined byte). Each code page reads the sheet, and the guess is
// sure, in this order, where:
//   - its reading of the FILE names finds the files on disk, and other readings do not (a rip
//     copied here has its files under names in UTF-8);
//   - it is the only one whose reading has no byte undefined and words as a language writes
//     them (one script to a word, no capital after a small letter, a Latin word with a plain
//     letter and a word of an alphabet with a vowel, no sign in mid-word; a double-byte reading
//     mostly of its language's common characters), or all that read so read alike;
//   - of those, a double-byte one is made of its language's common characters and the others
//     not, or ICU's detector ranks one far ahead (further between the Latin code pages, which
//     differ in a few letters);
//   - one of those is the single-byte code page of the user's language, the prior where the
//     text cannot tell (Czech reads as Western but for a few letters);
//   - the detector ranks one non-Latin single-byte code page well ahead.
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

    // Whether a field that is valid UTF-8, in a sheet whose other fields are in `codePage`, is
    // rather text in that code page: a short run of a double-byte one can be UTF-8 by chance
    // (GBK's "蛻" is the UTF-8 of a combining mark). Where the sheet is `mostlyInIt`, the code
    // page's reading is taken if it reads as words of a language; elsewhere only if the UTF-8
    // reading does not, so that a UTF-8 sheet with a line in another code page keeps its text.
    static bool isRatherIn(QByteArrayView field, const QByteArray& codePage, bool mostlyInIt);

    // `bytes` read in `codePage`; what it leaves undefined shows as U+FFFD. `clean` says whether
    // every byte was text: none undefined, no control or private character.
    static QString decoded(QByteArrayView bytes, const QByteArray& codePage, bool* clean = nullptr);
};
