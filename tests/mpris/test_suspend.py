# SPDX-License-Identifier: GPL-3.0-or-later
"""The computer does not suspend by itself while the player plays: the inhibition it asks of the
desktop, as the desktop's own services on a session bus of the test's own see it. The desktop
portal is the real one (xdg-desktop-portal with its GTK back-end, which hands the request on to
GNOME's session manager); the session manager, GNOME's screen saver and the power-management
service are stand-ins that record what they are asked (inhibitstandin.py)."""

import os
import signal
import subprocess
import sys
from contextlib import contextmanager
from pathlib import Path

import pytest

from emulateddrive import EmulatedDrive, audio_disc
from harness import DISCS, Player, Recorder, is_silent, wait_until
from reliability import PAWS, PLAY, QUIT, START_TIMEOUT, STOP, click, pause, started

SUSPEND = 4  # the flag of automatic suspend, in the portal and in GNOME's session manager
REASON = "Playing an audio CD"
STANDIN = Path(__file__).with_name("inhibitstandin.py")
# The portal and what it starts, as the bus starts them on a desktop.
PORTAL = {"org.freedesktop.portal.Desktop": "/usr/libexec/xdg-desktop-portal",
          "org.freedesktop.impl.portal.desktop.gtk": "/usr/libexec/xdg-desktop-portal-gtk",
          "org.freedesktop.impl.portal.PermissionStore": "/usr/libexec/xdg-permission-store"}
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
SECOND_OF_GRACE = 1.0  # the inhibition follows each change of play within a second
ONE_TRACK = DISCS / "one-track.cue"  # 5 s
GOOD_DISC = DISCS / "three-tracks.cue"
PLAYER_NAME = "org.mpris.MediaPlayer2.brolt_player"


