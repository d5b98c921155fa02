/*
 * Starts one child process, feeds its standard input and drains both of its outputs in a single
 * poll loop, then collects its exit status. The streams are served together because a child
 * blocked on a full pipe would otherwise stop reading its input, and both sides would wait. One
 * deadline covers the streaming and the wait for the exit. A child not collected by then is killed
 * and waited for, so no zombie stays behind.
 */
#include "platform/ProgramRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace platform {

namespace {

// Monotonic, so setting the system clock cannot stretch or cut a timeout. 12 s and 345678901 ns
// give 12345.
long long NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The -1 written back marks the stream as finished for the poll loop and makes a second close
// harmless.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input, int timeoutMs) {
    ProgramResult result;
    if (argv.empty()) return result;

    // Standard input is a socket, so that a program that stops reading early
    // costs a failed send (MSG_NOSIGNAL) rather than a SIGPIPE to this process.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        for (int* p : {in, out, err}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
        return result;
    }

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec, so the child keeps 0, 1 and 2 while the original
    // descriptors vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, read would never report end of file and the loop would
    // run to the deadline.
    CloseFd(in[1]);
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (spawned != 0) {
        CloseFd(in[0]);
        CloseFd(out[0]);
        CloseFd(err[0]);
        return result;
    }

    size_t written = 0;
    // Without input the child sees end of file at once. Otherwise sends must not block, or a large
    // input would stall the reading of the outputs.
    if (input.empty()) CloseFd(in[0]);
    else fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);

    const long long deadline = NowMs() + timeoutMs;
    bool timedOut = false;
    char buf[4096];
    while (in[0] >= 0 || out[0] >= 0 || err[0] >= 0) {
        struct pollfd fds[3];
        int n = 0;
        if (in[0] >= 0) fds[n++] = {in[0], POLLOUT, 0};
        if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
        if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
        // Recomputed each round, so a child that keeps writing gains no extra time.
        const long long left = deadline - NowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        const int ready = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in[0]) {
                const ssize_t w = send(in[0], input.data() + written, input.size() - written, MSG_NOSIGNAL);
                if (w > 0) written += static_cast<size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) CloseFd(in[0]);
                continue;
            }
            int& fd = fds[i].fd == out[0] ? out[0] : err[0];
            std::string& sink = fds[i].fd == out[0] ? result.out : result.err;
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) sink.append(buf, static_cast<size_t>(r));
            else if (r == 0 || (errno != EINTR && errno != EAGAIN)) CloseFd(fd);
        }
    }
    CloseFd(in[0]);
    CloseFd(out[0]);
    CloseFd(err[0]);

    // A program that closed its outputs may still run: it gets the rest of its time.
    int wstatus = 0;
    pid_t reaped = 0;
    while (!timedOut && ((reaped = waitpid(pid, &wstatus, WNOHANG)) == 0 || (reaped < 0 && errno == EINTR))) {
        if (NowMs() >= deadline) timedOut = true;
        else usleep(5000);
    }
    // Not collected above, so it is killed first; only then is a blocking wait sure to end.
    if (reaped != pid) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
    }
    if (timedOut || !WIFEXITED(wstatus)) result.status = -2;
    else result.status = WEXITSTATUS(wstatus);
    return result;
}

}  // namespace platform
