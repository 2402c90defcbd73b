// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/cuecodepage.h"

#include "player/cd_audio/drive/cuefilelookup.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <map>
#include <memory>
#include <unicode/ucsdet.h>

namespace {

// The languages whose Windows writes a code page of its own for non-Unicode programs.
enum class Language
{
    Western,
    CentralEuropean,
    Cyrillic,
    Greek,
    Hebrew,
    Arabic,
    Chinese,
    Japanese,
    Korean
};

struct Candidate
{
    const char* name; // as Qt's converters know it
    Language language;
    // What ICU's detector calls it: the ISO code page it extends where a text has none of the
    // Windows one's additions.
    std::initializer_list<const char*> detected;

    bool multiByte() const { return language >= Language::Chinese; }
};
// Western first: where several read a sheet alike, the first of them is taken.
const Candidate candidates[] = {
    {"windows-1252", Language::Western, {"windows-1252", "ISO-8859-1"}},
    {"windows-1250", Language::CentralEuropean, {"windows-1250", "ISO-8859-2"}},
    {"windows-1251", Language::Cyrillic, {"windows-1251"}},
    {"windows-1253", Language::Greek, {"windows-1253", "ISO-8859-7"}},
    {"windows-1255", Language::Hebrew, {"windows-1255", "ISO-8859-8", "ISO-8859-8-I"}},
    {"windows-1256", Language::Arabic, {"windows-1256"}},
    {"GBK", Language::Chinese, {"GB18030"}},
    {"Big5", Language::Chinese, {"Big5"}},
    {"Shift_JIS", Language::Japanese, {"Shift_JIS"}},
    {"windows-949", Language::Korean, {"EUC-KR"}}};

struct DetectorClose
{
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// ICU's confidence, 0 to 100, in each candidate for `text`, by the candidate's name.
std::map<QByteArray, int> detectorConfidences(const QByteArray& text)
{
    std::map<QByteArray, int> confidences;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return confidences;
    ucsdet_setText(detector.get(), text.constData(), int32_t(text.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        const int confidence = ucsdet_getConfidence(matches[i], &status);
        for (const Candidate& candidate : candidates) {
            const auto& known = candidate.detected;
            if (U_SUCCESS(status) && std::any_of(known.begin(), known.end(), [&](const char* n) {
                    return qstrcmp(n, name) == 0;
                })) {
                int& best = confidences[candidate.name];
                best = std::max(best, confidence);
            }
        }
    }
    return confidences;
}

// The scripts a word's letters may come from.
enum Script : unsigned
{
    Latin = 1,
    Cyrillic = 2,
    Greek = 4,
    Hebrew = 8,
    Arabic = 16,
    Han = 32,
    Kana = 64,
    HalfwidthKana = 128,
    Hangul = 256,
    OtherScript = 512
};

unsigned scriptOf(QChar c)
{
    if (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F)
        return HalfwidthKana;
    switch (c.script()) {
    case QChar::Script_Latin:
        return Latin;
    case QChar::Script_Cyrillic:
        return Cyrillic;
    case QChar::Script_Greek:
        return Greek;
    case QChar::Script_Hebrew:
        return Hebrew;
    case QChar::Script_Arabic:
        return Arabic;
    case QChar::Script_Han:
        return Han;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return Kana;
    case QChar::Script_Hangul:
        return Hangul;
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Unknown:
        return 0;
    default:
        return OtherScript;
    }
}

// Spacing accents (ˆ ˜) stand alone; they are no part of a word.
bool isSpacingAccent(QChar c)
{
    return c.unicode() >= 0x02B0 && c.unicode() < 0x0300;
}

bool isWordLetter(QChar c)
{
    return (c.isLetter() || c.isMark()) && !isSpacingAccent(c);
}

// What no language writes between two letters of a word, and a code page read for another puts
// there: the signs of the Latin-1 range (³ ¸ · ±), spacing accents, and the signs, arrows and
// shapes a double-byte code page's symbol rows hold. Apostrophes and dashes are written there.
bool breaksWord(QChar c)
{
    const char16_t u = c.unicode();
    if (c.isSpace())
        return false;
    return (u >= 0xA0 && u < 0x0300 && !isWordLetter(c)) || u == 0x2020 || u == 0x2021 ||
           u == 0x2022 || u == 0x2030 || u == 0x2039 || u == 0x203A || u == 0x20AC || u == 0x2116 ||
           u == 0x2122 || (u >= 0x2190 && u < 0x2600);
}

// A sign of the Latin-1 range that no word beyond ASCII is written against, as the short ones a
// double-byte code page read as a single-byte one make are ("ºì¶¹"): all but the guillemets.
bool isStraySign(QChar c)
{
    const char16_t u = c.unicode();
    return (u > 0xA0 && u < 0xC0 && u != 0xAB && u != 0xBB && !c.isLetter()) || u == 0xD7 ||
           u == 0xF7;
}

// A vowel of the Latin, Cyrillic or Greek alphabet, with or without its accents.
bool isVowel(QChar c)
{
    static const QString vowels = QStringLiteral("aeiouyæøœаеёиоуыэюяіїєўαεηιουω");
    const QChar lower = c.toLower();
    const QString base = lower.decomposition();
    return vowels.contains(base.isEmpty() ? lower : base.front());
}

struct Shape
{
    int words = 0;        // words with a letter beyond ASCII: what tells code pages apart
    int odd = 0;          // of them, those no language writes so
    unsigned scripts = 0; // their letters' scripts
};

// Whether a word whose letters come from `scripts` mixes scripts as no language does: Japanese
// writes kanji with kana in a word, Korean writes hanja as words of their own, Chinese has
// neither kana nor hangul.
bool mixesScripts(unsigned scripts, const Candidate& candidate)
{
    if ((scripts & (scripts - 1)) == 0)
        return false;
    return (scripts & ~(Han | Kana)) != 0 || candidate.language == Language::Chinese;
}

void judgeWord(QStringView word, bool broken, bool touchesSign, const Candidate& candidate,
               Shape& shape)
{
    bool ascii = false;
    bool beyondAscii = false;
    bool inverted = false;
    unsigned scripts = 0;
    int letters = 0;
    int vowels = 0;
    int han = 0;
    int hangul = 0;
    QChar previous;
    for (const QChar c : word) {
        if (!c.isLetter())
            continue;
        ++letters;
        vowels += isVowel(c);
        (c.unicode() < 0x80 ? ascii : beyondAscii) = true;
        const unsigned script = scriptOf(c);
        scripts |= script;
        han += script == Han;
        hangul += script == Hangul;
        // A capital after a small letter, beyond ASCII: "ЖпсмрЬт", Greek read as Cyrillic.
        if (!previous.isNull() && c.isUpper() && previous.isLower() &&
            (c.unicode() >= 0x80 || previous.unicode() >= 0x80))
            inverted = true;
        previous = c;
    }
    if (!beyondAscii && !broken)
        return; // plain ASCII reads alike in every code page
    ++shape.words;
    shape.scripts |= scripts;
    const bool odd =
        broken || inverted || word.front().isMark() || mixesScripts(scripts, candidate) ||
        (touchesSign && !ascii) ||
        // A Latin word with no plain letter: Cyrillic or Greek read as Latin ("Àëüáîì").
        (scripts == Latin && letters >= 3 && !ascii) ||
        // A word of an alphabet with vowels that has none: Cyrillic read as Greek ("κπξβθ").
        ((scripts == Latin || scripts == Cyrillic || scripts == Greek) && letters >= 4 &&
         vowels == 0) ||
        // Korean writes hangul with a few hanja, Chinese read as Korean is all hanja.
        (candidate.language == Language::Korean && han > hangul) ||
        (candidate.language == Language::Chinese && (scripts & Kana));
    shape.odd += odd;
}

// How `text` reads as words: maximal runs of letters, through a sign that has letters on both
// sides (which makes the word odd).
Shape shapeOf(const QString& text, const Candidate& candidate)
{
    Shape shape;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isWordLetter(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool broken = false;
        while (end < text.size()) {
            if (isWordLetter(text.at(end))) {
                ++end;
            } else if (end + 1 < text.size() && breaksWord(text.at(end)) &&
                       isWordLetter(text.at(end + 1))) {
                broken = true;
                ++end;
            } else {
                break;
            }
        }
        const bool touchesSign = (i > 0 && isStraySign(text.at(i - 1))) ||
                                 (end < text.size() && isStraySign(text.at(end)));
        judgeWord(QStringView(text).sliced(i, end - i), broken, touchesSign, candidate, shape);
        i = end;
    }
    return shape;
}

// The code page Windows gives non-Unicode programs for `locale`'s language; empty for none
// (the C locale).
QByteArray codePageOf(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::C:
    case QLocale::AnyLanguage:
        return {};
    case QLocale::Albanian:
    case QLocale::Bosnian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
        return "windows-1250";
    case QLocale::Serbian:
        return locale.script() == QLocale::LatinScript ? "windows-1250" : "windows-1251";
    case QLocale::Bashkir:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Macedonian:
    case QLocale::Mongolian:
    case QLocale::Russian:
    case QLocale::Tajik:
    case QLocale::Tatar:
    case QLocale::Ukrainian:
        return "windows-1251";
    case QLocale::Greek:
        return "windows-1253";
    case QLocale::Hebrew:
    case QLocale::Yiddish:
        return "windows-1255";
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return "windows-1256";
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalHanScript ||
                       locale.territory() == QLocale::Taiwan ||
                       locale.territory() == QLocale::HongKong ||
                       locale.territory() == QLocale::Macao
                   ? "Big5"
                   : "GBK";
    case QLocale::Japanese:
        return "Shift_JIS";
    case QLocale::Korean:
        return "windows-949";
    default:
        return "windows-1252";
    }
}

// Whether the two bytes `lead` and `trail` of a double-byte code page are one of its language's
// common characters: the first level of GB2312 (3755 hanzi), of Big5 (5401 hanzi), of JIS X
// 0208 with the kana (2965 kanji), KS X 1001's hangul (2350 syllables). Together they make up
// nearly all of what a language writes; a reading of another language's bytes lands on them
// at random at best.
bool isCommon(const Candidate& candidate, uchar lead, uchar trail)
{
    if (qstrcmp(candidate.name, "GBK") == 0)
        return lead >= 0xB0 && lead <= 0xD7 && trail >= 0xA1;
    if (qstrcmp(candidate.name, "Big5") == 0)
        return (lead >= 0xA4 && lead <= 0xC5) || (lead == 0xC6 && trail <= 0x7E);
    if (candidate.language == Language::Japanese)
        return (lead == 0x82 && trail >= 0x9F && trail <= 0xF1) ||
               (lead == 0x83 && trail >= 0x40 && trail <= 0x96) ||
               (lead >= 0x88 && lead <= 0x98 && (lead > 0x88 || trail >= 0x9F) &&
                (lead < 0x98 || trail <= 0x72));
    return candidate.language == Language::Korean && lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1;
}

// One candidate's reading of a sheet's fields.
struct Reading
{
    const Candidate* candidate = nullptr;
    QStringList texts;
    Shape shape;
    int filesFound = 0;
    int confidence = 0;
    // For a double-byte code page: its characters of the language's scripts, and how many of
    // them are its common ones.
    int ideographs = 0;
    int common = 0;

