/* Runs a program and writes what it cost to a file: its user and system
 * CPU seconds and its peak resident memory in KiB, one line, or nothing
 * when it failed.
 *
 *   rusage_run RESULT PROGRAM [ARG]...
 *
 * A benchmark starts its subjects through this small program instead of
 * starting them itself: the kernel counts in a child's peak memory the
 * memory of the process that forked it as it was at the fork, so a child of
 * the benchmark, which holds its test data, would report that too. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

int main(int argc, char** argv)
{
    if (argc < 3) {
        fputs("usage: rusage_run RESULT PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child)
        return 1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    FILE* out = fopen(argv[1], "w");
    if (out == NULL)
        return 1;
    fprintf(out, "%.6f %.6f %ld\n", seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
    return fclose(out) == 0 ? 0 : 1;
}
