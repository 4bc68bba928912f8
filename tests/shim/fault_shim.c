/* A fault injector for the end-to-end tests, loaded with LD_PRELOAD: makes
 * chosen calls to link, rename, open (creating), fsync, unlink or
 * inotify_add_watch fail with an error number, or ends the process by
 * SIGKILL just before or just after one,
 * so that a test can see what every failure and crash point leaves behind.
 *
 * VELMORA_FAULTS holds rules separated by commas, each CALL:MATCH:WHAT[:NTH]:
 *   CALL   link, rename, open, fsync, unlink or inotify (inotify_add_watch)
 *   MATCH  a text the call's paths must hold ("from->to" for link and
 *          rename; the file's name for fsync); empty matches every call
 *   WHAT   an error name (EIO, EPERM, ENOSPC, EXDEV, EMLINK, EACCES, EROFS),
 *          KILL (before the call) or KILLAFTER (after it)
 *   NTH    only the NTH matching call (1 the first); without it, every one
 * VELMORA_RENAME_LOG names a file where each rename and each sync of a
 * folder is written down, one a line ("rename N FROM TO EXISTED", "sync
 * FOLDER"), and the file a rename replaces is kept as TO.beforeN (a hard
 * link), so that a test can bring back the folder as a power cut might leave
 * it: any rename not yet followed by a sync of its folder lost.
 *
 * Never part of the program: built and used by the tests alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMaxRules = 16 };

struct Rule {
  char call[16];
  char match[256];
  int error_number; /* 0 with a kill */
  int kill_before, kill_after;
  int nth, seen;
};

static struct Rule rules[kMaxRules];
static int rule_count = -1;

static int error_named(const char* name) {
  static const struct { const char* name; int number; } known[] = {
      {"EIO", EIO}, {"EPERM", EPERM}, {"ENOSPC", ENOSPC}, {"EXDEV", EXDEV},
      {"EMLINK", EMLINK}, {"EACCES", EACCES}, {"EROFS", EROFS}, {"ENOTSUP", ENOTSUP}};
  for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i)
    if (strcmp(known[i].name, name) == 0) return known[i].number;
  return EIO;
}

static void read_rules(void) {
  rule_count = 0;
  const char* all = getenv("VELMORA_FAULTS");
  if (all == NULL) return;
  char text[4096];
  snprintf(text, sizeof text, "%s", all);
  char* save = NULL;
  for (char* one = strtok_r(text, ",", &save); one != NULL && rule_count < kMaxRules;
       one = strtok_r(NULL, ",", &save)) {
    struct Rule* r = &rules[rule_count];
    memset(r, 0, sizeof *r);
    char* fields[4] = {one, NULL, NULL, NULL};
    for (int f = 1; f < 4; ++f) {
      char* colon = fields[f - 1] != NULL ? strchr(fields[f - 1], ':') : NULL;
      if (colon == NULL) break;
      *colon = '\0';
      fields[f] = colon + 1;
    }
    if (fields[2] == NULL) continue;
    snprintf(r->call, sizeof r->call, "%s", fields[0]);
    snprintf(r->match, sizeof r->match, "%s", fields[1]);
    r->kill_before = strcmp(fields[2], "KILL") == 0;
    r->kill_after = strcmp(fields[2], "KILLAFTER") == 0;
    if (!r->kill_before && !r->kill_after) r->error_number = error_named(fields[2]);
    r->nth = fields[3] != NULL ? atoi(fields[3]) : 0;
    ++rule_count;
  }
}

/* The rule that applies to this call, if any (counting the call for each rule that matches). */
static struct Rule* rule_for(const char* call, const char* subject) {
  if (rule_count < 0) read_rules();
  for (int i = 0; i < rule_count; ++i) {
    struct Rule* r = &rules[i];
    if (strcmp(r->call, call) != 0 || strstr(subject, r->match) == NULL) continue;
    ++r->seen;
    if (r->nth == 0 || r->nth == r->seen) return r;
  }
  return NULL;
}

/* Before the call: kill, or fail with the rule's error (-1), or go on (0). */
static int before(struct Rule* r) {
  if (r == NULL) return 0;
  if (r->kill_before) kill(getpid(), SIGKILL);
  if (r->kill_after) return 0;
  errno = r->error_number;
  return -1;
}

static void after(struct Rule* r) {
  if (r != NULL && r->kill_after) kill(getpid(), SIGKILL);
}

static struct Rule* rule_for_pair(const char* call, const char* from, const char* to) {
  char subject[8192];
  snprintf(subject, sizeof subject, "%s->%s", from, to);
  return rule_for(call, subject);
}

/* The log of VELMORA_RENAME_LOG, appended a line at a time. */
static void log_line(const char* text) {
  const char* name = getenv("VELMORA_RENAME_LOG");
  if (name == NULL) return;
  int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  int fd = real_open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, text, strlen(text));
  (void)ignored;
  close(fd);
}

static int renames_logged;

/* Before a rename: the file it replaces kept as TO.beforeN; the line for the log. */
static void keep_replaced(const char* from, const char* to, char* line, size_t size) {
  if (getenv("VELMORA_RENAME_LOG") == NULL) return;
  static int (*real_link)(const char*, const char*);
  if (real_link == NULL) real_link = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
  char kept[4200];
  snprintf(kept, sizeof kept, "%s.before%d", to, ++renames_logged);
  int existed = real_link(to, kept) == 0;
  snprintf(line, size, "rename %d %s %s %d\n", renames_logged, from, to, existed);
}

int link(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
  struct Rule* r = rule_for_pair("link", from, to);
  if (before(r) != 0) return -1;
  int done = real(from, to);
  after(r);
  return done;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  struct Rule* r = rule_for_pair("rename", from, to);
  if (before(r) != 0) return -1;
  char line[8500] = "";
  keep_replaced(from, to, line, sizeof line);
  int done = real(from, to);
  if (done == 0) log_line(line);
  after(r);
  return done;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  struct Rule* r = rule_for("unlink", path);
  if (before(r) != 0) return -1;
  int done = real(path);
  after(r);
  return done;
}

int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  char link_name[64], name[4096];
  snprintf(link_name, sizeof link_name, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link_name, name, sizeof name - 1);
  name[n > 0 ? n : 0] = '\0';
  struct Rule* r = rule_for("fsync", name);
  if (before(r) != 0) return -1;
  int done = real(fd);
  struct stat info;
  if (done == 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    char line[4200];
    snprintf(line, sizeof line, "sync %s\n", name);
    log_line(line);
  }
  after(r);
  return done;
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  static int (*real)(int, const char*, uint32_t);
  if (real == NULL) real = (int (*)(int, const char*, uint32_t))dlsym(RTLD_NEXT, "inotify_add_watch");
  struct Rule* r = rule_for("inotify", path);
  if (before(r) != 0) return -1;
  int done = real(fd, path, mask);
  after(r);
  return done;
}

static int open_with(const char* symbol, const char* path, int flags, mode_t mode) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
  struct Rule* r = (flags & O_CREAT) ? rule_for("open", path) : NULL;
  if (before(r) != 0) return -1;
  int fd = real(path, flags, mode);
  after(r);
  return fd;
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  return open_with("open64", path, flags, mode);
}
