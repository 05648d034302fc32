#!/usr/bin/env python3
"""Golden CLI tests.

Each case is a directory holding a file `cmd` (the vorn arguments, split like a
shell would split them) and the expected `stdout`, `stderr` and `status`
(a missing file means empty output / status 0). Any other files of the case
(inputs, headers) are copied to a fresh temporary directory, where vorn runs.
Expected output files named `expect.<path>` are compared with the file <path>
that the run leaves in that directory ("%2F" in the name stands for "/").
The random name of vorn's temporary object is shown as vorn-XXXXXX.o in the
output that is compared, and that of a staged output beside its target as
.vorn-XXXXXX.

usage: golden.py VORN DIR... [--update]   (--update rewrites the expectations)
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

EXPECT_FILES = ("cmd", "stdout", "stderr", "status")


def find_cases(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        if "cmd" in filenames:
            yield dirpath


def first_diff(a, b):
    al, bl = a.splitlines(True), b.splitlines(True)
    for i in range(max(len(al), len(bl))):
        x = al[i] if i < len(al) else "<missing>"
        y = bl[i] if i < len(bl) else "<missing>"
        if x != y:
            return f"line {i + 1}:\n  expected: {x!r}\n  actual:   {y!r}"
    return "(same lines, different bytes)"


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def run_case(vorn, case, update):
    with tempfile.TemporaryDirectory(prefix="vorn-golden-") as tmp:
        for name in os.listdir(case):
            if name in EXPECT_FILES or name.startswith("expect."):
                continue
            src = os.path.join(case, name)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(tmp, name), symlinks=True)
            else:
                shutil.copy2(src, os.path.join(tmp, name), follow_symlinks=False)
        args = shlex.split(read(os.path.join(case, "cmd")).decode())
        try:
            proc = subprocess.run([vorn] + args, cwd=tmp, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return ["timed out after 60 s"]
        temp_name = re.compile(rb"\S*/vorn-[A-Za-z0-9]{6}\.o")
        staged_name = re.compile(rb"\.vorn-[A-Za-z0-9]{6}")
        stderr = staged_name.sub(b".vorn-XXXXXX", temp_name.sub(b"$TMPDIR/vorn-XXXXXX.o", proc.stderr))
        actual = {"stdout": proc.stdout, "stderr": stderr,
                  "status": f"{proc.returncode}\n".encode()}
        for name in os.listdir(case):
            if name.startswith("expect."):
                actual[name] = read(os.path.join(tmp, name[len("expect."):].replace("%2F", "/")),
                                    b"<file not written>")
        if update:
            for key, value in actual.items():
                path = os.path.join(case, key)
                if key == "status" and value == b"0\n" or key in ("stdout", "stderr") and not value:
                    if os.path.exists(path):
                        os.remove(path)
                    continue
                with open(path, "wb") as f:
                    f.write(value)
            return []
        problems = []
        for key, value in actual.items():
            default = b"0\n" if key == "status" else b""
            expected = read(os.path.join(case, key), default)
            if key == "status":
                expected = expected.strip() + b"\n"
            if expected != value:
                problems.append(f"{key} differs, " + first_diff(expected.decode(errors="replace"),
                                                             value.decode(errors="replace")))
        return problems


def main():
    argv = sys.argv[1:]
    update = "--update" in argv
    argv = [a for a in argv if a != "--update"]
    vorn = os.path.abspath(argv[0])
    passed = failed = 0
    for root in argv[1:]:
        for case in find_cases(root):
            problems = run_case(vorn, case, update)
            if problems:
                failed += 1
                print(f"FAIL {case}")
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
            else:
                passed += 1
    print(f"golden: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
