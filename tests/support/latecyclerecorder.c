// SPDX-License-Identifier: GPL-3.0-or-later
// Writes every graph cycle that PipeWire ran late, from its profiler: the daemon's profiler module
// reports each cycle of each driver, with the status of each node in it; a cycle that a driver
// started before the last one had finished (the one its log calls "graph not finished", at most
// once in 2 s) comes with the nodes still at work on the last one. One line a late cycle, at the
// time the driver started the cycle that found the last one unfinished, as the log says it:
//   late <n> <monotonic ns> <driver> <quantum>/<rate> pending <node>, <node>...
// and once a second, so that a reader knows how far the record goes:
//   through <monotonic ns>
// The times are the driver's clock, CLOCK_MONOTONIC, as a test's own clock reads it.
#include <errno.h>
#include <inttypes.h>
#include <pipewire/impl.h>
#include <pipewire/pipewire.h>
#include <signal.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/result.h>
#include <stdio.h>
#include <string.h>

// After the types it names: it declares none of its own.
#include <pipewire/extensions/profiler.h>

// The status of a node's activation once its part of the cycle is done (pipewire/private.h).
#define ACTIVATION_FINISHED 3

struct recorder
{
    FILE* out;
    struct pw_main_loop* loop;
    struct pw_core* core;
    struct pw_registry* registry;
    struct spa_hook registry_listener;
    struct pw_profiler* profiler;
    struct spa_hook profiler_listener;
    uint64_t late;
    int64_t last_nsec;
    int64_t last_late;
    int64_t last_through;
};

struct cycle
{
    int64_t nsec;
    int64_t duration;
    uint32_t rate;
    const char* driver;
    int32_t status;
    char pending[512];
};

static void add_pending(struct cycle* c, const char* name)
{
    size_t used = strlen(c->pending);
    snprintf(c->pending + used, sizeof(c->pending) - used, "%s%s", used ? ", " : " ", name);
}

static void read_block(struct cycle* c, const struct spa_pod* pod, int driver)
{
    int32_t id = 0, status = 0;
    int64_t prev = 0, signal = 0, awake = 0, finish = 0;
    const char* name = NULL;
    if (spa_pod_parse_struct(pod, SPA_POD_Int(&id), SPA_POD_String(&name), SPA_POD_Long(&prev),
                             SPA_POD_Long(&signal), SPA_POD_Long(&awake), SPA_POD_Long(&finish),
                             SPA_POD_Int(&status)) < 0)
        return;
    if (driver) {
        c->driver = name;
        c->status = status;
    } else if (status != ACTIVATION_FINISHED) {
        add_pending(c, name ? name : "?");
    }
}

static void read_sample(struct recorder* r, const struct spa_pod* sample)
{
    struct cycle c = {.status = ACTIVATION_FINISHED};
    struct spa_pod_prop* prop;
    SPA_POD_OBJECT_FOREACH((const struct spa_pod_object*)sample, prop)
    {
        if (prop->key == SPA_PROFILER_clock) {
            int32_t flags = 0, id = 0;
            const char* name = NULL;
            struct spa_fraction rate = {0, 0};
            int64_t position = 0;
            spa_pod_parse_struct(&prop->value, SPA_POD_Int(&flags), SPA_POD_Int(&id),
                                 SPA_POD_String(&name), SPA_POD_Long(&c.nsec),
                                 SPA_POD_Fraction(&rate), SPA_POD_Long(&position),
                                 SPA_POD_Long(&c.duration));
            c.rate = rate.denom;
        } else if (prop->key == SPA_PROFILER_driverBlock) {
            read_block(&c, &prop->value, 1);
        } else if (prop->key == SPA_PROFILER_followerBlock) {
            read_block(&c, &prop->value, 0);
        }
    }
    if (c.nsec > r->last_nsec)
        r->last_nsec = c.nsec;
    if ((c.status == ACTIVATION_FINISHED && c.pending[0] == '\0') || c.nsec == r->last_late)
        return;
    r->last_late = c.nsec;
    fprintf(r->out, "late %" PRIu64 " %" PRIi64 " %s %" PRIi64 "/%u pending%s\n", ++r->late, c.nsec,
            c.driver ? c.driver : "?", c.duration, c.rate, c.pending);
}

