#!/usr/bin/env python3
"""Checks the factors of a compiled units.dat to the last bit.

  factor-check.py exact SOURCE UNITS.DAT
      Works every factor expression of the unit source (units.txt) out exactly (rational
      arithmetic; pi and fractional powers to 120 digits), rounds it once to the nearest
      double, and lists every unit of UNITS.DAT whose factor differs, with the distance in
      units in the last place. Exit status 1 when one differs or a unit is missing.

  factor-check.py diff OLD.DAT NEW.DAT
      Lists every unit whose factor moved between two data files, with the distance in
      units in the last place, and the units only one of them has.

Python's standard library only, so that it runs wherever the tests run.
"""

import decimal
import math
import struct
import sys
from fractions import Fraction

PRECISION = 120
PI_DIGITS = ("3.14159265358979323846264338327950288419716939937510582097494459230781640628620899"
             "86280348253421170679821480865132823066470938446095505822317253594081284811174502")


def read_dat(path):
    """The factors of a data file in the current layout, keyed by (category, unit)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"11":
        sys.exit(f"{path}: not a data file in the current layout")
    pos = 2

    def take(size):
        nonlocal pos
        if pos + size > len(data):
            sys.exit(f"{path}: ends inside a record")
        chunk = data[pos:pos + size]
        pos += size
        return chunk

    def integer():
        return struct.unpack("<i", take(4))[0]

    factors = {}
    for _ in range(integer()):
        category = take(integer()).decode("cp1252")
        for _ in range(integer()):
            name = take(integer()).decode("cp1252")
            factors[(category, name)] = struct.unpack("<d", take(8))[0]
    return factors


def ulp_distance(a, b):
    """How many doubles lie between a and b (signed, b - a), both finite and non-zero."""
    def ordinal(x):
        bits = struct.unpack("<q", struct.pack("<d", x))[0]
        return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)
    return ordinal(b) - ordinal(a)


def unescape(field):
    out, i = [], 0
    simple = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r", "#": "#", "@": "@"}
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            nxt = field[i + 1]
            if nxt == "x":
                out.append(chr(int(field[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append(simple[nxt])
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


class Evaluator:
    """The grammar of the unit source: numbers, names, pi, + - * / ^ and parentheses; a
    sign binds more loosely than ^, which is right-associative."""

    def __init__(self, text, names):
        self.text, self.names, self.pos = text, names, 0

    def blanks(self):
        while self.pos < len(self.text) and self.text[self.pos] in " \t":
            self.pos += 1

    def accept(self, c):
        self.blanks()
        if self.text.startswith(c, self.pos):
            self.pos += 1
            return True
        return False

    def evaluate(self):
        value = self.sum()
        self.blanks()
        if self.pos != len(self.text):
            raise ValueError(f"unexpected {self.text[self.pos:]!r} in {self.text!r}")
        return value

    def sum(self):
        value = self.product()
        while True:
            if self.accept("+"):
                value += self.product()
            elif self.accept("-"):
                value -= self.product()
            else:
                return value

    def product(self):
        value = self.unary()
        while True:
            if self.accept("*"):
                value *= self.unary()
            elif self.accept("/"):
                value /= self.unary()
            else:
                return value

    def unary(self):
        if self.accept("-"):
            return -self.unary()
        if self.accept("+"):
            return self.unary()
        base = self.primary()
        if not self.accept("^"):
            return base
        return power(base, self.unary())

    def primary(self):
        self.blanks()
        if self.accept("("):
            value = self.sum()
            if not self.accept(")"):
                raise ValueError(f"missing ')' in {self.text!r}")
            return value
        start = self.pos
        text = self.text
        if self.pos < len(text) and (text[self.pos].isdigit() or text[self.pos] == "."):
            while self.pos < len(text) and (text[self.pos].isdigit() or text[self.pos] == "."):
                self.pos += 1
            if self.pos < len(text) and text[self.pos] in "eE":
                end = self.pos + 1
                if end < len(text) and text[end] in "+-":
                    end += 1
                if end < len(text) and text[end].isdigit():
                    self.pos = end
                    while self.pos < len(text) and text[self.pos].isdigit():
                        self.pos += 1
            return Fraction(text[start:self.pos])
        while self.pos < len(text) and (text[self.pos].isalnum() or text[self.pos] == "_"):
            self.pos += 1
        name = text[start:self.pos]
        if name in self.names:
            return self.names[name]
        if name == "pi":
            return Fraction(PI_DIGITS)
        raise ValueError(f"unknown name {name!r} in {self.text!r}")


def to_decimal(value):
    return decimal.Decimal(value.numerator) / decimal.Decimal(value.denominator)


def power(base, exponent):
    if exponent.denominator == 1:
        return base ** exponent.numerator
    with decimal.localcontext() as context:
        context.prec = PRECISION
        b = to_decimal(base)
        if exponent.denominator in (2, 4):
            root = b.sqrt() if exponent.denominator == 2 else b.sqrt().sqrt()
            result = Fraction(root) ** exponent.numerator
        else:
            result = Fraction((b.ln() * to_decimal(exponent)).exp())
    return result


def read_source(path):
    """(category, unit, expression, exact value) for every unit of the source."""
    names, units = {}, []
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            fields = [field.strip(" ") for field in line.rstrip("\r\n").split("\t")]
            fields = [field for field in fields if field]
            if not fields or fields[0].startswith("#"):
                continue
            if fields[0].startswith("@define "):
                name, expression = fields[0][8:].split("=", 1)
                names[name.strip()] = Evaluator(expression, names).evaluate()
                continue
            units.append((unescape(fields[0]), unescape(fields[1]), fields[2],
                          Evaluator(fields[2], names).evaluate()))
    return units


def exact(source, dat):
    factors = read_dat(dat)
    faults = 0
    for category, name, expression, value in read_source(source):
        expected = float(value)
        actual = factors.get((category, name))
        if actual is None:
            print(f"{category} / {name}: missing from {dat}")
            faults += 1
        elif actual != expected:
            print(f"{category} / {name}: {actual!r} is {ulp_distance(expected, actual):+d} ulp "
                  f"from the correctly rounded {expected!r} ({float.hex(expected)}) of {expression}")
            faults += 1
    print(f"{len(factors)} factors, {faults} not correctly rounded")
    return 1 if faults else 0


def diff(old_path, new_path):
    old, new = read_dat(old_path), read_dat(new_path)
    moved = 0
    for key in sorted(old.keys() & new.keys()):
        if old[key] != new[key] and not (math.isnan(old[key]) and math.isnan(new[key])):
            moved += 1
            print(f"{key[0]} / {key[1]}: {old[key]!r} -> {new[key]!r} "
                  f"({ulp_distance(old[key], new[key]):+d} ulp)")
    for key in sorted(old.keys() - new.keys()):
        print(f"{key[0]} / {key[1]}: only in {old_path}")
    for key in sorted(new.keys() - old.keys()):
        print(f"{key[0]} / {key[1]}: only in {new_path}")
    print(f"{moved} of {len(old.keys() & new.keys())} factors moved")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "exact":
        return exact(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "diff":
        return diff(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
