// Microphones through PulseAudio (also what PipeWire desktops serve). Sources that monitor
// an output are not microphones and stay out of every list.
#include <pulse/pulseaudio.h>

#include <mutex>
#include <string>

#include "platform/audio_input.hpp"

namespace platform::audio {

namespace {

// A connected context on its own event thread.
class Connection {
public:
    // Everything up to the first wait happens with the loop locked, so the event thread cannot
    // report a state change between a check and the wait that follows it. An early return hands
    // the half-built object to the destructor, which is why each error path unlocks first.
    static app::Result<std::unique_ptr<Connection>> open() {
        // The constructor is private, so std::make_unique cannot reach it.
        auto connection = std::unique_ptr<Connection>(new Connection());
        if (!connection->loop_) return app::fail("PulseAudio nicht verfuegbar");
        pa_threaded_mainloop_lock(connection->loop_);
        connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "WortFang");
        pa_context_set_state_callback(connection->context_, &Connection::on_state, connection->loop_);
        // PA_CONTEXT_NOAUTOSPAWN: a missing server is reported as an error instead of being
        // started from here.
        if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(connection->loop_) < 0) {
            std::string error = pa_strerror(pa_context_errno(connection->context_));
            pa_threaded_mainloop_unlock(connection->loop_);
            return app::fail(error);
        }
        for (;;) {
            auto state = pa_context_get_state(connection->context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                std::string error = pa_strerror(pa_context_errno(connection->context_));
                pa_threaded_mainloop_unlock(connection->loop_);
                return app::fail(error);
            }
            // The wait gives up the lock while it sleeps and holds it again on return. on_state
            // wakes it, and the state is read afresh each round because a wake-up can stand for an
            // intermediate state.
            pa_threaded_mainloop_wait(connection->loop_);
        }
        pa_threaded_mainloop_unlock(connection->loop_);
        return connection;
    }

    // Must not run on the event thread, since that thread cannot stop and join itself.
    ~Connection() {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        if (context_) {
            // Disconnecting changes the context's state; with the callback cleared first, on_state
            // is not called during the teardown.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        // The lock has to be released before the stop: the event thread needs it to finish its
        // round, and stopping waits for that thread to end.
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }
    // The context's error, or `otherwise` when it has none to name.
    std::string failure(const char* otherwise) const {
        return pa_context_errno(context_) == PA_OK ? otherwise : last_error();
    }

    // Waits, with the loop locked, until the operation has finished or was cancelled.
    void wait(pa_operation* operation) {
        // A null operation means the request could not be sent; there is nothing to wait for, and
        // the caller has to notice by other means, as play() does. Otherwise this takes over the
        // caller's reference and drops it at the end.
        if (!operation) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(operation);
    }

private:
    Connection() : loop_(pa_threaded_mainloop_new()) {}

    // Runs on the event thread with the lock held. The 0 means the signal does not wait for the
    // woken thread to accept it.
    static void on_state(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

struct SourceInfo {
    std::string id;           // PulseAudio's source name
    std::string description;  // what users see
    pa_sample_spec sample_spec{};
};

// A snapshot of one source as it was when listed; it holds no connection, so the source may have
// gone by the time a stream is opened on it.
class PulseDevice : public InputDevice {
public:
    explicit PulseDevice(SourceInfo info) : info_(std::move(info)) {}
    std::optional<std::string> name() const override {
        if (info_.description.empty()) return std::nullopt;
        return info_.description;
    }
    app::Result<InputConfig> default_config() const override {
        if (!pa_sample_spec_valid(&info_.sample_spec)) return app::fail("ungueltiges Abtastformat der Quelle");
        InputConfig config;
        config.channels = info_.sample_spec.channels;
        config.sample_rate = info_.sample_spec.rate;
        // Other formats are converted by the server into 32-bit float.
        config.format = info_.sample_spec.format == PA_SAMPLE_S16LE ? SampleFormat::I16 : SampleFormat::F32;
        return config;
    }
    const std::string& id() const { return info_.id; }

private:
    SourceInfo info_;
};

// Collects the answers of both queries. The callbacks are plain C function pointers that cannot
// capture, so the loop they must signal travels in here too; it is freed when list_sources()
// returns and means nothing to callers.
struct Listing {
    std::vector<SourceInfo> sources;
    std::string default_source;
    pa_threaded_mainloop* loop = nullptr;
};

// Opens a connection of its own for each call and closes it on return, so the result is what the
// server knew at that moment.
app::Result<Listing> list_sources() {
    auto connection = Connection::open();
    if (!connection) return app::fail(connection.error());
    auto& c = **connection;
    Listing listing;
    listing.loop = c.loop();
    pa_threaded_mainloop_lock(c.loop());
    c.wait(pa_context_get_server_info(
        c.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* l = static_cast<Listing*>(data);
            if (info && info->default_source_name) l->default_source = info->default_source_name;
            pa_threaded_mainloop_signal(l->loop, 0);
        },
        &listing));
    c.wait(pa_context_get_source_info_list(
        c.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* l = static_cast<Listing*>(data);
            // The callback runs once per source and then a last time with eol set and no source.
            // That last call is the one that signals, as the waiter has nothing to do before the
            // list ends.
            if (eol || !info) {
                pa_threaded_mainloop_signal(l->loop, 0);
                return;
            }
            if (info->monitor_of_sink != PA_INVALID_INDEX) return;
            // The strings belong to PulseAudio and last as long as this callback, hence the
            // copies.
            l->sources.push_back({info->name ? info->name : "", info->description ? info->description : "",
                                  info->sample_spec});
        },
        &listing));
    pa_threaded_mainloop_unlock(c.loop());
    return listing;
}

class PulseStream : public InputStream {
public:
    PulseStream(std::unique_ptr<Connection> connection, DataCallback on_data, ErrorCallback on_error)
        : connection_(std::move(connection)), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

