// SPDX-License-Identifier: GPL-3.0-or-later
// The CD audio device in front of a drive that does what the test says: the cases disc images
// cannot show.
#include "player/cd_audio/cdaudioplayer.h"
#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/common/tmsf.h"
#include "player/cd_audio/discreader.h"
#include "tests/cd_audio/scripteddrive.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Mode = CdAudioPlayer::Mode;
using DiscChange = CdAudioPlayer::DiscChange;
constexpr int64_t second = CdAudioFormat::framesPerSecond;

struct Player
{
    ScriptedDrive* drive;
    std::unique_ptr<CdAudioPlayer> player;
};
Player makePlayer()
{
    auto drive = std::make_unique<ScriptedDrive>();
    ScriptedDrive* raw = drive.get();
    auto player = std::make_unique<CdAudioPlayer>(std::move(drive));
    return {raw, std::move(player)};
}
// The device looks at the disc at most once a second.
void waitForMediaPoll()
{
    QTest::qWait(1100);
}

Tmsf positionOf(const CdAudioPlayer& player)
{
    return Tmsf::fromValue(player.Position());
}

// Everything the device announces, in order.
struct Announcements
{
    explicit Announcements(CdAudioPlayer* player)
        : modes(player, &CdAudioPlayer::modeChanged), discs(player, &CdAudioPlayer::discChanged),
          tracks(player, &CdAudioPlayer::trackChanged), seeks(player, &CdAudioPlayer::seeked)
    {
    }
    QList<Mode> modeList() const
    {
        QList<Mode> list;
        for (const QList<QVariant>& args : modes)
            list << args.at(0).value<Mode>();
        return list;
    }
    QList<DiscChange> discList() const
    {
        QList<DiscChange> list;
        for (const QList<QVariant>& args : discs)
            list << args.at(0).value<DiscChange>();
        return list;
    }
    QList<int> trackList() const
    {
        QList<int> list;
        for (const QList<QVariant>& args : tracks)
            list << args.at(0).toInt();
        return list;
    }
    QSignalSpy modes, discs, tracks, seeks;
};
} // namespace

class TestScriptedDrive : public QObject
{
    Q_OBJECT

private slots:
    void withoutDisc_data()
    {
        QTest::addColumn<CdDrive::Status>("status");
        QTest::addColumn<Mode>("mode");
        QTest::newRow("no disc") << CdDrive::Status::NoDisc << Mode::NotReady;
        QTest::newRow("tray open") << CdDrive::Status::TrayOpen << Mode::Open;
        QTest::newRow("not ready") << CdDrive::Status::NotReady << Mode::NotReady;
    }
    void withoutDisc()
    {
        QFETCH(CdDrive::Status, status);
        QFETCH(Mode, mode);
        auto [drive, player] = makePlayer();
        drive->setStatus(status);
        player->Open(); // the device is the drive: it opens without a disc
        QVERIFY(player->isOpen());
        QCOMPARE(player->mode(), mode);
        // Commands have no effect, and there is no position.
        player->Play();
        player->Next();
        player->Previous();
        player->Pause();
        player->Stop();
        player->Rewind();
        QCOMPARE(player->mode(), mode);
        QCOMPARE(player->Position(), 0u);
        QCOMPARE(player->Length(), 0u);
        QVERIFY(drive->readStarts().empty());
    }

    void discPutInLaterIsFound()
    {
        auto [drive, player] = makePlayer();
        player->Open();
        QCOMPARE(player->mode(), Mode::NotReady);
        QSignalSpy modes(player.get(), &CdAudioPlayer::modeChanged);
        drive->insert(ScriptedDrive::disc(3, 750));
        waitForMediaPoll();
        QCOMPARE(player->Position(), 1u); // track 1, 00:00
        QVERIFY(modes.wait(1000) || modes.count() == 1);
        QCOMPARE(player->mode(), Mode::Stopped);
        QCOMPARE(player->trackCount(), 3);
        player->Play();
        QCOMPARE(player->mode(), Mode::Playing);
        QVERIFY(QTest::qWaitFor([&] { return !drive->readStarts().empty(); }, 2000));
        QCOMPARE(drive->readStarts().front(), 0);
        player->Stop();
        QCOMPARE(player->mode(), Mode::Stopped);
    }

