#!/usr/bin/env python3
"""Run tests: C programs compiled by vorn, linked, run, and compared with gcc.

Every .c file below the given directories is a self-contained program. The
oracle is the same program built by the system gcc (`gcc -w -fsigned-char`)
and run natively (with -lm); vorn's build for each target and level must print the same
standard output and end with the same exit status; its object must come out
the same on a second run and be read by readelf without a warning. Foreign targets run under
qemu-user. A line "// vorn-args: ..." in a program adds those arguments to
vorn's command line (for example -Wl,-lm for the maths library).

usage: run.py VORN [--targets x86_64,aarch64,riscv64] [--levels 0,1] DIR...
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

RUNNERS = {"x86_64": [], "aarch64": ["qemu-aarch64"], "riscv64": ["qemu-riscv64"]}
TIMEOUT = 20


def first_diff(a, b):
    al, bl = a.splitlines(), b.splitlines()
    for i in range(max(len(al), len(bl))):
        x = al[i] if i < len(al) else "<missing>"
        y = bl[i] if i < len(bl) else "<missing>"
        if x != y:
            return f"first difference at line {i + 1}:\n    gcc:  {x!r}\n    vorn: {y!r}"
    return "same lines, different bytes"


def run_exe(cmd):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT)
        return p.stdout.decode(errors="replace"), p.returncode
    except subprocess.TimeoutExpired:
        return "<timed out>", None


def extra_args(path):
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("// vorn-args:"):
                return line[len("// vorn-args:"):].split()
    return []


def object_checks(vorn, path, target, level, extra, tmp, what):
    """The object is the same bytes on a second run, and readelf reads it without a warning."""
    objs = []
    for k in (1, 2):
        obj = os.path.join(tmp, f"{target}-O{level}-{k}.o")
        p = subprocess.run([vorn, f"-O{level}", "--target", target, "-c", "-o", obj] + extra + [path],
                           capture_output=True, timeout=120)
        if p.returncode != 0:
            return [f"{what}: vorn -c failed:\n    " + p.stderr.decode(errors="replace").strip()]
        with open(obj, "rb") as f:
            objs.append(f.read())
    if objs[0] != objs[1]:
        return [f"{what}: two runs of vorn -c gave different objects"]
    p = subprocess.run(["readelf", "-a", "-W", obj], capture_output=True)
    text = (p.stdout + p.stderr).decode(errors="replace")
    warnings = [l for l in text.splitlines() if "warning" in l.lower()]
    if p.returncode != 0 or warnings:
        return [f"{what}: readelf complains about the object:\n    " + "\n    ".join(warnings[:5])]
    return []


def check(vorn, path, targets, levels):
    failures = []
    extra = extra_args(path)
    with tempfile.TemporaryDirectory(prefix="vorn-run-") as tmp:
        ref_exe = os.path.join(tmp, "ref")
        p = subprocess.run(["gcc", "-w", "-fsigned-char", "-o", ref_exe, path, "-lm"], capture_output=True)
        if p.returncode != 0:
            return [f"{path}: gcc could not build it:\n{p.stderr.decode(errors='replace')}"]
        ref_out, ref_status = run_exe([ref_exe])
        for target in targets:
            for level in levels:
                exe = os.path.join(tmp, f"{target}-O{level}")
                p = subprocess.run([vorn, f"-O{level}", "--target", target, "-o", exe] + extra + [path],
                                   capture_output=True, timeout=120)
                what = f"{path} [{target} -O{level}]"
                if p.returncode != 0:
                    failures.append(f"{what}: vorn failed:\n    " +
                                    p.stderr.decode(errors="replace").strip().replace("\n", "\n    "))
                    continue
                failures += object_checks(vorn, path, target, level, extra, tmp, what)
                if target == "x86_64":
                    # The assembly text is standard: GNU as accepts it too.
                    asm = exe + ".s"
                    p = subprocess.run([vorn, f"-O{level}", "-S", "-o", asm, path], capture_output=True)
                    q = subprocess.run(["as", asm, "-o", asm + ".o"], capture_output=True) if p.returncode == 0 else p
                    if q.returncode != 0:
                        failures.append(f"{what}: GNU as rejects vorn's -S text:\n    " +
                                        q.stderr.decode(errors="replace").strip().replace("\n", "\n    "))
                out, status = run_exe(RUNNERS[target] + [exe])
                if out != ref_out:
                    failures.append(f"{what}: output differs, {first_diff(ref_out, out)}")
                elif status != ref_status:
                    failures.append(f"{what}: exit status {status}, gcc's program gave {ref_status}")
    return failures


def arguments(default_targets):
    """The command line that run.py and gnu_as.py share: VORN, DIRs, --targets, --levels, --jobs."""
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn")
    ap.add_argument("dirs", nargs="+")
    ap.add_argument("--targets", default=default_targets)
    ap.add_argument("--levels", default="0,1")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    return ap.parse_args()


def programs_below(dirs):
    """Every .c file below the directories, in a fixed order."""
    programs = []
    for d in dirs:
        for root, subdirs, files in os.walk(d):
            subdirs.sort()
            programs += [os.path.join(root, f) for f in sorted(files) if f.endswith(".c")]
    return programs


def main():
    args = arguments("x86_64")
    vorn = os.path.abspath(args.vorn)
    targets = args.targets.split(",")
    levels = args.levels.split(",")
    programs = programs_below(args.dirs)
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for path, failures in zip(programs, pool.map(lambda p: check(vorn, p, targets, levels), programs)):
            if failures:
                failed += 1
                for f in failures:
                    print("FAIL " + f)
            else:
                passed += 1
    print(f"run: {passed} passed, {failed} failed")
    return 1 if failed or not programs else 0


if __name__ == "__main__":
    sys.exit(main())
