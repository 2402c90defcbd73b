/*
 * Plays one run of audio at a time by moving samples from the ring buffer into a PulseAudio
 * playback stream. startRun() makes the stream at once, or leaves that to the context callback
 * when no server is connected yet. The server's write requests then lead to fill(), which pops the
 * run's data and starts a drain when the ring says the run is finished. When the ring is only
 * empty for now, a starved flag lets dataArrived() resume writing from the reader's side. The
 * stream and its counters are shared between callers and the main loop's thread under the loop's
 * lock, which the loop holds while it runs callbacks.
 */
#include "player/cd_audio/pulseoutput.h"

#include "player/cd_audio/audioringbuffer.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int rate = 44100;
constexpr int bytesPerFrame = 4;
// A few hundred milliseconds in the server: few wakeups, still a quick start and stop, and the
// clock stays exact through the stream's timing info.
constexpr pa_usec_t targetLength = 300 * PA_USEC_PER_MSEC;
constexpr pa_usec_t refillSize = 100 * PA_USEC_PER_MSEC; // the server asks for this much at a time
constexpr pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, rate, 2};

// Holds the loop's lock for a scope. The static callbacks below don't use it, as the loop's thread
// already has the lock when it calls them.
class MainloopLock
{
public:
    explicit MainloopLock(pa_threaded_mainloop* loop) : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_loop); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};
} // namespace

void PulseOutput::MainloopDeleter::operator()(pa_threaded_mainloop* loop) const
{
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseOutput::ContextDeleter::operator()(pa_context* context) const
{
    // Disconnecting changes the context's state; with the callback still set, our own teardown
    // would arrive in onContextState() as a lost server.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

void PulseOutput::StreamDeleter::operator()(pa_stream* stream) const
{
    // Callbacks go first, so that nothing reaches the output from a stream it has already let go
    // of.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY ||
        pa_stream_get_state(stream) == PA_STREAM_CREATING)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

PulseOutput::PulseOutput(AudioRingBuffer& ring, Events events)
    : m_ring(ring), m_events(std::move(events)), m_loop(pa_threaded_mainloop_new())
{
    pa_threaded_mainloop_set_name(m_loop.get(), "brolt-output");
    pa_threaded_mainloop_start(m_loop.get());
}

PulseOutput::~PulseOutput()
{
    {
        // The stream goes before the context it belongs to, both under the lock. The lock must be
        // released before the loop is stopped: stopping joins the loop's thread, which may need
        // the lock to finish.
        MainloopLock lock(m_loop.get());
        m_stream.reset();
        m_context.reset();
    }
    m_loop.reset();
}

void PulseOutput::connect()
{
    MainloopLock lock(m_loop.get());
    if (m_context) {
        const pa_context_state_t state = pa_context_get_state(m_context.get());
        // Good covers every state from connecting to ready, so a second call doesn't disturb an
        // attempt under way. A failed or ended context can't be used again and is replaced.
        if (PA_CONTEXT_IS_GOOD(state))
            return;
        m_stream.reset();
        m_context.reset();
    }
    m_context.reset(pa_context_new(pa_threaded_mainloop_get_api(m_loop.get()), "Brolt Player"));
    pa_context_set_state_callback(m_context.get(), onContextState, this);
    if (pa_context_connect(m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        serverLost();
}

bool PulseOutput::isConnected() const
{
    MainloopLock lock(m_loop.get());
    return m_connected;
}

void PulseOutput::onContextState(pa_context* context, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        output->m_connected = true;
        // A run asked for before the server was ready gets its stream here.
        if (output->m_wantStream && !output->m_stream)
            output->createStream();
        if (output->m_events.connected)
            output->m_events.connected();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        output->serverLost();
        break;
    default:
        break;
    }
    // Wakes wait(), whose operation may have been cancelled with the connection.
    pa_threaded_mainloop_signal(output->m_loop.get(), 0);
}

void PulseOutput::serverLost()
{
    // A first attempt that fails with no run wanted is not reported. m_wantStream stays set, so a
    // later connection can still make the stream.
    const bool wasInUse = m_connected || m_wantStream;
    m_connected = false;
    if (m_stream) {
        m_stream.reset();
    }
    if (wasInUse && m_events.lost)
        m_events.lost();
}

// Any stream of an earlier run is dropped and the counters start from zero. When not connected,
// connect() starts or leaves running an attempt, and m_wantStream makes onContextState() finish
// the job.
void PulseOutput::startRun(uint64_t generation)
{
    {
        MainloopLock lock(m_loop.get());
        m_stream.reset();
        m_generation = generation;
        m_wantStream = true;
        m_draining = false;
        m_written = 0;
        m_lastHeard = 0;
        m_lastHeardAt = std::chrono::steady_clock::now();
        m_starved = false;
        if (m_connected) {
            createStream();
            return;
        }
    }
    connect();
}

// Needs the loop's lock and a ready context. On failure m_stream is left null.
void PulseOutput::createStream()
{
    m_stream.reset(pa_stream_new(m_context.get(), "Audio CD", &sampleSpec, nullptr));
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream.get(), onStreamState, this);
    pa_stream_set_write_callback(m_stream.get(), onWrite, this);
    pa_stream_set_latency_update_callback(m_stream.get(), onLatency, this);
    pa_stream_set_underflow_callback(m_stream.get(), onUnderflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // 300 ms is 13230 frames or 52920 bytes. The 100 ms for prebuf and minreq is 17640 bytes, so
    // sound starts once a third of the target is there.
    attr.tlength = uint32_t(pa_usec_to_bytes(targetLength, &sampleSpec));
    attr.prebuf = uint32_t(pa_usec_to_bytes(refillSize, &sampleSpec));
    attr.minreq = uint32_t(pa_usec_to_bytes(refillSize, &sampleSpec));
    attr.fragsize = uint32_t(-1);
    // Interpolation gives a latency between the server's updates, and the automatic updates also
    // drive onLatency().
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream.get(), nullptr, &attr, flags, nullptr, nullptr) < 0)
        m_stream.reset();
}

void PulseOutput::onStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
        // The sink went away under us: as good as a lost server for this run.
        if (output->m_events.lost)
            output->m_events.lost();
    }
    pa_threaded_mainloop_signal(output->m_loop.get(), 0);
}

