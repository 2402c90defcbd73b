// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/output/pulseoutput.h"

#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/common/cdaudiolog.h"
#include "player/cd_audio/output/audioringbuffer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
using CdAudioFormat::bytesPerFrame;
using CdAudioFormat::framesPerSecond;

// Seconds in the server, asked for two at a time: the output's thread wakes about once a second
// (the server's request, then the reply to the timing query that follows each fill). The sink may
// take the rest of the buffer beyond twice the request for its own latency, so that it too wakes
// rarely. A short prebuffer: play starts as soon as the first block is in.
constexpr pa_usec_t targetLength = 5 * PA_USEC_PER_SEC;
constexpr pa_usec_t requestSize = 2 * PA_USEC_PER_SEC;
constexpr pa_usec_t startAfter = 100 * PA_USEC_PER_MSEC;
// A run starts on a short buffer, as a sink just (re)started may run ahead of real time and
// swallow seconds of it unheard; the buffer grows once this much has been handed over.
constexpr pa_usec_t startLength = 300 * PA_USEC_PER_MSEC;
constexpr pa_usec_t startRequest = 100 * PA_USEC_PER_MSEC;
constexpr pa_usec_t growAfter = 1 * PA_USEC_PER_SEC;
// The longest the window waits for the server to answer a cork, a timing query or a flush.
constexpr auto replyBound = std::chrono::milliseconds(1000);
constexpr pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, uint32_t(framesPerSecond),
                                    uint8_t(CdAudioFormat::channels)};

pa_buffer_attr bufferAttr(pa_usec_t length, pa_usec_t request)
{
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(length, &sampleSpec));
    attr.prebuf = uint32_t(pa_usec_to_bytes(startAfter, &sampleSpec));
    attr.minreq = uint32_t(pa_usec_to_bytes(request, &sampleSpec));
    attr.fragsize = uint32_t(-1);
    return attr;
}

int64_t framesOf(pa_usec_t usec)
{
    return int64_t(usec * framesPerSecond / PA_USEC_PER_SEC);
}

