/* A tentative definition that m.c pulls in ahead of its own. */
int b;