    // Clears the callbacks under the lock, so none is running or can start afterwards, and
    // releases the stream before its context goes. Because the connection's thread is joined here,
    // the data and error callbacks must not destroy the stream they are called from.
    ~PulseStream() override {
        pa_threaded_mainloop_lock(connection_->loop());
        if (stream_) {
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_threaded_mainloop_unlock(connection_->loop());
        connection_.reset();  // joins the capture thread
    }

    // To be called once, before play(). On failure stream_ may already be set; the destructor
    // cleans it up.
    app::Result<app::Done> connect(const std::string& source, const pa_sample_spec& sample_spec) {
        auto* loop = connection_->loop();
        pa_threaded_mainloop_lock(loop);
        sample_spec_ = sample_spec;
        stream_ = pa_stream_new(connection_->context(), "Aufnahme", &sample_spec, nullptr);
        if (!stream_) {
            auto error = connection_->last_error();
            pa_threaded_mainloop_unlock(loop);
            return app::fail(error);
        }
        pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
        pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);
        // Small fragments: the first words must not wait for a large buffer to fill.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        // 20 ms of sound: at 48000 Hz, mono, 16 bit that is 960 samples, so 1920 bytes.
        attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &sample_spec));
        // Starting corked keeps the sound from flowing until play(). PA_STREAM_ADJUST_LATENCY asks
        // the server to fit the source's own latency to the fragment size above; otherwise the
        // device could still deliver in larger steps.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_record(stream_, source.c_str(), &attributes, flags) < 0) {
            auto error = connection_->last_error();
            pa_threaded_mainloop_unlock(loop);
            return app::fail(error);
        }
        for (;;) {
            auto state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) {
                auto error = connection_->last_error();
                pa_threaded_mainloop_unlock(loop);
                return app::fail(error);
            }
            pa_threaded_mainloop_wait(loop);
        }
        // From here on a failure goes to on_error_; until now it was this method's return value,
        // and reporting it twice would confuse the caller.
        ready_ = true;
        pa_threaded_mainloop_unlock(loop);
        return app::Done{};
    }

    // Uncorks the stream and waits for the server's answer.
    app::Result<app::Done> play() override {
        auto* loop = connection_->loop();
        pa_threaded_mainloop_lock(loop);
        // 0 stands for no answer yet, 1 for success, -1 for a refusal. It can live on the stack
        // because this method stays until the operation is finished or cancelled, after which the
        // callback is not called.
        int done = 0;
        struct Wait {
            pa_threaded_mainloop* loop;
            int* done;
        } wait{loop, &done};
        pa_operation* operation = pa_stream_cork(
            stream_, 0,
            [](pa_stream*, int success, void* data) {
                auto* w = static_cast<Wait*>(data);
                *w->done = success ? 1 : -1;
                pa_threaded_mainloop_signal(w->loop, 0);
            },
            &wait);
        if (!operation) {
            auto error = connection_->last_error();
            pa_threaded_mainloop_unlock(loop);
            return app::fail(error);
        }
        connection_->wait(operation);
        // Only the server's yes counts: an operation cancelled because the connection went
        // never calls back at all.
        std::string error;
        // Read before unlocking, since the event thread may change the context's error. A refusal
        // need not leave an error there, hence the fallback text.
        if (done != 1) error = connection_->failure("Aufnahme wurde vom Server nicht gestartet");
        pa_threaded_mainloop_unlock(loop);
        if (done != 1) return app::fail(error);
        return app::Done{};
    }

    app::Result<app::Done> deliver_captured(std::chrono::milliseconds limit) override {
        auto* loop = connection_->loop();
        pa_threaded_mainloop_lock(loop);
        // One deadline spans both waits, the one for the server's answer and the one for the
        // outstanding sound, so they share the limit instead of each having its own.
        Deadline deadline(*connection_, limit);
        auto outcome = wait_for_captured(deadline, limit);
        pa_threaded_mainloop_unlock(loop);
        return outcome;
    }

