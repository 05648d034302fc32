/* A backslash at the line end joins the next line, so X is 1 + 2. */
#define X 1 \
+ 2
X
int a = 1 + \
2;
\
#define F(x) <x>
F(1 \
2) after
end \\
