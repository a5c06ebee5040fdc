#!/usr/bin/env python3
"""Generates the mapping tables of the table-driven converters.

Reads the published mapping files (the East Asian tables of the Unicode 1.1
era, Apple's 1995 Symbol and Dingbats tables and Apple's Roman table) from
a data directory, the ISO 8859 parts from the system's i18n charmaps, applies
the mapping choices of this library on top and writes UTable sources:

  nls/nlscnv/utbldata.h          declarations of every table
  nls/nlscnv/utbldata_base.cpp   ISO 8859-1, Mac OS Roman
  nls/nlscnv/utbldata_jpn.cpp    JIS X 0201, JIS X 0208, JIS X 0212, Shift_JIS
  nls/nlscnv/utbldata_cck.cpp    Big5, CNS 11643 planes 1 and 2, GB 2312,
                                 KS C 5601
  nls/nlscnv/utbldata_sb.cpp     ISO 8859-2 to -9, Apple Symbol and Dingbats
  tests/nls/data/mapping_sample.txt
                                 every 23rd published mapping of each table,
                                 for tests on machines without the data

Usage: gen_nls_tables.py [--data DIR] [--charmaps DIR] [--out ROOT]

The defaults are ../shared/data (relative to the repository root),
/usr/share/i18n/charmaps and the repository root. The published files are
read, never copied.
"""

import argparse
import gzip
import os
import re
import sys

NO_MAPPING = 0xFFFD
KIND_LINEAR, KIND_ARRAY, KIND_SINGLE = 0, 1, 2

# A run of at least this many codes whose results rise with the code becomes
# one linear cell; holes of up to MAX_GAP unmapped codes are kept inside an
# array cell instead of splitting it.
MIN_LINEAR = 6
MAX_GAP = 12


def read_pairs(path, code_col=0, uni_col=1):
    """(code, unicode) pairs of a mapping file in file order; comment lines,
    sequences (0xUUUU+0xUUUU) and unmapped entries (0xFFFD) are skipped."""
    pairs = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cols = line.split()
            if len(cols) <= max(code_col, uni_col):
                continue
            u = cols[uni_col]
            if "+" in u:
                continue
            code, uni = int(cols[code_col], 16), int(u, 16)
            if uni == NO_MAPPING:
                continue
            pairs.append((code, uni))
    return pairs


def read_charmap(path):
    """(byte, unicode) pairs of a glibc charmap for a single-byte set."""
    pairs = []
    pat = re.compile(r"^<U([0-9A-Fa-f]{4})>\s+/x([0-9a-fA-F]{2})\s")
    with gzip.open(path, "rt", encoding="latin-1") as f:
        for line in f:
            m = pat.match(line)
            if m:
                pairs.append((int(m.group(2), 16), int(m.group(1), 16)))
    return pairs


def to_map(pairs):
    """Legacy code -> unicode; the first entry for a code wins."""
    m = {}
    for c, u in pairs:
        m.setdefault(c, u)
    return m


def from_map(pairs):
    """Unicode -> legacy code; the first entry in file order wins when
    several codes share a character."""
    m = {}
    for c, u in pairs:
        m.setdefault(u, c)
    return m


def build_cells(mapping):
    """Cells (kind, first, last, datum) and value words for a dict
    key -> result, covering exactly the keys of the dict."""
    keys = sorted(mapping)
    cells, values = [], []
    i = 0
    while i < len(keys):
        # one segment: keys whose holes are at most MAX_GAP wide
        j = i
        while j + 1 < len(keys) and keys[j + 1] - keys[j] <= MAX_GAP + 1:
            j += 1
        lo, hi = keys[i], keys[j]
        seg = [mapping.get(c, NO_MAPPING) for c in range(lo, hi + 1)]
        emit_segment(lo, seg, cells, values)
        i = j + 1
    return cells, values


