// The CD audio device in front of a drive that does what the test says: the cases disc images
// cannot show.
#include "player/cd_audio/cdaudioplayer.h"
#include "tests/cd_audio/scripteddrive.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Mode = CdAudioPlayer::Mode;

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
};

QTEST_GUILESS_MAIN(TestScriptedDrive)
#include "test_scripteddrive.moc"
