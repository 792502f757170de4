/* The benchmark's reference: a bare sd-bus service of the Wi-Fi manager's
 * shape (object manager, the same interface at the same path, the same
 * script behind each member), written directly against sd-bus in C.
 *   bare_wifi_service SCRIPT BUS-NAME */
#define _GNU_SOURCE /* pipe2 */
#include <fcntl.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <errno.h>
#include <spawn.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>

/* Passed to posix_spawn so the script inherits this process's environment. */
extern char** environ;

/* Set once in main from argv[1]. It serves both as the executable's path and as the script's
   argv[0]. */
static const char* script;
/* Held only in memory: the AutoConnect property reads and writes it without running the script.
   Being static, it starts at 0. */
static int auto_connect;

/* Starts the script with `args` (NULL-terminated), its standard output
 * going to `out` when that is not negative. */
static int start(char* const* args, int out, pid_t* pid)
{
    /* Room for the script, at most six arguments and a NULL. Naming only the first element
       zero-fills the rest, so the slot after the last copied argument is NULL. Connect's longest
       list ("connect", "-s", ssid, "-k", key, "-i") fills argv[1] to argv[6]. */
    char* argv[8] = {(char*)script};
    for (int i = 0; args[i] != NULL && i < 6; ++i)
        argv[i + 1] = args[i];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    /* With no output descriptor, the child keeps this process's standard output. */
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    int r = posix_spawn(pid, script, &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    /* posix_spawn returns an error number instead of setting errno. Negating it gives the
       negative-errno form that the sd-bus callers pass on, or 0 on success. */
    return -r;
}

/* Runs the script with one command and keeps up to `size` - 1 bytes of
 * its output in `out`. */
static int run_output(const char* command, char* out, size_t size)
{
    int fds[2];
    /* O_CLOEXEC keeps both pipe ends out of the script, except the write end that dup2 installs as
       its standard output. */
    if (pipe2(fds, O_CLOEXEC) < 0)
        return -errno;
    char* args[] = {(char*)command, NULL};
    pid_t pid;
    int r = start(args, fds[1], &pid);
    /* The parent's write end must be closed, or read would never see end-of-file after the script
       exits. */
    close(fds[1]);
    size_t used = 0;
    if (r >= 0)
    {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        {
            /* Takes at most the room left before the terminator. For size 128 with 120 bytes used,
               a 20-byte read keeps 7. Once full, take is 0, but reading continues to drain the
               pipe until the script closes it. */
            size_t take =
                (size_t)n < size - 1 - used ? (size_t)n : size - 1 - used;
            memcpy(out + used, buffer, take);
            used += take;
        }
        waitpid(pid, NULL, 0);
    }
    close(fds[0]);
    /* The output is terminated on every path, so a failed spawn leaves an empty string. */
    out[used] = '\0';
    return r;
}

static int first_status_line(char* line, size_t size, sd_bus_error* error)
{
    int r = run_output("status", line, size);
    if (r < 0)
        return sd_bus_error_set_errno(error, r);
    /* When the output has no newline, strcspn returns the length and the line is unchanged. */
    line[strcspn(line, "\n")] = '\0';
    return 0;
}

static int get_ssid(sd_bus* bus, const char* path, const char* interface,
                    const char* property, sd_bus_message* reply, void* userdata,
                    sd_bus_error* error)
{
    char line[128];
    int r = first_status_line(line, sizeof(line), error);
    if (r < 0)
        return r;
    /* An empty first status line is reported as the SSID "None". */
    return sd_bus_message_append(reply, "s", line[0] ? line : "None");
}

static int get_status(sd_bus* bus, const char* path, const char* interface,
                      const char* property, sd_bus_message* reply,
                      void* userdata, sd_bus_error* error)
{
    char line[128];
    int r = first_status_line(line, sizeof(line), error);
    if (r < 0)
        return r;
    /* True only when the first line is neither empty nor "None", which SSID reports identically. */
    return sd_bus_message_append(reply, "b",
                                 line[0] != '\0' && strcmp(line, "None") != 0);
}

static int get_auto_connect(sd_bus* bus, const char* path,
                            const char* interface, const char* property,
                            sd_bus_message* reply, void* userdata,
                            sd_bus_error* error)
{
    return sd_bus_message_append(reply, "b", auto_connect);
}

static int set_auto_connect(sd_bus* bus, const char* path,
                            const char* interface, const char* property,
                            sd_bus_message* value, void* userdata,
                            sd_bus_error* error)
{
    /* A D-Bus boolean is read into an int. */
    return sd_bus_message_read(value, "b", &auto_connect);
}

static int scan(sd_bus_message* call, void* userdata, sd_bus_error* error)
{
    /* A static 64 KiB buffer, not a stack one. Output past 65535 bytes is dropped. */
    static char output[65536];
    int r = run_output("scan", output, sizeof(output));
    if (r < 0)
        return sd_bus_error_set_errno(error, r);
    sd_bus_message* reply = NULL;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0)
        r = sd_bus_message_open_container(reply, 'a', "s");
    /* strtok treats runs of newlines as one delimiter, so blank lines add no empty strings to the
       reply. */
    for (char* line = strtok(output, "\n"); r >= 0 && line != NULL;
         line = strtok(NULL, "\n"))
        r = sd_bus_message_append(reply, "s", line);
    if (r >= 0)
        r = sd_bus_message_close_container(reply);
    if (r >= 0)
        r = sd_bus_send(NULL, reply, NULL);
    /* Releasing the reply on every path also covers a failure partway through building it. */
    sd_bus_message_unref(reply);
    return r;
}

