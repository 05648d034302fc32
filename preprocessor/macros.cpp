#include "preprocessor/macros.h"

#include <unordered_map>

#include "common/unicode.h"
#include "preprocessor/pp_lexer.h"

namespace preprocessor::macros {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

size_t find_ascii_space(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (is_ascii_space(s[i])) return i;
  return std::string_view::npos;
}

// Reads the body into `fm`: its tokens, with their texts in `fm.text`.
void read_body(std::string_view body, const std::vector<std::string_view>& params, FunctionMacro& fm) {
  using pp_lexer::PpTokenKind;
  // Names to parameter numbers by hash, so that a body naming many
  // parameters stays linear; a name given twice means its first place.
  std::unordered_map<std::string_view, uint32_t, StringHash> index;
  index.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) index.emplace(params[i], static_cast<uint32_t>(i));
  std::vector<MacroToken>& out = fm.body;
  pp_lexer::PpLexer lx(body, 0);
  for (;;) {
    pp_lexer::PpToken t = lx.next_token();
    MacroToken m;
    std::string_view text = t.text;
    switch (t.kind) {
      case PpTokenKind::Eof:
        out.shrink_to_fit();
        return;
      case PpTokenKind::Newline: m.kind = MacroToken::Kind::Whitespace; text = " "; break;
      case PpTokenKind::Identifier: {
        if (fm.variadic && t.text == "__VA_ARGS__") {
          m.kind = MacroToken::Kind::VaArgs;
          text = {};
          break;
        }
        if (auto found = index.find(t.text); found != index.end()) {
          m.kind = MacroToken::Kind::Param;
          m.param = found->second;
          text = {};
          break;
        }
        m.kind = MacroToken::Kind::Ident;
        break;
      }
      case PpTokenKind::Number: m.kind = MacroToken::Kind::Number; break;
      case PpTokenKind::StringLiteral:
      case PpTokenKind::CharLiteral:
      case PpTokenKind::Punct: m.kind = MacroToken::Kind::Other; break;
      case PpTokenKind::Whitespace: m.kind = MacroToken::Kind::Whitespace; break;
      case PpTokenKind::LineContinuation:
      case PpTokenKind::LineComment:
      case PpTokenKind::BlockComment: continue;
    }
    m.start = static_cast<uint32_t>(fm.text.size());
    m.size = static_cast<uint32_t>(text.size());
    fm.text += text;
    out.push_back(m);
  }
}

}  // namespace

std::string_view first_word(std::string_view arg) { return arg.substr(0, find_ascii_space(arg)); }

std::pair<std::string, MacroDef> parse_define(std::string_view arg) {
  arg = common::unicode::trim(arg);
  size_t paren = arg.find('(');
  size_t space = find_ascii_space(arg);
  if (paren == std::string_view::npos || (space != std::string_view::npos && space < paren)) {
    std::string name(arg.substr(0, space));
    std::string_view repl = space == std::string_view::npos ? std::string_view() : arg.substr(space + 1);
    return {std::move(name), ObjectMacro{std::string(common::unicode::trim(repl))}};
  }

  std::string name(arg.substr(0, paren));
  // Matching ")" by depth; quotes are not special. Without one, everything
  // after "(" is the parameter text and the body is empty.
  size_t depth = 1, close = std::string_view::npos;
  for (size_t i = paren + 1; i < arg.size(); ++i) {
    if (arg[i] == '(') ++depth;
    else if (arg[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  std::string_view param_text, body;
  if (close == std::string_view::npos) {
    param_text = arg.substr(paren + 1);
  } else {
    param_text = arg.substr(paren + 1, close - paren - 1);
    body = common::unicode::trim(arg.substr(close + 1));
  }

  FunctionMacro fm;
  fm.variadic = param_text.find("...") != std::string_view::npos;
  std::vector<std::string_view> params;
  size_t from = 0;
  for (;;) {
    size_t comma = param_text.find(',', from);
    std::string_view piece = common::unicode::trim(param_text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!piece.empty() && piece != "...") params.push_back(piece);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  fm.param_count = static_cast<uint32_t>(params.size());
  read_body(body, params, fm);
  fm.text.shrink_to_fit();
  return {std::move(name), std::move(fm)};
}

}  // namespace preprocessor::macros