void PulseOutput::onWrite(pa_stream*, size_t, void* self)
{
    static_cast<PulseOutput*>(self)->fill();
}

// Runs under the loop's lock, from the loop's thread or from the reader through dataArrived(). If
// 17640 bytes are wanted and the ring gives 10000 and then nothing, 7640 stay open and the run is
// either finished or starved.
void PulseOutput::fill()
{
    if (!m_stream || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY || m_draining)
        return;
    size_t wanted = pa_stream_writable_size(m_stream.get());
    while (wanted >= size_t(bytesPerFrame)) {
        void* buffer = nullptr;
        size_t bytes = wanted;
        // May lower `bytes` below what was asked, hence the loop.
        if (pa_stream_begin_write(m_stream.get(), &buffer, &bytes) < 0 || !buffer)
            return;
        const size_t got = m_ring.pop(m_generation, static_cast<char*>(buffer), bytes);
        if (got == 0) {
            // A buffer that was begun must be written or cancelled.
            pa_stream_cancel_write(m_stream.get());
            break;
        }
        pa_stream_write(m_stream.get(), buffer, got, nullptr, 0, PA_SEEK_RELATIVE);
        m_written += int64_t(got);
        wanted -= got;
    }
    if (wanted < size_t(bytesPerFrame))
        return;
    if (m_ring.isFinished(m_generation)) {
        // Stops further writes and keeps onUnderflow() from counting the run's natural end.
        m_draining = true;
        if (pa_operation* op = pa_stream_drain(m_stream.get(), onDrained, this))
            pa_operation_unref(op);
    } else {
        m_starved = true; // the reader's next block writes on
    }
}

void PulseOutput::dataArrived()
{
    // Tested before locking, so a block that arrives while the stream has enough doesn't touch the
    // loop's lock.
    if (!m_starved.exchange(false))
        return;
    MainloopLock lock(m_loop.get());
    fill();
}

