#!/usr/bin/env python3
"""Random-program differential testing of vorn against gcc.

Writes random C programs in the language vorn accepts (integers of every
width and signedness, float and double, structs, unions, bit-fields, arrays,
pointers, loops, switch, calls, globals with initializers, struct
assignments), each printing checksums of its state, and compares what vorn's
builds at -O0 and -O1 print with what gcc's build prints, for each target
asked for (foreign builds run under qemu-user). The programs have no
undefined behaviour: signed +, - and * go through overflow-checked helpers
or work on operands narrow enough not to overflow, divisions and shifts are
guarded, indexes are masked to the array's size, a floating value becomes an
integer only through a helper that checks it is in the integer's range.
Floating arithmetic is taken as IEEE 754 does it (overflow gives an
infinity); a floating value is checksummed by its bits, every NaN alike.

usage: difftest.py VORN [--seed N] [--count N] [--jobs N] [--keep DIR]
                          [--targets x86_64,aarch64,riscv64]
       difftest.py --print SEED        (write one program to standard output)
       difftest.py VORN --reduce FILE  (drop lines while vorn and gcc still disagree)

A program whose builds disagree (or that vorn rejects or crashes on) is
kept as DIR/fail-SEED.c with the outputs beside it.
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile

# (spelling, bits, signed)
INT_TYPES = [
    ("signed char", 8, True), ("unsigned char", 8, False), ("short", 16, True), ("unsigned short", 16, False),
    ("int", 32, True), ("unsigned", 32, False), ("long", 64, True), ("unsigned long", 64, False),
    ("long long", 64, True), ("unsigned long long", 64, False),
]
NARROW = [t for t in INT_TYPES if t[1] <= 16]
WIDE_U = [("unsigned", 32, False), ("unsigned long", 64, False)]
WIDE_S = [("int", 32, True), ("long", 64, True)]
INT_T = ("int", 32, True)
# Floating types carry None where integers carry their signedness.
FLOAT_TYPES = [("float", 32, None), ("double", 64, None)]
DOUBLE_T = FLOAT_TYPES[1]


def is_float(t):
    return isinstance(t, tuple) and t[2] is None


def slug(t):
    """A short name for a type, used in helper names."""
    return "".join(w[0] for w in t[0].split())


def in_range(x, t):
    """A condition on the floating `x` that holds when converting it to the
    integer type `t` is defined (its truncation fits)."""
    name, bits, signed = t
    if signed:
        return "%s >= -%d.0 && %s < %d.0" % (x, 1 << (bits - 1), x, 1 << (bits - 1))
    return "%s > -1.0 && %s < %d.0" % (x, x, 1 << bits)


def conv_name(f, t):
    """The helper converting the floating type `f` to the integer type `t`."""
    return "cv%s_%s" % (f[0][0], slug(t))


PRELUDE = """int printf(const char *fmt, ...);
static int sadd(int a, int b) { long r = (long)a + b; return r > 2147483647L || r < -2147483647L - 1 ? a : (int)r; }
static int ssub(int a, int b) { long r = (long)a - b; return r > 2147483647L || r < -2147483647L - 1 ? a : (int)r; }
static int smul(int a, int b) { long r = (long)a * b; return r > 2147483647L || r < -2147483647L - 1 ? a : (int)r; }
static int sdiv(int a, int b) { return b == 0 || (a == -2147483647 - 1 && b == -1) ? a : a / b; }
static int smod(int a, int b) { return b == 0 || (a == -2147483647 - 1 && b == -1) ? a : a % b; }
static long saddl(long a, long b) {
  unsigned long r = (unsigned long)a + (unsigned long)b;
  return (long)((a ^ (long)r) & (b ^ (long)r)) < 0 ? a : (long)r;
}
static long ssubl(long a, long b) {
  unsigned long r = (unsigned long)a - (unsigned long)b;
  return (long)((a ^ b) & (a ^ (long)r)) < 0 ? a : (long)r;
}
static long smull(long a, long b) {
  return a > -3037000499L && a < 3037000499L && b > -3037000499L && b < 3037000499L ? a * b : a;
}
static long sdivl(long a, long b) { return b == 0 || (a == -9223372036854775807L - 1 && b == -1) ? a : a / b; }
static long smodl(long a, long b) { return b == 0 || (a == -9223372036854775807L - 1 && b == -1) ? a : a % b; }
static unsigned long crc;
static void mix(unsigned long v) { crc = (crc ^ v) * 1099511628211UL + 7; }
static void mixd(double x) { union { double d; unsigned long u; } c; c.d = x != x ? 0.25 : x; mix(c.u); }
static void mixf(float x) { union { float f; unsigned u; } c; c.f = x != x ? 0.25f : x; mix(c.u); }
static double nzd(double x) { return x != 0 ? x : 1.5; }
static float nzf(float x) { return x != 0 ? x : 1.5f; }
""" + "".join("static %s %s(%s x) { return %s ? (%s)x : 0; }\n" % (t[0], conv_name(f, t), f[0], in_range("x", t), t[0])
              for f in FLOAT_TYPES for t in INT_TYPES)


def const(r, t):
    name, bits, signed = t
    if r.random() < 0.5:
        v = r.choice([0, 1, 2, 3, 7, 8, 15, 16, 31, 32, 63, 100, 127, 128, 255, 256, 1000, 32767, 65535])
    else:
        v = r.getrandbits(bits if r.random() < 0.7 else min(bits, 12))
    if signed:
        v &= (1 << (bits - 1)) - 1
        if r.random() < 0.3:
            v = -v
    else:
        v &= (1 << bits) - 1
    if bits == 64:
        suffix = "L" if signed else "UL"
    elif not signed and bits == 32:
        suffix = "U"
    else:
        suffix = ""
    if v < 0:
        # -2147483648 is not an int literal; spell the extremes safely.
        return "(%s)(-%d%s)" % (name, -v, suffix) if -v < (1 << (bits - 1)) else "(%s)(%d)" % (name, 0)
    return "(%s)%d%s" % (name, v, suffix) if bits < 32 else "%d%s" % (v, suffix)


def fconst(r, t):
    """A floating literal of type `t`, sometimes an integer one (converted)."""
    k = r.random()
    if k < 0.1:
        return r.choice(["0", "1", "2", "3", "100", "255", "65536", "(-1)", "(-7)"])
    if k < 0.3:
        v = r.choice([0.5, 1.5, 0.1, 0.25, 2.0, 1e10, 1e-10, 3.0e38, 1e20, 1e19, 9.2233720368547758e18,
                      4294967295.0, 4294967296.0, 2147483647.5, 2147483648.0, 127.5, 255.9, 32767.0, 65535.5,
                      -128.5, -32768.0, -2147483648.0, 1.7976931348623157e308, 4.9e-324, 1.1754943508222875e-38,
                      16777217.0, 9007199254740993.0])
    elif k < 0.6:
        v = round(r.uniform(-1000, 1000), r.randint(0, 4))
    elif k < 0.8:
        v = r.randint(-(1 << 62), 1 << 62) * 2.0 ** r.randint(-80, 10)
    else:
        v = r.uniform(-1, 1) * 10.0 ** r.randint(-30, 30)
    if t[1] == 32 and abs(v) > 3.0e38:
        v = 3.0e38
    if r.random() < 0.2:
        v = -v
    text = repr(float(v))
    if t[1] == 32:
        text += "f"
    return "(%s)" % text if text.startswith("-") else text


def const_of(r, t):
    return fconst(r, t) if is_float(t) else const(r, t)


class Struct:
    def __init__(self, name, members, is_union):
        self.name = name
        self.members = members  # (name, type, bit width or None, array length or None)
        self.is_union = is_union

    def kw(self):
        return ("union " if self.is_union else "struct ") + self.name

    def decl(self):
        return "\n".join([self.kw() + " {"] + [self.member_line(*m) for m in self.declared()] + ["};"])

    def declared(self):
        """The members as written in the declaration."""
        return self.members

    def member_line(self, n, t, w, a):
        if w is not None:
            return "  %s %s : %d;" % (t[0], n, w)
        if a:
            return "  %s %s[%d];" % (t[0], n, a)
        return "  %s %s;" % (t[0], n)

    def scalars(self):
        for (n, t, w, a) in self.members:
            yield n, t, w, a


class Gen:
    EXPR_DEPTH = (1, 4)   # the depths of the expressions assigned

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.structs = []
        self.globals = []   # (name, kind, type, extra) kinds: scalar, array, struct, structarr
        self.funcs = []     # (name, return type, param types)
        self.out = []
        self.n = 0

    def fresh(self, p):
        self.n += 1
        return "%s%d" % (p, self.n)

    # ---- types
    def make_structs(self):
        r = self.r
        for i in range(r.randint(1, 3)):
            members = []
            for j in range(r.randint(1, 5)):
                t = r.choice(INT_TYPES + FLOAT_TYPES)
                k = r.random() if not is_float(t) else r.uniform(0.3, 1)
                if k < 0.3:
                    t = r.choice([("int", 32, True), ("unsigned", 32, False)])
                    members.append(("m%d" % j, t, r.randint(1, 31 if t[2] else 32), None))
                elif k < 0.4:
                    members.append(("m%d" % j, t, None, r.choice([2, 4])))
                else:
                    members.append(("m%d" % j, t, None, None))
            self.structs.append(Struct("S%d" % i, members, False))
        for i in range(r.randint(0, 2)):
            self.structs.append(self.make_union("U%d" % i))

    def make_union(self, name):
        r = self.r
        members = [("u0", r.choice(WIDE_U), None, None)]
        for j in range(1, r.randint(2, 4)):
            if r.random() < 0.5:
                t = r.choice([("int", 32, True), ("unsigned", 32, False)])
                members.append(("u%d" % j, t, r.randint(1, 31), None))
            else:
                members.append(("u%d" % j, r.choice(INT_TYPES), None, None))
        if r.random() < 0.5:
            members[0], members[-1] = members[-1], members[0]
        return Struct(name, members, True)

    def extra_globals(self, out, gscope):
        """More global declarations, for generators built on this one."""

    def before_return(self, scope, lines):
        """Statements ending each function, for generators built on this one."""

    # ---- initializers
    def init_struct(self, s):
        r = self.r
        items = []
        members = s.members[:1] if s.is_union else s.members
        for (n, t, w, a) in members:
            if a:
                items.append("{" + ", ".join(const_of(r, t) for _ in range(r.randint(1, a))) + "}")
            elif w is not None:
                items.append(str(r.randint(0, (1 << (w - 1)) - 1) if t[2] else r.getrandbits(w)))
            else:
                items.append(const_of(r, t))
            if r.random() < 0.15:
                break
        return "{" + ", ".join(items) + "}"

    # ---- lvalues and leaves: (text, type, is_bitfield)
    def pick(self, scope, depth, kinds=None, flt=False):
        """A scalar lvalue visible in `scope` as (text, type), or None: a
        floating one if `flt`, else an integer one."""
        r = self.r

        def fits(t):
            return is_float(t) == flt
        cands = []
        for x in scope:
            (name, kind, t, extra) = x
            if kinds is not None and kind not in kinds:
                continue
            if kind in ("struct", "structarr", "sptr"):
                if any(fits(m[1]) for m in t.members):
                    cands.append(x)
            elif kind in ("scalar", "array", "array2", "ptr") and fits(t):
                cands.append(x)
        if not cands:
            return None
        (name, kind, t, extra) = r.choice(cands)
        if kind == "scalar":
            return name, t
        if kind == "array":
            return "%s[%s]" % (name, self.index(scope, extra, depth)), t
        if kind == "array2":
            return "%s[%s][%s]" % (name, self.index(scope, extra[0], depth), self.index(scope, extra[1], depth)), t
        if kind == "ptr":
            return "(*%s)" % name, t
        (n, mt, w, a) = r.choice([m for m in t.members if fits(m[1])])
        if kind == "struct":
            base = name + "."
        elif kind == "sptr":
            base = name + "->"
        else:
            base = "%s[%s]." % (name, self.index(scope, extra, depth))
        if a:
            return "%s%s[%s]" % (base, n, self.index(scope, a, depth)), mt
        if w is not None:
            bt = ("int", 32, True) if (mt[2] or w < 32) else ("unsigned", 32, False)
            return "%s%s" % (base, n), bt + ("bf", w, mt[2])
        return "%s%s" % (base, n), mt

    def index(self, scope, length, depth):
        r = self.r
        if r.random() < 0.5 or depth <= 0:
            return str(r.randrange(length))
        e, t = self.expr(scope, depth - 1)
        return "(%s) & %d" % (e, length - 1) if length & (length - 1) == 0 else "(unsigned)(%s) %% %d" % (e, length)

    def expr(self, scope, depth):
        r = self.r
        if depth <= 0 or r.random() < 0.2:
            o = self.pick(scope, depth) if r.random() < 0.75 else None
            if o:
                return o[0], o[1][:3]
            t = r.choice(INT_TYPES)
            return const(r, t), t
        k = r.randrange(15)
        if k == 13:  # comparisons and logic on floating values
            a, ta = self.fexpr(scope, depth - 1)
            b, tb = self.fexpr(scope, depth - 1) if r.random() < 0.7 else self.expr(scope, depth - 1)
            op = r.choice(["<", ">", "<=", ">=", "==", "!=", "&&", "||"])
            return ("(!%s)" % a if r.random() < 0.1 else "(%s %s %s)" % (a, op, b)), INT_T
        if k == 14:  # a floating value made an integer, when it fits
            return self.to_int(scope, depth - 1, r.choice(INT_TYPES))
        a, ta = self.expr(scope, depth - 1)
        if k == 0:  # unsigned arithmetic in a wide unsigned type
            b, tb = self.expr(scope, depth - 1)
            t = r.choice(WIDE_U)
            op = r.choice(["+", "-", "*", "&", "|", "^"])
            return "((%s)(%s) %s (%s)(%s))" % (t[0], a, op, t[0], b), t
        if k == 1:  # narrow operands: no overflow in int
            b, tb = self.expr(scope, depth - 1)
            t1, t2 = r.choice(NARROW), r.choice(NARROW)
            op = r.choice(["+", "-", "*", "&", "|", "^"])
            if op == "*" and t1 == ("unsigned short", 16, False) and t2 == t1:
                t2 = ("short", 16, True)
            return "((%s)(%s) %s (%s)(%s))" % (t1[0], a, op, t2[0], b), INT_T
        if k == 2:  # checked signed arithmetic
            b, tb = self.expr(scope, depth - 1)
            wide = r.random() < 0.5
            f = r.choice(["sadd", "ssub", "smul", "sdiv", "smod"]) + ("l" if wide else "")
            return "%s(%s, %s)" % (f, a, b), (("long", 64, True) if wide else INT_T)
        if k == 3:  # unsigned division
            b, tb = self.expr(scope, depth - 1)
            t = r.choice(WIDE_U)
            op = r.choice(["/", "%"])
            return "((%s)(%s) == 0 ? (%s)(%s) : (%s)(%s) %s (%s)(%s))" % (t[0], b, t[0], a, t[0], a, op, t[0], b), t
        if k == 4:  # shifts
            b, tb = self.expr(scope, depth - 1)
            t = r.choice(WIDE_U + WIDE_S)
            op = "<<" if not t[2] and r.random() < 0.5 else ">>"
            return "((%s)(%s) %s ((%s) & %d))" % (t[0], a, op, b, t[1] - 1), t
        if k == 5:  # comparisons and logic
            b, tb = self.expr(scope, depth - 1)
            op = r.choice(["<", ">", "<=", ">=", "==", "!=", "&&", "||"])
            return "(%s %s %s)" % (a, op, b), INT_T
        if k == 6:
            op = r.choice(["~", "!", "-"])
            if op == "-":
                t = r.choice(WIDE_U + NARROW)
                return "(-(%s)(%s))" % (t[0], a), (t if t[1] >= 32 else INT_T)
            if op == "!":
                return "(!%s)" % a, INT_T
            return "(~%s)" % a, (ta if ta[1] >= 32 else INT_T)
        if k == 7:  # casts
            t = r.choice(INT_TYPES)
            return "((%s)(%s))" % (t[0], a), t
        if k == 8:  # conditional
            b, tb = self.expr(scope, depth - 1)
            c, tc = self.expr(scope, depth - 1)
            return "(%s ? %s : %s)" % (c, a, b), (ta if ta == tb else ("long", 64, True))
        if k == 9:  # comma
            b, tb = self.expr(scope, depth - 1)
            return "(%s, %s)" % (a, b), tb
        if k == 10:  # member of a struct value that is not an lvalue
            ss = [(n, t) for (n, kind, t, e) in scope if kind == "struct"]
            if ss:
                n1, s = r.choice(ss)
                others = [n for (n, t) in ss if t is s and n != n1]
                (mn, mt, w, arr) = r.choice(s.members)
                if is_float(mt):
                    return a, ta
                sel = "[%d]" % r.randrange(arr) if arr else ""
                if others and r.random() < 0.5:
                    return "(%s ? %s : %s).%s%s" % (a, n1, r.choice(others), mn, sel), mt
                return "(%s, %s).%s%s" % (a, n1, mn, sel), mt
            return a, ta
        if k == 11:  # pointer arithmetic over an array
            arrs = [(n, t, e) for (n, kind, t, e) in scope if kind == "array" and not is_float(t)]
            if arrs:
                n, t, ln = r.choice(arrs)
                return "*(%s + ((%s) & %d))" % (n, a, ln - 1), t
            return a, ta
        # sizeof
        return "((int)sizeof((%s) + 1) + 1)" % a, INT_T

    def to_int(self, scope, depth, t):
        """A floating expression converted to the integer type `t` where
        that is defined (0 elsewhere): inline on a variable, else through
        the checking helper."""
        r = self.r
        lv = self.pick(scope, 0, ("scalar",), True) if r.random() < 0.3 else None
        if lv:
            return "(%s ? (%s)%s : 0)" % (in_range(lv[0], t), t[0], lv[0]), t
        a, ta = self.fexpr(scope, depth)
        return "%s(%s)" % (conv_name(ta, t), a), t

    def fexpr(self, scope, depth):
        """A floating expression as (text, type)."""
        r = self.r
        if depth <= 0 or r.random() < 0.2:
            o = self.pick(scope, depth, None, True) if r.random() < 0.75 else None
            if o:
                return o[0], o[1]
            t = r.choice(FLOAT_TYPES)
            return fconst(r, t), t
        k = r.randrange(8)
        if k <= 2:  # arithmetic, sometimes with an integer operand
            a, ta = self.fexpr(scope, depth - 1)
            if r.random() < 0.25:
                b, tb = self.expr(scope, depth - 1)
                tb = FLOAT_TYPES[0]
            else:
                b, tb = self.fexpr(scope, depth - 1)
            if r.random() < 0.5:
                a, ta, b, tb = b, tb, a, ta
            t = DOUBLE_T if DOUBLE_T in (ta, tb) else FLOAT_TYPES[0]
            op = r.choice(["+", "-", "*", "/"])
            if op == "/":
                return "(%s / %s(%s))" % (a, "nzd" if t == DOUBLE_T else "nzf", b), t
            return "(%s %s %s)" % (a, op, b), t
        if k == 3:  # an integer made floating
            a, ta = self.expr(scope, depth - 1)
            t = r.choice(FLOAT_TYPES)
            return "((%s)(%s))" % (t[0], a), t
        if k == 4:  # between float and double
            a, ta = self.fexpr(scope, depth - 1)
            t = r.choice(FLOAT_TYPES)
            return "((%s)(%s))" % (t[0], a), t
        if k == 5:  # conditional, perhaps with an integer arm
            c, _ = (self.expr if r.random() < 0.5 else self.fexpr)(scope, depth - 1)
            a, ta = self.fexpr(scope, depth - 1)
            b, tb = self.fexpr(scope, depth - 1) if r.random() < 0.7 else self.expr(scope, depth - 1)
            t = ta if not is_float(tb) else (DOUBLE_T if DOUBLE_T in (ta, tb) else ta)
            return "(%s ? %s : %s)" % (c, a, b), t
        if k == 6:
            a, ta = self.fexpr(scope, depth - 1)
            return "(-%s)" % a, ta
        a, ta = self.fexpr(scope, depth - 1)
        return "((%s), %s)" % (self.expr(scope, 0)[0], a), ta

    # ---- statements
    def lvalue(self, scope):
        """An integer lvalue, or now and then a floating one."""
        if self.r.random() < 0.3:
            lv = self.pick(scope, 2, None, True)
            if lv:
                return lv
        return self.pick(scope, 2)

    def value_for(self, scope, depth, t):
        """An expression whose value may be stored in type `t` without
        undefined behaviour."""
        r = self.r
        if is_float(t):
            return (self.fexpr if r.random() < 0.7 else self.expr)(scope, depth)[0]
        if r.random() < 0.15:
            return self.to_int(scope, depth, t if t in INT_TYPES else INT_T)[0]
        return self.expr(scope, depth)[0]

    def arg_for(self, scope, t):
        """An argument for a parameter of type `t`."""
        return self.value_for(scope, 2, t)

    def stmt(self, scope, depth, fn_index, lines, ind, top):
        r = self.r
        k = r.randrange(12)
        pad = "  " * ind
        if k <= 3:
            lv = self.lvalue(scope)
            if not lv:
                return
            lt = lv[1]
            if is_float(lt):
                op = r.choice(["=", "=", "+=", "-=", "*=", "/="])
                e = self.value_for(scope, r.randint(*self.EXPR_DEPTH), lt)
                if op == "/=":
                    e = "nzd(%s)" % e
                lines.append("%s%s %s %s;" % (pad, lv[0], op, e))
                return
            e = self.value_for(scope, r.randint(*self.EXPR_DEPTH), lt)
            if r.random() < 0.3:
                ops = ["&=", "|=", "^="]
                if not lt[2] and lt[1] >= 32 and len(lt) == 3:
                    ops += ["+=", "-=", "*=", "<<="]
                    # (a long right operand would make the sum signed)
                    e = "(%s)(%s)" % (lt[0], e)
                if lt[1] < 32 and len(lt) == 3:
                    ops += ["+=", "-="]
                    e = "(signed char)(%s)" % e
                op = r.choice(ops)
                if op == "<<=":
                    e = "(%s) & %d" % (e, lt[1] - 1)
                lines.append("%s%s %s %s;" % (pad, lv[0], op, e))
            else:
                lines.append("%s%s = %s;" % (pad, lv[0], e))
            return
        if k == 4 and depth > 0:
            c, _ = self.expr(scope, 2)
            lines.append("%sif (%s) {" % (pad, c))
            self.block(scope, depth - 1, fn_index, lines, ind + 1, False)
            if r.random() < 0.5:
                lines.append("%s} else {" % pad)
                self.block(scope, depth - 1, fn_index, lines, ind + 1, False)
            lines.append("%s}" % pad)
            return
        if k == 5 and depth > 0:
            i = self.fresh("i")
            lines.append("%sfor (int %s = 0; %s < %d; %s++) {" % (pad, i, i, r.randint(1, 5), i))
            inner = scope + [(i, "const", INT_T, None)]
            self.block(inner, depth - 1, fn_index, lines, ind + 1, False)
            lines.append("%s}" % pad)
            return
        if k == 6 and depth > 0:
            c, _ = self.expr(scope, 2)
            lines.append("%sswitch ((%s) & 7) {" % (pad, c))
            for v in sorted(r.sample(range(8), r.randint(1, 4))):
                lines.append("%scase %d:" % (pad, v))
                self.block(scope, 0, fn_index, lines, ind + 1, False)
                if r.random() < 0.7:
                    lines.append("%s  break;" % pad)
            if r.random() < 0.5:
                lines.append("%sdefault:" % pad)
                self.block(scope, 0, fn_index, lines, ind + 1, False)
            lines.append("%s}" % pad)
            return
        if k == 7 and top and fn_index > 0:
            j = r.randrange(fn_index)
            name, rt, params = self.funcs[j]
            args = []
            for p in params:
                if isinstance(p, Struct):
                    cands = [n for (n, kind, t, e) in scope if kind == "struct" and t is p]
                    args.append("&" + cands[0] if cands else "&g_" + p.name)
                elif p[0] == "array2":
                    cands = [n for (n, kind, t, e) in scope if kind == "array2" and t == p[1] and e == p[2]]
                    args.append(r.choice(cands) if cands else p[3])
                else:
                    args.append(self.arg_for(scope, p))
            lv = self.lvalue(scope)
            call = "%s(%s)" % (name, ", ".join(args))
            if lv and is_float(rt) and not is_float(lv[1]):
                call = "%s(%s)" % (conv_name(rt, lv[1] if lv[1] in INT_TYPES else INT_T), call)
            if lv:
                # The call may change what the lvalue's indexes read, and C
                # leaves open whether they are read before or after it.
                lines.append("%s{ %s r_ = %s; %s = r_; }" % (pad, lv[1][0], call, lv[0]))
            elif is_float(rt):
                lines.append("%smixd(%s);" % (pad, call))
            else:
                lines.append("%smix((unsigned long)%s);" % (pad, call))
            return
        if k == 8:  # struct assignments in their forms
            ss = [(n, t) for (n, kind, t, e) in scope if kind == "struct"]
            ss += [("*" + n, t) for (n, kind, t, e) in scope if kind == "sptr"]
            ss += [("%s[%d]" % (n, r.randrange(e)), t) for (n, kind, t, e) in scope if kind == "structarr"]
            if len(ss) >= 1:
                n1, s = r.choice(ss)
                same = [n for (n, t) in ss if t is s]
                n2, n3 = r.choice(same), r.choice(same)
                c, _ = self.expr(scope, 1)
                form = r.randrange(5)
                if form == 0:
                    lines.append("%s%s = %s;" % (pad, n1, n2))
                elif form == 1:
                    lines.append("%s%s = (%s, %s);" % (pad, n1, c, n2))
                elif form == 2:
                    lines.append("%s%s = %s ? %s : %s;" % (pad, n1, c, n2, n3))
                elif form == 3 and n1 != n2 and not any(c in n1 + n2 + n3 for c in "*["):
                    # (objects reached through pointers might be the same one twice)
                    lines.append("%s%s = (%s = %s);" % (pad, n3 if n3 != n1 else n2, n1, n2) if n3 != n1 else
                                 "%s%s = %s;" % (pad, n1, n2))
                else:
                    mn, mt, w, a = r.choice(s.members)
                    lv = self.pick(scope, 2, ("scalar",), is_float(mt))
                    if lv and not a:
                        lines.append("%s%s = (%s = %s).%s;" % (pad, lv[0], n1, n2, mn))
            return
        if k == 9:
            lv = self.lvalue(scope)
            if lv and (not lv[1][2] and len(lv[1]) == 3 or lv[1][1] < 32 or len(lv[1]) > 3):
                lines.append("%s%s%s;" % (pad, lv[0], r.choice(["++", "--"])))
            return
        if k == 10 and depth > 0 and r.random() < 0.3:
            w = self.fresh("d")
            lines.append("%s{ int %s = %d; do {" % (pad, w, r.randint(0, 3)))
            self.block(scope, depth - 1, fn_index, lines, ind + 1, False)
            lines.append("%s} while (%s-- > 0); }" % (pad, w))
            return
        if k == 10 and depth > 0:
            w = self.fresh("w")
            lines.append("%s{ int %s = %d; while (%s-- > 0) {" % (pad, w, r.randint(0, 4), w))
            self.block(scope, depth - 1, fn_index, lines, ind + 1, False)
            lines.append("%s} }" % pad)
            return
        # mix a value into the checksum
        if r.random() < 0.3:
            e, t = self.fexpr(scope, 2)
            lines.append("%s%s(%s);" % (pad, "mixd" if t == DOUBLE_T else "mixf", e))
            return
        e, t = self.expr(scope, 2)
        lines.append("%smix((unsigned long)(%s));" % (pad, e))

    def block(self, scope, depth, fn_index, lines, ind, top):
        before = len(lines)
        for _ in range(self.r.randint(1, 4 if depth else 2)):
            self.stmt(scope, depth, fn_index, lines, ind, top)
        if len(lines) == before:
            lines.append("  " * ind + ";")  # a label needs a statement

    def array_decl(self, prefix, lengths, scope):
        """An initialized array of a random arithmetic type, added to `scope`."""
        r = self.r
        t = r.choice(INT_TYPES + FLOAT_TYPES)
        n = self.fresh(prefix)
        ln = r.choice(lengths)
        vals = ", ".join(const_of(r, t) for _ in range(r.randint(1, ln)))
        scope.append((n, "array", t, ln))
        return "%s %s[%d] = {%s};" % (t[0], n, ln, vals)

    def array2_decl(self, prefix, scope):
        """An initialized two-dimensional array, added to `scope`."""
        r = self.r
        t = r.choice(INT_TYPES + FLOAT_TYPES[:1])
        n = self.fresh(prefix)
        rows, cols = r.choice([2, 3, 4]), r.choice([2, 4, 3])
        init = ", ".join("{%s}" % ", ".join(const_of(r, t) for _ in range(r.randint(1, cols)))
                         for _ in range(r.randint(1, rows)))
        scope.append((n, "array2", t, (rows, cols)))
        return "%s %s[%d][%d] = {%s};" % (t[0], n, rows, cols, init)

    def locals(self, lines, scope):
        r = self.r
        for _ in range(r.randint(1, 5)):
            k = r.random()
            if k < 0.5:
                t = r.choice(INT_TYPES + FLOAT_TYPES)
                n = self.fresh("l")
                lines.append("  %s %s = %s;" % (t[0], n, self.value_for(scope, 2, t)))
                scope.append((n, "scalar", t, None))
            elif k < 0.6:
                lines.append("  " + self.array_decl("la", [2, 4, 8, 3], scope))
            elif k < 0.65:
                lines.append("  " + self.array2_decl("lm", scope))
            elif k < 0.8 and self.structs:
                s = r.choice(self.structs)
                n = self.fresh("ls")
                lines.append("  %s %s = %s;" % (s.kw(), n, self.init_struct(s)))
                scope.append((n, "struct", s, None))
            elif k < 0.85 and self.structs:
                s = r.choice(self.structs)
                n = self.fresh("lsa")
                lines.append("  %s %s[2] = {%s, %s};" % (s.kw(), n, self.init_struct(s), self.init_struct(s)))
                scope.append((n, "structarr", s, 2))
            elif k < 0.9:
                cands = [(n, t, e) for (n, kind, t, e) in scope if kind in ("struct", "structarr")]
                if cands:
                    tn, t, e = r.choice(cands)
                    n = self.fresh("lps")
                    lines.append("  %s *%s = &%s%s;" % (t.kw(), n, tn, "[%d]" % r.randrange(e) if e else ""))
                    scope.append((n, "sptr", t, None))
            else:
                cands = [(n, t) for (n, kind, t, e) in scope if kind == "scalar"]
                if cands:
                    tn, t = r.choice(cands)
                    n = self.fresh("lp")
                    lines.append("  %s *%s = &%s;" % (t[0], n, tn))
                    scope.append((n, "ptr", t, None))

    @staticmethod
    def mixer(t):
        return "mixd(" if t == DOUBLE_T else "mixf(" if is_float(t) else "mix((unsigned long)"

    def checksum(self, scope, lines):
        for (name, kind, t, extra) in scope:
            if kind == "scalar":
                lines.append("  %s%s);" % (self.mixer(t), name))
            elif kind == "array":
                lines.append("  for (int k = 0; k < %d; k++) %s%s[k]);" % (extra, self.mixer(t), name))
            elif kind == "array2":
                lines.append("  for (int k = 0; k < %d; k++) %s%s[k / %d][k %% %d]);"
                             % (extra[0] * extra[1], self.mixer(t), name, extra[1], extra[1]))
            elif kind in ("struct", "structarr"):
                reps = [name] if kind == "struct" else ["%s[%d]" % (name, i) for i in range(extra)]
                for base in reps:
                    members = t.members[:1] if t.is_union else t.members
                    for (n, mt, w, a) in members:
                        if a:
                            lines.append("  for (int k = 0; k < %d; k++) %s%s.%s[k]);" % (a, self.mixer(mt), base, n))
                        else:
                            lines.append("  %s%s.%s);" % (self.mixer(mt), base, n))

    def program(self):
        r = self.r
        self.make_structs()
        out = [PRELUDE]
        for s in self.structs:
            out.append(s.decl())
        gscope = []
        for _ in range(r.randint(2, 7)):
            k = r.random()
            if k < 0.45:
                t = r.choice(INT_TYPES + FLOAT_TYPES)
                n = self.fresh("g")
                out.append("%s %s = %s;" % (t[0], n, const_of(r, t)))
                gscope.append((n, "scalar", t, None))
            elif k < 0.6:
                out.append(self.array_decl("ga", [2, 4, 8, 5], gscope))
            elif k < 0.65:
                out.append(self.array2_decl("gm", gscope))
            elif self.structs:
                s = r.choice(self.structs)
                n = self.fresh("gs")
                if r.random() < 0.3:
                    ln = 2
                    out.append("%s %s[2] = {%s, %s};" % (s.kw(), n, self.init_struct(s), self.init_struct(s)))
                    gscope.append((n, "structarr", s, ln))
                else:
                    out.append("%s %s = %s;" % (s.kw(), n, self.init_struct(s)))
                    gscope.append((n, "struct", s, None))
        for s in self.structs:
            out.append("%s g_%s;" % (s.kw(), s.name))
            gscope.append(("g_" + s.name, "struct", s, None))
        self.extra_globals(out, gscope)
        for fi in range(r.randint(1, 5)):
            rt = r.choice(INT_TYPES + FLOAT_TYPES)
            params = []
            scope = list(gscope)
            plist = []
            for pi in range(r.randint(0, 3) if r.random() < 0.7 else r.randint(6, 12)):
                if self.structs and r.random() < 0.25:
                    s = r.choice(self.structs)
                    params.append(s)
                    plist.append("%s *p%d" % (s.kw(), pi))
                    scope.append(("p%d" % pi, "sptr", s, None))
                elif r.random() < 0.2:
                    # A two-dimensional array parameter, with a global of its
                    # shape for the calls that have no array of their own.
                    out.append(self.array2_decl("gm", gscope))
                    (gn, _, t, (rows, cols)) = gscope[-1]
                    scope.append(gscope[-1])
                    params.append(("array2", t, (rows, cols), gn))
                    plist.append("%s p%d[%s][%d]" % (t[0], pi, r.choice(["", str(rows)]), cols))
                    scope.append(("p%d" % pi, "array2", t, (rows, cols)))
                else:
                    t = r.choice(INT_TYPES + FLOAT_TYPES + FLOAT_TYPES)
                    params.append(t)
                    plist.append("%s p%d" % (t[0], pi))
                    scope.append(("p%d" % pi, "scalar", t, None))
            name = "f%d" % fi
            lines = ["static %s %s(%s) {" % (rt[0], name, ", ".join(plist) or "void")]
            self.locals(lines, scope)
            self.block(scope, 2, fi, lines, 1, True)
            self.before_return(scope, lines)
            lines.append("  return %s;" % self.value_for(scope, 3, rt))
            lines.append("}")
            out.extend(lines)
            self.funcs.append((name, rt, params))
        lines = ["int main(void) {"]
        scope = list(gscope)
        self.locals(lines, scope)
        for _ in range(r.randint(2, 6)):
            self.stmt(scope, 2, len(self.funcs), lines, 1, True)
        self.checksum(scope, lines)
        lines.append('  printf("%lu\\n", crc);')
        lines.append("  return 0;")
        lines.append("}")
        out.extend(lines)
        return "\n".join(out) + "\n"


def run(cmd, timeout=20, cwd=None):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=timeout, cwd=cwd)
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, "", "timed out"


# How an executable built for each target is run here.
RUNNERS = {"x86_64": [], "aarch64": ["qemu-aarch64"], "riscv64": ["qemu-riscv64"]}
# gcc building for a foreign target as vorn does: signed plain char, no fused
# multiply-add, linked statically for qemu-user.
CROSS_GCC = {t: ["%s-linux-gnu-gcc" % t, "-w", "-fsigned-char", "-ffp-contract=off", "-static"]
             for t in ("aarch64", "riscv64")}


def target_list(ap, text):
    """The targets named in `text`, comma-separated; an unknown one is the
    command line's error."""
    targets = text.split(",")
    for t in targets:
        if t not in RUNNERS:
            ap.error("unknown target: " + t)
    return targets


