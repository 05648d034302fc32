#include "parser/parser.h"

namespace parser {

common::Res<ast::TranslationUnit> parse(std::string_view, common::span::FileId file_id,
                                        common::diagnostic::DiagnosticEmitter&) {
  return common::err(common::Error::parser("the parser is not built yet", common::span::Span(0, 0, file_id)));
}

}  // namespace parser
