#!/usr/bin/env python3
"""A second random-program generator for differential testing of vorn.

It builds on difftest.py (the same checksums, the same runs on each target,
the same reduction and options) and writes programs that stress other
parts: deeper expression trees that mix widths and signedness through the
implicit conversions of C (no casts), pointer arithmetic over arrays,
struct members and arrays of structs, structs holding structs and unions,
loops left by break and continue, goto forward and backward, switches that
fall through, static locals that keep their values between calls, globals
with constant-expression initializers of every kind (casts between integer
types, floating constants made integers and back, conditionals, shifts,
sizeof, addresses of globals, strings), all state checksummed at the end.
Constant expressions are evaluated here as well, so none overflows, divides
by zero or shifts too far; the rest avoids undefined behaviour as
difftest.py does.

usage: deepgen.py VORN [options of difftest.py]
       deepgen.py --print SEED
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import difftest  # noqa: E402
from difftest import (DOUBLE_T, FLOAT_TYPES, INT_T, INT_TYPES, Gen, Struct,  # noqa: E402
                      const, const_of, fconst, in_range, is_float)

CHAR_T = ("char", 8, True)   # plain char, signed with vorn and with gcc -fsigned-char


def promote(t):
    """The type an integer operand of type `t` has after promotion."""
    t = t[:3]
    return INT_T if t[1] < 32 else t


def usual(a, b):
    """The common type of the usual arithmetic conversions of two integers."""
    a, b = promote(a), promote(b)
    if a[2] == b[2]:
        return a if a[1] >= b[1] else b
    s, u = (a, b) if a[2] else (b, a)
    return u if u[1] >= s[1] else s


def wrap(v, t):
    """`v` converted to the integer type `t` (modulo, as gcc and vorn do)."""
    bits, signed = t[1], t[2]
    v &= (1 << bits) - 1
    if signed and v >= 1 << (bits - 1):
        v -= 1 << bits
    return v


def fits(v, t):
    return wrap(v, t) == v


def literal(v, t):
    """An integer constant of type `t` with value `v`, spelled in one of the
    ways C allows."""
    name, bits, signed = t[:3]
    if bits < 32:
        return "(%s)%d" % (name, v) if v >= 0 else "(%s)(%d)" % (name, v)
    suffix = ("" if bits == 32 else "L") if signed else ("U" if bits == 32 else "UL")
    if v < 0:
        if v == -(1 << (bits - 1)):
            return "(%d%s - 1)" % (v + 1, suffix)
        return "(%d%s)" % (v, suffix)
    if not signed and v >= 16:
        return "0x%x%s" % (v, suffix)
    return "%d%s" % (v, suffix)


class NestedStruct(Struct):
    """A struct with struct and union members. `fields` are its declared
    members; `members` are the scalar leaves reached through them (names
    with dots), which is what the generator picks from and checksums."""

    def __init__(self, name, fields):
        self.fields = fields
        members = []
        for (n, t, w, a) in fields:
            if isinstance(t, Struct):
                members += [("%s.%s" % (n, mn), mt, mw, ma) for (mn, mt, mw, ma) in t.members]
            else:
                members.append((n, t, w, a))
        Struct.__init__(self, name, members, False)

    def declared(self):
        return self.fields

    def member_line(self, n, t, w, a):
        if isinstance(t, Struct):
            return "  %s %s;" % (t.kw(), n)
        return Struct.member_line(self, n, t, w, a)


class DeepGen(Gen):
    EXPR_DEPTH = (3, 6)

    def __init__(self, seed):
        Gen.__init__(self, seed)
        self.statics = []
        self.labels = 0

    # ---- types
    def make_structs(self):
        Gen.make_structs(self)
        r = self.r
        for i in range(r.randint(1, 2)):
            fields = []
            for j in range(r.randint(2, 5)):
                k = r.random()
                if k < 0.35:
                    fields.append(("n%d" % j, r.choice(self.structs), None, None))
                elif k < 0.45:
                    t = r.choice([("int", 32, True), ("unsigned", 32, False)])
                    fields.append(("n%d" % j, t, r.randint(1, 31), None))
                elif k < 0.6:
                    fields.append(("n%d" % j, r.choice(INT_TYPES + FLOAT_TYPES), None, r.choice([2, 4])))
                else:
                    fields.append(("n%d" % j, r.choice(INT_TYPES + FLOAT_TYPES), None, None))
            self.structs.append(NestedStruct("N%d" % i, fields))

    def make_union(self, name):
        """A union whose members all have one size, so that reading any of
        them reads only bytes the last store wrote. Its members are all
        integers or all floating: the bits of a NaN differ between targets,
        and must not be read as an integer."""
        r = self.r
        pool = r.choice([[("int", 32, True), ("unsigned", 32, False)], [FLOAT_TYPES[0]],
                         [("long", 64, True), ("unsigned long", 64, False), ("long long", 64, True)], [DOUBLE_T]])
        members = []
        for j in range(r.randint(2, 4)):
            t = r.choice(pool)
            if t[1] == 32 and not is_float(t) and r.random() < 0.3:
                members.append(("u%d" % j, t, 32, None))   # a bit-field as wide as the union
            else:
                members.append(("u%d" % j, t, None, None))
        return Struct(name, members, True)

    def init_struct(self, s):
        if not isinstance(s, NestedStruct):
            if s.is_union and is_float(s.members[0][1]):
                return "{%s}" % fconst(self.r, s.members[0][1])
            return Gen.init_struct(self, s)
        items = []
        for (n, t, w, a) in s.fields:
            if isinstance(t, Struct):
                items.append(self.init_struct(t))
            elif a:
                items.append("{" + ", ".join(self.cinit(t) for _ in range(self.r.randint(1, a))) + "}")
            elif w is not None:
                items.append(str(self.r.getrandbits(w - 1)))
            else:
                items.append(self.cinit(t))
            if self.r.random() < 0.1:
                break
        return "{" + ", ".join(items) + "}"

    # ---- constant expressions, evaluated as C does
    def cexpr(self, depth):
        """An integer constant expression as (text, type, value)."""
        r = self.r
        if depth <= 0 or r.random() < 0.25:
            t = r.choice(INT_TYPES)
            v = wrap(r.choice([0, 1, 2, 7, 127, 128, 255, 32767, 32768, 65535, 1 << 31, (1 << 32) - 1, 1 << 63,
                               -1, -128, r.getrandbits(64)]), t)
            return literal(v, t), t, v
        k = r.randrange(7)
        a, ta, va = self.cexpr(depth - 1)
        if k == 0:  # a cast
            t = r.choice(INT_TYPES)
            return "((%s)%s)" % (t[0], a), t, wrap(va, t)
        if k == 1:  # a floating constant made an integer
            t = r.choice(INT_TYPES)
            lo, hi = (-(1 << (t[1] - 1)), 1 << (t[1] - 1)) if t[2] else (0, 1 << t[1])
            f = r.uniform(lo, hi) if r.random() < 0.7 else r.choice([lo, hi - 1, 0.5, -0.5, 2.75])
            f = float(f)
            v = math.trunc(f)
            if not lo <= v < hi or (v == hi - 1 and f != v):
                f, v = 1.5, 1
            return "((%s)%r)" % (t[0], f), t, v
        b, tb, vb = self.cexpr(depth - 1)
        t = usual(ta, tb)
        if k == 2:
            op = r.choice(["+", "-", "*", "&", "|", "^"])
            v = {"+": va + vb, "-": va - vb, "*": va * vb, "&": va & vb, "|": va | vb, "^": va ^ vb}[op]
            if t[2] and not fits(wrap(va, t) if op in "&|^" else v, t):
                op, v = "&", va & vb
            return "(%s %s %s)" % (a, op, b), t, wrap(v, t)
        if k == 3:  # division, where defined
            va, vb = wrap(va, t), wrap(vb, t)
            if vb == 0 or (t[2] and vb == -1):
                return "(%s == %s)" % (a, b), INT_T, int(va == vb)
            q = abs(va) // abs(vb) * (1 if (va < 0) == (vb < 0) else -1)
            if r.random() < 0.5:
                return "(%s / %s)" % (a, b), t, q
            return "(%s %% %s)" % (a, b), t, va - q * vb
        if k == 4:  # a shift by a constant in range
            pt = promote(ta)
            n = vb % pt[1]
            if pt[2] and (va < 0 or not fits(va << n, pt)):
                return "(%s >> %d)" % (a, n), pt, wrap(va, pt) >> n
            return "(%s << %d)" % (a, n), pt, wrap(va << n, pt)
        if k == 5:
            c, tc, vc = self.cexpr(depth - 1)
            return "(%s ? %s : %s)" % (c, a, b), t, wrap(va if vc else vb, t)
        op = r.choice(["<", "<=", "==", "!=", "&&", "||"])
        x, y = (wrap(va, t), wrap(vb, t))
        v = {"<": x < y, "<=": x <= y, "==": x == y, "!=": x != y, "&&": bool(va and vb), "||": bool(va or vb)}[op]
        return "(%s %s %s)" % (a, op, b), INT_T, int(v)

    def fcexpr(self, t, depth):
        """A floating constant expression of type about `t`."""
        r = self.r
        k = r.randrange(5)
        if depth <= 0 or k == 0:
            return fconst(r, t)
        if k == 1:
            a, ta, va = self.cexpr(depth - 1)
            return "((%s)%s)" % (t[0], a)
        if k == 2:
            return "(%s %s %s)" % (self.fcexpr(t, depth - 1), r.choice("+-*"), self.fcexpr(t, depth - 1))
        if k == 3:
            return "(%s ? %s : %s)" % (self.cexpr(depth - 1)[0], self.fcexpr(t, depth - 1), self.fcexpr(t, depth - 1))
        return "((%s)%s)" % (t[0], self.fcexpr(r.choice(FLOAT_TYPES), depth - 1))

    def cinit(self, t):
        """A constant initializer for an object of type `t`."""
        r = self.r
        if is_float(t):
            return self.fcexpr(t, 2)
        if r.random() < 0.5:
            return const_of(r, t)
        return self.cexpr(r.randint(1, 4))[0]

    # ---- expressions
    def expr(self, scope, depth):
        r = self.r
        if depth > 0 and r.random() < 0.4:
            e = self.deep_expr(scope, depth)
            if e:
                return e
        if r.random() < 0.05:
            text, t, v = self.cexpr(2)
            return text, t
        return Gen.expr(self, scope, depth)

    def deep_expr(self, scope, depth):
        r = self.r
        k = r.randrange(6)
        if k <= 2:  # a binary operator on operands as they are
            a, ta = self.expr(scope, depth - 1)
            b, tb = self.expr(scope, depth - 1)
            t = usual(ta, tb)
            ops = ["&", "|", "^", "<", ">", "<=", ">=", "==", "!="]
            if not t[2]:
                ops += ["+", "-", "*"] * 2
            else:
                if ta[1] <= 16 and tb[1] <= 16:
                    ops += ["+", "-"] * 2
                if min(ta[1], tb[1]) <= 8 and max(ta[1], tb[1]) <= 16:
                    ops.append("*")
            op = r.choice(ops)
            return "(%s %s %s)" % (a, op, b), (INT_T if op in ("<", ">", "<=", ">=", "==", "!=") else t)
        if k == 3:  # a shift of an operand as it is
            a, ta = self.expr(scope, depth - 1)
            b, tb = self.expr(scope, depth - 1)
            t = promote(ta)
            op = "<<" if not t[2] and r.random() < 0.5 else ">>"
            return "(%s %s ((%s) & %d))" % (a, op, b, t[1] - 1), t
        if k == 4:  # pointer arithmetic over an array or an array member
            arrs = [(n, t, e) for (n, kind, t, e) in scope if kind == "array" and not is_float(t)]
            for (n, kind, t, e) in scope:
                if kind in ("struct", "sptr"):
                    sel = "." if kind == "struct" else "->"
                    arrs += [(n + sel + mn, mt, a) for (mn, mt, w, a) in t.members if a and not is_float(mt)]
            if not arrs:
                return None
            n, t, ln = r.choice(arrs)
            i = r.randrange(ln)
            j = r.randrange(ln)
            e, _ = self.expr(scope, depth - 1)
            form = r.randrange(4)
            if form == 0:
                return "(&%s[%d])[(unsigned)(%s) %% %d]" % (n, i, e, ln - i), t
            if form == 1:
                return "((int)(&%s[%d] - &%s[%d]))" % (n, j, n, i), INT_T
            if form == 2:
                return "(&%s[%d] %s %s + %d)" % (n, i, r.choice(["<", "<=", "==", ">"]), n, j), INT_T
            return "*(%d + %s)" % (i, n), t
        # a member of an element of an array of structs, through a pointer
        sas = [(n, t, e) for (n, kind, t, e) in scope if kind == "structarr"]
        if not sas:
            return None
        n, s, ln = r.choice(sas)
        ms = [m for m in s.members if not is_float(m[1]) and not m[3]]
        if not ms:
            return None
        m = r.choice(ms)
        return "(%s + %d)->%s" % (n, r.randrange(ln), m[0]), (m[1] if m[2] is None else
                                                                  INT_T if m[1][2] or m[2] < 32 else m[1])

    # ---- statements
    def stmt(self, scope, depth, fn_index, lines, ind, top):
        r = self.r
        pad = "  " * ind
        k = r.randrange(10)
        if k == 0 and depth > 0:  # a loop left by break and continue
            i = self.fresh("i")
            lines.append("%sfor (int %s = 0; %s < %d; %s++) {" % (pad, i, i, r.randint(2, 9), i))
            inner = scope + [(i, "const", INT_T, None)]
            self.block(inner, depth - 1, fn_index, lines, ind + 1, False)
            lines.append("%s  if (%s) continue;" % (pad, self.expr(inner, 2)[0]))
            self.block(inner, depth - 1, fn_index, lines, ind + 1, False)
            lines.append("%s  if (%s) break;" % (pad, self.expr(inner, 2)[0]))
            self.block(inner, 0, fn_index, lines, ind + 1, False)
            lines.append("%s}" % pad)
            return
        if k == 1 and depth > 0:  # goto forward
            lb = self.fresh("lb")
            lines.append("%sif (%s) goto %s;" % (pad, self.expr(scope, 2)[0], lb))
            self.block(scope, depth - 1, fn_index, lines, ind, False)
            lines.append("%s%s:;" % (pad, lb))
            return
        if k == 2 and depth > 0:  # goto backward, a bounded number of times
            lb, c = self.fresh("lb"), self.fresh("c")
            lines.append("%s{ int %s = %d;" % (pad, c, r.randint(0, 3)))
            lines.append("%s%s:" % (pad, lb))
            self.block(scope, depth - 1, fn_index, lines, ind + 1, False)
            lines.append("%s  if (%s-- > 0) goto %s; }" % (pad, c, lb))
            return
        if k == 3:  # walk an array through a pointer
            arrs = [(n, t, e) for (n, kind, t, e) in scope if kind == "array"]
            if arrs:
                n, t, ln = r.choice(arrs)
                q = self.fresh("q")
                lines.append("%sfor (%s *%s = %s; %s < %s + %d; %s++) {" % (pad, t[0], q, n, q, n, ln, q))
                if is_float(t):
                    lines.append("%s  *%s += %s;" % (pad, q, self.fexpr(scope, 2)[0]))
                else:
                    lines.append("%s  *%s ^= (%s)(%s);" % (pad, q, t[0], self.expr(scope, 2)[0]))
                lines.append("%s  %s*%s);" % (pad, self.mixer(t), q))
                lines.append("%s}" % pad)
                return
        if k == 4 and depth > 0:  # a switch whose cases fall through, in a loop
            i = self.fresh("i")
            lines.append("%sfor (int %s = 0; %s < 4; %s++) {" % (pad, i, i, i))
            inner = scope + [(i, "const", INT_T, None)]
            lines.append("%s  switch ((%s + %s) & 3) {" % (pad, self.expr(inner, 1)[0], i))
            for v in r.sample(range(4), r.randint(1, 4)):
                lines.append("%s  case %d:" % (pad, v))
                self.block(inner, 0, fn_index, lines, ind + 2, False)
                x = r.random()
                if x < 0.3:
                    lines.append("%s    break;" % pad)
                elif x < 0.45:
                    lines.append("%s    continue;" % pad)
            if r.random() < 0.5:
                lines.append("%s  default:" % pad)
                self.block(inner, 0, fn_index, lines, ind + 2, False)
            lines.append("%s  }" % pad)
            lines.append("%s  mix((unsigned long)%s);" % (pad, i))
            lines.append("%s}" % pad)
            return
        Gen.stmt(self, scope, depth, fn_index, lines, ind, top)

    # ---- declarations
    def locals(self, lines, scope):
        Gen.locals(self, lines, scope)
        r = self.r
        if r.random() < 0.5:  # static locals keep their values between calls
            for _ in range(r.randint(1, 3)):
                t = r.choice(INT_TYPES + FLOAT_TYPES)
                n = self.fresh("st")
                if r.random() < 0.3:
                    ln = r.choice([2, 4])
                    lines.append("  static %s %s[%d] = {%s};" % (t[0], n, ln, ", ".join(
                        self.cinit(t) for _ in range(r.randint(1, ln)))))
                    scope.append((n, "array", t, ln))
                else:
                    lines.append("  static %s %s = %s;" % (t[0], n, self.cinit(t)))
                    scope.append((n, "scalar", t, None))
                self.statics.append(scope[-1])

    def before_return(self, scope, lines):
        # The statics are checksummed on each call, since main cannot see them.
        self.checksum(self.statics, lines)
        self.statics = []

    def extra_globals(self, out, gscope):
        r = self.r
        for _ in range(r.randint(2, 6)):
            k = r.random()
            n = self.fresh("gc")
            if k < 0.5:
                t = r.choice(INT_TYPES + FLOAT_TYPES)
                out.append("%s %s = %s;" % (t[0], n, self.cinit(t)))
                gscope.append((n, "scalar", t, None))
            elif k < 0.65:
                t = r.choice(INT_TYPES + FLOAT_TYPES)
                ln = r.choice([3, 4, 6])
                out.append("%s %s[%d] = {%s};" % (t[0], n, ln, ", ".join(self.cinit(t) for _ in range(r.randint(1, ln)))))
                gscope.append((n, "array", t, ln))
            elif k < 0.75:
                words = r.choice(["", "a", "hi there", "\\x7f\\x80\\377", "tab\\there", "q\\\"uote", "\\0mid"])
                ln = r.choice([8, 12, 16])
                out.append("char %s[%d] = \"%s\";" % (n, ln, words))
                gscope.append((n, "array", CHAR_T, ln))
            elif k < 0.9:
                cands = [x for x in gscope if x[1] in ("scalar", "array")]
                if cands:
                    (gn, kind, t, e) = r.choice(cands)
                    target = "&%s" % gn if kind == "scalar" else r.choice(["%s" % gn, "&%s[%d]" % (gn, r.randrange(e))])
                    out.append("%s *%s = %s;" % (t[0], n, target))
                    gscope.append((n, "ptr", t, None))
            else:
                s = r.choice(self.structs)
                out.append("%s %s[3] = {%s};" % (s.kw(), n, ", ".join(self.init_struct(s) for _ in range(r.randint(1, 3)))))
                gscope.append((n, "structarr", s, 3))


if __name__ == "__main__":
    sys.exit(difftest.main(DeepGen))