    void driveRefusingToResumePlaysOn()
    {
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(2, 750));
        player->Open();
        drive->setRefusesResume(true);
        player->Play();
        QVERIFY(QTest::qWaitFor([&] { return (player->Position() >> 16 & 0xff) >= 1; }, 5000));
        player->Pause();
        QCOMPARE(player->mode(), Mode::Paused);
        const uint32_t pausedAt = player->Position();
        player->Pause(); // refused: plays instead, from where it paused
        QCOMPARE(player->mode(), Mode::Playing);
        QVERIFY(QTest::qWaitFor([&] { return drive->readStarts().size() >= 2; }, 2000));
        const int resumedFrom = drive->readStarts().back();
        const int pausedSector = int((pausedAt >> 16 & 0xff) * 75 + (pausedAt >> 24));
        QVERIFY2(resumedFrom == pausedSector,
                 qPrintable(QStringLiteral("%1 vs %2").arg(resumedFrom).arg(pausedSector)));
        player->Stop();
    }

    // PAWS keeps what was read: PAWS again plays on from memory, without reading the disc again.
    void pauseKeepsItsAudio()
    {
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(2, 750));
        player->Open();
        player->Play();
        QVERIFY(QTest::qWaitFor([&] { return positionOf(*player).seconds >= 2; }, 5000));
        player->Pause();
        QCOMPARE(player->mode(), Mode::Paused);
        const uint32_t pausedAt = player->Position();
        const size_t reads = drive->readStarts().size();
        QTest::qWait(1200);
        QCOMPARE(player->Position(), pausedAt);
        player->Pause();
        QCOMPARE(player->mode(), Mode::Playing);
        QVERIFY(QTest::qWaitFor([&] { return player->Position() != pausedAt; }, 3000));
        QVERIFY(positionOf(*player).sectorsIntoTrack() >=
                Tmsf::fromValue(pausedAt).sectorsIntoTrack());
        QCOMPARE(drive->readStarts().size(), reads);
        // A seek while paused lets the kept audio go: play goes on from the new place.
        player->Pause();
        player->Seek(2, 3 * second);
        player->Pause();
        QVERIFY(QTest::qWaitFor([&] { return drive->readStarts().size() > reads; }, 2000));
        QCOMPARE(drive->readStarts().back(), 750 + 3 * 75);
        player->Stop();
    }

    // A read no longer wanted gives up at the next sector: NEXT goes on to the new track without
    // waiting for the rest of the old read.
    void readNoLongerWantedGivesUpBetweenSectors()
    {
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(3, 750));
        player->Open();
        drive->setSectorTime(std::chrono::milliseconds(200)); // a read of 25 sectors: 5 s
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(drive->isReading(), 2000);
        player->Next();
        QTRY_COMPARE_WITH_TIMEOUT(drive->readStarts().back(), 750, 10000);
        QCOMPARE(drive->abandonedReads(), 1);
        drive->setSectorTime(std::chrono::milliseconds(0));
        player->Stop();
    }

    // Close does not wait for a read that cannot give up (one of paranoia's steps): the reader
    // closes the drive itself once the read returns.
    void closeLeavesALongReadToEndByItself()
    {
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(3, 750));
        player->Open();
        drive->setSectorTime(std::chrono::milliseconds(200), true);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(drive->isReading(), 2000);
        player->Close();
        QVERIFY(!player->isOpen());
        QVERIFY(drive->isReading());
        QCOMPARE(drive->closes(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(drive->closes(), 1, 10000);
        // Open again: the drive is the device's once more.
        drive->setSectorTime(std::chrono::milliseconds(0));
        player->Open();
        QCOMPARE(player->mode(), Mode::Stopped);
        player->Close();
        QCOMPARE(drive->closes(), 2);
    }

    // A read that cannot give up is still under way when the device is closed and then destroyed
    // (a drive stalled in the kernel): the device's end waits for the reader a while, and one
    // still reading past that is left to end by itself, holding the drive until it does.
    void destroyedDeviceWaitsForItsReaderAWhile_data()
    {
        QTest::addColumn<int>("readMs");
        QTest::addColumn<bool>("goneWithTheDevice");
        QTest::newRow("read ends while the device ends") << 1000 << true;
        QTest::newRow("read stalled past the device's end") << 6000 << false;
    }
    void destroyedDeviceWaitsForItsReaderAWhile()
    {
        QFETCH(int, readMs);
        QFETCH(bool, goneWithTheDevice);
        auto [drive, player] = makePlayer();
        const std::shared_ptr<const std::atomic<bool>> gone = drive->gone();
        drive->insert(ScriptedDrive::disc(3, 750));
        player->Open();
        drive->setSectorTime(std::chrono::milliseconds(readMs / DiscReader::sectorsPerRead), true);
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(drive->isReading(), 2000);
        player->Close();
        QVERIFY(drive->isReading());
        player.reset();
        QCOMPARE(gone->load(), goneWithTheDevice);
        // Left behind, the reader closes the drive and lets it go once its read returns.
        QTRY_VERIFY_WITH_TIMEOUT(gone->load(), readMs + 5000);
    }

    void ejectedWhilePlayingStops()
    {
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(2, 750));
        player->Open();
        drive->ejectAfterReading(100);
        QSignalSpy modes(player.get(), &CdAudioPlayer::modeChanged);
        player->Play();
        QVERIFY(modes.wait(10000));
        QCOMPARE(player->mode(), Mode::Stopped);
        // The lost disc shows at the next look at the drive.
        drive->setStatus(CdDrive::Status::TrayOpen);
        waitForMediaPoll();
        QCOMPARE(player->Position(), 0u);
        QCOMPARE(player->mode(), Mode::Open);
    }

    // The drive is looked at on the device's own time, without anyone reading the position,
    // and what changed is said: the disc put in, taken out, another put in.
    void discChangesAreAnnounced()
    {
        auto [drive, player] = makePlayer();
        player->Open();
        Announcements said(player.get());
        drive->insert(ScriptedDrive::disc(3, 750));
        QTRY_COMPARE_WITH_TIMEOUT(said.discList(), QList<DiscChange>{DiscChange::Inserted}, 2500);
        QCOMPARE(said.modeList(), QList<Mode>{Mode::Stopped});
        QCOMPARE(said.trackList(), QList<int>{1});
        QCOMPARE(player->trackCount(), 3);

        drive->setStatus(CdDrive::Status::TrayOpen);
        QTRY_COMPARE_WITH_TIMEOUT(said.discList().size(), 2, 2500);
        QCOMPARE(said.discList().last(), DiscChange::Removed);
        QCOMPARE(said.modeList().last(), Mode::Open);
        QCOMPARE(said.trackList().last(), 0);

        drive->insert(ScriptedDrive::disc(3, 750));
        QTRY_COMPARE_WITH_TIMEOUT(said.discList().size(), 3, 2500);
        drive->insert(ScriptedDrive::disc(5, 300));
        QTRY_COMPARE_WITH_TIMEOUT(said.discList().size(), 4, 2500);
        QCOMPARE(said.discList().last(), DiscChange::Replaced);
        QCOMPARE(player->trackCount(), 5);
        QCOMPARE(said.seeks.count(), 0);
    }

    // At most once a second, never while playing, and reading the device never looks.
    void theDriveIsLookedAtOnceASecondWhileNotPlaying()
    {
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(2, 750));
        player->Open();
        int looks = drive->mediaChecks();
        for (int i = 0; i < 1000; ++i) {
            (void)player->Position();
            (void)player->mode();
            (void)player->toc();
        }
        QCOMPARE(drive->mediaChecks(), looks);
        QTest::qWait(3300);
        const int stoppedLooks = drive->mediaChecks() - looks;
        QVERIFY2(stoppedLooks >= 2 && stoppedLooks <= 4, qPrintable(QString::number(stoppedLooks)));

        player->Play();
        QCOMPARE(player->mode(), Mode::Playing);
        looks = drive->mediaChecks();
        QTest::qWait(2500);
        QCOMPARE(drive->mediaChecks(), looks);
        player->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(drive->mediaChecks() > looks, 2500);
    }

    // Each command says what it changed, once, and nothing else: the mode, the track, a move.
    void commandsAnnounceWhatTheyChange_data()
    {
        QTest::addColumn<bool>("playing"); // else stopped at the start of the disc
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<Mode>>("modes");
        QTest::addColumn<QList<int>>("tracks");
        QTest::addColumn<bool>("seeked");
        const QList<Mode> none;
        const QList<int> same;
        QTest::newRow("PLAY") << false << "PLAY" << QList<Mode>{Mode::Playing} << same << false;
        QTest::newRow("PAWS, playing")
            << true << "PAWS" << QList<Mode>{Mode::Paused} << same << false;
        QTest::newRow("STOP, playing")
            << true << "STOP" << QList<Mode>{Mode::Stopped} << same << true;
        QTest::newRow("NEXT, playing") << true << "NEXT" << none << QList<int>{2} << true;
        QTest::newRow("NEXT, stopped") << false << "NEXT" << none << QList<int>{2} << true;
        QTest::newRow("PREV, playing") << true << "PREV" << none << same << true;
        QTest::newRow("seek in the track") << true << "seek 1 5" << none << same << true;
        QTest::newRow("seek past the track")
            << true << "seek 1 11" << none << QList<int>{2} << true;
        QTest::newRow("seek past the disc, playing")
            << true << "seek 3 11" << QList<Mode>{Mode::Stopped} << QList<int>{3} << true;
        QTest::newRow("seek past the disc, stopped")
            << false << "seek 3 11" << none << QList<int>{3} << true;
        QTest::newRow("seek, another track")
            << false << "seek 3 4" << none << QList<int>{3} << true;
    }

    void commandsAnnounceWhatTheyChange()
    {
        QFETCH(bool, playing);
        QFETCH(QString, command);
        QFETCH(QList<Mode>, modes);
        QFETCH(QList<int>, tracks);
        QFETCH(bool, seeked);
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(3, 750)); // three tracks of 10 s
        player->Open();
        if (playing) {
            player->Play();
            QVERIFY(QTest::qWaitFor([&] { return positionOf(*player).seconds >= 2; }, 5000));
        }
        Announcements said(player.get());
        if (command == "PLAY")
            player->Play();
        else if (command == "PAWS")
            player->Pause();
        else if (command == "STOP") {
            player->Stop();
            player->Rewind();
        } else if (command == "NEXT")
            player->Next();
        else if (command == "PREV")
            player->Previous();
        else // "seek TRACK SECONDS"
            player->Seek(command.section(' ', 1, 1).toInt(),
                         command.section(' ', 2, 2).toInt() * second);
        QCOMPARE(said.modeList(), modes);
        QCOMPARE(said.trackList(), tracks);
        QCOMPARE(said.seeks.count(), seeked ? 1 : 0);
        QCOMPARE(said.discs.count(), 0);
        if (seeked)
            QCOMPARE(said.seeks.first().at(0).value<uint32_t>(), player->Position());
        QTest::qWait(1200); // nothing more comes of it
        QCOMPARE(said.modes.count(), modes.size());
        QCOMPARE(said.tracks.count(), tracks.size());
        QCOMPARE(said.seeks.count(), seeked ? 1 : 0);
        player->Stop();
    }

    // Where a seek lands: the position it gives, playing or not, and what play does next.
    void seekLandsWhereAsked_data()
    {
        QTest::addColumn<Mode>("before");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<Mode>("after");
        QTest::addColumn<uint32_t>("position"); // TMSF, read right after the seek
        QTest::newRow("stopped, into track 1")
            << Mode::Stopped << 1 << 7 << Mode::Stopped << Tmsf{1, 0, 7, 0}.value();
        QTest::newRow("paused, into track 2")
            << Mode::Paused << 2 << 3 << Mode::Paused << Tmsf{2, 0, 3, 0}.value();
        QTest::newRow("stopped, before the start")
            << Mode::Stopped << 2 << -4 << Mode::Stopped << Tmsf{2, 0, 0, 0}.value();
        QTest::newRow("paused, past track 1")
            << Mode::Paused << 1 << 12 << Mode::Paused << Tmsf{2, 0, 0, 0}.value();
        QTest::newRow("paused, past the disc")
            << Mode::Paused << 3 << 10 << Mode::Stopped << Tmsf{3, 0, 10, 0}.value();
        QTest::newRow("stopped, no such track")
            << Mode::Stopped << 4 << 1 << Mode::Stopped << Tmsf{1, 0, 0, 0}.value();
    }

    void seekLandsWhereAsked()
    {
        QFETCH(Mode, before);
        QFETCH(int, track);
        QFETCH(int, seconds);
        QFETCH(Mode, after);
        QFETCH(uint32_t, position);
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(3, 750));
        player->Open();
        if (before == Mode::Paused) {
            player->Play();
            player->Pause();
        }
        QCOMPARE(player->mode(), before);
        const size_t reads = drive->readStarts().size();
        player->Seek(track, seconds * second);
        QCOMPARE(player->mode(), after);
        QCOMPARE(player->Position(), position);
        QCOMPARE(drive->readStarts().size(), reads); // nothing plays until asked
        // Play resumes (PAWS) or starts (PLAY) from there; at the end of the disc it starts over.
        if (after == Mode::Paused)
            player->Pause();
        else
            player->Play();
        QCOMPARE(player->mode(), Mode::Playing);
        QVERIFY(QTest::qWaitFor([&] { return drive->readStarts().size() > reads; }, 2000));
        const Tmsf from = Tmsf::fromValue(position);
        const int expected = position == player->Length()
                                 ? 0
                                 : (from.track - 1) * 750 + int(from.sectorsIntoTrack());
        QCOMPARE(drive->readStarts().back(), expected);
        player->Stop();
    }

    // A mixed-mode disc: its data track comes first and is never played, so the start of the
    // medium is its first song, wherever play or the readout goes back to it.
    void mixedModeDiscStartsAtItsFirstSong_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("put in") << "put in";
        QTest::newRow("STOP after play") << "STOP";
        QTest::newRow("PLAY at the end of the disc") << "end";
    }
    void mixedModeDiscStartsAtItsFirstSong()
    {
        QFETCH(QString, how);
        auto [drive, player] = makePlayer();
        DiscToc toc = ScriptedDrive::disc(3, 300);
        toc.tracks[0].audio = false;
        drive->insert(toc);
        player->Open();
        const uint32_t firstSong = Tmsf{2, 0, 0, 0}.value();
        if (how == "STOP") {
            player->Seek(3, 2 * second);
            player->Play();
            QVERIFY(QTest::qWaitFor([&] { return positionOf(*player).seconds >= 3; }, 5000));
            player->Stop();
            player->Rewind(); // as the STOP command does
        } else if (how == "end") {
            player->Seek(3, 10 * second); // past the disc: stopped at its end
            QCOMPARE(player->Position(), player->Length());
        }
        if (how != "end")
            QCOMPARE(player->Position(), firstSong);
        const size_t reads = drive->readStarts().size();
        player->Play();
        QVERIFY(QTest::qWaitFor([&] { return drive->readStarts().size() > reads; }, 2000));
        QCOMPARE(drive->readStarts().back(), 300);
        QVERIFY(QTest::qWaitFor([&] { return player->Position() != 0; }, 2000));
        QCOMPARE(positionOf(*player).track, 2);
        player->Stop();
    }

    // NEXT and PREV go from song to song: a data track, first or last, is never their target.
    void nextAndPreviousPassDataTracksOver_data()
    {
        QTest::addColumn<bool>("dataFirst"); // else last
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("from");  // track, played from its start
        QTest::addColumn<int>("track"); // where the command lands
        QTest::newRow("NEXT on the last song, data after") << false << "NEXT" << 2 << 2;
        QTest::newRow("NEXT on the first song, data after") << false << "NEXT" << 1 << 2;
        QTest::newRow("PREV on the first song, data before") << true << "PREV" << 2 << 2;
        QTest::newRow("PREV on the last song, data before") << true << "PREV" << 3 << 2;
    }
    void nextAndPreviousPassDataTracksOver()
    {
        QFETCH(bool, dataFirst);
        QFETCH(QString, command);
        QFETCH(int, from);
        QFETCH(int, track);
        DiscToc toc = ScriptedDrive::disc(3, 300);
        toc.tracks[dataFirst ? 0 : 2].audio = false;
        auto [drive, player] = makePlayer();
        drive->insert(toc);
        player->Open();
        player->Seek(from, 0);
        player->Play();
        if (command == "NEXT")
            player->Next();
        else
            player->Previous();
        QCOMPARE(positionOf(*player).track, track);
        QCOMPARE(player->mode(), Mode::Playing);
        player->Stop();
    }

    // An Enhanced CD: two songs, then a data track in a second session, which starts 2 min 32 s
    // (lead-out, lead-in, pregap) after the last song ends. Play ends with the last song, and
    // the song is as long as its audio.
    void enhancedCdEndsWithItsLastSong()
    {
        constexpr int sessionGap = 11400;
        DiscToc toc = ScriptedDrive::disc(2, 300); // two songs of 4 s
        toc.tracks.push_back({3, 600 + sessionGap, false, {}, {}});
        toc.leadOutLsn = 600 + sessionGap + 3000;
        toc.endAudioBeforeSession(600 + sessionGap);
        auto [drive, player] = makePlayer();
        drive->insert(toc);
        player->Open();
        QCOMPARE(player->toc().trackEndFrame(1), 600 * 588);
        QSignalSpy modes(player.get(), &CdAudioPlayer::modeChanged);
        player->Seek(2, 2 * second);
        player->Play();
        // Stops by itself at the end of the song, not 2 min 32 s later.
        QTRY_COMPARE_WITH_TIMEOUT(player->mode(), Mode::Stopped, 15000);
        QCOMPARE(player->Position(), player->Length());
        QCOMPARE(modes.count(), 2); // playing, then stopped at the end
        // A seek past the song lands at the end of the disc too.
        player->Seek(2, 5 * second);
        QCOMPARE(player->Position(), player->Length());
    }

    // Only a data track that starts a later session after the songs ends them early.
    void sessionEndOfTheAudio_data()
    {
        QTest::addColumn<bool>("dataLast");
        QTest::addColumn<int>("lastSession");
        QTest::addColumn<int>("audioEnd");
        QTest::newRow("Enhanced CD") << true << 12000 << 600;
        QTest::newRow("one session") << true << 0 << 0;
        QTest::newRow("session start not after the songs") << true << 11000 << 0;
        QTest::newRow("songs last") << false << 12000 << 0;
    }
    void sessionEndOfTheAudio()
    {
        QFETCH(bool, dataLast);
        QFETCH(int, lastSession);
        QFETCH(int, audioEnd);
        DiscToc toc = ScriptedDrive::disc(3, 300);
        toc.tracks[2].startLsn = 12000;
        toc.leadOutLsn = 15000;
        toc.tracks[dataLast ? 2 : 0].audio = false;
        toc.endAudioBeforeSession(lastSession);
        QCOMPARE(toc.audioEndLsn, audioEnd);
        QCOMPARE(toc.trackEndFrame(1), int64_t(audioEnd ? audioEnd : 12000) * 588);
        QCOMPARE(toc.trackEndFrame(2), int64_t(15000) * 588);
    }

    // Playing on into the next track is said as the track starts to be heard.
    void playingOnAnnouncesTheNextTrack()
    {
        auto [drive, player] = makePlayer();
        drive->insert(ScriptedDrive::disc(3, 150)); // tracks of 2 s
        player->Open();
        Announcements said(player.get());
        Tmsf whenSaid;
        connect(player.get(), &CdAudioPlayer::trackChanged, player.get(),
                [&, device = player.get()] { whenSaid = positionOf(*device); });
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(said.trackList(), QList<int>{2}, 6000);
        QCOMPARE(whenSaid.track, 2);
        QVERIFY2(whenSaid.sectorsIntoTrack() <= 8, qPrintable(QString::number(whenSaid.frames)));
        QTRY_COMPARE_WITH_TIMEOUT(said.trackList(), (QList<int>{2, 3}), 4000);
        QCOMPARE(said.seeks.count(), 0);
        QCOMPARE(said.modeList(), QList<Mode>{Mode::Playing});
        player->Stop();
    }
};

QTEST_GUILESS_MAIN(TestScriptedDrive)
#include "test_scripteddrive.moc"
