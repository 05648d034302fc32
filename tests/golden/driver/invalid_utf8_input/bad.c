int x = 1; /* ÿ */