def builds(targets):
    """(target, level) of every vorn build a program is checked with."""
    return [(t, level) for t in targets for level in ("0", "1")]


def check(vorn, seed, targets, gen):
    src = gen(seed).program()
    with tempfile.TemporaryDirectory(prefix="vorn-diff-") as tmp:
        c = os.path.join(tmp, "t.c")
        with open(c, "w") as f:
            f.write(src)
        rc, _, err = run(["gcc", "-w", "-fsigned-char", "-o", os.path.join(tmp, "g"), c])
        if rc != 0:
            return seed, "gcc rejects: " + err[:200], src
        return seed, vorn_problem(vorn, c, targets, run([os.path.join(tmp, "g")]), tmp), src


def vorn_problem(vorn, c, targets, want, tmp, timeout=20):
    """The first of vorn's builds of the program `c` (made in the folder
    `tmp`) that fails or runs otherwise than gcc's build (`want`, as `run`
    gives it), described; None when every build runs alike."""
    for target, level in builds(targets):
        exe = os.path.join(tmp, "v-%s-%s" % (target, level))
        rc, out, err = run([vorn, "--target", target, "-O" + level, c, "-o", exe], timeout)
        if rc != 0:
            return "%s -O%s: vorn fails: %s" % (target, level, (out + err).strip()[:300])
        got = run(RUNNERS[target] + [exe], timeout)
        if got[:2] != want[:2]:
            problem = "%s -O%s differs: gcc %r, vorn %r" % (target, level, want[:2], got[:2])
            if target in CROSS_GCC:
                # gcc's own build for the target tells a fault of vorn
                # from a program whose meaning depends on the target.
                cross = os.path.join(tmp, "g-" + target)
                if run(CROSS_GCC[target] + ["-o", cross, c])[0] == 0 and run(RUNNERS[target] + [cross], timeout)[:2] == got[:2]:
                    problem += " (as gcc's %s build: the program depends on the target)" % target
            return problem
    return None


