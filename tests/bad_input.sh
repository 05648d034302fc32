#!/usr/bin/env bash
# Bad input that must end quickly with status 1 and a short message: deep
# declarators, files that are not regular, floods of errors, deep macro
# nests, and outputs that are not regular files. Also one very large
# function, which must not take memory far beyond its own size.
set -u
vorn=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
note() { echo "FAIL: $*"; fail=1; }
# A sanitizer build is many times slower: its run checks what happens, not
# how fast, and takes a smaller macro nest.
sanitized=${VORN_SANITIZED:-0}
fast() {  # fast SECS LIMIT: whether SECS is within LIMIT (always, sanitized)
  [ "$sanitized" = 1 ] || (( $(echo "$1 < $2" | bc) ))
}

# Runs vorn with a time limit; sets status, out (stdout+stderr) and secs,
# the processor time it took (not the wall clock: a loaded machine would
# stretch that).
run() {
  local TIMEFORMAT='%3U + %3S'
  { time out=$(timeout 10 "$vorn" "$@" 2>&1); } 2> "$work/time"
  status=$?
  secs=$(bc <<< "$(cat "$work/time")")
}
expect() {  # expect STATUS TEXT -- ARGS...
  local want=$1 text=$2
  shift 3
  run "$@"
  [ "$status" = "$want" ] || note "vorn $*: status $status, wanted $want"
  [[ "$out" == *"$text"* ]] || note "vorn $*: no '$text' in: ${out:0:300}"
}

# Declarator steps count as nesting: no stack overflow.
python3 -c "print('int ' + '*' * 50000 + 'p;')" > stars.c
expect 1 "nesting too deep" -- -S stars.c -o stars.s
python3 -c "print('int a' + '[1]' * 40000 + ';')" > dims.c
expect 1 "nesting too deep" -- -S dims.c -o dims.s
python3 -c "print('int x = (int' + '*' * 50000 + ')0;')" > cast.c
expect 1 "nesting too deep" -- -S cast.c -o cast.s

# Structs holding one another by value count as nesting too: a chain
# 100,000 deep (10,000 sanitized) stops at once with one error, 256 deep
# compiles and runs.
chain() {  # chain N: struct S0 .. S(N-1), each holding the previous one
  python3 -c "
n = $1
print('struct S0 { int a; char c; };')
for i in range(1, n): print('struct S%d { struct S%d s; int k; };' % (i, i - 1))
print('struct S%d g;' % (n - 1))
print('int main(void) { struct S%d v; v.s.k = 3; return (int)sizeof v - %d + v.s.k + (int)sizeof g - %d; }'
      % (n - 1, 4 * n + 4, 4 * n + 4))"
}
links=100000
[ "$sanitized" = 1 ] && links=10000
chain $links > chain.c
expect 1 "nesting too deep" -- -S chain.c -o chain.s
[ "$(grep -c 'error: ' <<< "$out")" = 1 ] || note "deep struct chain: not one error: ${out:0:300}"
fast "$secs" 2 || note "deep struct chain took $secs s"
# The same through typedefs of unnamed structs, whose types hold the bodies.
python3 -c "
print('typedef struct { int a; } T0;')
for i in range(1, $links): print('typedef struct { T%d s; } T%d;' % (i - 1, i))" > typedefs.c
expect 1 "nesting too deep" -- -S typedefs.c -o typedefs.s
fast "$secs" 2 || note "deep typedef struct chain took $secs s"
chain 256 > chain256.c
run chain256.c -o chain256
[ "$status" = 0 ] || note "256-deep struct chain: status $status: ${out:0:300}"
fast "$secs" 2 || note "256-deep struct chain took $secs s"
[ "$status" = 0 ] && { ./chain256; [ $? = 3 ] || note "256-deep struct chain: wrong result"; }

# Only regular files are read.
printf '#include "/dev/zero"\n' > zero.c
expect 1 "preprocessing failed: cannot read /dev/zero: not a regular file" -- -E zero.c
mkfifo fifo.c
expect 1 "failed to read fifo.c: not a regular file" -- -S fifo.c -o fifo.s
expect 1 "failed to read /dev/zero: not a regular file" -- -E /dev/zero
[ -p fifo.c ] || note "the input FIFO is gone"

