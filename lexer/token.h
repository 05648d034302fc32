// Token kinds of the C lexer.
#pragma once

namespace lexer::token {}
