// Outputs that appear whole or not at all. Each regular output is written
// to a fresh file in its own folder and renamed over its name after the
// last byte, so an interrupted run or a full disk never leaves a cut-off
// file that looks newer than its source. SIGINT, SIGTERM and SIGHUP remove
// every temporary file of the run, pass the signal on to a running linker
// and wait for it, then end the process with that same signal.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/spool.h"

namespace driver::output {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP; a signal that was
// ignored when the process started stays ignored.
void install_signal_handlers();

// Makes running out of memory (an address-space limit, say) end the run
// with "vorn: out of memory" and status 1, its temporary files removed,
// instead of an abort.
void install_out_of_memory_handler();

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that a file or
// a child is known to the handlers before a signal can find it half set up.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
  // The mask from before: what a child started meanwhile should get.
  const sigset_t& previous_mask() const { return old_; }

 private:
  sigset_t old_;
};

// The running linker: the handlers pass the signal on to it and wait for it.
// 0 when none runs.
void set_child(pid_t pid);

// A temporary file of this run, removed by its destructor and by the
// signal handlers unless it was kept.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Creates a new file from `pattern` (six X's followed by `suffix_len`
  // bytes) with O_EXCL; returns its open descriptor or -1 with errno set.
  int create(const std::string& pattern, int suffix_len);
  const std::string& path() const { return path_; }
  // Renames the file to `target`; it is no longer ours to remove. Returns 0
  // or the errno.
  int rename_to(const std::string& target);

 private:
  std::string path_;
  int slot_ = -1;
};

// Where the bytes of the output `path` go until they are complete: a
// temporary file beside it, or `path` itself when it names something other
// than a regular file (a device such as /dev/null, a FIFO), which is written
// in place as it is.
class StagedOutput {
 public:
  // Prepares the place. With `keep_open` the descriptor stays open for the
  // caller to write (`fd`); else the file is left for another program to
  // write (`write_path`). Returns an error message.
  std::optional<std::string> prepare(const std::string& path, bool keep_open);
  int fd() const { return fd_; }
  const std::string& write_path() const { return direct_ ? path_ : temp_.path(); }
  // Closes the descriptor and puts the file in place of the output;
  // returns an error message.
  std::optional<std::string> commit();
  ~StagedOutput();

 private:
  std::string path_;    // as the user named it, for messages
  std::string target_;  // what is replaced: `path_`, or the file a link at `path_` points to
  bool direct_ = false;
  int fd_ = -1;
  TempFile temp_;
};

using common::spool::Spool;

// The pieces of an output in order, with the bytes of `spool` (when given)
// standing just before `pieces[spool_at]`.
struct Pieces {
  const std::vector<std::string_view>& pieces;
  const Spool* spool = nullptr;
  size_t spool_at = 0;
};

// Writes the pieces to `path` as one whole file; returns an error message
// ("failed to write {path}: {reason}"). On failure an earlier file of that
// name is left as it was.
std::optional<std::string> write_file(const std::string& path, const Pieces& pieces);

// Writes all bytes to an open descriptor; returns 0 or the errno.
using common::spool::write_all;
int write_all(int fd, const Pieces& pieces);

}  // namespace driver::output