    double commonShare() const { return ideographs ? double(common) / ideographs : 0; }
};

void countCommon(Reading& reading)
{
    QStringEncoder encoder(reading.candidate->name, QStringEncoder::Flag::Stateless);
    for (const QString& text : std::as_const(reading.texts)) {
        for (const QChar c : text) {
            const unsigned script = scriptOf(c);
            if (!(script & (Han | Kana | Hangul)) || reading.ideographs >= 4096)
                continue;
            const QByteArray bytes = encoder.encode(QStringView(&c, 1));
            ++reading.ideographs;
            reading.common +=
                bytes.size() == 2 && isCommon(*reading.candidate, uchar(bytes[0]), uchar(bytes[1]));
        }
    }
}

// Readings that give the same text, with the best of their evidence.
struct Group
{
    std::vector<const Reading*> readings;
    int confidence = 0;
    double commonShare = 0;
    bool multiByte = false;
    bool latin = false; // its letters beyond ASCII are Latin ones
};

} // namespace

QString CueCodePage::decoded(QByteArrayView bytes, const QByteArray& codePage, bool* clean)
{
    QStringDecoder decoder(codePage.constData(), QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    bool ok = !decoder.hasError() && (bytes.isEmpty() || !text.isEmpty());
    const bool hadSubstitute = bytes.contains('\x1A');
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // A byte the code page leaves undefined comes back as U+FFFD, as a C1 control
        // (Windows-1252's 0x81) or as SUB (ICU's EUC-KR).
        if (u == 0xFFFD || (u >= 0x80 && u < 0xA0) || (u == 0x1A && !hadSubstitute)) {
            c = QChar(QChar::ReplacementCharacter);
            ok = false;
        } else if ((u >= 0xE000 && u < 0xF900) || c.category() == QChar::Other_NotAssigned) {
            ok = false; // the user-defined rows of a double-byte code page, or nothing at all
        }
    }
    if (clean)
        *clean = ok;
    return text;
}

QByteArray CueCodePage::guess(const std::vector<Field>& fields, const QDir& folder,
                              const QLocale& locale)
{
    if (fields.empty())
        return fallback;
    QByteArray all;
    for (const Field& field : fields)
        all += field.bytes + '\n';
    const std::map<QByteArray, int> confidences = detectorConfidences(all);

    std::vector<Reading> readings;
    for (const Candidate& candidate : candidates) {
        Reading reading;
        reading.candidate = &candidate;
        bool clean = true;
        for (const Field& field : fields) {
            bool fieldClean = false;
            reading.texts.append(decoded(field.bytes, candidate.name, &fieldClean));
            clean = clean && fieldClean;
        }
        if (!clean)
            continue;
        for (const QString& text : std::as_const(reading.texts)) {
            const Shape shape = shapeOf(text, candidate);
            reading.shape.words += shape.words;
            reading.shape.odd += shape.odd;
            reading.shape.scripts |= shape.scripts;
        }
        const auto confidence = confidences.find(candidate.name);
        reading.confidence = confidence == confidences.end() ? 0 : confidence->second;
        if (candidate.multiByte())
            countCommon(reading);
        readings.push_back(std::move(reading));
    }
    if (readings.empty())
        return fallback;

    // The sheet's structure: its FILE names are the rip's files, which the copy here has under
    // names in UTF-8. Code pages mostly read a name alike: each is looked up once.
    std::map<std::pair<QString, bool>, bool> found;
    for (Reading& reading : readings) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].kind == Field::Kind::Text)
                continue;
            const auto key = std::make_pair(reading.texts.at(qsizetype(i)),
                                            fields[i].kind == Field::Kind::AudioFile);
            auto known = found.find(key);
            if (known == found.end()) {
                QString ambiguity;
                const QString path = CueFileLookup::find(folder, key.first, key.second, &ambiguity);
                known = found.emplace(key, !path.isEmpty() && QFileInfo::exists(path)).first;
            }
            reading.filesFound += known->second;
        }
    }
    const int mostFound =
        std::max_element(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) {
            return a.filesFound < b.filesFound;
        })->filesFound;
    std::erase_if(readings, [&](const Reading& r) { return r.filesFound < mostFound; });

    // The words: the readings with the fewest odd ones, if that is a few at most. A double-byte
    // reading whose characters are mostly rare ones is no reading of its language.
    for (Reading& reading : readings) {
        if (reading.ideographs >= 4 && reading.commonShare() < 0.4)
            reading.shape.odd = reading.shape.words + 1;
    }
    const Shape fewestOdd =
        std::min_element(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) {
            return a.shape.odd < b.shape.odd;
        })->shape;
    if (mostFound == 0 && fewestOdd.odd * 4 > fewestOdd.words)
        return fallback;
    std::erase_if(readings, [&](const Reading& r) { return r.shape.odd > fewestOdd.odd; });

    std::vector<Group> groups;
    for (const Reading& reading : readings) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.readings.front()->texts == reading.texts;
        });
        if (same == groups.end())
            same = groups.insert(groups.end(), Group());
        same->readings.push_back(&reading);
        same->confidence = std::max(same->confidence, reading.confidence);
        same->commonShare = std::max(same->commonShare, reading.commonShare());
        same->multiByte = same->multiByte || reading.candidate->multiByte();
        same->latin = reading.shape.scripts == Latin;
    }
    // The user's code page is the prior between single-byte code pages only: a double-byte
    // reading of a single-byte one's capitals is as clean as theirs (halfwidth katakana).
    const QByteArray prior = codePageOf(locale);
    const auto hasPrior = [&](const Group& group) {
        return std::any_of(group.readings.begin(), group.readings.end(), [&](const Reading* r) {
            return !r->candidate->multiByte() && prior == r->candidate->name;
        });
    };
    const auto chosen = [&](const Group& group) -> QByteArray {
        return hasPrior(group) ? prior : QByteArray(group.readings.front()->candidate->name);
    };
    if (groups.size() == 1)
        return chosen(groups.front());

    // A double-byte reading made of its language's common characters, where another
    // double-byte one is not, and that the detector does not rank below a single-byte one.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.commonShare > b.commonShare; });
    const Group& mostCommon = groups.front();
    const bool commonAhead = mostCommon.commonShare >= 0.75 &&
                             std::all_of(groups.begin() + 1, groups.end(), [&](const Group& g) {
                                 return g.multiByte ? g.commonShare <= mostCommon.commonShare - 0.25
                                                    : g.confidence <= mostCommon.confidence;
                             });
    if (commonAhead)
        return chosen(mostCommon);
    // What the detector ranks far ahead of the rest, before the user's code page where it is
    // sure of it, after it where it is less so. Between the Latin code pages, which differ in a
    // few letters, its counts of letter triples stay unsure on a sheet's few words ("Café
    // crème" came out Central European): it must be further ahead.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.confidence > b.confidence; });
    const Group& top = groups.front();
    const int second = groups.at(1).confidence;
    const bool sure = top.multiByte ? top.confidence >= 50 && top.confidence >= 2 * second
                      : top.latin   ? top.confidence >= 50 && top.confidence >= 3 * second
                                    : top.confidence >= 30 && top.confidence >= 2 * second;
    if (sure)
        return chosen(top);
    for (const Group& group : groups) {
        if (hasPrior(group))
            return prior;
    }
    if (!top.multiByte && !top.latin && top.confidence >= 20 && top.confidence >= 2 * second)
        return chosen(top);
    return fallback;
}

