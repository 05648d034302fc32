#include "lexer/token.h"
