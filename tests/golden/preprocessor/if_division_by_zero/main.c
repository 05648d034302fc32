/*
 * Division by zero does not count in skipped groups, after 0 && or in the ?: arm not chosen.
 */
#if 0
#if 1 / 0
#endif
#endif
#if 0 && 1 / 0
#elif 1 ? 2 : 1 % 0
kept
#elif 1 / 0
#endif
#if 0
#elif 1 % (2 - 2)
#endif
