/*
 * Builds the command line for the system linker, runs it as a child process and turns its outcome
 * into a Result whose error is a readable text. link() first settles the paths: the directory of
 * the C runtime start files, then the newest libgcc directories found by walking the file system.
 * From these and the options it assembles the arguments, whose order matters, then spawns and
 * waits. The helpers keep no state; what outlives a step is the child's pid, handed to
 * driver::output while the linker runs and cleared once the wait is over.
 */
#include "driver/linker.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>

#include "common/error.h"
#include "common/fs.h"
#include "common/unicode.h"
#include "driver/output.h"

extern char** environ;

namespace linker {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;  // follows links: a dangling link is missing
}

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty `dir` gives a path from the root: "" and "x" make "/x".
std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Entry names of a directory in listing order; nothing when it can't be listed.
std::optional<std::vector<std::string>> list_dir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  }
  ::closedir(d);
  return names;
}

// The numeric pieces of a version directory name: "12.2.0" -> 12,2,0.
std::vector<uint32_t> version_of(const std::string& name) {
  std::vector<uint32_t> out;
  size_t start = 0;
  for (;;) {
    size_t dot = name.find('.', start);
    std::string piece = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::string_view s = piece;
    // A single leading '+' is accepted, so "+12" counts as 12.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    bool ok = !s.empty();
    uint64_t v = 0;
    for (char c : s) {
      // `v` is at most 0xFFFFFFFF before each step, so the multiplication cannot overflow 64 bits
      // before the range is checked.
      if (c < '0' || c > '9' || (v = v * 10 + uint64_t(c - '0')) > 0xFFFFFFFFull) {
        ok = false;
        break;
      }
    }
    // A piece that is not a number is skipped and the rest still count: "12.x.1" gives 12,1, while
    // "12-foo" gives nothing, and the caller passes over such a directory.
    if (ok) out.push_back(static_cast<uint32_t>(v));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

// Element-wise; a longer version with an equal prefix is greater.
bool version_greater(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return a.size() > b.size();
}

struct Best {
  std::string dir;     // the version directory holding libgcc.a
  std::string triple;  // its parent entry's name
  std::vector<uint32_t> version;
};

// Newest compiler support directory for the target below `root`.
std::optional<Best> scan_gcc_root(const std::string& root, const std::string& prefix) {
  std::optional<Best> best;
  auto entries = list_dir(root);
  if (!entries) return best;
  for (const std::string& e : *entries) {
    std::string p = join(root, e);
    // The prefix ends in '-', so a target name that merely begins another one does not match its
    // entries.
    if (!is_dir(p) || !common::fs::is_valid_utf8(e) || e.rfind(prefix, 0) != 0) continue;
    auto versions = list_dir(p);
    if (!versions) continue;
    for (const std::string& v : *versions) {
      std::string q = join(p, v);
      if (!is_dir(q) || !exists(join(q, "libgcc.a")) || !common::fs::is_valid_utf8(v)) continue;
      auto version = version_of(v);
      if (version.empty()) continue;
      // The comparison is strict, so of two equal versions the one listed first stays.
      if (!best || version_greater(version, best->version)) best = Best{q, e, version};
    }
  }
  return best;
}

// Called once per gcc root with the same `out`, so a directory both calls propose, such as
// /usr/lib64, is kept once, at its first place. The version directory goes first because the
// linker searches in this order.
void add_support_dirs(const std::optional<Best>& best, std::vector<std::string>& out) {
  if (!best) return;
  auto add = [&](const std::string& d) {
    for (const auto& x : out)
      if (x == d) return;
    out.push_back(d);
  };
  add(best->dir);
  for (const std::string& d : {"/usr/lib/" + best->triple, "/usr/" + best->triple + "/lib", std::string("/usr/lib64")})
    if (is_dir(d)) add(d);
}

const char* signal_name(int sig) {
  static const char* const names[] = {
      nullptr,   "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",    "SIGTRAP", "SIGABRT", "SIGBUS",
      "SIGFPE",  "SIGKILL", "SIGUSR1",   "SIGSEGV", "SIGUSR2",   "SIGPIPE", "SIGALRM", "SIGTERM",
      "SIGSTKFLT", "SIGCHLD", "SIGCONT", "SIGSTOP", "SIGTSTP",   "SIGTTIN", "SIGTTOU", "SIGURG",
      "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGIO",   "SIGPWR",  "SIGSYS"};
  // Slot 0 is a filler that makes the index equal the signal number; real-time signals, above 31,
  // have no name here.
  return sig >= 1 && sig <= 31 ? names[sig] : nullptr;
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  // The wait does not ask for stopped children, so a child that did not exit was killed by a
  // signal. Signal 11 reads "signal: 11 (SIGSEGV)".
  int sig = WTERMSIG(status);
  std::string out = "signal: " + std::to_string(sig);
  if (const char* name = signal_name(sig)) out += std::string(" (") + name + ")";
  if (WCOREDUMP(status)) out += " (core dumped)";
  return out;
}

// Replaces bytes that are not valid UTF-8 with U+FFFD for the echo.
std::string lossy(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t n = common::unicode::decode_utf8(s, i, c);
    // A real U+FFFD in the input takes three bytes, so a length of 1 marks a bad byte.
    if (n == 1 && c == 0xFFFD) out += "\xEF\xBF\xBD";
    else out.append(s, i, n);
    i += n;
  }
  return out;
}

}  // namespace