def differs(vorn, src, targets):
    """Whether gcc builds and runs `src` and a vorn build prints otherwise."""
    with tempfile.TemporaryDirectory(prefix="vorn-reduce-") as tmp:
        c = os.path.join(tmp, "t.c")
        with open(c, "w") as f:
            f.write(src)
        if run(["gcc", "-w", "-fsigned-char", "-o", os.path.join(tmp, "g"), c])[0] != 0:
            return False
        want = run([os.path.join(tmp, "g")], 5)
        if want[0] is None:
            return False
        for target, level in builds(targets):
            exe = os.path.join(tmp, "v-%s-%s" % (target, level))
            if (run([vorn, "--target", target, "-O" + level, c, "-o", exe])[0] == 0
                    and run(RUNNERS[target] + [exe], 5)[:2] != want[:2]):
                return True
    return False


def reduce(vorn, path, targets):
    """Drops lines of the program while its builds still disagree."""
    with open(path) as f:
        lines = f.read().split("\n")
    changed = True
    while changed:
        changed = False
        i = len(lines) - 1
        while i >= 0:
            trial = lines[:i] + lines[i + 1:]
            # A function keeps its return: dropping it would leave the value undefined.
            if lines[i].strip() and "return" not in lines[i] and differs(vorn, "\n".join(trial), targets):
                lines = trial
                changed = True
            i -= 1
    return "\n".join(lines)


