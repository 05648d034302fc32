#include "driver/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "as/target.h"
#include "ast/ast.h"
#include "codegen/asm.h"
#include "codegen/target.h"
#include "common/heap.h"
#include "common/spool.h"
#include "ir/builder.h"
#include "ir/printer.h"
#include "lexer/lexer.h"
#include "opt/opt.h"
#include "parser/parser.h"
#include "sema/checker.h"

namespace driver::pipeline {

namespace ir = ::ir::ir;

namespace {

// Function text is handed to the assembler in pieces of about this size, so
// that it stays in the cache between the two.
constexpr std::size_t kPiece = std::size_t{1} << 16;
// The room a piece's text starts with: two pieces' worth, held in one block
// of 128 KiB. The heap serves blocks up to that size from runs of blocks of
// one size, and a block freed there is taken again in place; a larger block
// has pages of its own, and a freed one is often passed over for fresh
// pages, so each new piece would touch memory that no piece uses again.
constexpr std::size_t kPieceRoom = 2 * kPiece - 1;  // the string adds its NUL
// IR or assembly text past this many bytes goes to a spool file.
constexpr std::size_t kSpoolAt = std::size_t{4} << 20;

// Appends `text` to blocks of about 1 MiB each: the text of a large program
// is held without being copied as it grows, and without the slack of
// blocks that just miss a whole number of the heap's pages.
void append_text(std::vector<std::string>& blocks, std::string_view text) {
  constexpr std::size_t kBlock = (std::size_t{1} << 20) - 64;
  if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < text.size()) {
    blocks.emplace_back().reserve(std::max(kBlock, text.size()));
  }
  blocks.back() += text;
}

// A bounded queue from one thread to another, in order.
template <typename T>
class Channel {
 public:
  explicit Channel(std::size_t limit) : limit_(limit) {}

  void push(T item) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return items_.size() < limit_; });
    items_.push_back(std::move(item));
    ready_.notify_one();
  }
  // The next item; nothing once the channel is closed and empty. The
  // taker is busy with it until it calls `done`.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    busy_ = true;
    room_.notify_one();
    return item;
  }
  void done() {
    std::lock_guard lock(mutex_);
    busy_ = false;
    room_.notify_one();
  }
  // Until every item pushed is taken and done with.
  void wait_idle() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return items_.empty() && !busy_; });
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }

 private:
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<T> items_;
  bool closed_ = false;
  bool busy_ = false;
};

// Hands each item pushed to `take`, in order, on a thread of its own, so
// that the stages before and after it work at the same time; or right away
// on the caller's thread when `threaded` is false, the machine has one core
// or no thread can be had. Either way every item is taken by the time
// `finish` returns.
template <typename T>
class Worker {
 public:
  template <typename F>
  Worker(bool threaded, std::size_t limit, F take) : channel_(limit), take_(std::move(take)) {
    if (!threaded || std::thread::hardware_concurrency() < 2) return;
    try {
      thread_ = std::thread([this] {
        while (auto item = channel_.pop()) {
          take_(*item);
          item.reset();
          channel_.done();
        }
      });
    } catch (const std::system_error&) {
      // Take them on this thread.
    }
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { finish(); }

  void push(T item) {
    if (thread_.joinable()) channel_.push(std::move(item));
    else take_(item);
  }
  // Takes `item` on the caller's thread, once every item pushed before it
  // is taken. What `take` allocates then comes from the caller's heap,
  // where memory the caller has freed serves it; the thread's heap would
  // have to grow instead.
  void take_here(T item) {
    if (thread_.joinable()) channel_.wait_idle();
    take_(item);
  }
  void finish() {
    if (!thread_.joinable()) return;
    channel_.close();
    thread_.join();
  }

 private:
  Channel<T> channel_;
  std::function<void(T&)> take_;
  std::thread thread_;
};

// A piece of assembly text for the assembler: fed at the back, or in front
// of everything fed so far. A piece that `ends_functions` ends with the
// last line of a function: the labels of the functions so far are not
// named again.
struct AsmPiece {
  std::string text;
  bool front = false;
  bool ends_functions = false;
};

}  // namespace

// Tells `text_read` how far the parser has read, once it has gone a step
// further than when last told.
class ReadMarks {
 public:
  explicit ReadMarks(const std::function<void(size_t)>& text_read) : text_read_(text_read) {}
  void at(size_t offset) {
    if (!text_read_ || offset < told_ + kStep) return;
    told_ = offset;
    text_read_(offset);
  }

 private:
  // The spool's step: pages are let go in the blocks it wrote.
  static constexpr size_t kStep = common::spool::kStep;
  const std::function<void(size_t)>& text_read_;
  size_t told_ = 0;
};