class Desktop:
    """A session bus with only the desktop services named: "portal" (the real portal over GNOME's
    session manager and screen saver), "xfce portal" (the real portal on Xfce, whose back-end
    cannot hold off suspend, beside the power-management service), "session-manager" (GNOME's,
    with no portal),
    "power-management" (KDE's and Xfce's, with no portal), which answers after `delay_ms`,
    "idle portal" (the power-management service, and a portal the bus could start but no one
    has), or "none"."""

    def __init__(self, folder, kind, delay_ms=0):
        self.kind = kind
        services = Path(folder) / "services"
        services.mkdir(parents=True)
        config = Path(folder) / "bus.conf"
        config.write_text(BUS_CONFIG.format(services=services))
        env = dict(os.environ)
        if kind in ("portal", "idle portal", "xfce portal"):
            for name, program in PORTAL.items():
                (services / f"{name}.service").write_text(f"[D-BUS Service]\nName={name}\nExec={program}\n")
            # The portal takes the back-end the desktop's name calls for.
            env["XDG_CURRENT_DESKTOP"] = "XFCE" if kind == "xfce portal" else "GNOME"
        self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        self.address = self.bus.stdout.readline().strip()
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address}
        self.log = Path(folder) / "services.log"
        self.log.touch()
        self.standin = None
        standins = {"portal": ["session-manager", "screen-saver"], "idle portal": ["power-management"],
                    "xfce portal": ["power-management"], "none": []}.get(kind, [kind])
        if standins:
            self.standin = subprocess.Popen([sys.executable, str(STANDIN), str(self.log), *standins],
                                            env={**env, **self.env, "BROLT_INHIBIT_DELAY_MS": str(delay_ms)})
            wait_until(lambda: "ready" in self.log.read_text(), 10, what="the stand-in services")
        if kind in ("portal", "xfce portal"):
            # Running before the player plays, as on a desktop since log-in.
            for name in ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.gtk"):
                self.send("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.StartServiceByName",
                          f"string:{name}", "uint32:0")

    def send(self, destination, path, method, *args):
        return subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply", f"--dest={destination}", path,
                               method, *args], capture_output=True, text=True, timeout=30, check=True).stdout

    def owner(self, name):
        return self.send("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                         f"string:{name}").split('"')[1]

    def has_owner(self, name):
        out = self.send("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        f"string:{name}")
        return out.split()[-1] == "true"

    def status(self):
        out = self.send(PLAYER_NAME, "/org/mpris/MediaPlayer2",
                        "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                        "string:PlaybackStatus")
        return out.split('"')[1]

    def has_disc(self):
        out = self.send(PLAYER_NAME, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                        "string:org.mpris.MediaPlayer2.Player", "string:Metadata")
        return "/org/mpris/MediaPlayer2/TrackList/NoTrack" not in out

    def events(self):
        return [line.split(" ", 5) for line in self.log.read_text().splitlines() if line != "ready"]

    def inhibitions(self):
        """(service, id, flags, reason) of every inhibition granted."""
        return [(e[1], e[2], e[3], e[5]) for e in self.events() if e[0] == "inhibit"]

    def sender(self, cookie):
        return next(e[4] for e in self.events() if e[0] == "inhibit" and e[2] == cookie)

    def releases(self):
        """id: how it ended, "call" (the caller's release) or "vanished" (its connection closed)."""
        return {e[2]: e[3] for e in self.events() if e[0] == "release"}

    def held(self):
        ended = self.releases()
        return [i for i in self.inhibitions() if i[1] not in ended]

    def stop(self):
        for process in (self.standin, self.bus):
            if process and process.poll() is None:
                process.terminate()
                process.wait(timeout=10)


@pytest.fixture
def desktop(tmp_path, request):
    kind, delay_ms = request.param if isinstance(request.param, tuple) else (request.param, 0)
    desktop = Desktop(tmp_path / "desktop", kind, delay_ms)
    yield desktop
    desktop.stop()


class Running:
    def __init__(self, player, window, desktop):
        self.player, self.window, self.desktop = player, window, desktop

    def click(self, point):
        click(self.player, self.window, point)

    def held_within_grace(self):
        """The one inhibition held, within a second."""
        wait_until(lambda: self.desktop.held(), SECOND_OF_GRACE, what="an inhibition held")
        held = self.desktop.held()
        assert len(held) == 1, held
        return held[0]

    def released_within_grace(self, what):
        wait_until(lambda: not self.desktop.held(), SECOND_OF_GRACE, what=f"the inhibition released on {what}")


def on_bus(desktop):
    try:
        return desktop.owner(PLAYER_NAME)
    except subprocess.CalledProcessError:
        return None


@contextmanager
def program(desktop, disc=GOOD_DISC, env=None):
    with Player(disc, env={**(env or {}), **desktop.env}) as player:
        kind, window = started(player)
        assert kind == "player", player.stderr()
        # The player is on the bus once its window is up.
        wait_until(lambda: on_bus(desktop), START_TIMEOUT, what="the player on the bus")
        yield Running(player, window, desktop)


def end_by_click(point):
    def end(running):
        running.click(point)
    return end


def end_of_disc(running):
    # One track of 5 s: still held until the player says it stopped by itself.
    pause(3)
    assert running.desktop.held()
    wait_until(lambda: running.desktop.status() == "Stopped", 10, interval=0.1, what="the end of the disc")


def quit_by_click(running):
    running.click(QUIT)
    assert running.player.wait(START_TIMEOUT) == 0


def terminated(running):
    running.player.signal(signal.SIGTERM)
    assert running.player.wait(START_TIMEOUT) == 0


def killed(running):
    running.player.signal(signal.SIGKILL)
    running.player.wait(START_TIMEOUT)


# How play ends, and whether the program is still there afterwards.
ENDINGS = {"PAWS": (end_by_click(PAWS), True), "STOP": (end_by_click(STOP), True),
           "end of disc": (end_of_disc, True), "Quit": (quit_by_click, False), "SIGTERM": (terminated, False),
           "SIGKILL": (killed, False)}


@pytest.mark.parametrize("ending", ENDINGS)
@pytest.mark.parametrize("desktop", ["portal", "power-management", "session-manager"], indirect=True)
def test_suspend_is_inhibited_while_playing_and_released_when_play_ends(desktop, ending):
    end, lives_on = ENDINGS[ending]
    with program(desktop, ONE_TRACK) as running:
        pause(1)
        assert not desktop.inhibitions(), "inhibited before PLAY"
        running.click(PLAY)
        service, cookie, flags, reason = running.held_within_grace()
        assert reason == REASON
        if desktop.kind == "portal":
            # Asked of the portal, whose back-end asked GNOME's session manager.
            assert desktop.sender(cookie) == desktop.owner("org.freedesktop.impl.portal.desktop.gtk")
        else:
            assert desktop.sender(cookie) == desktop.owner(PLAYER_NAME)
        assert service == {"power-management": "power-management"}.get(desktop.kind, "session-manager")
        if service == "session-manager":
            assert flags == str(SUSPEND)  # suspend alone: the screen may still blank and lock
        end(running)
        running.released_within_grace(ending)
        # The program releases it itself, at exit too; only one that is gone leaves it to the
        # service, which drops it with the connection (the portal then asks for the release).
        vanished = ending == "SIGKILL" and desktop.kind != "portal"
        assert desktop.releases()[cookie] == ("vanished" if vanished else "call")
        if lives_on:
            pause(1.5)
            assert desktop.status() in ("Paused", "Stopped")
            assert len(desktop.inhibitions()) == 1 and not desktop.held()


@pytest.mark.parametrize("desktop", ["portal", "power-management"], indirect=True)
def test_one_inhibition_while_playing_none_while_paused_or_stopped(desktop):
    with program(desktop) as running:
        running.click(PLAY)
        first = running.held_within_grace()
        # PLAY again while playing does not stack another.
        running.click(PLAY)
        running.click(PLAY)
        pause(1)
        assert desktop.held() == [first] and len(desktop.inhibitions()) == 1
        running.click(PAWS)
        running.released_within_grace("PAWS")
        pause(1.5)
        assert desktop.status() == "Paused" and not desktop.held()
        running.click(PLAY)  # resumes
        second = running.held_within_grace()
        assert second != first
        running.click(STOP)
        running.released_within_grace("STOP")
        pause(1.5)
        assert desktop.status() == "Stopped" and len(desktop.inhibitions()) == 2 and not desktop.held()
        quit_by_click(running)
        assert len(desktop.inhibitions()) == 2 and not desktop.held()


# A service that answers only after a second: what the player wants when the answer comes is
# what it gets, with one inhibition at most.
@pytest.mark.parametrize("desktop", [("power-management", 1000)], indirect=True)
@pytest.mark.parametrize("clicks, held_at_the_end", [((PLAY, PAWS), False), ((PLAY, PAWS, PLAY), True)],
                         ids=["PLAY PAWS", "PLAY PAWS PLAY"])
def test_a_change_while_the_service_has_not_answered_yet(desktop, clicks, held_at_the_end):
    with program(desktop) as running:
        for point in clicks:
            running.click(point)
        wait_until(desktop.inhibitions, 5, what="the service's answer")
        if held_at_the_end:
            running.held_within_grace()
        else:
            running.released_within_grace("PAWS before the answer")
        pause(1.5)
        assert len(desktop.inhibitions()) == 1
        assert bool(desktop.held()) == held_at_the_end


# On Xfce the portal's back-end cannot hold off suspend: the portal grants the request at once
# and refuses it later, in the request's Response. The player takes that as a refusal and asks
# the power-management service that Xfce has.
@pytest.mark.parametrize("desktop", ["xfce portal"], indirect=True)
def test_a_portal_refusing_in_its_response_is_passed_over(desktop):
    with program(desktop, ONE_TRACK) as running:
        running.click(PLAY)
        service, cookie, _, reason = running.held_within_grace()
        assert (service, reason) == ("power-management", REASON)
        assert desktop.sender(cookie) == desktop.owner(PLAYER_NAME)
        assert desktop.has_owner("org.freedesktop.impl.portal.desktop.gtk"), "the portal was not asked"
        running.click(PAWS)
        running.released_within_grace("PAWS")
        assert desktop.releases()[cookie] == "call"


# A portal not running is not started: on a desktop that does not run one, the portal would hand
# the request to whatever back-end it finds, one that may not hold off suspend and still answer.
@pytest.mark.parametrize("desktop", ["idle portal"], indirect=True)
def test_a_portal_no_one_runs_is_left_alone(desktop):
    with program(desktop) as running:
        running.click(PLAY)
        service, _, _, _ = running.held_within_grace()
        assert service == "power-management"
        assert not desktop.has_owner("org.freedesktop.portal.Desktop")
        running.click(STOP)
        running.released_within_grace("STOP")


@pytest.mark.parametrize("desktop", ["none"], indirect=True)
def test_with_no_service_play_goes_on_without_a_word(desktop):
    with Recorder() as recorder, program(desktop) as running:
        for point, status in ((PLAY, "Playing"), (PAWS, "Paused"), (PLAY, "Playing"), (STOP, "Stopped"),
                              (PLAY, "Playing")):
            running.click(point)
            wait_until(lambda: desktop.status() == status, 5, what=status)
            heard_from = len(recorder.bytes_so_far())
            pause(1)
            assert is_silent(recorder.bytes_so_far()[heard_from:]) == (status != "Playing"), status
        quit_by_click(running)
        said = running.player.stderr()
        for word in ("nhibit", "portal", "PowerManagement", "SessionManager"):
            assert word not in said, said


# A disc taken out while it plays, or a drive that stops answering for good (every command fails
# in its transport): play stops (at once, or once the player gives the drive up) and the
# inhibition goes with it. The disc put in again, or the drive answering again, plays and inhibits
# as before.
@pytest.mark.parametrize("how", ["disc taken out", "drive stops answering"])
@pytest.mark.parametrize("desktop", ["portal"], indirect=True)
def test_a_disc_lost_while_playing_releases_it_when_play_stops(desktop, tmp_path, how):
    drive = EmulatedDrive(tmp_path / "drive")
    disc = audio_disc(track_seconds=(30, 3) if how == "drive stops answering" else (3, 3))
    drive.insert(disc)
    with Recorder() as recorder, program(desktop, drive.device, drive.env()) as running:
        wait_until(lambda: desktop.status() == "Stopped", START_TIMEOUT, what="the disc read")
        running.click(PLAY)
        running.held_within_grace()
        # Taken out once the drive plays, not while paranoia still reads ahead of the first sound.
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="the disc heard")
        if how == "disc taken out":
            drive.remove()
        else:
            drive.transport_errors("error")
        # The player gives a drive up after 20 s of failed reads.
        wait_until(lambda: desktop.status() == "Stopped", 40, interval=0.1, what=f"stopped, the {how}")
        running.released_within_grace(how)
        pause(1.5)
        assert len(desktop.inhibitions()) == 1 and not desktop.held()
        if how == "disc taken out":
            drive.insert(disc)
        else:
            drive.recover()
        wait_until(desktop.has_disc, 10, interval=0.2, what="the disc back")
        running.click(PLAY)
        running.held_within_grace()
        assert len(desktop.inhibitions()) == 2
