#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: small inputs made here, from nothing but
the file layouts, so the fuzzers start from valid files and mutate towards the edges.

Usage: fuzz-seeds.py OUTDIR   (writes OUTDIR/<target>/seed-NN)

The signature seeds are made with the openssl command from the fixed key seed that the
signature target uses (fuzz/FuzzChecks.cpp), so the corpus holds a signature that verifies.
"""

import base64
import hashlib
import os
import struct
import subprocess
import sys
import tempfile


def i32(n):
    return struct.pack("<i", n)


def name(text):
    raw = text.encode("cp1252")
    return i32(len(raw)) + raw


def current_records(categories):
    out = i32(len(categories))
    for cat, units in categories:
        out += name(cat) + i32(len(units))
        for unit, factor in units:
            out += name(unit) + struct.pack("<d", factor)
    return out


def old_units(categories, units):
    out = b"10" + i32(len(categories))
    for number, cat in categories:
        out += bytes([number]) + name(cat)
    out += i32(len(units))
    for number, unit, factor in units:
        out += b"\x00\x00" + bytes([number]) + name(unit) + struct.pack("<d", factor)
    return out


def old_custom(units):
    out = b"10" + i32(len(units))
    for number, unit, factor in units:
        out += b"\xff\xff" + bytes([number]) + name(unit) + struct.pack("<d", factor)
    return out


TEMPERATURE = ("Temperature", [("Degrees Celsius", 1.0), ("Degrees Fahrenheit", 1.8),
                               ("Degrees Kelvin", 1.0), ("Degrees Rankine", 1.8)])
LENGTH = ("Length", [("Metre", 1.0), ("Kilometre", 0.001), ("Foot", 3.280839895013123),
                     ("Mile (\u00e9t\u00e9)", 0.000621371192237334)])
PRESSURE = ("pressure", [("Pascal", 1.0), ("bar", 1e-5), ("PSI", 0.000145037737730209)])


def units_seeds():
    yield b"\x00" + i32(0)
    yield b"\x00" + current_records([TEMPERATURE])
    yield b"\x00" + current_records([LENGTH, PRESSURE, TEMPERATURE])
    yield b"\x01" + current_records([("Length", [("Cubit", 2.187226596675415)])])
    yield b"\x01" + current_records([("My own", [("Thing", 42.0), ("thing2", float("inf"))])])


def legacy_seeds():
    def pack(units, custom):
        return struct.pack("<H", len(units)) + units + custom
    cats = [(1, "Length"), (2, "Mass")]
    units = [(1, "Metre", 1.0), (1, "Foot", 3.28084), (2, "Kilogram", 1.0)]
    yield pack(old_units(cats, units), old_custom([(2, "Stone", 0.157473)]))
    yield pack(old_units(cats, units), old_custom([]))
    yield pack(old_units([(7, "Temperature"), (7, "Twice")], [(7, "Degrees Celsius", 1.0), (9, "Lost", 2.0)]),
               old_custom([(9, "Nowhere", 1.0)]))
    yield pack(old_units([], []), b"11" + i32(0))


def terms_seeds():
    def group(number, term, definition):
        return b"%s\x01%s\x01%s\x01" % (number, term, definition)
    yield b""
    yield group(b"1", b"Ampere", b"The SI unit of electric current.")
    yield group(b"5", b"Volt", b"Line one\r\nline two") + group(b"2", b"Ohm", b"Resistance.")
    yield group(b"3", b"First", b"a") + group(b"3", b"Second", b"b") + b"4\x01cut short"
    yield group(b"0", b"Zero", b"unused") + group(b"+7", b"\xe9t\xe9", b"\x80\x81\x8d")
    yield (group(b"12", b"Long", b"x" * 497))


def parse_seeds():
    texts = ["1234.5678", "1,234.5", " -2.5e3 ", "1E", ".", "1.2.3", "abc", "", "--1", "1.234,5",
             "1.5", "1e308", "1e309", "4.9e-324", "2e-324", "+0", "-0.0E+000", "1 234,5", "00012",
             "9" * 40, "0." + "0" * 30 + "1e30"]
    for selector in range(4):
        for text in texts:
            yield bytes([selector]) + text.encode("utf-8")


def format_seeds():
    values = [1234.5678, 0.000123, 0.0000123, 12345678.0, 1000000.0, 2.5, -0.004, 0.0, -0.0,
              1.7976931348623157e308, 5e-324, 123456789.01234567, 1e18, 9.999999999999999e17,
              float("inf"), float("nan")]
    for v in values:
        for notation in range(5):
            for precision in (0, 2, 7, 15, 18, 20):
                yield struct.pack("<d", v) + bytes([notation, precision, notation % 3])


def manifest_seeds():
    entry = ('<update name="Morvex.Tools.Units" version="1.6" minversion="1.4" maxversion="1.5.9" '
             'exclusive="yes"><location md5hash="D41D8CD98F00B204E9800998ECF8427E">http://h/u.dat</location>'
             '<size>123</size><installtype>copy</installtype><description>New <b>units</b></description>'
             '<moreinfo>http://h/</moreinfo><license><![CDATA[free]]></license></update>')
    yield b'<?xml version="1.0"?>\n<updateinfo>\n' + entry.encode() + b"\n</updateinfo>\n"
    yield b"<UpdateInfo/>"
    yield (b'<?xml version="1.0" encoding="ISO-8859-1"?><updateinfo><x name="morvex.tools" version="99.0">'
           b'<SIZE>1</SIZE><size>2</size><!-- note --><?pi data?></x>'
           b'<y name="Morvex.Tools.Terms" version="1.1" exclusive="1"><location md5hash="00">'
           b'\n http://h/t\xe9</location></y><z name="Morvex.Tools.Terms" version="1.2"/></updateinfo>')
    yield b'<updateinfo><u name="Morvex.Tools" version="1.4.10"><size>12.5</size></u></updateinfo>'
    yield b'<updateinfo><u name="Morvex.Tools" version="1.2b"/><v name="Morvex.Tools" version="2..0"/></updateinfo>'
    yield b'<!DOCTYPE updateinfo [<!ENTITY a "aaaa">]><updateinfo>&a;</updateinfo>'
    yield from shaped_manifests()


def shaped_manifests():
    """Manifests shaped to make a reader's work grow: deep, wide, namespace-heavy, long."""
    head, tail = b'<?xml version="1.0"?>\n<updateinfo>', b"</updateinfo>\n"
    yield head + b"<a>" * 2000 + b"</a>" * 2000 + tail
    yield head + b"<a>" * 15 + b"t" + b"</a>" * 15 + tail
    yield head + b"<u" + b"".join(b' a%d=""' % i for i in range(2000)) + b"/>" + tail
    yield head + b"<u" + b"".join(b' xmlns:n%d="u"' % i for i in range(2000)) + b"/>" + tail
    yield head + b"<u/>" * 10001 + tail


