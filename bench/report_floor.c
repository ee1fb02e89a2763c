/* The floor under `tolvane --report`: what any program that reports on these downloads must
 * do at the least. Lists the *.part.met files of a directory (plain, visible ones), sorts
 * their names, and reads each file whole; prints how many bytes it read.
 *
 *   cc -O2 -o report_floor bench/report_floor.c && ./report_floor DIR
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int by_name(const void* a, const void* b) {
    return strcmp(*(char* const*)a, *(char* const*)b);
}

static int is_part_met(const char* name) {
    static const char suffix[] = ".part.met";
    size_t length = strlen(name);
    return name[0] != '.' && length >= sizeof suffix - 1 &&
           strcasecmp(name + length - (sizeof suffix - 1), suffix) == 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: report_floor DIR\n");
        return 2;
    }
    DIR* directory = opendir(argv[1]);
    if (directory == NULL) {
        perror(argv[1]);
        return 1;
    }
    size_t count = 0, room = 1024;
    char** names = malloc(room * sizeof *names);
    struct dirent* entry;
    while ((entry = readdir(directory)) != NULL) {
        if (entry->d_type != DT_REG || !is_part_met(entry->d_name)) {
            continue;
        }
        if (count == room) {
            room *= 2;
            names = realloc(names, room * sizeof *names);
        }
        names[count++] = strdup(entry->d_name);
    }
    qsort(names, count, sizeof *names, by_name);
    static char buffer[1 << 16];
    unsigned long long total = 0;
    for (size_t i = 0; i < count; ++i) {
        int fd = openat(dirfd(directory), names[i], O_RDONLY);
        if (fd < 0) {
            continue;
        }
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            total += (unsigned long long)got;
        }
        close(fd);
        free(names[i]);
    }
    free(names);
    closedir(directory);
    printf("%zu files, %llu bytes\n", count, total);
    return 0;
}