private:
    // Wakes the loop's waiters once `limit` has passed; gone with the scope. Loop locked.
    class Deadline {
    public:
        Deadline(Connection& connection, std::chrono::milliseconds limit) : connection_(connection) {
            const auto usec = static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(limit).count());
            // Set on PulseAudio's monotonic clock, so a change of the system time does not move
            // the deadline.
            event_ = pa_context_rttime_new(connection.context(), pa_rtclock_now() + usec, &Deadline::on_time, this);
        }
        ~Deadline() {
            if (event_) pa_threaded_mainloop_get_api(connection_.loop())->time_free(event_);
        }
        // The timer holds a pointer to this object, and a copy would free the same timer a second
        // time.
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;
        // Without a timer the wait could hang on a stalled server: then it counts as passed.
        bool passed() const { return !event_ || passed_; }

    private:
        // Runs on the event thread with the lock held, so passed_ needs no protection of its own.
        // The flag is set before the signal, so that the woken waiter sees it.
        static void on_time(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* self = static_cast<Deadline*>(data);
            self->passed_ = true;
            pa_threaded_mainloop_signal(self->connection_.loop(), 0);
        }
        Connection& connection_;
        pa_time_event* event_ = nullptr;
        bool passed_ = false;
    };

    bool running() const { return pa_stream_get_state(stream_) == PA_STREAM_READY; }

    // The stream's latency is what the device has captured and we have not had yet: what waits
    // in the server's queue and in the device's own buffer (a sound card's period, a pipe's
    // unread bytes). The server answers after the data it sent before, so nothing in transit
    // is counted twice or missed. Loop locked.
    app::Result<app::Done> wait_for_captured(const Deadline& deadline, std::chrono::milliseconds limit) {
        auto* loop = connection_->loop();
        const std::string within = " binnen " + std::to_string(limit.count()) + " ms";
        if (!running()) return app::fail("Aufnahme laeuft nicht mehr");
        pa_operation* query = pa_stream_update_timing_info(
            stream_,
            [](pa_stream*, int, void* data) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0); },
            loop);
        if (!query) return app::fail(connection_->last_error());
        // Ends on the answer, on a broken stream or at the deadline. Each of the three signals the
        // loop, so no change goes unseen.
        while (pa_operation_get_state(query) == PA_OPERATION_RUNNING && running() && !deadline.passed())
            pa_threaded_mainloop_wait(loop);
        const bool answered = pa_operation_get_state(query) == PA_OPERATION_DONE;
        // Cancelled, so that a late answer no longer calls back.
        if (!answered) pa_operation_cancel(query);
        pa_operation_unref(query);
        if (!answered) return app::fail("Server nannte den Stand der Aufnahme nicht" + within);
        pa_usec_t pending = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &pending, &negative) < 0) return app::fail(connection_->last_error());
        // No wait lies between reading the latency and delivered_, so both describe the same
        // moment. With 19200 bytes delivered and 50 ms pending at 96000 bytes per second, the
        // target is 19200 + 4800 = 24000. A negative latency adds nothing, and the target is then
        // already met.
        const std::uint64_t target = delivered_ + (negative ? 0 : pa_usec_to_bytes(pending, &sample_spec_));
        while (delivered_ < target && running() && !deadline.passed()) pa_threaded_mainloop_wait(loop);
        if (delivered_ >= target) return app::Done{};
        // Rounded down to whole milliseconds: 1920 bytes at 96000 bytes per second give 20, less
        // than one millisecond gives 0.
        const auto missing = pa_bytes_to_usec(target - delivered_, &sample_spec_) / PA_USEC_PER_MSEC;
        return app::fail("es fehlten noch " + std::to_string(missing) + " ms der Aufnahme" +
                         (running() ? within : std::string(", der Datenstrom brach ab")));
    }

    // Runs on the event thread with the lock held, and so does on_error_. It must therefore not
    // call play() or deliver_captured(), which take the lock and wait for this very thread. The
    // signal wakes connect() and wait_for_captured(), which check the state again.
    static void on_state(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        auto state = pa_stream_get_state(stream);
        if (self->ready_ && state == PA_STREAM_FAILED && self->on_error_)
            self->on_error_(self->connection_->last_error());
        pa_threaded_mainloop_signal(self->connection_->loop(), 0);
    }

    static void on_read(pa_stream* stream, size_t, void* data) {
        auto* self = static_cast<PulseStream*>(data);
        const void* bytes = nullptr;
        size_t length = 0;
        // Empties the queue, as one call may stand for several fragments.
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &bytes, &length) < 0) break;
            // Length 0 means an empty queue, and then there is nothing to drop. A hole has a
            // length but no bytes and must be dropped like data, or the next peek would return it
            // again.
            if (length == 0) break;
            if (bytes) self->deliver(bytes, length);  // no bytes: a hole in the stream, nothing to write
            pa_stream_drop(stream);
            // Counted after on_data_ has returned, so deliver_captured() cannot report sound as
            // delivered while it is still being handled.
            self->delivered_ += length;  // holes too: they count in the stream's read position
        }
        pa_threaded_mainloop_signal(self->connection_->loop(), 0);  // for deliver_captured()
    }

    // Fragments of a record stream are whole frames, so they divide into samples.
    void deliver(const void* bytes, size_t length) {
        CaptureBuffer buffer;
        if (sample_spec_.format == PA_SAMPLE_FLOAT32LE) {
            buffer.f32 = static_cast<const float*>(bytes);
            buffer.values = length / sizeof(float);
        } else {
            buffer.i16 = static_cast<const std::int16_t*>(bytes);
            buffer.values = length / sizeof(std::int16_t);
        }
        if (buffer.values) on_data_(buffer);
    }

    std::unique_ptr<Connection> connection_;
    DataCallback on_data_;
    ErrorCallback on_error_;
    pa_stream* stream_ = nullptr;
    pa_sample_spec sample_spec_{};
    std::uint64_t delivered_ = 0;  // bytes handed on (or skipped as holes), with the loop locked
    bool ready_ = false;
};

