/* Has no directive or macro, so preprocessing leaves the declaration alone. */
int x;