void wakeUp(int eventFd)
{
    const uint64_t one = 1;
    while (eventFd >= 0 && ::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

class MainloopLock
{
public:
    explicit MainloopLock(pa_threaded_mainloop* loop) : m_loop(loop)
    {
        if (m_loop)
            pa_threaded_mainloop_lock(m_loop);
    }
    ~MainloopLock()
    {
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
    }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};
} // namespace

PulseOutput::FileDescriptor::~FileDescriptor()
{
    if (fd >= 0)
        ::close(fd);
}

void PulseOutput::MainloopDeleter::operator()(pa_threaded_mainloop* loop) const
{
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseOutput::ContextDeleter::operator()(pa_context* context) const
{
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

void PulseOutput::StreamDeleter::operator()(pa_stream* stream) const
{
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
    : m_ring(ring), m_events(std::move(events))
{
    m_wake->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake->fd < 0) {
        qCWarning(lcCdAudio, "Sound output: no wake-up for the sound thread: %s", strerror(errno));
        return;
    }
    m_loop.reset(pa_threaded_mainloop_new());
    if (!m_loop) {
        qCWarning(lcCdAudio, "Sound output: could not make the sound thread's main loop");
        return;
    }
    pa_threaded_mainloop_set_name(m_loop.get(), "brolt-output");
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop.get());
    m_wakeEvent = std::unique_ptr<pa_io_event, IoEventDeleter>(
        api->io_new(api, m_wake->fd, PA_IO_EVENT_INPUT, onWake, this), IoEventDeleter{api});
    if (!m_wakeEvent || pa_threaded_mainloop_start(m_loop.get()) < 0) {
        qCWarning(lcCdAudio, "Sound output: could not start the sound thread");
        m_wakeEvent.reset();
        m_loop.reset();
    }
}

PulseOutput::~PulseOutput()
{
    if (!m_loop)
        return;
    {
        MainloopLock lock(m_loop.get());
        m_stream.reset();
        m_context.reset();
        m_wakeEvent.reset();
    }
    m_loop.reset();
}

const char* PulseOutput::contextError() const
{
    return pa_strerror(m_context ? pa_context_errno(m_context.get()) : PA_ERR_CONNECTIONREFUSED);
}

void PulseOutput::connect()
{
    if (!m_loop) {
        // No sound thread at all: the run goes on silently, as without a server.
        if (m_events.lost)
            m_events.lost(m_generation);
        return;
    }
    MainloopLock lock(m_loop.get());
    if (m_context) {
        const pa_context_state_t state = pa_context_get_state(m_context.get());
        if (PA_CONTEXT_IS_GOOD(state))
            return;
        m_stream.reset();
        m_context.reset();
    }
    // No shared memory with the server: PulseAudio hands each block of it back once played, with
    // a message that wakes this thread (about three a second at the disc's rate), while the audio
    // copied through the socket costs next to nothing. pipewire-pulse never shares memory anyway.
    const std::unique_ptr<pa_proplist, void (*)(pa_proplist*)> properties(pa_proplist_new(),
                                                                          pa_proplist_free);
    pa_proplist_sets(properties.get(), PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
    m_context.reset(pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop.get()),
                                                 "Brolt Player", properties.get()));
    if (!m_context) {
        serverLost("could not make a connection");
        return;
    }
    m_volumeSetsUnanswered = 0; // the old connection's answers never come
    pa_context_set_state_callback(m_context.get(), onContextState, this);
    if (pa_context_connect(m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        serverLost("could not connect");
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
        output->m_failureLogged = false;
        // A change of the stream's volume in the mixer is heard of, and told on.
        pa_context_set_subscribe_callback(context, onSubscription, self);
        if (pa_operation* op =
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
            pa_operation_unref(op);
        if (output->m_wantStream && !output->m_stream)
            output->createStream();
        if (output->m_events.connected)
            output->m_events.connected(output->m_generation);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        output->serverLost("connection ended");
        break;
    default:
        break;
    }
    pa_threaded_mainloop_signal(output->m_loop.get(), 0);
}

void PulseOutput::serverLost(const char* what)
{
    // Retries go on every second while the server is away: say why once, then only on demand.
    if (!m_failureLogged)
        qCWarning(lcCdAudio, "Sound output: %s to the sound server: %s", what, contextError());
    else
        qCDebug(lcCdAudio, "Sound output: %s to the sound server: %s", what, contextError());
    m_failureLogged = true;
    const bool wasInUse = m_connected || m_wantStream;
    m_connected = false;
    m_stream.reset();
    if (wasInUse && m_events.lost)
        m_events.lost(m_generation);
}

void PulseOutput::streamFailed(const char* what)
{
    qCWarning(lcCdAudio, "Sound output: %s: %s", what, contextError());
    m_stream.reset();
    // As good as a lost server for this run.
    if (m_events.lost)
        m_events.lost(m_generation);
}

void PulseOutput::startRun(uint64_t generation)
{
    {
        MainloopLock lock(m_loop.get());
        m_stream.reset();
        m_generation = generation;
        m_wantStream = true;
        m_draining = false;
        m_written = 0;
        m_grown = false;
        m_lastHeard = 0;
        m_lastHeardAt = std::chrono::steady_clock::now();
        if (m_connected) {
            createStream();
            return;
        }
    }
    connect();
}

void PulseOutput::createStream()
{
    m_unanswered = false;
    m_stream.reset(pa_stream_new(m_context.get(), "Audio CD", &sampleSpec, nullptr));
    if (!m_stream) {
        streamFailed("could not make a stream");
        return;
    }
    pa_stream_set_state_callback(m_stream.get(), onStreamState, this);
    pa_stream_set_write_callback(m_stream.get(), onWrite, this);
    pa_stream_set_latency_update_callback(m_stream.get(), onLatency, this);
    pa_stream_set_underflow_callback(m_stream.get(), onUnderflow, this);
    const pa_buffer_attr attr = bufferAttr(startLength, startRequest);
    // No automatic timing updates (libpulse asks again after every write): fill() asks once per
    // fill, and between the answers the clock is interpolated, so a position costs no round trip.
    // No volume either: the server gives the stream the one it remembers for the player, unless
    // the player has one of its own to set once the stream is there.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(m_stream.get(), nullptr, &attr, flags, nullptr, nullptr) < 0)
        streamFailed("could not start a stream");
}

void PulseOutput::onStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // Set before the first block is heard: the request goes ahead of the audio.
        if (output->m_volume)
            output->applyVolume();
        else
            output->askVolume();
        break;
    case PA_STREAM_FAILED:
        // The sink went away under us.
        output->streamFailed("the stream failed");
        break;
    default:
        break;
    }
    pa_threaded_mainloop_signal(output->m_loop.get(), 0);
}

void PulseOutput::setVolume(double volume)
{
    MainloopLock lock(m_loop.get());
    m_volume = pa_volume_t(std::lround(volume * PA_VOLUME_NORM));
    applyVolume();
}

std::optional<double> PulseOutput::volume() const
{
    MainloopLock lock(m_loop.get());
    if (!m_volume)
        return std::nullopt;
    return double(*m_volume) / PA_VOLUME_NORM;
}

void PulseOutput::applyVolume()
{
    if (!m_stream || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY)
        return;
    pa_cvolume volume;
    pa_cvolume_set(&volume, sampleSpec.channels, *m_volume);
    if (pa_operation* op = pa_context_set_sink_input_volume(
            m_context.get(), pa_stream_get_index(m_stream.get()), &volume, onVolumeSet, this)) {
        ++m_volumeSetsUnanswered;
        pa_operation_unref(op);
    } else {
        qCWarning(lcCdAudio, "Sound output: could not set the stream's volume: %s", contextError());
    }
}

void PulseOutput::onVolumeSet(pa_context*, int, void* self)
{
    --static_cast<PulseOutput*>(self)->m_volumeSetsUnanswered;
}

void PulseOutput::askVolume()
{
    if (!m_stream || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY)
        return;
    if (pa_operation* op = pa_context_get_sink_input_info(
            m_context.get(), pa_stream_get_index(m_stream.get()), onSinkInputInfo, this))
        pa_operation_unref(op);
}

void PulseOutput::onSubscription(pa_context*, pa_subscription_event_type_t event, uint32_t index,
                                 void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT ||
        (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE ||
        !output->m_stream || pa_stream_get_state(output->m_stream.get()) != PA_STREAM_READY ||
        index != pa_stream_get_index(output->m_stream.get()))
        return;
    output->askVolume();
}

void PulseOutput::onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (!info || output->m_volumeSetsUnanswered > 0 || !output->m_stream ||
        pa_stream_get_state(output->m_stream.get()) != PA_STREAM_READY ||
        info->index != pa_stream_get_index(output->m_stream.get()) || !info->has_volume)
        return;
    // The mixer's one slider for the stream shows its loudest channel.
    const pa_volume_t now = pa_cvolume_max(&info->volume);
    if (output->m_volume == now)
        return;
    output->m_volume = now;
    if (output->m_events.volumeChanged)
        output->m_events.volumeChanged();
}

