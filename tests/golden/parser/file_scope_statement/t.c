/* An if statement may stand only inside a function body. */
if (x) ;
int ok;
