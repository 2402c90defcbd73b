// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <pulse/pulseaudio.h>

class AudioRingBuffer;

// The sound output: one PulseAudio client (asynchronous API on its own threaded main loop; served
// by PulseAudio or PipeWire alike). A playback stream lives for one run of playback and takes the
// disc's audio untouched: 44100 Hz, 16-bit, stereo, no resampling, no scaling of samples here.
// Between runs there is no stream, so nothing wakes while stopped. The stream's volume is the
// server's (its slider in the desktop's mixer), which the player sets and follows.
//
// Once a run has started, the stream keeps seconds of audio in the server and lets it ask for two
// at a time, so the output's thread wakes about once a second while playing. Pausing corks the
// stream and keeps what it holds, so play goes on from memory at once; stopping corks and flushes
// it. Both are heard at once however long that buffer is, and the position comes from the
// server's latency-corrected clock. No wait for the server lasts more than about a second: a
// server that does not answer by then is taken as gone for the run, and the position heard is
// the clock carried on from its last answer.
class PulseOutput
{
public:
    // Every event names the run it belongs to (the generation given to startRun, 0 for none), so
    // that one arriving after its run has ended can be told apart and dropped.
    struct Events
    {                                                     // called on the output's own thread
        std::function<void(uint64_t generation)> drained; // the run's last sample was played
        std::function<void(uint64_t generation)> lost;    // no server, or the server went away
        std::function<void(uint64_t generation)> connected;
        // The stream's volume changed in the server (the mixer, or the server's own memory of it
        // for a new stream): see volume().
        std::function<void()> volumeChanged;
        // Each time the write callback has found the ring empty, before it waits for the reader:
        // tests force what the reader does at that moment.
        std::function<void()> ringFoundEmpty;
    };

    // What the stream has been given and how much of it is still on its way to the listener.
    struct Timing
    {
        int64_t writtenFrames = 0;
        int64_t latencyFrames = 0;
    };

    PulseOutput(AudioRingBuffer& ring, Events events);
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    void connect(); // starts connecting unless connected or connecting; returns at once
    bool isConnected() const;

    // Starts a stream for the ring's run `generation`; returns at once.
    void startRun(uint64_t generation);
    // Stops the run's sound (corked, flushed, then the stream removed) and returns how many of
    // its frames the server played: the place to go on from. Waits, within a bound.
    int64_t stopRun();
    // Corks the stream and keeps it with what it holds; the frames played so far, or nothing when
    // there is no playing stream or the server did not answer in time. Waits, within a bound.
    std::optional<int64_t> pauseRun();
    // Uncorks a stream kept by pauseRun; returns at once. False when the stream is gone.
    bool resumeRun();
    Timing timing() const;
    // Frames heard when the server was lost: the last timing, carried on by the time since.
    int64_t framesHeardAtLoss() const;
    // The buffer the server granted the current stream, once it plays.
    std::optional<pa_buffer_attr> grantedBuffer() const;

    // The volume of the stream, on the mixer's scale: 1.0 is the slider at 100 %, where the samples
    // are left untouched (the server's scale is cubic: 0.5 is -18.06 dB). Set, it holds for the
    // stream playing and every one after it, applied as soon as one exists; returns at once.
    // Nothing until it was set or the server told it.
    void setVolume(double volume);
    std::optional<double> volume() const;

    // From the reader thread, when the ring told it the output is waiting for data. Takes no
    // lock: it only wakes the output's thread, which then fills the stream.
    void dataArrived();
    // The same as a call the reader keeps: it shares the wake-up, so that a reader left to end by
    // itself may still make it after this output has gone (and then wakes no one).
    std::function<void()> dataArrivedCall() const;

    // Times the server found the stream empty mid-run and played silence: each one is heard as
    // a dropout, and each is also reported on stderr.
    int underruns() const { return m_underruns; }

private:
    struct FileDescriptor
    {
        int fd = -1;
        ~FileDescriptor();
    };
    struct MainloopDeleter
    {
        void operator()(pa_threaded_mainloop* loop) const;
    };
    struct ContextDeleter
    {
        void operator()(pa_context* context) const;
    };
    struct StreamDeleter
    {
        void operator()(pa_stream* stream) const;
    };
    struct IoEventDeleter
    {
        pa_mainloop_api* api; // set with the event
        void operator()(pa_io_event* event) const { api->io_free(event); }
    };

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onLatency(pa_stream* stream, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    static void onGrown(pa_stream* stream, int success, void* self);
    static void onDone(pa_stream* stream, int success, void* self);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t event,
                               uint32_t index, void* self);
    static void onSinkInputInfo(pa_context* context, const pa_sink_input_info* info, int last,
                                void* self);
    static void onVolumeSet(pa_context* context, int success, void* self);
    static void onWake(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
                       void* self);

    void createStream();
    void applyVolume();
    void askVolume();
    void fill();
    void noteTiming();
    using Deadline = std::chrono::steady_clock::time_point;
    static void onDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                           void* self);
    bool wait(pa_operation* operation, Deadline deadline);
    std::optional<int64_t> cork(Deadline deadline);
    int64_t heardByClock() const;
    void serverLost(const char* what);
    void streamFailed(const char* what);
    const char* contextError() const;

    AudioRingBuffer& m_ring;
    Events m_events;
    // The reader's wake-up for the output's thread.
    std::shared_ptr<FileDescriptor> m_wake = std::make_shared<FileDescriptor>();
    std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> m_loop; // null if it could not run
    std::unique_ptr<pa_io_event, IoEventDeleter> m_wakeEvent;      // all below guarded by the lock
    std::unique_ptr<pa_context, ContextDeleter> m_context;
    std::unique_ptr<pa_stream, StreamDeleter> m_stream;
    bool m_connected = false;
    bool m_failureLogged = false; // one warning for a lost server, not one per retry
    uint64_t m_generation = 0;    // the run the stream plays; 0 for none
    bool m_wantStream = false;
    bool m_draining = false;
    bool m_unanswered = false; // the server let a wait for the current stream run out
    int64_t m_written = 0;     // bytes given to the stream in this run
    bool m_grown = false;      // the stream's buffer has been asked to grow to its playing length
    int64_t m_lastHeard = 0;
    std::chrono::steady_clock::time_point m_lastHeardAt;
    std::atomic<int> m_underruns{0};
    std::optional<pa_volume_t> m_volume; // as set, or as the server last told it
    int m_volumeSetsUnanswered = 0;      // what the server tells meanwhile is already out of date
};