def main(gen_class=None):
    """The command line, with `gen_class` (Gen by default) writing the programs."""
    gen_class = gen_class or Gen
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn", nargs="?")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", default="difftest-failures")
    ap.add_argument("--print", type=int, dest="print_seed")
    ap.add_argument("--reduce", metavar="FILE", help="shrink a failing program, print the result")
    ap.add_argument("--targets", default="x86_64",
                    help="comma-separated targets to build for (foreign ones run under qemu-user)")
    a = ap.parse_args()

    def gen(seed):
        return gen_class(seed)
    if a.print_seed is not None:
        sys.stdout.write(gen(a.print_seed).program())
        return 0
    if not a.vorn:
        ap.error("VORN is required")
    vorn = os.path.abspath(a.vorn)
    targets = target_list(ap, a.targets)
    if a.reduce:
        sys.stdout.write(reduce(vorn, a.reduce, targets))
        return 0
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = pool.map(lambda s: check(vorn, s, targets, gen), range(a.seed, a.seed + a.count))
        for done, (seed, problem, src) in enumerate(results, 1):
            if done % 25 == 0:
                print("(%d of %d checked)" % (done, a.count), file=sys.stderr, flush=True)
            if problem:
                failures += 1
                os.makedirs(a.keep, exist_ok=True)
                with open(os.path.join(a.keep, "fail-%d.c" % seed), "w") as f:
                    f.write(src)
                print("seed %d: %s" % (seed, problem), flush=True)
    print("%d programs, %d failures" % (a.count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
