/* Supplies one line of plain text at the point of inclusion. */
from local.h
