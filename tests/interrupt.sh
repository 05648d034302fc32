#!/usr/bin/env bash
# An interrupted run leaves no half output. SIGINT, SIGTERM or SIGHUP while
# -S, -c or a link writes its output ends the run by that signal with the
# earlier output (or the finished new one) in place and no temporary file
# left, beside the output or in $TMPDIR; a running linker gets the signal
# too and is waited for. A write error (a file size limit, /dev/full) is an
# error with status 1 that keeps the earlier output, also where SIGXFSZ
# would kill by default. So is running out of memory. Devices stay
# writable.
set -u
vorn=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A sanitizer build is many times slower: it takes a smaller program.
lines=100000
[ "${VORN_SANITIZED:-0}" = 1 ] && lines=20000
python3 "$(dirname "$0")/../bench/gen.py" $lines > "$work/big.c"
printf 'int main(void) { return 7; }\n' > "$work/small.c"
# A linker that writes part of its output, says it has started, and on a
# signal writes once more a little later, as a slow linker would. It gives
# up by itself after ten seconds.
cat > "$work/slow-ld" <<'EOF'
#!/bin/sh
out=
while [ $# -gt 0 ]; do [ "$1" = -o ] && out=$2; shift; done
on() { sleep 0.3; echo late >> "$out"; echo "$1" > "$MARK.sig"; exit 1; }
trap 'on INT' INT
trap 'on TERM' TERM
trap 'on HUP' HUP
printf partial > "$out"
: > "$MARK"
i=0
while [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
exit 1
EOF
chmod +x "$work/slow-ld"

python3 - "$vorn" "$work" <<'EOF'
import os, resource, signal, subprocess, sys, time

vorn, work = sys.argv[1:3]
big, small = os.path.join(work, "big.c"), os.path.join(work, "small.c")
tmp = os.path.join(work, "tmp")
os.mkdir(tmp)
env = dict(os.environ, TMPDIR=tmp)
OLD = b"earlier output\n"
failures, passed = [], 0


def check(name, ok, detail=""):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(f"{name}: {detail}")


def fresh_output(name):
    d = os.path.join(work, name)
    os.mkdir(d)
    out = os.path.join(d, "out")
    with open(out, "wb") as f:
        f.write(OLD)
    os.utime(out, (1, 1))
    return d, out


def reference(args):
    """The complete output of an uninterrupted run."""
    ref = os.path.join(work, "ref-" + "-".join(a.strip("-") for a in args))
    subprocess.run([vorn] + args + ["-o", ref, big], env=env, check=True)
    with open(ref, "rb") as f:
        return f.read()


def content(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def leftovers(d):
    return sorted(set(os.listdir(d)) - {"out"}) + sorted(os.listdir(tmp))


def interrupt(name, args, sig, complete, extra_env=None, mark=None):
    """Starts vorn, waits until it begins to write (or until the linker runs),
    sends `sig` to vorn alone and checks what is left. A run that finished
    before the signal came is tried again."""
    for attempt in range(5):
        d, out = fresh_output(f"{name}-{attempt}")
        before = os.stat(out)
        p = subprocess.Popen([vorn] + args + ["-o", out, big], env=dict(env, **(extra_env or {})),
                             stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while p.poll() is None and time.monotonic() < deadline:
            if mark:
                if os.path.exists(mark):
                    break
                continue
            st = os.stat(out) if os.path.exists(out) else None
            if len(os.listdir(d)) > 1 or os.listdir(tmp) or st is None or \
                    (st.st_size, st.st_mtime_ns) != (before.st_size, before.st_mtime_ns):
                break
        if p.poll() is None:
            os.kill(p.pid, sig)
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        if p.returncode != 0:
            break
    check(name, p.returncode == -sig, f"ended with {p.returncode}, not by signal {sig}")
    data = content(out)
    check(name, data == OLD or data == complete,
          f"output is neither the earlier one nor complete ({'missing' if data is None else len(data)} bytes)")
    check(name, not leftovers(d), f"temporary files left: {leftovers(d)}")


interrupt("S_INT", ["-S"], signal.SIGINT, reference(["-S"]))
interrupt("c_TERM", ["-c"], signal.SIGTERM, reference(["-c"]))
interrupt("S_HUP", ["-S", "--target", "riscv64"], signal.SIGHUP, reference(["-S", "--target", "riscv64"]))
interrupt("link_HUP", [], signal.SIGHUP, None)
for sig in (signal.SIGINT, signal.SIGTERM):
    mark = os.path.join(work, f"ld-started-{sig.name}")
    interrupt(f"slow_link_{sig.name}", [f"-fuse-ld={work}/slow-ld"], sig, None, {"MARK": mark}, mark)
    # The linker got the same signal, and was waited for: its late write
    # went to a file that was then removed.
    sig_file = mark + ".sig"
    got = open(sig_file).read().strip() if os.path.exists(sig_file) else "nothing"
    check(f"slow_link_{sig.name}", got == sig.name[3:], f"the linker got {got}")


def limited(limit):
    # SIGXFSZ as a shell leaves it: passing the limit would kill by default.
    def pre():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return pre


# A write that fails part way: the error, status 1, the earlier output kept.
# The long program's text also passes the limit where it is put aside; a
# link fails at its temporary object.
for args in (["-S"], ["-c"], ["-E"], []):
    name = "limit" + (args[0] if args else "-link")
    d, out = fresh_output(name)
    p = subprocess.run([vorn] + args + ["-o", out, big], env=env, capture_output=True, preexec_fn=limited(1 << 16))
    msg = p.stderr.decode(errors="replace")
    want = f"failed to write {out}: " if args else f"failed to write {tmp}/"
    check(name, p.returncode == 1 and msg.startswith(want) and msg.endswith(": File too large (os error 27)\n")
          and msg.count("\n") == 1, f"{p.returncode} {msg!r}")
    check(name, content(out) == OLD, "the earlier output is gone or changed")
    check(name, not leftovers(d), f"temporary files left: {leftovers(d)}")

# Running out of memory (here an address-space limit, on a function far
# larger than what the limit leaves): the message, status 1, the earlier
# output kept. (A sanitizer's heap needs far more address space to start.)
if os.environ.get("VORN_SANITIZED") != "1":
    huge = os.path.join(work, "huge.c")
    with open(huge, "w") as f:
        f.write("int main(void) { int a = 0;\n" + "a = a ? a : 1;\n" * 300000 + "return a; }\n")

    def small_space():
        resource.setrlimit(resource.RLIMIT_AS, (160 << 20, 160 << 20))

    for args in (["-c"], []):
        name = "memory" + (args[0] if args else "-link")
        d, out = fresh_output(name)
        p = subprocess.run([vorn] + args + ["-o", out, huge], env=env, capture_output=True, preexec_fn=small_space)
        msg = p.stderr.decode(errors="replace")
        check(name, p.returncode == 1 and msg == "vorn: out of memory\n", f"{p.returncode} {msg!r}")
        check(name, content(out) == OLD, "the earlier output is gone or changed")
        check(name, not leftovers(d), f"temporary files left: {leftovers(d)}")

if os.path.exists("/dev/full"):
    for args in (["-S"], ["-c"]):
        p = subprocess.run([vorn] + args + ["-o", "/dev/full", small], env=env, capture_output=True)
        msg = p.stderr.decode(errors="replace")
        check("/dev/full " + args[0], p.returncode == 1 and
              msg == "failed to write /dev/full: No space left on device (os error 28)\n", f"{p.returncode} {msg!r}")

# Devices are written in place; a finished run leaves only its output.
for args in (["-S"], ["-c"], ["-E"], []):
    p = subprocess.run([vorn] + args + ["-o", "/dev/null", small], env=env, capture_output=True)
    check("/dev/null " + " ".join(args), p.returncode == 0, p.stderr.decode(errors="replace"))
d = os.path.join(work, "plain")
os.mkdir(d)
for args in (["-S"], ["-c"], []):
    p = subprocess.run([vorn] + args + ["-o", os.path.join(d, "out"), small], env=env, capture_output=True)
    check("plain " + " ".join(args), p.returncode == 0 and sorted(os.listdir(d)) == ["out"] and not os.listdir(tmp),
          f"{p.returncode} {os.listdir(d)} {os.listdir(tmp)}")
check("plain executable", subprocess.run([os.path.join(d, "out")]).returncode == 7, "does not return 7")

for f in failures:
    print("FAIL:", f)
print(f"interrupt: {passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
EOF
