// The symbol-table steps of an assembler run that settles its branches and
// relocations once every label is placed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace as::steps {

// What the symbol table is told, in line order. Symbols and relocations
// take their order from these steps, and a branch can only be told once
// every label is known, so all of them wait for the end of the walk.
struct SymbolStep {
  enum class Kind : uint8_t { Define, Relocation, Branch };
  Kind kind = Kind::Define;
  uint32_t r_type = 0;   // Relocation, Branch: the ELF type
  uint32_t section = 0;
  uint32_t id = 0;       // the name's number in the run's name index
  uint64_t offset = 0;   // Define: the label's offset; otherwise the patched field's
  int64_t addend = 0;    // Relocation: the addend; Branch: as the target's branches need it
  uint32_t aux = 0;      // Branch: what the target needs to settle it or name it in a message
};

// The steps that are kept short besides label definitions: a branch of
// ELF type `r_type`, its addend the offset just past its `field`-byte
// field, nothing in `aux` (a type of 0 keeps every branch long); and a
// relocation of one of the types `relocations` with neither addend nor
// `aux` (0: none).
struct ShortBranch {
  uint32_t r_type = 0;
  unsigned field = 0;
  std::array<uint32_t, 3> relocations{};
};

// The steps of a run, in order. They are most of what a run holds besides
// the object, and nearly all are label definitions and (on a target whose
// row names them) branches or relocations of a few forms. A definition
// whose label stands where its name was placed (the caller knows that
// place) keeps only the name's number, 4 bytes; the short forms keep 12
// bytes; all a kind byte. The type, addend and aux of any other step wait
// on a side list.
class StepList {
 public:
  // `aux` of a definition given back without its place: the label stands
  // where its name was placed.
  static constexpr uint32_t kAtPlace = 1;