void PulseOutput::onDrained(pa_stream* stream, int success, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    // A drain cut short reports no success, and one from an earlier stream is ignored.
    if (success && stream == output->m_stream.get() && output->m_events.drained)
        output->m_events.drained(output->m_generation);
}

void PulseOutput::onDone(pa_stream*, int, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->m_loop.get(), 0);
}

void PulseOutput::onLatency(pa_stream*, void* self)
{
    static_cast<PulseOutput*>(self)->noteTiming();
}

void PulseOutput::onUnderflow(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    // Running empty after the run's last sample is the end of the disc, not a dropout.
    if (stream != output->m_stream.get() || output->m_draining)
        return;
    const int count = ++output->m_underruns;
    std::fprintf(stderr, "Sound output: the sound server ran out of audio (dropout %d)\n", count);
}

void PulseOutput::noteTiming()
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (!m_stream || pa_stream_get_latency(m_stream.get(), &latency, &negative) < 0)
        return;
    // 250000 µs is 11025 frames; with 44100 frames written, 33075 have been heard. The latency can
    // exceed what was written, hence the floor of zero below.
    const int64_t latencyFrames = negative ? 0 : int64_t(latency * rate / PA_USEC_PER_SEC);
    m_lastHeard = std::max<int64_t>(0, m_written / bytesPerFrame - latencyFrames);
    m_lastHeardAt = std::chrono::steady_clock::now();
}

// Takes over the operation's reference. Call it with the lock held and not from the loop's thread:
// waiting releases the lock so that the callbacks can run, and any signal may end it, so the state
// is checked again.
void PulseOutput::wait(pa_operation* operation)
{
    if (!operation)
        return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_loop.get());
    pa_operation_unref(operation);
}

int64_t PulseOutput::stopRun()
{
    MainloopLock lock(m_loop.get());
    m_wantStream = false;
    int64_t played = 0;
    if (m_stream && pa_stream_get_state(m_stream.get()) == PA_STREAM_READY) {
        // Corked first so that the read index stands still, then the timing is fetched afresh. The
        // lock is free during each wait and serverLost() may drop the stream meanwhile, so
        // m_stream is tested again each time. Without a ready stream the result is 0.
        wait(pa_stream_cork(m_stream.get(), 1, onDone, this));
        if (m_stream)
            wait(pa_stream_update_timing_info(m_stream.get(), onDone, this));
        if (m_stream) {
            // What the server took from the stream is what reached the sink, after any rewind.
            if (const pa_timing_info* info = pa_stream_get_timing_info(m_stream.get()))
                played = std::clamp<int64_t>(info->read_index / bytesPerFrame, 0,
                                             m_written / bytesPerFrame);
        }
    }
    m_stream.reset();
    m_generation = 0;
    m_starved = false;
    return played;
}

PulseOutput::Timing PulseOutput::timing() const
{
    MainloopLock lock(m_loop.get());
    Timing timing;
    timing.writtenFrames = m_written / bytesPerFrame;
    pa_usec_t latency = 0;
    int negative = 0;
    if (m_stream && pa_stream_get_state(m_stream.get()) == PA_STREAM_READY &&
        pa_stream_get_latency(m_stream.get(), &latency, &negative) == 0)
        timing.latencyFrames = negative ? 0 : int64_t(latency * rate / PA_USEC_PER_SEC);
    else
        timing.latencyFrames = timing.writtenFrames; // nothing heard yet
    return timing;
}

int64_t PulseOutput::framesHeardAtLoss() const
{
    MainloopLock lock(m_loop.get());
    const auto since = std::chrono::steady_clock::now() - m_lastHeardAt;
    const int64_t more =
        std::chrono::duration_cast<std::chrono::microseconds>(since).count() * rate / 1000000;
    // With 33075 frames last heard and 200 ms gone by, 8820 are added, giving 41895. Frames never
    // written can't have been heard, hence the cap.
    return std::min(m_lastHeard + more, m_written / bytesPerFrame);
}