static void on_profile(void* data, const struct spa_pod* pod)
{
    struct recorder* r = data;
    struct spa_pod* sample;
    if (!spa_pod_is_struct(pod))
        return;
    SPA_POD_STRUCT_FOREACH(pod, sample)
    {
        if (spa_pod_is_object_type(sample, SPA_TYPE_OBJECT_Profiler))
            read_sample(r, sample);
    }
    if (r->last_nsec - r->last_through >= SPA_NSEC_PER_SEC / 2) {
        fprintf(r->out, "through %" PRIi64 "\n", r->last_nsec);
        r->last_through = r->last_nsec;
    }
    fflush(r->out);
}

static const struct pw_profiler_events profiler_events = {
    .version = PW_VERSION_PROFILER_EVENTS,
    .profile = on_profile,
};

static void on_global(void* data, uint32_t id, uint32_t permissions, const char* type,
                      uint32_t version, const struct spa_dict* props)
{
    struct recorder* r = data;
    (void)permissions;
    (void)version;
    (void)props;
    if (r->profiler || strcmp(type, PW_TYPE_INTERFACE_Profiler) != 0)
        return;
    r->profiler = pw_registry_bind(r->registry, id, type, PW_VERSION_PROFILER, 0);
    if (r->profiler)
        pw_profiler_add_listener(r->profiler, &r->profiler_listener, &profiler_events, r);
}

static const struct pw_registry_events registry_events = {
    .version = PW_VERSION_REGISTRY_EVENTS,
    .global = on_global,
};

static void on_core_error(void* data, uint32_t id, int seq, int res, const char* message)
{
    struct recorder* r = data;
    (void)seq;
    fprintf(stderr, "late-cycle-recorder: error on %u: %s (%s)\n", id, message, spa_strerror(res));
    if (id == PW_ID_CORE && res == -EPIPE)
        pw_main_loop_quit(r->loop);
}

static const struct pw_core_events core_events = {
    .version = PW_VERSION_CORE_EVENTS,
    .error = on_core_error,
};

static void on_signal(void* data, int number)
{
    (void)number;
    pw_main_loop_quit(((struct recorder*)data)->loop);
}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    pw_init(&argc, &argv);
    struct recorder r = {0};
    r.out = fopen(argv[1], "a");
    if (!r.out) {
        perror(argv[1]);
        return 1;
    }
    r.loop = pw_main_loop_new(NULL);
    struct pw_context* context = pw_context_new(pw_main_loop_get_loop(r.loop), NULL, 0);
    // The profiler's protocol, which the client needs as well as the daemon.
    if (context)
        pw_context_load_module(context, PW_EXTENSION_MODULE_PROFILER, NULL, NULL);
    r.core = context ? pw_context_connect(context, NULL, 0) : NULL;
    if (!r.core) {
        fprintf(stderr, "late-cycle-recorder: no PipeWire daemon\n");
        return 1;
    }
    struct spa_hook core_listener;
    pw_core_add_listener(r.core, &core_listener, &core_events, &r);
    r.registry = pw_core_get_registry(r.core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(r.registry, &r.registry_listener, &registry_events, &r);
    pw_loop_add_signal(pw_main_loop_get_loop(r.loop), SIGTERM, on_signal, &r);
    pw_loop_add_signal(pw_main_loop_get_loop(r.loop), SIGINT, on_signal, &r);
    pw_main_loop_run(r.loop);

    if (r.profiler)
        pw_proxy_destroy((struct pw_proxy*)r.profiler);
    pw_proxy_destroy((struct pw_proxy*)r.registry);
    pw_core_disconnect(r.core);
    pw_context_destroy(context);
    pw_main_loop_destroy(r.loop);
    fclose(r.out);
    pw_deinit();
    return 0;
}