  explicit StepList(ShortBranch shape = {}) : shape_(shape) {}
  // The Define step of name `id`, which stands where the name was placed:
  // only its number is kept.
  void push_placed(uint32_t id) {
    ids_.push_back(id);
    kinds_.push_back(kPlaced);
  }
  void push_back(const SymbolStep& s) {
    uint8_t k = static_cast<uint8_t>(s.kind);
    bool short_form =
        s.kind == SymbolStep::Kind::Define ||
        (s.kind == SymbolStep::Kind::Branch && shape_.r_type != 0 && s.r_type == shape_.r_type && s.aux == 0 &&
         s.addend == static_cast<int64_t>(s.offset + shape_.field));
    if (s.kind == SymbolStep::Kind::Relocation && s.r_type != 0 && s.aux == 0 && s.addend == 0) {
      for (size_t t = 0; t < shape_.relocations.size() && !short_form; ++t) {
        if (shape_.relocations[t] != s.r_type) continue;
        short_form = true;
        k |= static_cast<uint8_t>(t << kTypeShift);
      }
    }
    if (s.section <= kSectionMax && s.offset <= kOffsetMax) {
      steps_.push_back({s.id, static_cast<uint32_t>(s.section | (s.offset >> 32) << 16),
                        static_cast<uint32_t>(s.offset)});
    } else {
      steps_.push_back({s.id, 0, 0});
      wide_.push_back({s.offset, s.section});
      k |= kWide;
    }
    kinds_.push_back(static_cast<uint8_t>(k | (short_form ? 0 : kLong)));
    if (!short_form) extra_.push_back({s.addend, s.r_type, s.aux});
  }
  // Calls `f` with each step, in order. A definition kept without its
  // place comes with `aux` kAtPlace and no section or offset.
  template <typename F>
  void each(F&& f) const {
    auto extra = extra_.begin();
    auto id = ids_.begin();
    auto step = steps_.begin();
    auto wide = wide_.begin();
    for (const uint8_t k : kinds_) {
      if (k == kPlaced) {
        f(SymbolStep{SymbolStep::Kind::Define, 0, 0, *id++, 0, 0, kAtPlace});
        continue;
      }
      const Packed& p = *step++;
      SymbolStep s{static_cast<SymbolStep::Kind>(k & kKindBits), 0, p.section(), p.id, p.offset(), 0, 0};
      if (k & kWide) {
        s.section = wide->section;
        s.offset = wide->offset;
        ++wide;
      }
      if (k & kLong) {
        s.r_type = extra->r_type;
        s.addend = extra->addend;
        s.aux = extra->aux;
        ++extra;
      } else if (s.kind == SymbolStep::Kind::Branch) {
        s.r_type = shape_.r_type;
        s.addend = static_cast<int64_t>(s.offset + shape_.field);
      } else if (s.kind == SymbolStep::Kind::Relocation) {
        s.r_type = shape_.relocations[k >> kTypeShift & 3];
      }
      f(s);
    }
  }
  size_t size() const { return kinds_.size(); }
  // Where the steps from `size()` on will start in each list.
  struct Mark {
    size_t steps = 0, packed = 0, ids = 0, extra = 0, wide = 0;
  };
  Mark mark() const { return {kinds_.size(), steps_.size(), ids_.size(), extra_.size(), wide_.size()}; }
  // Keeps, of the steps from `from` on, those for which `keep(kind, id)`
  // is true. `kept[i]` is then the number kept of the first i.
  template <typename F>
  void keep_from(const Mark& from, F&& keep, std::vector<uint32_t>& kept) {
    const size_t n = kinds_.size() - from.steps;
    kept.resize(n + 1);
    kept[0] = 0;
    auto step = steps_.begin() + static_cast<std::ptrdiff_t>(from.packed);
    auto kind = kinds_.begin() + static_cast<std::ptrdiff_t>(from.steps);
    auto id = ids_.begin() + static_cast<std::ptrdiff_t>(from.ids);
    auto extra = extra_.begin() + static_cast<std::ptrdiff_t>(from.extra);
    auto wide = wide_.begin() + static_cast<std::ptrdiff_t>(from.wide);
    auto step_to = step;
    auto kind_to = kind;
    auto id_to = id;
    auto extra_to = extra;
    auto wide_to = wide;
    uint32_t count = 0;
    for (size_t i = 0; i < n; ++i, ++kind) {
      const uint8_t k = *kind;
      if (k == kPlaced) {
        if (keep(SymbolStep::Kind::Define, *id)) {
          *id_to++ = *id;
          *kind_to++ = k;
          ++count;
        }
        ++id;
        kept[i + 1] = count;
        continue;
      }
      const bool is_long = (k & kLong) != 0;
      const bool is_wide = (k & kWide) != 0;
      if (keep(static_cast<SymbolStep::Kind>(k & kKindBits), step->id)) {
        *step_to++ = *step;
        *kind_to++ = k;
        if (is_long) *extra_to++ = *extra;
        if (is_wide) *wide_to++ = *wide;
        ++count;
      }
      ++step;
      if (is_long) ++extra;
      if (is_wide) ++wide;
      kept[i + 1] = count;
    }
    steps_.erase(step_to, steps_.end());
    kinds_.erase(kind_to, kinds_.end());
    ids_.erase(id_to, ids_.end());
    extra_.erase(extra_to, extra_.end());
    wide_.erase(wide_to, wide_.end());
  }

 private:
  // A kind byte holds the kind, a short relocation's place in the shape's
  // types, and whether the step is long, wide or a definition kept as its
  // number alone.
  static constexpr uint8_t kKindBits = 0x03;
  static constexpr uint8_t kWide = 0x08;
  static constexpr unsigned kTypeShift = 4;
  static constexpr uint8_t kLong = 0x80;
  static constexpr uint8_t kPlaced = 0x40;
  // A step's name, section and offset in 12 bytes: sections below 2^16 and
  // offsets below 2^48, which every object has; a wide step keeps them on
  // a side list instead.
  static constexpr uint32_t kSectionMax = 0xFFFF;
  static constexpr uint64_t kOffsetMax = (uint64_t{1} << 48) - 1;
  struct Packed {
    uint32_t id;
    uint32_t high;  // the section, then the offset's bits from 32 on
    uint32_t low;   // the offset's low 32 bits
    uint32_t section() const { return high & 0xFFFF; }
    uint64_t offset() const { return uint64_t{high >> 16} << 32 | low; }
  };
  static_assert(sizeof(Packed) == 12);
  struct Wide {
    uint64_t offset;
    uint32_t section;
  };
  struct Extra {
    int64_t addend;
    uint32_t r_type;
    uint32_t aux;
  };
  ShortBranch shape_;
  std::deque<Packed> steps_;
  std::deque<uint8_t> kinds_;
  std::deque<uint32_t> ids_;  // of the definitions kept without their place
  std::deque<Extra> extra_;
  std::deque<Wide> wide_;
};

}  // namespace as::steps
