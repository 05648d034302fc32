#include "driver/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "common/error.h"
#include "common/spool.h"

namespace driver::output {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handlers clean up. The paths are owned by their TempFile and
// set before a signal can see them; the handler only reads them.
constexpr int kSlots = 8;
std::atomic<const char*> g_temps[kSlots];
std::atomic<pid_t> g_child{0};
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the handlers read these without locks");

// Ends the running linker with `sig` and removes the temporary files. Only
// async-signal-safe calls: the linker first, since it may still be writing
// one of the files; then the files.
void clean_up(int sig) {
  if (const pid_t child = g_child.load(); child > 0) {
    ::kill(child, sig);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (auto& slot : g_temps)
    if (const char* path = slot.load()) ::unlink(path);
}

// After the clean-up, the signal again, with its default action, so that
// the parent sees how the run ended.
extern "C" void on_signal(int sig) {
  clean_up(sig);
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// Called by a failed allocation on any thread. Nothing here allocates: the
// same cleanup as the signal handlers, one line on standard error, and an
// end that runs no destructors, as the heap is of no more use.
void on_out_of_memory() {
  static std::atomic<bool> once{false};
  if (once.exchange(true)) {
    for (;;) ::pause();  // another thread is ending the run
  }
  clean_up(SIGTERM);
  constexpr char kMessage[] = "vorn: out of memory\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(1);
}

sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

std::string failure(const std::string& path, int err) {
  return "failed to write " + path + ": " + common::system_error_text(err);
}

// The permissions a file created with mode 0666 would get.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void install_signal_handlers() {
  const sigset_t all = handled_signals();
  for (int sig : kSignals) {
    struct sigaction old = {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sa.sa_mask = all;  // one cleanup at a time
    ::sigaction(sig, &sa, nullptr);
  }
}

void install_out_of_memory_handler() { std::set_new_handler(on_out_of_memory); }

SignalBlock::SignalBlock() {
  const sigset_t set = handled_signals();
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void set_child(pid_t pid) { g_child.store(pid); }

int TempFile::create(const std::string& pattern, int suffix_len) {
  std::string buf = pattern;
  SignalBlock hold;
  const int fd = ::mkostemps(buf.data(), suffix_len, O_CLOEXEC);
  if (fd < 0) return -1;
  path_ = std::move(buf);
  for (int i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    if (g_temps[i].compare_exchange_strong(expected, path_.c_str())) {
      slot_ = i;
      break;
    }
  }
  return fd;
}

int TempFile::rename_to(const std::string& target) {
  SignalBlock hold;
  if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
  if (slot_ >= 0) g_temps[slot_].store(nullptr);
  slot_ = -1;
  path_.clear();
  return 0;
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  SignalBlock hold;
  ::unlink(path_.c_str());
  if (slot_ >= 0) g_temps[slot_].store(nullptr);
}

// The file that writing `path` would write: at the end of a chain of
// symbolic links, also one that does not exist yet. Empty with `err` set
// when the chain does not end.
static std::string link_target(std::string path, int& err) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<size_t>(n) >= to.size()) {
      err = n < 0 ? errno : ENAMETOOLONG;
      return {};
    }
    to.resize(static_cast<size_t>(n));
    if (to.empty() || to[0] != '/') to = path.substr(0, path.rfind('/') + 1) + to;
    path = std::move(to);
  }
  err = ELOOP;
  return {};
}

std::optional<std::string> StagedOutput::prepare(const std::string& path, bool keep_open) {
  path_ = path;
  // No file has the empty name (`-o ''`); the system would say so on open.
  if (path.empty()) return failure(path, ENOENT);
  // What is not a regular file (a terminal, a pipe, /dev/null) is written
  // in place. The system resolves the path here: /dev/stdout leads on to a
  // pipe through a link whose text names no file.
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    direct_ = true;
    if (keep_open) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd_ < 0) return failure(path, errno);
    }
    return std::nullopt;
  }
  // Through a symbolic link, the file it points to is replaced (or made),
  // as writing through the link would have done.
  int err = 0;
  target_ = link_target(path, err);
  if (target_.empty()) return failure(path, err);
  const std::string folder = target_.substr(0, target_.rfind('/') + 1);  // "" for a bare name
  const int fd = temp_.create(folder + ".vorn-XXXXXX", 0);
  if (fd < 0) return failure(path, errno);
  // A file replaced keeps its permissions, as one written in place would.
  ::fchmod(fd, exists ? st.st_mode & 0777 : new_file_mode());
  if (keep_open) fd_ = fd;
  else ::close(fd);
  return std::nullopt;
}

std::optional<std::string> StagedOutput::commit() {
  if (fd_ >= 0) {
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return failure(path_, errno);
  }
  if (direct_) return std::nullopt;
  if (int e = temp_.rename_to(target_)) return failure(path_, e);
  return std::nullopt;
}

StagedOutput::~StagedOutput() {
  if (fd_ >= 0) ::close(fd_);
}

int write_all(int fd, const Pieces& pieces) {
  for (size_t i = 0; i <= pieces.pieces.size(); ++i) {
    if (pieces.spool && i == pieces.spool_at)
      if (int e = pieces.spool->copy_to(fd)) return e;
    if (i == pieces.pieces.size()) break;
    if (int e = common::spool::write_all(fd, pieces.pieces[i])) return e;
  }
  return 0;
}

std::optional<std::string> write_file(const std::string& path, const Pieces& pieces) {
  StagedOutput out;
  if (auto e = out.prepare(path, true)) return e;
  if (int e = write_all(out.fd(), pieces)) return failure(path, e);
  return out.commit();
}

}  // namespace driver::output