class PulseHost : public AudioHost {
public:
    // Null when the listing fails, and also when the server's default is not in the list, for
    // example because it monitors an output.
    std::unique_ptr<InputDevice> default_input() override {
        auto listing = list_sources();
        if (!listing) return nullptr;
        for (auto& source : listing->sources) {
            if (source.id == listing->default_source) return std::make_unique<PulseDevice>(source);
        }
        return nullptr;
    }

    app::Result<std::vector<std::unique_ptr<InputDevice>>> input_devices() override {
        auto listing = list_sources();
        if (!listing) return app::fail(listing.error());
        std::vector<std::unique_ptr<InputDevice>> devices;
        for (auto& source : listing->sources) devices.push_back(std::make_unique<PulseDevice>(source));
        return devices;
    }

    app::Result<std::unique_ptr<InputStream>> build_input_stream(const InputDevice& device, const InputConfig& config,
                                                                 DataCallback on_data,
                                                                 ErrorCallback on_error) override {
        // The interface accepts any InputDevice, but the source name needed for connecting exists
        // in PulseDevice alone.
        auto* pulse_device = dynamic_cast<const PulseDevice*>(&device);
        if (!pulse_device) return app::fail("Geraet gehoert nicht zu PulseAudio");
        pa_sample_spec sample_spec{};
        sample_spec.channels = static_cast<uint8_t>(config.channels);
        sample_spec.rate = config.sample_rate;
        switch (config.format) {
        case SampleFormat::F32: sample_spec.format = PA_SAMPLE_FLOAT32LE; break;
        case SampleFormat::I16: sample_spec.format = PA_SAMPLE_S16LE; break;
        default: return app::fail("Abtastformat wird von PulseAudio nicht geliefert");
        }
        if (!pa_sample_spec_valid(&sample_spec)) return app::fail("ungueltiges Abtastformat");
        // Each stream gets its own connection and so its own event thread; a slow data callback
        // holds up no other stream.
        auto connection = Connection::open();
        if (!connection) return app::fail(connection.error());
        auto stream = std::make_unique<PulseStream>(std::move(*connection), std::move(on_data), std::move(on_error));
        if (auto connected = stream->connect(pulse_device->id(), sample_spec); !connected) return app::fail(connected.error());
        return std::unique_ptr<InputStream>(std::move(stream));
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
AudioHost& default_host() {
    static PulseHost host;
    return host;
}

}  // namespace platform::audio
