// SPDX-License-Identifier: GPL-3.0-or-later
// The de-emphasis filter against the analogue curve, and the reader's stage that runs it on the
// tracks mastered with pre-emphasis only.
#include "player/cd_audio/common/disctoc.h"
#include "player/cd_audio/common/playplan.h"
#include "player/cd_audio/deemphasis.h"
#include "player/cd_audio/deemphasisstage.h"

#include <QTest>
#include <QtEndian>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {
constexpr double rate = 44100;
constexpr int sectorFrames = 588;

// The CD de-emphasis as the analogue circuit has it: time constants 50 us and 15 us.
double analogueDb(double hz)
{
    const double w = 2 * std::numbers::pi * hz;
    return 10 * std::log10((1 + std::pow(w * 15e-6, 2)) / (1 + std::pow(w * 50e-6, 2)));
}

// Stereo frames of a tone at `hz` (the right channel a quarter cycle on) plus seeded noise.
std::vector<int16_t> tone(double hz, size_t frames, double amplitude, int noise = 0)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> spread(-noise, noise);
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / rate;
        samples[2 * i] = int16_t(std::lround(amplitude * std::sin(phase)) + spread(random));
        samples[2 * i + 1] = int16_t(std::lround(amplitude * std::cos(phase)) + spread(random));
    }
    return samples;
}

// The amplitude of the component at `hz` in one channel over [from, to) frames.
double amplitudeAt(const std::vector<int16_t>& samples, int channel, double hz, size_t from,
                   size_t to)
{
    std::complex<double> sum;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[2 * i + size_t(channel)]) *
               std::polar(1.0, -2 * std::numbers::pi * hz * double(i) / rate);
    return 2 * std::abs(sum) / double(to - from);
}

int largestStep(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    int largest = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
        for (int c = 0; c < 2; ++c)
            largest = std::max(
                largest, std::abs(samples[2 * i + size_t(c)] - samples[2 * (i - 1) + size_t(c)]));
    }
    return largest;
}

QByteArray littleEndian(const std::vector<int16_t>& samples)
{
    QByteArray bytes(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], bytes.data() + i * 2);
    return bytes;
}

std::vector<int16_t> fromLittleEndian(const QByteArray& bytes)
{
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<int16_t>(bytes.constData() + i * 2);
    return samples;
}
} // namespace

class TestDeEmphasis : public QObject
{
    Q_OBJECT

private slots:
    void followsTheAnalogueCurve_data()
    {
        QTest::addColumn<double>("hz");
        for (double hz : {100.0, 1000.0, 5000.0, 10000.0, 16000.0})
            QTest::addRow("%g Hz", hz) << hz;
    }
    void followsTheAnalogueCurve()
    {
        QFETCH(double, hz);
        constexpr size_t frames = 44100;
        std::vector<int16_t> samples = tone(hz, frames, 16000);
        const std::vector<int16_t> input = samples;
        DeEmphasis filter;
        for (size_t at = 0; at < frames; at += sectorFrames)
            filter.process(samples.data() + 2 * at, std::min<size_t>(sectorFrames, frames - at));
        for (int channel = 0; channel < 2; ++channel) {
            // From a tenth of a second in, long after the filter has settled.
            const double gain = amplitudeAt(samples, channel, hz, frames / 10, frames) /
                                amplitudeAt(input, channel, hz, frames / 10, frames);
            const double db = 20 * std::log10(gain);
            QVERIFY2(
                std::abs(db - analogueDb(hz)) <= 0.5,
                qPrintable(QStringLiteral("%1 dB, the curve %2 dB").arg(db).arg(analogueDb(hz))));
        }
    }

    // State carries over from call to call: any split of the audio gives the same output.
    void splitsMakeNoDifference()
    {
        constexpr size_t frames = 20000;
        std::vector<int16_t> whole = tone(3000, frames, 12000, 800);
        std::vector<int16_t> pieces = whole;
        DeEmphasis().process(whole.data(), frames);
        DeEmphasis filter;
        std::mt19937 random(3);
        for (size_t at = 0; at < frames;) {
            const size_t count = std::min<size_t>(frames - at, random() % 1500);
            filter.process(pieces.data() + 2 * at, count);
            at += count;
        }
        QVERIFY(whole == pieces);
    }

    // Full-scale steps: the output moves steadily towards each new level and lands on it exactly,
    // rounded and clipped to 16 bits without wrapping round.
    void fullScaleStepsLandOnTheRails()
    {
        constexpr size_t half = 64;
        std::vector<int16_t> samples;
        for (int level : {32767, -32768, 32767, -32768, 0, 32767})
            samples.insert(samples.end(), half * 2, int16_t(level));
        const std::vector<int16_t> input = samples;
        DeEmphasis filter;
        filter.process(samples.data(), samples.size() / 2);
        for (size_t i = 2; i < samples.size(); ++i) {
            const int target = input[i];
            const int before = samples[i - 2];
            // Between where it was and where it is going.
            QVERIFY2(std::min(before, target) <= samples[i] &&
                         samples[i] <= std::max(before, target),
                     qPrintable(QString::number(i / 2)));
            if (i / 2 % half >= half / 2)
                QCOMPARE(samples[i], input[i]);
        }
    }

