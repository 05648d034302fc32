// A target's assembler as the driver drives it: text handed over in pieces,
// then the object. Which assembler a target has is its row's business
// (codegen/target.h); this header includes no assembler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/spool.h"

namespace as::target {

using Object = common::Result<std::vector<uint8_t>, std::string>;

// `feed`, `feed_front`, `forget_local_labels` and `finish` as `stream::Stream` describes them.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual void feed(std::string_view text) = 0;
  virtual void feed_front(std::string_view text) = 0;
  virtual void forget_local_labels() = 0;
  virtual Object finish(common::spool::Spool* sink = nullptr) = 0;
};

// One target's `stream::Stream` behind the interface.
template <typename S>
class StreamOf final : public Stream {
 public:
  void feed(std::string_view text) override { s_.feed(text); }
  void feed_front(std::string_view text) override { s_.feed_front(text); }
  void forget_local_labels() override { s_.forget_local_labels(); }
  Object finish(common::spool::Spool* sink = nullptr) override { return s_.finish(sink); }

 private:
  S s_;
};

}  // namespace as::target