def emit_segment(lo, seg, cells, values):
    n = len(seg)
    pos = 0
    pending = None  # start of an array stretch not yet emitted

    def flush(end):
        nonlocal pending
        if pending is None:
            return
        a, b = pending, end  # [a, b)
        while a < b and seg[a - 0] == NO_MAPPING:
            a += 1
        while b > a and seg[b - 1] == NO_MAPPING:
            b -= 1
        if b - a == 1:
            cells.append((KIND_SINGLE, lo + a, 0, seg[a]))
        elif b > a:
            cells.append((KIND_ARRAY, lo + a, lo + b - 1, len(values)))
            values.extend(seg[a:b])
        pending = None

    while pos < n:
        if seg[pos] == NO_MAPPING:
            if pending is None:
                pending = pos
            pos += 1
            continue
        run = pos
        while (run + 1 < n and seg[run + 1] != NO_MAPPING
               and (seg[run + 1] - seg[run]) & 0xFFFF == 1):
            run += 1
        length = run - pos + 1
        if length >= MIN_LINEAR:
            flush(pos)
            cells.append((KIND_LINEAR, lo + pos, lo + run, seg[pos]))
            pos = run + 1
        else:
            if pending is None:
                pending = pos
            pos = run + 1
    flush(n)


def utable_words(cells, values):
    n = len(cells)
    kinds = [0] * ((n + 3) // 4)
    for i, cell in enumerate(cells):
        kinds[i // 4] |= cell[0] << (4 * (i % 4))
    kind_off = 4
    cell_off = kind_off + len(kinds)
    value_off = cell_off + 3 * n
    if value_off > 0xFFFF or len(values) > 0x10000 or n > 0xFFFF:
        raise SystemExit("table too large for 16-bit offsets")
    words = [n, kind_off, cell_off, value_off] + kinds
    for kind, first, last, datum in cells:
        words += [first, last if kind != KIND_SINGLE else 0, datum]
    words += values
    return words


def lookup(words, code):
    """First-match lookup over generated words (a self-check)."""
    n, kind_off, cell_off, value_off = words[:4]
    for i in range(n):
        kind = (words[kind_off + i // 4] >> (4 * (i % 4))) & 0xF
        first, last, datum = words[cell_off + 3 * i: cell_off + 3 * i + 3]
        if kind == KIND_LINEAR and first <= code <= last:
            return (datum + code - first) & 0xFFFF
        if kind == KIND_ARRAY and first <= code <= last:
            return words[value_off + datum + code - first]
        if kind == KIND_SINGLE and code == first:
            return datum
    return NO_MAPPING


class Table:
    def __init__(self, name, comment, mapping, leading=()):
        """`leading` cells come first and shadow the published cells that
        follow them (first match decides)."""
        self.name = name
        self.comment = comment
        cells, values = build_cells(mapping)
        self.cells = list(leading) + cells
        self.words = utable_words(self.cells, values)
        expect = dict(mapping)
        for kind, first, last, datum in reversed(list(leading)):
            for c in range(first, (last if kind != KIND_SINGLE else first) + 1):
                expect[c] = (datum + c - first) & 0xFFFF
        for c, u in expect.items():
            got = lookup(self.words, c)
            if got != u:
                raise SystemExit("%s: 0x%04X gives 0x%04X, expected 0x%04X"
                                 % (name, c, got, u))


def linear(first, last, datum):
    return (KIND_LINEAR, first, last, datum)


def make_tables(data, charmaps):
    east = os.path.join(data, "mappings", "eastasia")
    apple = os.path.join(data, "mappings", "apple")
    groups = {"base": [], "jpn": [], "cck": [], "sb": []}
    samples = []

    def sample(label, pairs):
        for k, (c, u) in enumerate(pairs):
            if k % 23 == 0:
                samples.append("%s 0x%04X 0x%04X" % (label, c, u))

    def pair(group, base, comment, tmap, fmap, to_leading=(), from_leading=()):
        groups[group].append(Table(base + "ToTable", comment + ", to UCS-2",
                                   tmap, to_leading))
        groups[group].append(Table(base + "FromTable", comment + ", from UCS-2",
                                   fmap, from_leading))

    # ISO 8859-1: 0x00-0x7E and 0xA0-0xFF are themselves; 0x7F-0x9F unmapped.
    latin1 = {c: c for c in list(range(0x00, 0x7F)) + list(range(0xA0, 0x100))}
    pair("base", "gLatin1", "ISO 8859-1", latin1, latin1)

    # Mac OS Roman: 0xDB is the currency sign of the original character set
    # (the euro replaced it only in later system versions); 0x7F unmapped.
    roman = read_pairs(os.path.join(apple, "ROMAN.TXT"))
    sample("MACROMAN", roman)
    roman = [(c, 0x00A4 if c == 0xDB else u) for c, u in roman if c != 0x7F]
    pair("base", "gMacRoman", "Mac OS Roman", to_map(roman), from_map(roman))

    # JIS X 0201: the Roman half is read as ASCII (0x5C backslash, 0x7E
    # tilde), while yen and overline still convert to 0x5C and 0x7E.
    jis0201 = read_pairs(os.path.join(east, "JIS0201.TXT"))
    sample("JIS0201", jis0201)
    fm = from_map(jis0201)
    pair("jpn", "gJISX0201", "JIS X 0201", to_map(jis0201), fm,
         to_leading=[linear(0x20, 0x7E, 0x20)],
         from_leading=[linear(0x20, 0x7E, 0x20)])

    # JIS X 0208 (columns: Shift_JIS, JIS, Unicode). 0x2140 reads as
    # backslash, but backslash is written as ASCII; the fullwidth reverse
    # solidus takes 0x2140 instead. Row 0x2D (vendor specials) is unmapped.
    jis0208 = [(j, u) for j, u in read_pairs(os.path.join(east, "JIS0208.TXT"), 1, 2)
               if (j >> 8) != 0x2D]
    sample("JIS0208", jis0208)
    fm = from_map(jis0208)
    fm.pop(0x005C, None)
    fm[0xFF3C] = 0x2140
    for u in (0xFF5E, 0xFF0D, 0xFFE0, 0xFFE2, 0x2225):
        fm.pop(u, None)
    pair("jpn", "gJISX0208", "JIS X 0208", to_map(jis0208), fm)

    jis0212 = read_pairs(os.path.join(east, "JIS0212.TXT"))
    sample("JIS0212", jis0212)
    pair("jpn", "gJISX0212", "JIS X 0212", to_map(jis0212), from_map(jis0212))

    # Shift_JIS: single bytes 0x20-0x7E are ASCII; 0x8740-0x879F (vendor
    # specials) are unmapped; no From entry for the fullwidth reverse solidus.
    sjis = [(c, u) for c, u in read_pairs(os.path.join(east, "SHIFTJIS.TXT"))
            if not 0x8740 <= c <= 0x879F and c != 0x7F]
    sample("SHIFTJIS", sjis)
    fm = from_map(sjis)
    fm.pop(0xFF3C, None)
    pair("jpn", "gShiftJIS", "Shift_JIS", to_map(sjis), fm,
         to_leading=[linear(0x20, 0x7E, 0x20)],
         from_leading=[linear(0x20, 0x7E, 0x20)])

    # Big5: 0xA1C3, 0xA1C5, 0xA2CC, 0xA2CE (not in Unicode, or duplicates of
    # ideographs) and the extension 0xF9D6-0xF9FE are unmapped.
    big5 = [(c, u) for c, u in read_pairs(os.path.join(east, "BIG5.TXT"))
            if c not in (0xA1C3, 0xA1C5, 0xA2CC, 0xA2CE)
            and not 0xF9D6 <= c <= 0xF9FE]
    sample("BIG5", big5)
    pair("cck", "gBig5", "Big5", to_map(big5), from_map(big5))

    cns = read_pairs(os.path.join(east, "CNS11643.TXT"))
    for plane in (1, 2):
        p = [(c & 0xFFFF, u) for c, u in cns if c >> 16 == plane]
        sample("CNS%d" % plane, p)
        pair("cck", "gCNS11643Plane%d" % plane, "CNS 11643 plane %d" % plane,
             to_map(p), from_map(p))

    gb = read_pairs(os.path.join(east, "GB2312.TXT"))
    sample("GB2312", gb)
    pair("cck", "gGB2312", "GB 2312", to_map(gb), from_map(gb))

    # KS C 5601 in its Unicode 1.1 form: Hangul at U+3400-U+3D2D.
    ksc = read_pairs(os.path.join(east, "KSC5601-v0.0d2-1993.TXT"))
    sample("KSC5601", ksc)
    pair("cck", "gKSC5601", "KS C 5601 (Unicode 1.1 form)", to_map(ksc),
         from_map(ksc))

    # ISO 8859-2 to -9 from the system charmaps; like ISO 8859-1, the
    # control ranges are not mapped (control bytes pass untouched anyway).
    for part in range(2, 10):
        cm = [(c, u) for c, u in read_charmap(
            os.path.join(charmaps, "ISO-8859-%d.gz" % part))
            if 0x20 <= c <= 0x7E or c >= 0xA0]
        sample("ISO8859_%d" % part, cm)
        pair("sb", "gISO8859_%d" % part, "ISO 8859-%d" % part, to_map(cm),
             from_map(cm))

    symbol = read_pairs(os.path.join(apple, "SYMBOL-v0.2-1995.TXT"))
    sample("SYMBOL", symbol)
    pair("sb", "gAppleSymbol", "Apple Symbol (private-use pieces)",
         to_map(symbol), from_map(symbol))
    dingbats = read_pairs(os.path.join(apple, "DINGBATS-v0.2-1995.TXT"))
    sample("DINGBATS", dingbats)
    pair("sb", "gAppleDingbats", "Apple Dingbats", to_map(dingbats),
         from_map(dingbats))
    return groups, samples


HEADER = "// generated by tools/gen_nls_tables.py; do not edit\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def emit_table(t):
    out = ["// %s: %d cells, %d words.\n" % (t.comment, len(t.cells), len(t.words)),
           "extern \"C\" const UTable %s[%d] = {\n" % (t.name, len(t.words))]
    w = t.words
    for k in range(0, len(w), 12):
        out.append("  " + ",".join("0x%04X" % x for x in w[k:k + 12]) + ",\n")
    out.append("};\n\n")
    return "".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--data", default=os.path.join(root, "..", "shared", "data"))
    ap.add_argument("--charmaps", default="/usr/share/i18n/charmaps")
    ap.add_argument("--out", default=root)
    args = ap.parse_args()

    groups, samples = make_tables(args.data, args.charmaps)
    decls = [HEADER, "// Mapping tables of the table-driven converters (UTable form).\n",
             "#ifndef NLS_NLSCNV_UTBLDATA_H\n#define NLS_NLSCNV_UTBLDATA_H\n\n",
             "#include \"nls/nlscnv/utblfunc.h\"\n\nextern \"C\" {\n"]
    for group in ("base", "jpn", "cck", "sb"):
        body = [HEADER,
                "// Mapping tables of the %s converter group.\n\n" % group.upper(),
                "#include \"nls/nlscnv/utbldata.h\"\n\n"]
        decls.append("\n// %s group\n" % group.upper())
        for t in groups[group]:
            decls.append("extern const UTable %s[%d];\n" % (t.name, len(t.words)))
            body.append(emit_table(t))
        write(os.path.join(args.out, "nls", "nlscnv", "utbldata_%s.cpp" % group),
              "".join(body))
    decls.append("}\n\n#endif  // NLS_NLSCNV_UTBLDATA_H\n")
    write(os.path.join(args.out, "nls", "nlscnv", "utbldata.h"), "".join(decls))
    write(os.path.join(args.out, "tests", "nls", "data", "mapping_sample.txt"),
          "# generated by tools/gen_nls_tables.py; do not edit\n"
          "# table code unicode: a sample of the published mappings (before the\n"
          "# library's own choices are applied)\n" + "\n".join(samples) + "\n")
    for group in ("base", "jpn", "cck", "sb"):
        for t in groups[group]:
            print("%-26s %5d cells %6d words" % (t.name, len(t.cells), len(t.words)))


if __name__ == "__main__":
    sys.exit(main())