# A 64 KB line of errors: at most 100 errors, a few KB of output, quickly.
python3 -c "print('1;' * 32768)" > flood.c
expect 1 "error: too many errors, stopped after 100" -- -S flood.c -o flood.s
errors=$(grep -c ': error: ' <<< "$out")
[ "$errors" -le 101 ] || note "flood: $errors errors printed"
[ ${#out} -le 40000 ] || note "flood: ${#out} bytes of diagnostics"
fast "$secs" 1 || note "flood took $secs s"

# 8,000 nested macro calls expand, in well under a second: calls met in an
# argument expand as the argument is collected, so the time is linear.
nest=8000
[ "$sanitized" = 1 ] && nest=1000
python3 -c "
n = $nest
print('#define F(x) (x + 1)')
print('#define I(x) x')
print('#define G(a, b) b + a')
print('int main(void) { return ' + 'F(' * n + '0' + ')' * n + ' - $nest; }')
print('int i = ' + 'I(' * n + '0' + ')' * n + ';')
print('int g = ' + 'G(1, ' * n + '0' + ')' * n + ';')" > nest.c
run -E nest.c -o nest.i
[ "$status" = 0 ] || note "macro nest: status $status: ${out:0:200}"
fast "$secs" 2 || note "macro nest took $secs s"
[ "$(grep -o '+ 1' nest.i | wc -l)" = "$((2 * nest))" ] || note "macro nest: wrong expansion"
grep -qx 'int i = 0;' nest.i || note "macro nest: wrong expansion of the one-parameter nest"

# A chain of 128,000 macros each calling the next, and a macro of 128,000
# parameters all named in its body, each expand in under a second.
deep=128000
[ "$sanitized" = 1 ] && deep=8000
python3 -c "
n = $deep
print('#define F0(x) x')
for i in range(1, n): print('#define F%d(x) F%d(x)' % (i, i - 1))
print('int y = F%d(7);' % (n - 1))" > chain.c
run -E chain.c -o chain.i
[ "$status" = 0 ] || note "macro chain: status $status: ${out:0:200}"
fast "$secs" 1 || note "macro chain took $secs s"
grep -qx 'int y = 7;' chain.i || note "macro chain: wrong expansion"
python3 -c "
n = $deep
print('#define M(%s) %s' % (','.join('p%d' % i for i in range(n)), ' + '.join('p%d' % i for i in range(n))))
print('int z = M(%s);' % ','.join('1' for i in range(n)))" > wide.c
run -E wide.c -o wide.i
[ "$status" = 0 ] || note "wide macro: status $status: ${out:0:200}"
fast "$secs" 1 || note "wide macro took $secs s"
[ "$(grep '^int z' wide.i | grep -o '1' | wc -l)" = "$deep" ] || note "wide macro: wrong expansion"

# Outputs that are not regular files are never removed.
printf 'int main(void) { return 0; }\n' > ok.c
for product in -E --emit-ir -S -c ""; do
  run $product ok.c -o /dev/null
  [ "$status" = 0 ] || note "-o /dev/null with '$product': status $status: $out"
done
[ -c /dev/null ] || note "/dev/null is gone"
# (Not /dev/full: a vorn that removed it would take it from the machine.)
mkfifo out.fifo
# A reader that goes away at once: the write fails with a broken pipe.
# The output is larger than a pipe holds, so that the write must fail.
python3 -c "print('int a;\\n' * 200000)" > big.c
timeout 15 bash -c "exec 3<out.fifo" &
expect 1 "failed to write out.fifo" -- -E big.c -o out.fifo
wait
[ -p out.fifo ] || note "the output FIFO was removed"
# /dev/stdout into a pipe: it leads there through a link whose text names
# no file, and is written in place, as a terminal is.
for product in -E --emit-ir -S -c; do
  "$vorn" $product ok.c -o made.out
  "$vorn" $product ok.c -o /dev/stdout | cmp -s - made.out ||
    note "-o /dev/stdout into a pipe with '$product' differs from a file"
done

# An output named through a symbolic link is written where the link leads,
# also when nothing is there yet; the link stays. A file replaced keeps its
# permissions, as one written in place would.
mkdir -p outs
ln -s outs/made.o dangling.o
ln -s dangling.o chained.s
run -c ok.c -o dangling.o
[ "$status" = 0 ] && [ -L dangling.o ] && [ -f outs/made.o ] || note "-o through a dangling link: status $status, $(ls -l dangling.o outs)"
run -S ok.c -o chained.s
[ "$status" = 0 ] && [ -L chained.s ] && grep -q main outs/made.o || note "-o through two links: status $status"
ln -s loop.b loop.a && ln -s loop.a loop.b
expect 1 "failed to write loop.a: Too many levels of symbolic links" -- -S ok.c -o loop.a
[ -L loop.a ] || note "a looping link was replaced"
for product in -E --emit-ir -S -c ""; do
  expect 1 "failed to write : No such file or directory" -- $product ok.c -o ""
done
for product in -E --emit-ir -S -c; do
  : > private.out && chmod 600 private.out
  run $product ok.c -o private.out
  [ "$status" = 0 ] && [ "$(stat -c %a private.out)" = 600 ] ||
    note "-o over a file of mode 600 with '$product': status $status, mode $(stat -c %a private.out)"
done

# One function of 20,000 if statements (about 560 KB) compiled to an object
# stays within 200 times its bytes above a one-line program's peak: its
# instruction lists were once reserved 16 deep and its whole assembly text
# held at once (about 250 times).
if [ "$sanitized" != 1 ] && [ -x /usr/bin/time ]; then
  python3 -c "
print('int f(int c) {\n  int a = 0;')
for k in range(20000): print(f'  if (c > {k}) a += {k};')
print('  return a;\n}')" > wide.c
  peak() { /usr/bin/time -f %M "$vorn" -c "$1" -o /dev/null 2>&1 >/dev/null | tail -1; }
  base=$(peak ok.c)
  wide=$(peak wide.c)
  bytes=$(stat -c %s wide.c)
  (( (wide - base) * 1024 < 200 * bytes )) || note "peak of one large function: ${wide} KB, ${base} KB for a line"
fi

# Texts of 4 GiB: offsets within a line and within the preprocessed text are
# 32 bits wide, and what would not fit is refused instead of read wrongly
# (a line was cut by 4 GiB, a name after 4 GiB read from the text before).
# Together they take about a minute, up to 9 GiB of memory and 4 GiB in
# $TMPDIR: run with VORN_HEAVY=1.
if [ "${VORN_HEAVY:-0}" = 1 ]; then
  printf 'int a1 = 1;\n/*' > longline.c
  truncate -s $(((4 << 30) + 16)) longline.c  # a comment of NUL bytes on one line
  printf '*/\nint main(void) { return a1; }\n' >> longline.c
  timeout 600 "$vorn" -E longline.c -o longline.i > out.txt 2>&1
  status=$?
  [ "$status" = 1 ] && grep -qx "preprocessing failed: line too long" out.txt || note "4 GiB line: status $status: $(head -c 300 out.txt)"
  rm -f longline.c longline.i
  python3 -c "
import sys
line = b'// ' + b'x' * 1020 + b'\\n'
with open('longtext.c', 'wb') as f:
    f.write(b'int a1 = 1;\\n')
    for _ in range(((4 << 30) + (1 << 20)) // len(line)): f.write(line)
    f.write(b'int main(void) { return a1; }\\n')"
  timeout 600 "$vorn" -c longtext.c -o longtext.o > out.txt 2>&1
  status=$?
  [ "$status" = 1 ] && grep -qx "preprocessing failed: preprocessed text of 4 GiB or more" out.txt ||
    note "4 GiB text: status $status: $(head -c 300 out.txt)"
  rm -f longtext.c longtext.o
fi
exit $fail
