#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

// The player window's media player component: the CD audio device as the rest of the program
// sees it. It plays the disc digitally (read from the drive or image, sent to the sound server),
// and keeps the classic CD audio contract: TMSF positions, the playing / paused / other modes,
// "No MCI device open" for a command on a closed device, and no other device errors reported.
//
// Everything here is called on the user-interface thread; the engine's own threads never call
// back into it directly.
class CdAudioPlayer : public QObject
{
    Q_OBJECT

public:
    enum class Mode { NotReady, Stopped, Playing, Paused, Open };
    Q_ENUM(Mode)

    explicit CdAudioPlayer(QObject* parent = nullptr);
    ~CdAudioPlayer() override; // closes a device still open, ignoring the result

    // Which drive or image to open: a device file, a .cue or a .toc. Empty means the system's
    // default CD drive.
    void setDeviceName(const QString& deviceName);
    QString deviceName() const;

    // Opens the device shareable with the TMSF time format. Raises EMCIDeviceError with the
    // system's text for the failure, or "Unknown error code".
    void Open();

    // Each raises EMCIDeviceError("No MCI device open") when the device is not open; other
    // device errors are not reported.
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void Previous();
    void Next();

    void Close();

    // Position heard now, in TMSF: track in the low byte, then minutes, seconds, frames (minutes
    // and seconds from the start of the track). 0 when the device cannot report one.
    uint32_t Position() const;

    Mode mode() const;
    bool isOpen() const;

    bool AutoRewind = true;

signals:
    // Emitted on the UI thread when the mode changes by itself (end of disc, disc removed...).
    void modeChanged(CdAudioPlayer::Mode mode);

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};