bool CueCodePage::isRatherIn(QByteArrayView field, const QByteArray& codePage, bool mostlyInIt)
{
    // A code page named by the user that is none of the candidates is judged as a Western one.
    const Candidate* candidate =
        std::find_if(std::begin(candidates), std::end(candidates),
                     [&](const Candidate& c) { return codePage == c.name; });
    const Candidate& rules = candidate == std::end(candidates) ? candidates[0] : *candidate;
    bool clean = false;
    const Shape shape = shapeOf(decoded(field, codePage, &clean), rules);
    if (!clean || shape.words == 0 || shape.odd > 0)
        return false;
    return mostlyInIt || shapeOf(QString::fromUtf8(field), candidates[0]).odd > 0;
}

QByteArray CueCodePage::forSheet(const std::vector<Field>& fields, const QDir& folder)
{
    const QByteArray named = qgetenv(variable).trimmed();
    if (!named.isEmpty() && QStringDecoder(named.constData()).isValid())
        return named;
    return guess(fields, folder, QLocale::system());
}

QString CueCodePage::namedProblem()
{
    const QByteArray named = qgetenv(variable).trimmed();
    if (named.isEmpty() || QStringDecoder(named.constData()).isValid())
        return {};
    return QStringLiteral("%1=%2 names no code page known here: each sheet's code page is guessed")
        .arg(QLatin1String(variable), QString::fromLocal8Bit(named));
}