    // The reader's stage: plain tracks pass bit for bit, each stretch of marked tracks is filtered
    // as one, and the changes between the two make no step the signal does not make itself.
    void stageFiltersMarkedTracksOnly_data()
    {
        QTest::addColumn<QList<int>>("kinds"); // per track: 0 plain, 1 marked, 2 data
        QTest::addColumn<int64_t>("startFrame");
        QTest::newRow("plain, marked, plain") << QList<int>{0, 1, 0} << int64_t(0);
        QTest::newRow("marked, plain") << QList<int>{1, 0} << int64_t(0);
        QTest::newRow("plain, marked") << QList<int>{0, 1} << int64_t(0);
        QTest::newRow("marked, marked, plain") << QList<int>{1, 1, 0} << int64_t(0);
        QTest::newRow("plain, data, marked, plain") << QList<int>{0, 2, 1, 0} << int64_t(0);
        QTest::newRow("from inside a marked track")
            << QList<int>{0, 1, 0} << int64_t(300 * sectorFrames + 123 * sectorFrames + 77);
        QTest::newRow("all plain") << QList<int>{0, 0} << int64_t(0);
    }
    void stageFiltersMarkedTracksOnly()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(int64_t, startFrame);
        constexpr int trackSectors = 300;
        DiscToc toc;
        for (int i = 0; i < kinds.size(); ++i) {
            DiscToc::Track track;
            track.number = i + 1;
            track.startLsn = i * trackSectors;
            track.audio = kinds[i] != 2;
            track.preEmphasis = kinds[i] == 1;
            toc.tracks.push_back(track);
        }
        toc.leadOutLsn = int(kinds.size()) * trackSectors;
        const std::vector<int16_t> disc =
            tone(3000, size_t(toc.lengthFrames()), 12000, 300); // one tone across all tracks
        const PlayPlan plan(toc, startFrame);

        // The run as the reader hands it over: to the next sector boundary, then 25 sectors at a
        // time.
        std::vector<int16_t> run;
        std::vector<bool> marked;
        for (const PlayPlan::Span& span : plan.spans()) {
            run.insert(run.end(), disc.begin() + span.begin * 2, disc.begin() + span.end * 2);
            for (int64_t f = span.begin; f < span.end; ++f)
                marked.push_back(toc.tracks[size_t(toc.trackIndexAt(f))].preEmphasis);
        }
        QByteArray pcm = littleEndian(run);
        DeEmphasisStage stage(plan);
        qsizetype at = 0;
        qsizetype piece = (sectorFrames - startFrame % sectorFrames) * 4;
        while (at < pcm.size()) {
            const qsizetype bytes = std::min(piece, pcm.size() - at);
            stage.apply(pcm.data() + at, size_t(bytes));
            at += bytes;
            piece = 25 * sectorFrames * 4;
        }
        const std::vector<int16_t> out = fromLittleEndian(pcm);

        for (size_t f = 0; f < marked.size(); ++f) {
            if (!marked[f])
                QVERIFY2(out[2 * f] == run[2 * f] && out[2 * f + 1] == run[2 * f + 1],
                         qPrintable(QStringLiteral("plain frame %1 changed").arg(f)));
        }
        // Each marked stretch is the filter run over it alone, but for the fades where plain
        // sound comes before or after it.
        for (size_t begin = 0; begin < marked.size();) {
            if (!marked[begin]) {
                ++begin;
                continue;
            }
            size_t end = begin;
            while (end < marked.size() && marked[end])
                ++end;
            std::vector<int16_t> alone(run.begin() + begin * 2, run.begin() + end * 2);
            DeEmphasis().process(alone.data(), end - begin);
            const size_t from = begin + (begin > 0 ? DeEmphasisStage::fadeFrames : 0);
            const size_t to = end - (end < marked.size() ? DeEmphasisStage::fadeFrames : 0);
            QVERIFY(std::equal(alone.begin() + (from - begin) * 2, alone.begin() + (to - begin) * 2,
                               out.begin() + from * 2));
            const double db = 20 * std::log10(amplitudeAt(out, 0, 3000, from, to) /
                                              amplitudeAt(run, 0, 3000, from, to));
            QVERIFY2(std::abs(db - analogueDb(3000)) <= 0.5, qPrintable(QString::number(db)));
            begin = end;
        }
        // No click: within 2 % of the largest step the plain signal makes itself.
        const int own = largestStep(run, 0, marked.size());
        const int heard = largestStep(out, 0, marked.size());
        QVERIFY2(heard <= own + own / 50,
                 qPrintable(QStringLiteral("step %1, the signal's own %2").arg(heard).arg(own)));
    }
};

QTEST_GUILESS_MAIN(TestDeEmphasis)
#include "test_deemphasis.moc"