void PulseOutput::onWrite(pa_stream*, size_t, void* self)
{
    static_cast<PulseOutput*>(self)->fill();
}

void PulseOutput::onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
{
    uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    static_cast<PulseOutput*>(self)->fill();
}

void PulseOutput::fill()
{
    if (!m_stream || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY || m_draining)
        return;
    size_t wanted = pa_stream_writable_size(m_stream.get());
    const int64_t writtenBefore = m_written;
    while (wanted >= size_t(bytesPerFrame)) {
        void* buffer = nullptr;
        size_t bytes = wanted;
        if (pa_stream_begin_write(m_stream.get(), &buffer, &bytes) < 0 || !buffer)
            return;
        // Coming up short marks this output waiting in the ring, under the ring's own lock; the
        // reader's next push then reports it and wakes this thread (see AudioRingBuffer::push).
        const size_t got = m_ring.pop(m_generation, static_cast<char*>(buffer), bytes);
        if (got == 0) {
            pa_stream_cancel_write(m_stream.get());
            if (m_events.ringFoundEmpty)
                m_events.ringFoundEmpty();
            break;
        }
        pa_stream_write(m_stream.get(), buffer, got, nullptr, 0, PA_SEEK_RELATIVE);
        m_written += int64_t(got);
        wanted -= got;
    }
    if (!m_grown && m_written >= int64_t(pa_usec_to_bytes(growAfter, &sampleSpec))) {
        m_grown = true;
        const pa_buffer_attr attr = bufferAttr(targetLength, requestSize);
        if (pa_operation* op = pa_stream_set_buffer_attr(m_stream.get(), &attr, onGrown, this))
            pa_operation_unref(op);
        else
            qCWarning(lcCdAudio, "Sound output: could not grow the stream's buffer: %s",
                      contextError());
    }
    // The clock's next fix: what the server has played, and the sink's latency, as of now.
    if (m_written != writtenBefore) {
        if (pa_operation* op = pa_stream_update_timing_info(m_stream.get(), nullptr, nullptr))
            pa_operation_unref(op);
    }
    if (wanted >= size_t(bytesPerFrame) && m_ring.isFinished(m_generation)) {
        m_draining = true;
        if (pa_operation* op = pa_stream_drain(m_stream.get(), onDrained, this))
            pa_operation_unref(op);
        else
            qCWarning(lcCdAudio, "Sound output: could not drain the stream: %s", contextError());
    }
}