common::Result<void, std::string> link(const LinkOptions& o) {
  const codegen::TargetRow& target = codegen::row(o.target);

  std::string runtime;
  // The first directory with crt1.o wins, and crti.o and crtn.o are taken from it too.
  for (std::string_view d : target.runtime_dirs)
    if (exists(join(std::string(d), "crt1.o"))) {
      runtime = d;
      break;
    }
  if (runtime.empty())
    return common::err("cannot find CRT objects (crt1.o) for target " + std::string(target.triple));

  // Debian keeps cross compilers' support libraries under gcc-cross.
  const std::string prefix = std::string(target.name) + "-";
  std::vector<std::string> support;
  add_support_dirs(scan_gcc_root("/usr/lib/gcc", prefix), support);
  add_support_dirs(scan_gcc_root("/usr/lib/gcc-cross", prefix), support);

  std::string program = o.linker ? *o.linker : std::string(target.linker_prefix) + "ld";

  std::vector<std::string> args = {"-m", std::string(target.emulation)};
  if (o.static_link) {
    args.push_back("-static");
  } else {
    args.push_back("-dynamic-linker");
    args.push_back(std::string(target.loader));
  }
  args.push_back("-o");
  args.push_back(o.output);
  // crti.o opens the .init and .fini sections and crtn.o closes them, so every other input has to
  // stand between the two.
  args.push_back(join(runtime, "crt1.o"));
  args.push_back(join(runtime, "crti.o"));
  // The linker tries -L directories in the order given: a library found in a support or runtime
  // directory wins over one of the same name in the user's directories.
  for (const auto& d : support) args.push_back("-L" + d);
  args.push_back("-L" + runtime);
  for (const auto& d : o.library_dirs) args.push_back("-L" + d);
  // The object precedes the libraries because an archive member is pulled in only for symbols
  // already undefined when the archive is reached.
  args.push_back(o.object);
  for (const auto& a : o.linker_args) args.push_back(a);
  if (o.static_link) {
    // The static archives refer to one another, so the group is searched again until nothing new
    // is resolved.
    for (const char* a : {"--start-group", "-lgcc", "-lgcc_eh", "-lc", "--end-group"}) args.push_back(a);
  } else {
    // The shared libgcc_s is recorded as a dependency only if something uses it.
    for (const char* a : {"-lc", "-lgcc", "--as-needed", "-lgcc_s", "--no-as-needed"}) args.push_back(a);
  }
  args.push_back(join(runtime, "crtn.o"));

  if (o.verbose) {
    std::string line = "vorn: " + lossy(program);
    for (const auto& a : args) {
      // Only the echo is altered; the linker gets the original bytes.
      std::string shown = lossy(a);
      line += " ";
      line += shown.find(' ') != std::string::npos ? "\"" + shown + "\"" : shown;
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }

  // Started from an argument vector, never through a shell; the child gets
  // the default signal dispositions back (we ignore SIGPIPE ourselves).
  std::vector<char*> argv;
  // These pointers lead into `program` and `args`, so neither may change until the spawn is done.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Buffered output goes out first, so that it appears before what the linker prints.
  std::fflush(stdout);
  pid_t pid;
  int rc;
  {
    // An interrupt is held back until the linker is known to the handlers,
    // which pass it on; the linker itself starts with the usual mask.
    driver::output::SignalBlock hold;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &hold.previous_mask());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // posix_spawnp returns the error number rather than setting errno. An empty name is reported
    // as not found without trying.
    rc = program.empty() ? ENOENT : posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc == 0) driver::output::set_child(pid);
  }
  if (rc != 0) return common::err("failed to run " + program + ": " + common::system_error_text(rc));

  int status = 0;
  // A signal handled during the wait interrupts it without ending the child, so the wait is
  // repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      driver::output::set_child(0);
      return common::err("failed to run " + program + ": " + common::system_error_text(errno));
    }
  }
  // Once waited for, the pid may be given to another process, so the handlers must no longer
  // signal it.
  driver::output::set_child(0);
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    return common::err("linker " + program + " exited with " + status_text(status));
  return {};
}

}  // namespace linker
