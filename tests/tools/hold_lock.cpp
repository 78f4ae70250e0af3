// Package locks as apt and dpkg take them, for the test of tools/setup's wait: POSIX (fcntl)
// write locks, which flock cannot see and /proc/locks lists with their holder's pid.
//
//   zv_hold_lock FILE...          locks every file (made if missing), prints "locked" and holds
//                                 the locks until a signal ends it (ten minutes at most, so that
//                                 a test that dies leaves nothing behind for long)
//   zv_hold_lock --check FILE...  takes nothing; when another process holds a lock on one of the
//                                 files, says so as apt does and exits with apt's 100
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

int Check(int count, char** files) {
  for (int i = 0; i < count; ++i) {
    const int fd = open(files[i], O_RDONLY);
    if (fd < 0) continue;
    struct flock lock = WholeFile(F_WRLCK);
    const int rc = fcntl(fd, F_GETLK, &lock);
    close(fd);
    if (rc == 0 && lock.l_type != F_UNLCK) {
      std::printf("E: Could not get lock %s. It is held by process %d\n", files[i],
                  static_cast<int>(lock.l_pid));
      return 100;
    }
  }
  return 0;
}

int Hold(int count, char** files) {
  for (int i = 0; i < count; ++i) {
    const int fd = open(files[i], O_RDWR | O_CREAT, 0640);
    struct flock lock = WholeFile(F_WRLCK);
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) {
      std::fprintf(stderr, "zv_hold_lock: %s: %s\n", files[i], std::strerror(errno));
      return 1;
    }
  }
  std::printf("locked\n");
  std::fflush(stdout);
  alarm(600);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return Check(argc - 2, argv + 2);
  if (argc < 2) {
    std::fprintf(stderr, "usage: zv_hold_lock [--check] FILE...\n");
    return 2;
  }
  return Hold(argc - 1, argv + 1);
}