void PulseOutput::dataArrived()
{
    wakeUp(m_wake->fd);
}

std::function<void()> PulseOutput::dataArrivedCall() const
{
    return [wake = m_wake] { wakeUp(wake->fd); };
}

void PulseOutput::onGrown(pa_stream* stream, int success, void*)
{
    const pa_buffer_attr* attr = success ? pa_stream_get_buffer_attr(stream) : nullptr;
    if (!attr) {
        qCDebug(lcCdAudio, "Sound output: the server kept the stream's buffer as it was");
        return;
    }
    qCDebug(lcCdAudio,
            "Sound output: the server granted %u ms in its buffer, asks for %u ms at a time, "
            "starts after %u ms",
            unsigned(pa_bytes_to_usec(attr->tlength, &sampleSpec) / PA_USEC_PER_MSEC),
            unsigned(pa_bytes_to_usec(attr->minreq, &sampleSpec) / PA_USEC_PER_MSEC),
            unsigned(pa_bytes_to_usec(attr->prebuf, &sampleSpec) / PA_USEC_PER_MSEC));
}

void PulseOutput::onDrained(pa_stream* stream, int success, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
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
    qCWarning(lcCdAudio, "Sound output: the sound server ran out of audio (dropout %d)", count);
}

void PulseOutput::noteTiming()
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (!m_stream || pa_stream_get_latency(m_stream.get(), &latency, &negative) < 0)
        return;
    const int64_t latencyFrames = negative ? 0 : framesOf(latency);
    m_lastHeard = std::max<int64_t>(0, m_written / bytesPerFrame - latencyFrames);
    m_lastHeardAt = std::chrono::steady_clock::now();
}

void PulseOutput::onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->m_loop.get(), 0);
}

