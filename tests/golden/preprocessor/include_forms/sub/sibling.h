/* Supplies one line, which nested.h places ahead of its own. */
from sub/sibling.h
