#!/usr/bin/env python3
"""Interoperation tests: vorn's code linked with code built by another compiler.

One table of functions below is written out twice, as two C files: vorn
builds one side (functions v_*), the other compiler at -O2 builds the other
(functions c_*). Each side calls every function of the other side, so the
calling convention is checked both ways: narrow arguments and results (with
out-of-range values passed through int or long), mixed integer and floating
arguments, more arguments than registers (floating ones past the floating
registers with integer registers still free), and variadic calls. Every callee
prints what it received and returns a value made from it; the caller prints
what it got back. Besides, vorn's side has static functions and objects
(one of them static by its prototype alone, and a static local) named as the
other side's globals: each side must use its own, and the link must not
find them defined twice; and it has global arrays that the other side's
(vectorized) loops read and write by name. The output must equal that of
both files built by the system gcc.

usage: interop.py VORN [--targets x86_64,aarch64,riscv64] [--levels 0,1]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import RUNNERS, first_diff, run_exe  # noqa: E402

# The other compilers of each target: a name and its command.
COMPILERS = {
    "x86_64": [("gcc", ["gcc"]), ("clang", ["clang"])],
    "aarch64": [("gcc", ["aarch64-linux-gnu-gcc"]), ("clang", ["clang", "--target=aarch64-linux-gnu"])],
    "riscv64": [("gcc", ["riscv64-linux-gnu-gcc"]), ("clang", ["clang", "--target=riscv64-linux-gnu"])],
}

SC, UC, S, US = "signed char", "unsigned char", "short", "unsigned short"
B, I, U, L, F, D = "_Bool", "int", "unsigned", "long", "float", "double"

# (name, return type, parameter types, arguments). Arguments are written in
# the caller's parameters: b = 300, n = -200, h = 70000, w = 0x1fffffff0 (a
# long), u = 0xfffffff0u, x = 2.5 (double), y = 1.25f. A name starting with
# "var" is variadic: its first parameter says the types of the rest (c: int,
# u: unsigned, l: long, d: double) and only the compiled side defines it,
# since vorn's functions do not read variadic arguments.
TABLE = [
    ("narrow", SC, [SC, UC, S, US], ["b", "b", "h", "n"]),
    ("ret_sc", SC, [I], ["b"]),
    ("ret_uc", UC, [I], ["n"]),
    ("ret_s", S, [I], ["h"]),
    ("ret_us", US, [I], ["n"]),
    ("ret_b", B, [I], ["b"]),
    ("pass_sc", SC, [SC], ["n"]),
    ("pass_uc", UC, [UC], ["n"]),
    ("pass_us", US, [US], ["n"]),
    ("wide", U, [U, I, U, B, U], ["w", "w", "u", "h", "0xfffffff0u"]),
    ("mixed", D, [I, F, SC, D, US, F, L, UC], ["h", "x", "b", "y", "n", "b", "w", "h"]),
    ("many", S, [SC, UC, S, US, I, U, L, SC, UC, S, US, I, D, F, D, F, D, F, D, F, D, F],
     ["b", "n", "h", "n", "h", "u", "w", "n", "b", "n", "h", "b", "x", "y", "b", "x", "h", "y", "x", "n", "y", "x"]),
    # Floating arguments past the eight floating registers: RISC-V passes
    # them in the integer registers still free, the others on the stack.
    ("fp_spill", D, [D, D, D, D, D, D, D, D, D, F, I, D, L],
     ["x", "x + 1", "x + 2", "x + 3", "x + 4", "x + 5", "x + 6", "x + 7", "x + 8", "y", "n", "x * 4", "w"]),
    ("fp_floats", F, [F] * 18, ["y"] + [f"y + {k}" for k in range(1, 18)]),
    ("var", I, ["const char *"], ['"cuclddcu"', "(signed char)b", "(unsigned short)n", "(short)h", "w", "y", "x",
                                  "(unsigned char)b", "u"]),
]

PRELUDE = "int printf(const char *fmt, ...);\n"
DRIVER_PARAMS = "int b, int n, int h, long w, unsigned u, double x, float y"


def is_float(t):
    return t in (F, D)


def callee(prefix, name, ret, params):
    """A function that prints its arguments and returns a value made of them."""
    ps = ", ".join(f"{t} p{i}" for i, t in enumerate(params))
    lines = [f"{ret} {prefix}_{name}({ps}) {{", "  long acc = 0;", "  double facc = 0;",
             f'  printf("{prefix}_{name}:");']
    for i, t in enumerate(params):
        if is_float(t):
            lines += [f'  printf(" %g", (double)p{i});', f"  facc += p{i};"]
        else:
            lines += [f'  printf(" %ld", (long)p{i});', f"  acc += p{i};"]
            if t == U:  # RISC-V code compares the whole register with a sign-extended constant
                lines.append(f'  printf("%s", p{i} == 0xfffffff0u ? "!" : "");')
    lines.append('  printf("\\n");')
    lines.append(f"  return ({ret})(facc + acc);" if is_float(ret) else f"  return ({ret})(acc + (long)(facc * 4));")
    return "\n".join(lines) + "\n}\n"


def variadic_callee(prefix, name):
    return f"""int {prefix}_{name}(const char *fmt, ...) {{
  va_list ap;
  va_start(ap, fmt);
  printf("{prefix}_{name}:");
  for (const char *p = fmt; *p; ++p) {{
    if (*p == 'c') printf(" %d", va_arg(ap, int));
    else if (*p == 'u') printf(" %u", va_arg(ap, unsigned));
    else if (*p == 'l') printf(" %ld", va_arg(ap, long));
    else printf(" %g", va_arg(ap, double));
  }}
  printf("\\n");
  va_end(ap);
  return 0;
}}
"""


def driver(own, other, variadic_too):
    """`own`_calls(...) calls every function of the side `other`."""
    lines = [f"void {own}_calls({DRIVER_PARAMS}) {{"]
    for name, ret, _, args in TABLE:
        if name.startswith("var") and not variadic_too:
            continue
        call = f"{other}_{name}({', '.join(args)})"
        fmt, conv = ("%g", "(double)") if is_float(ret) else ("%ld", "(long)")
        lines.append(f'  printf("{own} <- {other}_{name} = {fmt}\\n", {conv}{call});')
    return "\n".join(lines) + "\n}\n"


def declarations(prefix, variadic_too):
    out = []
    for name, ret, params, _ in TABLE:
        if name.startswith("var"):
            if variadic_too:
                out.append(f"int {prefix}_{name}(const char *fmt, ...);")
        else:
            out.append(f"{ret} {prefix}_{name}({', '.join(params)});")
    return "\n".join(out) + "\n"


# Statics of vorn's side, each named as a global of the other side.
V_STATICS = """static int tally = 3;
static int tally_next(void) {
  static int calls;
  calls++;
  return tally * 100 + calls;
}
static int by_prototype(void);
int by_prototype(void) { return 5; }
void c_statics(void);
void v_statics(void) {
  int a = tally_next();
  int b = tally_next();
  printf("v statics: %d %d %d\\n", a, b, by_prototype());
  c_statics();
}
"""
C_STATICS = """int tally = 7;
int tally_next(void) { return tally * 1000; }
int by_prototype(void) { return 6; }
void c_statics(void) { printf("c statics: %d %d\\n", tally_next(), by_prototype()); }
"""

# Arrays of vorn's side that the other side reads and writes by name: an
# 8-byte global before each leaves it 16-byte aligned only if the array's
# own alignment asks for it, and the other compiler's vector code may count
# on the alignment the target's psABI gives such an array.
V_ARRAYS = """long pad_a;
double shared_d[9];
long pad_b = 1;
int shared_i[12] = {1, 2, 3};
long pad_c;
long shared_l[3];
void c_arrays(void);
void v_arrays(void) {
  int k;
  for (k = 0; k < 9; k++) shared_d[k] = k * 1.5;
  for (k = 0; k < 12; k++) shared_i[k] += k * k;
  for (k = 0; k < 3; k++) shared_l[k] = k - 7;
  c_arrays();
  printf("v arrays: %g %d %ld\\n", shared_d[8], shared_i[11], shared_l[2]);
}
"""
C_ARRAYS = """extern double shared_d[9];
extern int shared_i[12];
extern long shared_l[3];
void c_arrays(void) {
  double d = 0;
  long s = 0;
  for (int k = 0; k < 9; k++) { shared_d[k] *= 2; d += shared_d[k]; }
  for (int k = 0; k < 12; k++) { shared_i[k] += 3; s += shared_i[k]; }
  for (int k = 0; k < 3; k++) { shared_l[k] *= 5; s += shared_l[k]; }
  printf("c arrays: %g %ld\\n", d, s);
}
"""


def sources():
    """The text of vorn's side (with main) and of the other compiler's side."""
    defs = [(n, r, p) for n, r, p, _ in TABLE if not n.startswith("var")]
    vside = PRELUDE + declarations("c", True) + f"void c_calls({DRIVER_PARAMS});\n"
    vside += "".join(callee("v", *d) for d in defs) + driver("v", "c", True) + V_STATICS + V_ARRAYS
    vside += ("int main(void) {\n  v_calls(300, -200, 70000, 0x1fffffff0L, 0xfffffff0u, 2.5, 1.25f);\n"
              "  c_calls(300, -200, 70000, 0x1fffffff0L, 0xfffffff0u, 2.5, 1.25f);\n  v_statics();\n  v_arrays();\n"
              "  return 0;\n}\n")
    # Every variadic call is vorn's, so the other side calls only the rest.
    cside = "#include <stdarg.h>\n" + PRELUDE + declarations("v", False)
    cside += "".join(callee("c", *d) for d in defs)
    cside += "".join(variadic_callee("c", n) for n, *_ in TABLE if n.startswith("var"))
    cside += driver("c", "v", False) + C_STATICS + C_ARRAYS
    return vside, cside


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn")
    ap.add_argument("--targets", default="x86_64,aarch64,riscv64")
    ap.add_argument("--levels", default="0,1")
    args = ap.parse_args()
    vorn = os.path.abspath(args.vorn)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="vorn-interop-") as tmp:
        vpath, cpath = os.path.join(tmp, "vside.c"), os.path.join(tmp, "cside.c")
        vtext, ctext = sources()
        for path, text in ((vpath, vtext), (cpath, ctext)):
            with open(path, "w") as f:
                f.write(text)
        ref = os.path.join(tmp, "ref")
        p = subprocess.run(["gcc", "-w", "-o", ref, vpath, cpath], capture_output=True)
        if p.returncode != 0:
            print(f"FAIL gcc could not build the reference:\n{p.stderr.decode(errors='replace')}")
            return 1
        ref_out, _ = run_exe([ref])
        for target in args.targets.split(","):
            for cc, command in COMPILERS[target]:
                obj = os.path.join(tmp, f"{target}-{cc}.o")
                p = subprocess.run(command + ["-O2", "-w", "-c", "-o", obj, cpath], capture_output=True)
                if p.returncode != 0:
                    print(f"FAIL {cc} could not build {cpath}:\n{p.stderr.decode(errors='replace')}")
                    failed += 1
                    continue
                for level in args.levels.split(","):
                    what = f"[{target} vorn -O{level} with {cc} -O2]"
                    exe = os.path.join(tmp, f"{target}-{cc}-O{level}")
                    p = subprocess.run([vorn, f"-O{level}", "--target", target, "-o", exe, "-Wl," + obj, vpath],
                                       capture_output=True, timeout=120)
                    if p.returncode != 0:
                        print(f"FAIL {what}: vorn failed:\n    " + p.stderr.decode(errors="replace").strip())
                        failed += 1
                        continue
                    out, status = run_exe(RUNNERS[target] + [exe])
                    if out != ref_out or status != 0:
                        print(f"FAIL {what}: exit status {status}, {first_diff(ref_out, out)}")
                        failed += 1
                    else:
                        passed += 1
    print(f"interop: {passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