size_t check_syntax(std::string_view text, common::span::FileId file_id, common::diagnostic::DiagnosticEmitter& diag,
                    const std::function<void(size_t)>& text_read) {
  parser::parser::Parser parser(lexer::lexer::Lexer(text, file_id), diag);
  ReadMarks read(text_read);
  while (parser.next_external_decl()) read.at(parser.lexer.start);
  return diag.error_count;
}

Outcome compile(std::string_view text, common::span::FileId file_id, const Options& options) {
  Outcome out;
  common::diagnostic::DiagnosticEmitter syntax, semantic;
  // The front end, dropped once the assembler has all of the text.
  struct FrontEnd {
    FrontEnd(std::string_view text, common::span::FileId file_id, common::diagnostic::DiagnosticEmitter& syntax,
             common::diagnostic::DiagnosticEmitter& semantic)
        : parser(lexer::lexer::Lexer(text, file_id), syntax), checker(semantic) {}
    parser::parser::Parser parser;
    sema::checker::SemanticChecker checker;
    ::ir::builder::IrBuilder builder;
  };
  auto front = std::make_unique<FrontEnd>(text, file_id, syntax, semantic);
  parser::parser::Parser& parser = front->parser;
  sema::checker::SemanticChecker& checker = front->checker;
  ::ir::builder::IrBuilder& builder = front->builder;
  const bool assemble = options.product == Product::Object;
  const codegen::TargetRow& target = codegen::row(options.target);
  // Only an object needs the assembler: its tables are large, and -S and
  // --emit-ir would build them for nothing.
  std::unique_ptr<as::target::Stream> stream = assemble ? target.make_stream() : nullptr;

  // Where there is a core for it, the assembler works on a thread of its
  // own, on the text of the functions done so far, while this thread makes
  // the next ones. (Handing on the IR instead costs more than it saves: the
  // IR is far larger than its text.) One piece may wait: each is 64 KiB
  // of text or more, enough to even out the two threads' pace, and where
  // the assembler is the slower one, each further waiting piece is memory
  // held for nothing.
  Worker<AsmPiece> assembler(assemble, 1, [&](AsmPiece& piece) {
    if (piece.front) {
      stream->feed_front(piece.text);
      return;
    }
    stream->feed(piece.text);
    if (piece.ends_functions) stream->forget_local_labels();
  });
  std::unique_ptr<codegen::Generator> generator = target.make_generator();
  codegen::asm_::AsmPrinter& output = generator->output();
  output.reserve(kPieceRoom);
  // The functions' IR or assembly text, in memory up to kSpoolAt bytes and
  // then put aside in a spool; should the spool fail, the rest stays here.
  std::vector<std::string> body;
  size_t body_bytes = 0;
  driver::output::Spool spool;
  bool spool_failed = false;
  const auto keep = [&](std::string_view text) {
    append_text(body, text);
    body_bytes += text.size();
    if (body_bytes < kSpoolAt || spool_failed) return;
    size_t sent = 0;
    while (sent < body.size() && spool.append(body[sent]) == 0) ++sent;
    spool_failed = sent < body.size();
    body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(sent));
    body_bytes = 0;
  };
  // The functions' text joins the output: the spooled part first, then
  // what is still held.
  const auto hand_over_body = [&] {
    out.spooled = std::move(spool);
    out.spooled_at = out.text.size();
    for (std::string& piece : body) out.text.push_back(std::move(piece));
  };
  std::string ir_text;

  // Each stage stops at its own first failure; the earlier stages go on, as
  // an earlier stage's failure would have stopped the later one first.
  std::optional<std::string> semantic_failure, lowering_error, codegen_error;
  std::optional<common::Error> lowering_failure;
  const auto hand_on = [&] {
    if (assemble) {
      // The text itself goes; the printer starts a new one.
      assembler.push(AsmPiece{output.take(), false, true});
      output.reserve(kPieceRoom);
      return;
    }
    keep(output.text());
    output.clear();
  };
  // A function whose text alone is many pieces long hands them on while it
  // is being written. Its pieces are assembled on this thread: the
  // assembler's record of a big function grows with it, and here it takes
  // the memory that the function's tree, freed before its code was made,
  // leaves behind, instead of growing a second heap beside this one's.
  // A function is big once the text held passes four pieces: below that,
  // functions go whole to the assembler's thread, and each is known to end
  // there, so that its local labels are let go.
  bool spilled = false;
  output.spill_to(
      [&](std::string text) {
        spilled = true;
        if (assemble) assembler.take_here(AsmPiece{std::move(text), false});
        else keep(text);
      },
      4 * kPiece);
  ReadMarks read(options.text_read);
  while (auto decl = parser.next_external_decl()) {
    read.at(parser.lexer.start);
    // Whatever becomes of a long function, the heap is as usual for the next.
    struct Usual {
      ~Usual() { common::heap::large_ahead(common::heap::Large::None); }
    } usual;
    // After a syntax error only the parser's diagnostics are wanted.
    if (syntax.error_count != 0 || semantic_failure) continue;
    if (auto r = checker.check_external_decl(*decl); !r) {
      semantic_failure = r.error().to_string();
      continue;
    }
    if (semantic.error_count != 0 || lowering_error) continue;
    if (auto r = builder.lower_external_decl(*decl, true); !r) {
      lowering_error = r.error().to_string();
      lowering_failure = std::move(r).error();
      continue;
    }
    if (!std::holds_alternative<ast::decl::FunctionDef>(*decl)) continue;
    decl.reset();  // its IR is made: free the tree before the IR grows further
    // What is left of a long function's tree goes back to the system too:
    // the arrays its code is made with are too large for the heap's parts.
    if (builder.gave_back_memory()) common::heap::give_back();
    ir::Function fn = std::move(builder.module.functions.back());
    builder.module.functions.pop_back();
    if (codegen_error) continue;
    if (options.opt_level != 0) opt::optimize_function(fn);
    if (options.product == Product::Ir) {
      ir_text.clear();
      ::ir::printer::IrPrinter::print_function(ir_text, fn);
      ir_text += '\n';
      keep(ir_text);
      builder.recycle_blocks(std::move(fn.blocks));
      continue;
    }
    if (auto r = generator->generate_function(fn); !r) {
      codegen_error = r.error().to_string();
      continue;
    }
    builder.recycle_blocks(std::move(fn.blocks));
    // After a big function its end goes on at once: what it spilled did
    // not end it.
    if (spilled || output.text().size() >= kPiece) hand_on();
    spilled = false;
  }

  auto stop = [&](Stop s, std::string message) {
    out.stop = s;
    out.message = std::move(message);
    return std::move(out);
  };
  out.diagnostics = std::move(syntax);
  if (out.diagnostics.error_count != 0) return stop(Stop::SyntaxErrors, "");
  if (semantic_failure) return stop(Stop::SemanticFailure, std::move(*semantic_failure));
  for (auto& d : semantic.diagnostics) out.diagnostics.emit(std::move(d));
  if (out.diagnostics.error_count != 0) return stop(Stop::SemanticErrors, "");
  if (lowering_error) {
    if (lowering_failure->span.has_location())
      out.diagnostics.error(lowering_failure->message, lowering_failure->span);
    return stop(Stop::Lowering, std::move(*lowering_error));
  }

  ir::Module module = builder.finish();
  // The module holds all that is left to do: the front end's tables for
  // the whole file go before the prelude's text is made.
  front.reset();
  if (options.product == Product::Ir) {
    // With its functions taken away the module prints as what stands
    // before them: string literals and globals.
    out.text.push_back(::ir::printer::IrPrinter::print_module(module));
    hand_over_body();
    return out;
  }
  if (codegen_error) return stop(Stop::Codegen, std::move(*codegen_error));
  if (assemble && options.text_done) options.text_done();

  hand_on();
  // The prelude is one front piece: pieces fed in front stand before the
  // ones fed in front earlier.
  output.spill_to(nullptr, 0);
  generator->generate_prelude(module);
  if (assemble) assembler.push(AsmPiece{output.take(), true});
  else out.text.emplace_back(output.text());
  output.clear();
  generator->generate_module_end();
  if (!assemble) {
    hand_over_body();
    out.text.emplace_back(output.text());
    return out;
  }
  assembler.push(AsmPiece{output.take(), false});
  // Nothing of the module or the code generator (which keeps its tables
  // at the size of the largest function) is wanted any more: their memory
  // serves the settling of the object.
  generator.reset();
  module = ir::Module();
  assembler.finish();
  // A long object goes straight to a spool and is written out from there;
  // what the spool could not take follows it in memory. The assembler's
  // records of the whole file are freed while the object's tables are
  // made: their memory goes back to the system rather than stay beside
  // tables it does not fit.
  common::heap::large_ahead(common::heap::Large::Function);
  auto object = stream->finish(&out.spooled);
  common::heap::large_ahead(common::heap::Large::None);
  if (!object) return stop(Stop::Assembly, std::move(object.error()));
  out.spooled_at = 0;
  if (!object->empty()) out.text.emplace_back(object->begin(), object->end());
  return out;
}

}  // namespace driver::pipeline