def manifest_check_seeds():
    # Byte 0: odd, the target signs the rest with the maker's key; even, it serves the rest
    # with the fixed manifest's signature.
    yield b"\x00" + SIGNED_MANIFEST
    yield b"\x01" + SIGNED_MANIFEST
    yield b"\x01<updateinfo><u></updateinfo>"
    for shaped in shaped_manifests():
        yield b"\x00" + shaped
        yield b"\x01" + shaped


def b64(data):
    return base64.b64encode(data).decode().rstrip("=").replace("/", "-")


def check(data):
    return hashlib.sha256(data).digest()[:4]


# The fixed manifest and key seed of the signature target (fuzz/FuzzChecks.cpp).
SIGNED_MANIFEST = (b'<?xml version="1.0"?>\n<updateinfo>\n<update name="Morvex.Tools.Units" '
                   b'version="1.6"><location md5hash="d41d8cd98f00b204e9800998ecf8427e">'
                   b"http://127.0.0.1/units.dat</location><size>0</size></update>\n</updateinfo>\n")
KEY_SEED = bytes(range(0x40, 0x60))


def signature_seeds():
    der = bytes.fromhex("302e020100300506032b657004220420") + KEY_SEED
    with tempfile.TemporaryDirectory() as work:
        key = os.path.join(work, "key.der")
        digest = os.path.join(work, "digest")
        with open(key, "wb") as f:
            f.write(der)
        with open(digest, "wb") as f:
            f.write(hashlib.md5(SIGNED_MANIFEST).digest())
        signature = subprocess.run(["openssl", "pkeyutl", "-sign", "-keyform", "DER", "-inkey", key, "-rawin",
                                    "-in", digest], check=True, capture_output=True).stdout
        public = subprocess.run(["openssl", "pkey", "-inform", "DER", "-in", key, "-pubout", "-outform", "DER"],
                                check=True, capture_output=True).stdout[-32:]
    yield b"\x00" + ("MVXSG1:" + b64(signature) + "\n").encode()
    yield b"\x00" + ("MVXSG1:" + b64(signature) + "\r\n").encode()
    yield b"\x00MVXSG1:garbage"
    yield b"\x01" + ("MVXPK1:" + b64(public + check(public))).encode()
    yield b"\x02" + SIGNED_MANIFEST
    yield b"\x03" + ("MVXSK1:" + b64(KEY_SEED + check(KEY_SEED)) + "\n").encode()


TARGETS = {
    "units_file": units_seeds,
    "legacy_conversion": legacy_seeds,
    "terms_file": terms_seeds,
    "parse_value": parse_seeds,
    "format_value": format_seeds,
    "manifest": manifest_seeds,
    "signature": signature_seeds,
    "manifest_check": manifest_check_seeds,
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for target, make in TARGETS.items():
        folder = os.path.join(sys.argv[1], target)
        os.makedirs(folder, exist_ok=True)
        for number, data in enumerate(make()):
            with open(os.path.join(folder, "seed-%02d" % number), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
