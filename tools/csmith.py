#!/usr/bin/env python3
"""Programs from Debian's csmith random-program generator, built by vorn and by gcc.

csmith's programs call safe-arithmetic helpers and a checksum routine from a
header of its own, and include <float.h> and <math.h>; vorn has no system
headers and no `#`/`##` operators, so this tool writes its own header
(`csmith.h`: the fixed-width typedefs, the checksum, and every helper the
generator names, as plain functions without undefined behaviour) and
rewrites what vorn's subset does not take: the system includes are dropped,
hexadecimal floating constants become decimal ones that read back as the
same value, and unary `+` goes. gcc builds each program at -O0 with UBSan
(float-cast overflow included); a program it cannot build, that runs into
undefined behaviour or that does not end within a few seconds is skipped.
vorn builds the rest at -O0 and -O1 for each target asked for (foreign
builds run under qemu-user), and each run must print what gcc's build
printed: the checksum of every global.

usage: csmith.py VORN [--seed N] [--count N] [--jobs N] [--keep DIR]
                      [--targets x86_64,aarch64,riscv64] [--options "..."]

A program vorn rejects, or whose build prints something else or does not
end, is kept as DIR/fail-SEED.c (with why beside it); csmith.h goes to DIR.
Needs the csmith package (not installed by .ci/run).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from difftest import run, target_list, vorn_problem  # noqa: E402

# The generator's options: no packed structs, and no structs or unions passed
# or returned by value (vorn has neither).
OPTIONS = ["--float", "--no-packed-struct", "--no-return-structs", "--no-arg-structs", "--no-arg-unions",
           "--no-return-unions"]

INTS = {  # name: (C type, bits, signed, max, min)
    "int8_t": ("signed char", 8, True, "127", "(-128)"),
    "int16_t": ("short", 16, True, "32767", "(-32767-1)"),
    "int32_t": ("int", 32, True, "2147483647", "(-2147483647-1)"),
    "int64_t": ("long", 64, True, "9223372036854775807L", "(-9223372036854775807L-1)"),
    "uint8_t": ("unsigned char", 8, False, "255", "0"),
    "uint16_t": ("unsigned short", 16, False, "65535", "0"),
    "uint32_t": ("unsigned int", 32, False, "4294967295U", "0"),
    "uint64_t": ("unsigned long", 64, False, "18446744073709551615UL", "0"),
}


def header():
    """The text of csmith.h."""
    o = ["int printf(const char *fmt, ...);", "int strcmp(const char *a, const char *b);"]
    o += [f"typedef {c} {t};" for t, (c, *_) in INTS.items()]
    o += ["#define FLT_MAX 3.40282346638528859812e+38F", "#define DBL_MAX 1.79769313486231570815e+308",
          "static float vf_abs(float x) { return x < 0.0f ? -x : x; }",
          "static double vd_abs(double x) { return x < 0.0 ? -x : x; }",
          "static uint64_t crc32_context = 0xFFFFFFFFUL;",
          "static void crc32_gentab(void) { }",
          "static void platform_main_begin(void) { }",
          "static void transparent_crc(uint64_t val, const char *vname, int flag) {"
          " crc32_context = (crc32_context * 1099511628211UL) ^ val; crc32_context ^= crc32_context >> 29;"
          ' if (flag) printf("...checksum after hashing %s : %lX\\n", vname, crc32_context ^ 0xFFFFFFFFUL); }',
          "static void transparent_crc_bytes(char *ptr, int nbytes, const char *vname, int flag) { int i;"
          " for (i = 0; i < nbytes; i++) transparent_crc((uint64_t)(unsigned char)ptr[i], vname, 0);"
          ' if (flag) printf("...checksum after hashing %s : %lX\\n", vname, crc32_context ^ 0xFFFFFFFFUL); }',
          'static void platform_main_end(uint64_t crc, int flag) { printf("checksum = %lX\\n", crc); }']
    for t, (c, bits, signed, hi, lo) in INTS.items():
        w = 64 if bits == 64 else 32  # the width the operands are promoted to
        f = f"static {t} safe_"
        if signed:
            o += [f"{f}unary_minus_func_{t}_s({t} si) {{ return (si == {lo}) ? si : -si; }}",
                  f"{f}add_func_{t}_s_s({t} a, {t} b) {{ return (((a > 0) && (b > 0) && (a > ({hi} - b))) || "
                  f"((a < 0) && (b < 0) && (a < ({lo} - b)))) ? a : (a + b); }}",
                  f"{f}sub_func_{t}_s_s({t} a, {t} b) {{ return (((b < 0) && (a > {hi} + b)) || "
                  f"((b > 0) && (a < {lo} + b))) ? a : (a - b); }}",
                  f"{f}mul_func_{t}_s_s({t} a, {t} b) {{ return (((a > 0) && (b > 0) && (a > ({hi} / b))) || "
                  f"((a > 0) && (b <= 0) && (b < ({lo} / a))) || ((a <= 0) && (b > 0) && (a < ({lo} / b))) || "
                  f"((a <= 0) && (b <= 0) && (a != 0) && (b < ({hi} / a)))) ? a : a * b; }}",
                  f"{f}mod_func_{t}_s_s({t} a, {t} b) {{ return ((b == 0) || ((a == {lo}) && (b == -1))) ? a : (a % b); }}",
                  f"{f}div_func_{t}_s_s({t} a, {t} b) {{ return ((b == 0) || ((a == {lo}) && (b == -1))) ? a : (a / b); }}",
                  f"{f}lshift_func_{t}_s_s({t} a, int b) {{ return ((a < 0) || (b < 0) || (b >= {w}) || "
                  f"(a > ({hi} >> b))) ? a : (a << b); }}",
                  f"{f}lshift_func_{t}_s_u({t} a, unsigned int b) {{ return ((a < 0) || (b >= {w}) || "
                  f"(a > ({hi} >> b))) ? a : (a << b); }}",
                  f"{f}rshift_func_{t}_s_s({t} a, int b) {{ return ((a < 0) || (b < 0) || (b >= {w})) ? a : (a >> b); }}",
                  f"{f}rshift_func_{t}_s_u({t} a, unsigned int b) {{ return ((a < 0) || (b >= {w})) ? a : (a >> b); }}"]
        else:
            wide = "unsigned long" if bits == 64 else "unsigned int"
            o += [f"{f}unary_minus_func_{t}_u({t} a) {{ return -a; }}",
                  f"{f}add_func_{t}_u_u({t} a, {t} b) {{ return a + b; }}",
                  f"{f}sub_func_{t}_u_u({t} a, {t} b) {{ return a - b; }}",
                  f"{f}mul_func_{t}_u_u({t} a, {t} b) {{ return (({wide})a) * (({wide})b); }}",
                  f"{f}mod_func_{t}_u_u({t} a, {t} b) {{ return (b == 0) ? a : (a % b); }}",
                  f"{f}div_func_{t}_u_u({t} a, {t} b) {{ return (b == 0) ? a : (a / b); }}",
                  f"{f}lshift_func_{t}_u_s({t} a, int b) {{ return ((b < 0) || (b >= {w}) || (a > ({hi} >> b))) ? a : (a << b); }}",
                  f"{f}lshift_func_{t}_u_u({t} a, unsigned int b) {{ return ((b >= {w}) || (a > ({hi} >> b))) ? a : (a << b); }}",
                  f"{f}rshift_func_{t}_u_s({t} a, int b) {{ return ((b < 0) || (b >= {w})) ? a : (a >> b); }}",
                  f"{f}rshift_func_{t}_u_u({t} a, unsigned int b) {{ return (b >= {w}) ? a : (a >> b); }}"]
    for ft, tag, fabs, top, s in (("float", "f", "vf_abs", "FLT_MAX", "f"), ("double", "d", "vd_abs", "DBL_MAX", "")):
        small = f"0.0000000001{s}"
        f = f"static {ft} safe_"
        o += [f"{f}unary_minus_func_{ft}_{tag}({ft} a) {{ return -a; }}",
              f"{f}add_func_{ft}_{tag}_{tag}({ft} a, {ft} b) {{ return ({fabs}((0.5{s} * a) + (0.5{s} * b)) > "
              f"(0.5{s} * {top})) ? a : (a + b); }}",
              f"{f}sub_func_{ft}_{tag}_{tag}({ft} a, {ft} b) {{ return ({fabs}((0.5{s} * a) - (0.5{s} * b)) > "
              f"(0.5{s} * {top})) ? a : (a - b); }}",
              f"{f}mul_func_{ft}_{tag}_{tag}({ft} a, {ft} b) {{ return ({fabs}(({small} * a) * ({small} * b)) > "
              f"({small} * ({small} * {top}))) ? a : (a * b); }}",
              f"{f}div_func_{ft}_{tag}_{tag}({ft} a, {ft} b) {{ return (({fabs}(b) < 1.0{s}) && ((b == 0.0{s}) || "
              f"({fabs}(({small} * a) / (10000000000.0{s} * b)) > ({small} * ({small} * {top}))))) ? a : (a / b); }}"]
        for t, (_, _, _, hi, lo) in INTS.items():
            o.append(f"{f.replace(ft, t, 1)}convert_func_{ft}_to_{t}({ft} a) {{ return ((a <= ({ft}){lo}) || "
                     f"(a >= ({ft}){hi})) ? ({t}){hi} : ({t})a; }}")
    return "\n".join(o) + "\n"


def rewrite(src):
    """The generated program in the subset vorn takes."""
    src = re.sub(r"#include <[^>]*>\n", "", src)
    src = re.sub(r"(0x[0-9A-Fa-f]*\.?[0-9A-Fa-f]*[pP][+-]?\d+)([fF]?)",
                 lambda m: repr(float.fromhex(m.group(1))) + ("f" if m.group(2) else ""), src)
    return re.sub(r"([(,=?:])(\s*)\+(?=[\w(])", r"\1\2", src)  # unary plus


def check(vorn, seed, targets, options, keep):
    """One program: 'ok', 'skipped' or 'fail'."""
    with tempfile.TemporaryDirectory(prefix="vorn-csmith-") as tmp:
        # (the generator writes a platform.info file where it runs)
        rc, program, _ = run(["csmith", "--seed", str(seed)] + options, 120, cwd=tmp)
        if rc != 0:
            return "skipped"
        src = os.path.join(tmp, "p.c")
        # The program includes "csmith.h", found beside it.
        for name, text in (("p.c", rewrite(program)), ("csmith.h", header())):
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        gcc = os.path.join(tmp, "g")
        if run(["gcc", "-w", "-O0", "-fsigned-char", "-fsanitize=undefined,float-cast-overflow",
                "-fno-sanitize-recover=all", src, "-o", gcc])[0] != 0:
            return "skipped"  # (also where the generator's program was cut off)
        want = run([gcc], 8)
        if want[0] != 0:
            return "skipped"
        # Foreign builds run under qemu-user, slower than gcc's native one.
        problem = vorn_problem(vorn, src, targets, want, tmp, 120)
        if problem is None:
            return "ok"
        if keep:
            shutil.copy(src, os.path.join(keep, f"fail-{seed}.c"))
            with open(os.path.join(keep, f"fail-{seed}.txt"), "w") as f:
                f.write(problem + "\n")
        print(f"seed {seed}: {problem[:300]}", flush=True)
        return "fail"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--keep", default="")
    ap.add_argument("--targets", default="x86_64")
    ap.add_argument("--options", default="", help="more csmith options, e.g. \"--max-expr-complexity 14\"")
    a = ap.parse_args()
    if not shutil.which("csmith"):
        sys.exit("csmith.py: csmith is not installed (Debian: apt-get install csmith)")
    vorn = os.path.abspath(a.vorn)
    targets = target_list(ap, a.targets)
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
        with open(os.path.join(a.keep, "csmith.h"), "w") as f:
            f.write(header())
    options = OPTIONS + a.options.split()
    counts = {"ok": 0, "skipped": 0, "fail": 0}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = pool.map(lambda s: check(vorn, s, targets, options, a.keep), range(a.seed, a.seed + a.count))
        for n, result in enumerate(results, 1):
            counts[result] += 1
            if n % 25 == 0:
                print(f"({n} of {a.count} done)", file=sys.stderr, flush=True)
    print(f"{a.count} programs: {counts['ok']} alike, {counts['skipped']} skipped (gcc's build failed, ran into "
          f"undefined behaviour or did not end), {counts['fail']} failures")
    sys.exit(1 if counts["fail"] else 0)


if __name__ == "__main__":
    main()
