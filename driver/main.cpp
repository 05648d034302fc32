// vorn's entry point: the command line, the stages in order, and the outputs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/target.h"
#include "common/diagnostic.h"
#include "common/error.h"
#include "common/fs.h"
#include "common/source.h"
#include "driver/linker.h"
#include "driver/output.h"
#include "driver/pipeline.h"
#include "preprocessor/preprocessor.h"

namespace {

struct Args {
  std::string input;
  std::string output = "a.out";
  std::vector<std::string> include_dirs;
  std::string target{codegen::row(codegen::kDefaultTarget).name};
  std::vector<std::string> library_dirs;
  std::vector<std::string> linker_args;
  std::optional<std::string> linker;
  uint32_t opt_level = 1;
  bool emit_asm = false;
  bool emit_ir = false;
  bool parse_only = false;
  bool preprocess_only = false;
  bool verbose = false;
  bool compile_only = false;
  std::optional<bool> static_link;
};

// The help text. The default target and the values of --target are the
// targets' own names, in the order of their rows.
std::string usage() {
  std::string text =
      "Usage: vorn [OPTIONS] <INPUT>\n"
      "\n"
      "Arguments:\n"
      "  <INPUT>        Input C source file\n"
      "\n"
      "Options:\n"
      "  -o <FILE>      Output file [default: a.out]\n"
      "  -c             Compile and assemble only (produce .o)\n"
      "  -S             Emit assembly instead of executable\n"
      "  --emit-ir      Emit IR instead of executable\n"
      "  --parse-only   Only run preprocessor and parser\n"
      "  -E             Run preprocessor only\n"
      "  -I <DIR>       Include path (can be repeated)\n"
      "  -L <DIR>       Library search path (can be repeated)\n"
      "  -O<N>          Optimization level [default: 1]\n"
      "  --target <T>   Target architecture [default: ";
  text += codegen::row(codegen::kDefaultTarget).name;
  text += "]\n                 Values: ";
  const char* separator = "";
  for (const codegen::TargetRow& t : codegen::targets()) {
    text += separator;
    text += t.name;
    separator = ", ";
  }
  text +=
      "\n"
      "  -static        Link statically\n"
      "  -Wl,<opts>     Pass comma-separated options to the linker\n"
      "  -fuse-ld=<LD>  Use linker <LD> (e.g., lld, gold, mold)\n"
      "  -v, --verbose  Verbose output\n"
      "  -h, --help     Print help\n";
  return text;
}

// What parsing the command line gives: the arguments, a request for help, or
// an error message.
struct Parsed {
  enum class Kind { Args, Help, Error } kind = Kind::Args;
  Args args;
  std::string error;
};

std::string usage_error(const std::string& message) {
  return "vorn: " + message + "\nUsage: vorn [OPTIONS] <INPUT>\nTry 'vorn --help' for more information.";
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// An optional '+', then one or more digits, at most 2^32 - 1.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

Parsed parse_args(int argc, char** argv) {
  Parsed p;
  Args& a = p.args;
  bool have_input = false;
  auto fail = [&](const std::string& m) {
    p.kind = Parsed::Kind::Error;
    p.error = usage_error(m);
    return p;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!common::fs::is_valid_utf8(arg)) return fail("invalid UTF-8 in argument");
    // Words that take the next argument as their value, whatever it looks like.
    std::string* slot = arg == "-o" ? &a.output : arg == "--target" ? &a.target : nullptr;
    std::vector<std::string>* list = arg == "-I" ? &a.include_dirs : arg == "-L" ? &a.library_dirs : nullptr;
    if (slot || list) {
      if (i + 1 >= argc) return fail(arg + " requires an argument");
      std::string v = argv[++i];
      if (!common::fs::is_valid_utf8(v)) return fail("invalid UTF-8 in argument");
      if (slot) *slot = std::move(v);
      else list->push_back(std::move(v));
    } else if (arg == "-c") {
      a.compile_only = true;
    } else if (arg == "-S") {
      a.emit_asm = true;
    } else if (arg == "-E") {
      a.preprocess_only = true;
    } else if (arg == "--emit-ir") {
      a.emit_ir = true;
    } else if (arg == "--parse-only") {
      a.parse_only = true;
    } else if (arg == "-v" || arg == "--verbose") {
      a.verbose = true;
    } else if (arg == "-static") {
      a.static_link = true;
    } else if (arg == "-h" || arg == "--help") {
      p.kind = Parsed::Kind::Help;
      return p;
    } else if (starts_with(arg, "-fuse-ld=")) {
      a.linker = arg.substr(9);
    } else if (starts_with(arg, "-O")) {
      auto level = parse_u32(std::string_view(arg).substr(2));
      if (!level) return fail("invalid optimization level: " + arg);
      a.opt_level = *level;
    } else if (starts_with(arg, "-I") && arg.size() > 2) {
      a.include_dirs.push_back(arg.substr(2));
    } else if (starts_with(arg, "-L") && arg.size() > 2) {
      a.library_dirs.push_back(arg.substr(2));
    } else if (starts_with(arg, "-Wl,")) {
      if (arg == "-Wl,") return fail("-Wl, requires at least one option");
      std::string rest = arg.substr(4);
      size_t start = 0;
      for (;;) {
        size_t comma = rest.find(',', start);
        if (comma == std::string::npos) {
          a.linker_args.push_back(rest.substr(start));
          break;
        }
        a.linker_args.push_back(rest.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (starts_with(arg, "-")) {
      return fail("unknown option: " + arg);
    } else {
      if (have_input) return fail("multiple input files not supported");
      a.input = arg;
      have_input = true;
    }
  }
  if (!have_input) return fail("no input file specified");
  return p;
}

// The directory part of a path: everything before the last '/', "" for a
// bare name, "/" for a file in the root.
std::string parent_dir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// prog.c -> prog.<ext>, next to the input; a leading dot is not an extension.
std::string derived_name(const std::string& input, const std::string& ext) {
  size_t comp = input.rfind('/');
  comp = comp == std::string::npos ? 0 : comp + 1;
  size_t dot = input.rfind('.');
  if (dot != std::string::npos && dot > comp) return input.substr(0, dot) + "." + ext;
  return input + "." + ext;
}

void progress(const Args& a, const std::string& line) {
  if (!a.verbose) return;
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::optional<std::string> write_stdout(const driver::output::Pieces& pieces) {
  std::fflush(stdout);
  const int e = driver::output::write_all(STDOUT_FILENO, pieces);
  if (e != 0) return "failed to write standard output: " + common::system_error_text(e);
  return std::nullopt;
}

// An output that names the input file itself would destroy the source.
std::optional<std::string> check_not_input(const std::string& input, const std::string& output) {
  struct stat in_st, out_st;
  if (::stat(input.c_str(), &in_st) != 0 || ::stat(output.c_str(), &out_st) != 0) return std::nullopt;
  if (in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino)
    return "output file " + output + " is the input file";
  return std::nullopt;
}

std::optional<std::string> write_output(const Args& a, const std::string& path,
                                        const driver::output::Pieces& pieces) {
  if (auto e = check_not_input(a.input, path)) return e;
  return driver::output::write_file(path, pieces);
}

std::optional<std::string> write_stdout(const std::vector<std::string_view>& pieces) {
  return write_stdout(driver::output::Pieces{pieces});
}

// Writes the object bytes to a fresh file in the temporary directory, which
// `file` removes when it goes out of scope or the run is interrupted.
std::optional<std::string> write_temp_object(driver::output::TempFile& file, const driver::output::Pieces& bytes) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vorn-XXXXXX.o";
  const int fd = file.create(pattern, 2);
  if (fd < 0) return "failed to write " + pattern + ": " + common::system_error_text(errno);
  int e = driver::output::write_all(fd, bytes);
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) return "failed to write " + file.path() + ": " + common::system_error_text(e);
  return std::nullopt;
}

using RunResult = common::Result<void, std::string>;

RunResult fail(std::string m) { return common::err(std::move(m)); }

RunResult compilation_failed(const common::diagnostic::DiagnosticEmitter& diag,
                             const common::source::SourceMap& map) {
  diag.print_diagnostics(map);
  return fail("compilation failed with " + std::to_string(diag.error_count) + " errors");
}

// The object file's bytes go to the -c output, or through the linker to the
// executable.
RunResult write_object(const Args& a, const driver::output::Pieces& bytes, const codegen::TargetRow& target) {
  const bool output_named = a.output != "a.out";

  if (a.compile_only) {
    std::string path = output_named ? a.output : derived_name(a.input, "o");
    if (auto e = write_output(a, path, bytes)) return fail(*e);
    progress(a, "vorn: wrote object file to " + path);
    return {};
  }

  if (auto e = check_not_input(a.input, a.output)) return fail(*e);
  driver::output::TempFile temp;
  if (auto e = write_temp_object(temp, bytes)) return fail(*e);
  // The linker writes a fresh name beside the executable, which takes the
  // executable's name only once the link has worked.
  driver::output::StagedOutput exe;
  if (auto e = exe.prepare(a.output, false)) return fail(*e);

  progress(a, "vorn: linking (" + a.target + ")...");
  linker::LinkOptions lo;
  lo.linker = a.linker;
  lo.object = temp.path();
  lo.output = exe.write_path();
  lo.library_dirs = a.library_dirs;
  lo.linker_args = a.linker_args;
  lo.target = target.target;
  lo.static_link = a.static_link.value_or(target.links_statically);
  lo.verbose = a.verbose;
  auto linked = linker::link(lo);
  if (!linked) return fail("linking failed: " + linked.error());
  if (auto e = exe.commit()) return fail(*e);

  progress(a, "vorn: wrote executable to " + a.output);
  return {};
}


// Every mode after -E takes the program a declaration at a time. The
// progress lines and the errors are those of the stages run one after the
// other on the whole unit.
RunResult run_streamed(const Args& a, std::string_view text, common::span::FileId file_id,
                       common::source::SourceMap& map) {
  using driver::pipeline::Product;
  using driver::pipeline::Stop;
  const bool output_named = a.output != "a.out";
  // What the parser has gone past need not stay in memory.
  const std::function<void(size_t)> text_read = [&map, file_id](size_t offset) {
    map.files.at(file_id).read_up_to(offset);
  };
  if (a.parse_only) {
    common::diagnostic::DiagnosticEmitter diag;
    if (driver::pipeline::check_syntax(text, file_id, diag, text_read) != 0) return compilation_failed(diag, map);
    if (auto e = write_stdout({"Parsing successful!\n"})) return fail(*e);
    return {};
  }
  // The target is looked at only on the way to assembly; a name that is
  // none still gets the front end's errors first.
  auto target = codegen::target_from_str(a.target);
  driver::pipeline::Options options;
  options.opt_level = a.opt_level;
  options.product = a.emit_ir || !target ? Product::Ir : a.emit_asm ? Product::Assembly : Product::Object;
  if (target) options.target = *target;
  // Only a diagnostic quotes the program, and none comes once the object
  // is being settled.
  options.text_done = [&map, file_id] { map.files.at(file_id).drop_text(); };
  options.text_read = text_read;
  driver::pipeline::Outcome out = driver::pipeline::compile(text, file_id, options);
  if (out.stop == Stop::SyntaxErrors) return compilation_failed(out.diagnostics, map);
  progress(a, "vorn: semantic analysis...");
  if (out.stop == Stop::SemanticFailure) return fail("semantic analysis failed: " + out.message);
  if (out.stop == Stop::SemanticErrors) return compilation_failed(out.diagnostics, map);
  progress(a, "vorn: generating IR...");
  if (out.stop == Stop::Lowering) {
    out.diagnostics.print_diagnostics(map);  // where it failed, when known
    return fail("IR generation failed: " + out.message);
  }
  if (a.opt_level != 0) progress(a, "vorn: optimizing IR...");
  std::vector<std::string_view> pieces(out.text.begin(), out.text.end());
  const driver::output::Pieces all{pieces, &out.spooled, out.spooled_at};
  if (a.emit_ir) {
    if (!output_named) pieces.push_back("\n");
    auto e = output_named ? write_output(a, a.output, all) : write_stdout(all);
    if (e) return fail(*e);
    return {};
  }
  if (!target) return fail("vorn: " + target.error());
  const codegen::TargetRow& row = codegen::row(*target);

  progress(a, "vorn: generating " + a.target + " assembly...");
  if (out.stop == Stop::Codegen) return fail("code generation failed: " + out.message);
  if (a.emit_asm) {
    std::string path = output_named ? a.output : derived_name(a.input, "s");
    if (auto e = write_output(a, path, all)) return fail(*e);
    progress(a, "vorn: wrote assembly to " + path);
    return {};
  }
  progress(a, "vorn: assembling (" + a.target + ")...");
  if (out.stop == Stop::Assembly)
    return fail(std::string(row.failure_prefix) + out.message);
  return write_object(a, all, row);
}

RunResult run(int argc, char** argv) {
  Parsed parsed = parse_args(argc, argv);
  if (parsed.kind == Parsed::Kind::Help) {
    std::fputs(usage().c_str(), stderr);
    return {};
  }
  if (parsed.kind == Parsed::Kind::Error) return fail(parsed.error);
  const Args& a = parsed.args;
  const bool output_named = a.output != "a.out";

  // The input is read a block at a time as it is preprocessed; its first
  // block, here, so that a file that cannot be read fails first.
  auto reader = common::fs::TextReader::open(a.input);
  std::string first;
  if (reader) (void)reader->read(first, preprocessor::preprocessor::Preprocessor::kBlock);
  const auto read_failure = [&](const common::IoError& e) { return fail("failed to read " + a.input + ": " + e.text()); };
  if (!reader) return read_failure(reader.error());
  if (reader->error()) return read_failure(*reader->error());

  common::source::SourceMap map;

  progress(a, "vorn: compiling " + a.input);
  progress(a, "vorn: preprocessing...");
  preprocessor::preprocessor::Preprocessor pp;
  pp.include_dirs = a.include_dirs;
  pp.input_name = a.input;
  // A long text is not held whole: its first part waits in a spool.
  common::spool::Spool spool;
  pp.spill = &spool;
  auto text = pp.process_file(*reader, std::move(first), parent_dir(a.input), 0);
  // A file that cannot be read, or holds a malformed character anywhere,
  // fails as such, before anything the preprocessor found.
  if (reader->error()) return read_failure(*reader->error());
  if (!text) {
    if (auto e = reader->drain()) return read_failure(*e);
    return fail("preprocessing failed: " + text.error());
  }

  if (a.preprocess_only) {
    const std::vector<std::string_view> pieces{*text};
    const driver::output::Pieces all{pieces, &spool, 0};
    auto e = output_named ? write_output(a, a.output, all) : write_stdout(all);
    if (e) return fail(*e);
    return {};
  }

  // Offsets in the text are 32 bits wide: a longer text would be read
  // wrongly past 4 GiB, so it is refused instead.
  if (spool.size() + text->size() > std::numeric_limits<uint32_t>::max())
    return fail("preprocessing failed: preprocessed text of 4 GiB or more");

  common::span::FileId file_id;
  const bool spooled = spool.size() != 0;
  const bool appended = spooled && spool.append(*text) == 0;
  if (!spooled) {
    file_id = map.add_file(a.input, std::move(*text));
  } else if (appended && !spool.map().empty()) {
    std::string().swap(*text);
    file_id = map.add_file(a.input, std::move(spool));
  } else {
    // The spool takes no more or cannot be mapped: the text is held after all.
    std::string whole(spool.size(), '\0');
    if (int e = spool.read(0, reinterpret_cast<uint8_t*>(whole.data()), whole.size()))
      return fail("preprocessing failed: " + common::system_error_text(e));
    if (!appended) whole += *text;
    file_id = map.add_file(a.input, std::move(whole));
  }
  map.files.at(file_id).origins = std::move(pp.origins);

  progress(a, "vorn: parsing...");
  return run_streamed(a, map.files.at(file_id).text(), file_id, map);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output, and a file grown past the size limit
  // (ulimit -f), must show up as write errors, not kill us halfway through
  // writing a file.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  driver::output::install_signal_handlers();
  driver::output::install_out_of_memory_handler();
  auto result = run(argc, argv);
  if (!result) {
    std::string text = result.error() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
  }
  return 0;
}
