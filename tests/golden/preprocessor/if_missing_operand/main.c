#if 0
#elif defined A ||
#endif
