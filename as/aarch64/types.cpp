/*
 * Maps condition and shift spellings to their enum values and renders a parsed operand as one line
 * of debug text. The debug tables and the shift spellings are indexed by the enum value itself, so
 * their order has to follow the enums in the header. The lookups match lower case only and answer
 * an unknown name with nullopt. No state is kept between calls.
 */
#include "as/aarch64/types.h"

namespace as::aarch64::types {

namespace {

struct Named {
  const char* name;
  uint8_t value;
};

// Values are written out because two of them have two spellings: "cs" is also "hs" (2) and "cc" is
// also "lo" (3). The debug form keeps one name for each, so "cs" prints as Hs.
constexpr Named kConditions[] = {
    {"eq", 0}, {"ne", 1}, {"hs", 2}, {"cs", 2}, {"lo", 3}, {"cc", 3}, {"mi", 4},  {"pl", 5},
    {"vs", 6}, {"vc", 7}, {"hi", 8}, {"ls", 9}, {"ge", 10}, {"lt", 11}, {"gt", 12}, {"le", 13},
};
constexpr const char* kConditionDebug[] = {"Eq", "Ne", "Hs", "Lo", "Mi", "Pl", "Vs",
                                           "Vc", "Hi", "Ls", "Ge", "Lt", "Gt", "Le"};
// "uxtw" sits at index 6, the value of Shift::Uxtw; an entry inserted here alone would shift the
// meaning of all those after it.
constexpr const char* kShiftNames[] = {"lsl",  "lsr",  "asr",  "ror",  "uxtb", "uxth",
                                       "uxtw", "uxtx", "sxtb", "sxth", "sxtw", "sxtx"};
constexpr const char* kShiftDebug[] = {"Lsl",  "Lsr",  "Asr",  "Ror",  "Uxtb", "Uxth",
                                       "Uxtw", "Uxtx", "Sxtb", "Sxth", "Sxtw", "Sxtx"};

// Escapes line breaks as well as quotes and backslashes, so the debug text stays on one line;
// other bytes pass through unchanged.
void quoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += '"';
}

}  // namespace

std::optional<Condition> condition_from_name(std::string_view name) {
  // Keeps name[0] and name[1] in range for the comparison below.
  if (name.size() != 2) return std::nullopt;
  for (const Named& c : kConditions)
    if (name[0] == c.name[0] && name[1] == c.name[1]) return static_cast<Condition>(c.value);
  return std::nullopt;
}

const char* condition_debug_name(Condition c) { return kConditionDebug[static_cast<uint8_t>(c)]; }

std::optional<Shift> shift_from_name(std::string_view name) {
  if (name.size() != 3 && name.size() != 4) return std::nullopt;
  for (size_t i = 0; i < std::size(kShiftNames); ++i)
    if (name == kShiftNames[i]) return static_cast<Shift>(i);
  return std::nullopt;
}

std::string debug(const Operand& op) {
  // Used by the general-register kinds only; FpReg reads the same size field as an FpSize.
  const char* gp = op.size == static_cast<uint8_t>(GpSize::X) ? "X" : "W";
  switch (op.kind) {
    case Operand::Kind::Reg: return "Reg(" + std::to_string(op.reg) + ", " + gp + ")";
    case Operand::Kind::RegSp: return "RegSp";
    case Operand::Kind::RegZr: return std::string("RegZr(") + gp + ")";
    case Operand::Kind::FpReg:
      return "FpReg(" + std::to_string(op.reg) + ", " + (op.size == static_cast<uint8_t>(FpSize::D) ? "D" : "S") +
             ")";
    case Operand::Kind::Imm: return "Imm(" + std::to_string(op.value) + ")";
    case Operand::Kind::Mem: {
      std::string s = "Mem { base: " + std::to_string(op.reg) + ", base_is_sp: " + (op.base_is_sp ? "true" : "false") +
                      ", offset: " + std::to_string(op.value);
      if (op.has_index()) {
        s += ", index: " + std::to_string(op.index) + (op.index_size == 0 ? " X" : " W");
        // Lsl with no amount written (-1) is a plain index and prints nothing more. An extend
        // without an amount prints 0: "uxtw" alone gives ", Uxtw 0".
        if (op.shift_amount >= 0 || op.shift != Shift::Lsl)
          s += std::string(", ") + kShiftDebug[static_cast<uint8_t>(op.shift)] + " " +
               std::to_string(op.shift_amount < 0 ? 0 : op.shift_amount);
      }
      return s + " }";
    }
    case Operand::Kind::Symbol:
    case Operand::Kind::SymbolLo12: {
      std::string s = op.kind == Operand::Kind::Symbol ? "Symbol(" : "SymbolLo12(";
      quoted(s, op.text);
      if (op.value != 0) {
        const uint64_t u = static_cast<uint64_t>(op.value);
        // Negating as unsigned gives the right magnitude even for INT64_MIN, which has no positive
        // int64_t counterpart. An addend of -8 prints as " - 8".
        s += op.value > 0 ? " + " + std::to_string(u) : " - " + std::to_string(0 - u);
      }
      return s + ")";
    }
    case Operand::Kind::Cond: return std::string("Cond(") + condition_debug_name(op.cond) + ")";
    case Operand::Kind::ShiftOp:
      return std::string("Shift(") + kShiftDebug[static_cast<uint8_t>(op.shift)] +
             (op.shift_amount >= 0 ? ", " + std::to_string(op.shift_amount) : std::string()) + ")";
  }
  return {};
}

}  // namespace as::aarch64::types