/* Replies at once, without waiting for the script. The earlier background scripts that have ended
   are reaped first, so each later call clears the previous ones. */
static int start_in_background(sd_bus_message* call, char* const* args)
{
    /* Reaps the background scripts that have ended since. */
    while (waitpid(-1, NULL, WNOHANG) > 0)
        ;
    pid_t pid;
    /* A failed spawn is ignored, and the caller still gets an empty reply. */
    start(args, -1, &pid);
    return sd_bus_reply_method_return(call, "");
}

static int disconnect(sd_bus_message* call, void* userdata, sd_bus_error* error)
{
    char* args[] = {"disconnect", NULL};
    return start_in_background(call, args);
}

static int connect_to(sd_bus_message* call, void* userdata, sd_bus_error* error)
{
    const char *ssid, *key;
    int get_ip;
    int r = sd_bus_message_read(call, "ssb", &ssid, &key, &get_ip);
    if (r < 0)
        return r;
    /* Seven slots hold up to six arguments plus the NULL, matching start's cap of six. */
    char* args[7] = {"connect", "-s", (char*)ssid};
    int n = 3;
    /* An empty key leaves out "-k" and its value entirely. */
    if (key[0] != '\0')
    {
        args[n++] = "-k";
        args[n++] = (char*)key;
    }
    if (get_ip)
        args[n++] = "-i";
    args[n] = NULL;
    return start_in_background(call, args);
}

static int get_ip(sd_bus_message* call, void* userdata, sd_bus_error* error)
{
    char* args[] = {"connect", "-i", NULL};
    pid_t pid;
    /* Unlike Connect and Disconnect, GetIp replies only after the script has exited. */
    if (start(args, -1, &pid) >= 0)
        waitpid(pid, NULL, 0);
    return sd_bus_reply_method_return(call, "");
}

static const sd_bus_vtable vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Scan", "", "as", scan, 0),
    SD_BUS_METHOD("Disconnect", "", "", disconnect, 0),
    SD_BUS_METHOD_WITH_NAMES("Connect", "ssb",
                             SD_BUS_PARAM(ssid) SD_BUS_PARAM(key)
                                 SD_BUS_PARAM(getIp),
                             "", , connect_to, 0),
    SD_BUS_METHOD("GetIp", "", "", get_ip, 0),
    SD_BUS_WRITABLE_PROPERTY("AutoConnect", "b", get_auto_connect,
                             set_auto_connect, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("SSID", "s", get_ssid, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Status", "b", get_status, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: bare_wifi_service SCRIPT BUS-NAME\n");
        return 2;
    }
    script = argv[1];
    const char* path = "/xyz/openbmc_project/kelvobmcwifimanager";
    sd_bus* bus = NULL;
    int r = sd_bus_default(&bus);
    if (r >= 0)
        r = sd_bus_add_object_manager(bus, NULL, path);
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, NULL, path,
                                     "xyz.openbmc_project.Network.WifiManager",
                                     vtable, NULL);
    if (r >= 0)
        r = sd_bus_request_name(bus, argv[2], 0);
    /* Alternates handling pending messages with blocking until the bus has more. The loop ends
       only on an error. */
    while (r >= 0)
    {
        r = sd_bus_process(bus, NULL);
        if (r >= 0)
            r = sd_bus_wait(bus, UINT64_MAX);
    }
    /* Reached only through a failed call, so r is a negative errno. */
    fprintf(stderr, "bare_wifi_service: %s\n", strerror(-r));
    sd_bus_flush_close_unref(bus);
    return 1;
}
