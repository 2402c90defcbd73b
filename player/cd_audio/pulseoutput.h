#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>

class AudioRingBuffer;

// The sound output: one PulseAudio client (asynchronous API on its own threaded main loop; served
// by PulseAudio or PipeWire alike). A playback stream lives for one run of playback and takes the
// disc's audio untouched: 44100 Hz, 16-bit, stereo, no resampling or volume of ours. Between runs
// there is no stream, so nothing wakes while stopped.
class PulseOutput
{
public:
    struct Events
    {                                                     // called on the output's own thread
        std::function<void(uint64_t generation)> drained; // the run's last sample was played
        std::function<void()> lost;                       // no server, or the server went away
        std::function<void()> connected;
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
    // Stops the run's sound (corked, then the stream removed) and returns how many of its frames
    // the server played: the place to go on from. Waits.
    int64_t stopRun();
    Timing timing() const;
    // Frames heard when the server was lost: the last timing, carried on by the time since.
    int64_t framesHeardAtLoss() const;

    void dataArrived(); // from the reader thread

    // Times the server found the stream empty mid-run and played silence: each one is heard as
    // a dropout, and each is also reported on stderr.
    int underruns() const { return m_underruns; }

private:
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

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onLatency(pa_stream* stream, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    static void onDone(pa_stream* stream, int success, void* self);

    void createStream();
    void fill();
    void noteTiming();
    void wait(pa_operation* operation);
    void dropStream();
    void serverLost();

    AudioRingBuffer& m_ring;
    Events m_events;
    std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> m_loop;
    std::unique_ptr<pa_context, ContextDeleter> m_context; // all below guarded by the loop's lock
    std::unique_ptr<pa_stream, StreamDeleter> m_stream;
    bool m_connected = false;
    uint64_t m_generation = 0; // the run the stream plays; 0 for none
    bool m_wantStream = false;
    bool m_draining = false;
    int64_t m_written = 0; // bytes given to the stream in this run
    int64_t m_lastHeard = 0;
    std::chrono::steady_clock::time_point m_lastHeardAt;
    std::atomic<bool> m_starved{false};
    std::atomic<int> m_underruns{0};
};