bool PulseOutput::wait(pa_operation* operation, Deadline deadline)
{
    if (!operation) {
        qCDebug(lcCdAudio, "Sound output: a stream operation failed: %s", contextError());
        return false;
    }
    // libpulse's own timeout for a reply is half a minute; the window cannot wait that long.
    // Rounded up, and a microsecond more for the main loop's clock, which rounds its reading
    // down: a timer that fired before the deadline would leave the loop below waiting on with no
    // timer left.
    const auto left =
        std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()) +
        std::chrono::microseconds(1);
    pa_time_event* timer =
        m_context
            ? pa_context_rttime_new(
                  m_context.get(), pa_rtclock_now() + pa_usec_t(std::max<int64_t>(0, left.count())),
                  onDeadline, this)
            : nullptr;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           std::chrono::steady_clock::now() < deadline)
        pa_threaded_mainloop_wait(m_loop.get());
    if (timer)
        pa_threaded_mainloop_get_api(m_loop.get())->time_free(timer);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done) {
        qCWarning(lcCdAudio, "Sound output: the sound server did not answer in time");
        m_unanswered = true;
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return done;
}

int64_t PulseOutput::heardByClock() const
{
    pa_usec_t latency = 0;
    int negative = 0;
    const int64_t written = m_written / bytesPerFrame;
    if (m_stream && pa_stream_get_state(m_stream.get()) == PA_STREAM_READY &&
        pa_stream_get_latency(m_stream.get(), &latency, &negative) == 0)
        return std::clamp<int64_t>(written - (negative ? 0 : framesOf(latency)), 0, written);
    const auto since = std::chrono::steady_clock::now() - m_lastHeardAt;
    const int64_t more = std::chrono::duration_cast<std::chrono::microseconds>(since).count() *
                         framesPerSecond / 1000000;
    return std::min(m_lastHeard + more, written);
}

std::optional<int64_t> PulseOutput::cork(Deadline deadline)
{
    if (!m_stream || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY || m_unanswered)
        return std::nullopt;
    // Corked, the sink stops taking from the stream at once (the server takes back what it had
    // mixed ahead), however much is buffered.
    if (!wait(pa_stream_cork(m_stream.get(), 1, onDone, this), deadline) || !m_stream ||
        !wait(pa_stream_update_timing_info(m_stream.get(), onDone, this), deadline) || !m_stream)
        return std::nullopt;
    // What the server took from the stream is what reached the sink, after any rewind.
    const pa_timing_info* info = pa_stream_get_timing_info(m_stream.get());
    if (!info)
        return std::nullopt;
    return std::clamp<int64_t>(info->read_index / bytesPerFrame, 0, m_written / bytesPerFrame);
}

int64_t PulseOutput::stopRun()
{
    MainloopLock lock(m_loop.get());
    m_wantStream = false;
    const Deadline deadline = std::chrono::steady_clock::now() + replyBound;
    const int64_t byClock = heardByClock();
    const std::optional<int64_t> played = cork(deadline);
    if (played && m_stream)
        wait(pa_stream_flush(m_stream.get(), onDone, this), deadline);
    m_stream.reset();
    m_generation = 0;
    return played.value_or(byClock);
}

std::optional<int64_t> PulseOutput::pauseRun()
{
    MainloopLock lock(m_loop.get());
    return cork(std::chrono::steady_clock::now() + replyBound);
}

bool PulseOutput::resumeRun()
{
    MainloopLock lock(m_loop.get());
    if (!m_stream || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY)
        return false;
    pa_operation* op = pa_stream_cork(m_stream.get(), 0, nullptr, nullptr);
    if (!op)
        return false;
    pa_operation_unref(op);
    return true;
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
        timing.latencyFrames = negative ? 0 : framesOf(latency);
    else
        timing.latencyFrames = timing.writtenFrames; // nothing heard yet
    return timing;
}

int64_t PulseOutput::framesHeardAtLoss() const
{
    MainloopLock lock(m_loop.get());
    const auto since = std::chrono::steady_clock::now() - m_lastHeardAt;
    const int64_t more = std::chrono::duration_cast<std::chrono::microseconds>(since).count() *
                         framesPerSecond / 1000000;
    return std::min(m_lastHeard + more, m_written / bytesPerFrame);
}

std::optional<pa_buffer_attr> PulseOutput::grantedBuffer() const
{
    MainloopLock lock(m_loop.get());
    if (!m_stream || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY)
        return std::nullopt;
    if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(m_stream.get()))
        return *attr;
    return std::nullopt;
}
