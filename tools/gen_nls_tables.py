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
  nls/nlscnv/uplanes_data.cpp    the two-level direct indexes of the To
                                 tables and the read and write plans of
                                 every table set (nls/nlscnv/uplanes.h),
                                 derived from the tables above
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
    def __init__(self, name, comment, mapping, leading=(), table_id=0):
        """`leading` cells come first and shadow the published cells that
        follow them (first match decides)."""
        self.name = name
        self.comment = comment
        self.table_id = table_id
        cells, values = build_cells(mapping)
        self.cells = list(leading) + cells
        self.values = values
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
        table_id = TABLE_IDS[base]
        groups[group].append(Table(base + "ToTable", comment + ", to UCS-2",
                                   tmap, to_leading, table_id))
        groups[group].append(Table(base + "FromTable", comment + ", from UCS-2",
                                   fmap, from_leading, table_id))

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


# ---- direct indexes and conversion plans -----------------------------------
#
# The converters look codes up in two-level indexes and read and write
# through per-set plans (nls/nlscnv/uplanes.h). Both are derived here from
# the cells above and from mirrors of the library's byte formats and table
# sets (nls/nlscnv/utblfunc.cpp); the library's tests derive them again at
# run time from its own descriptors and compare.

TABLE_IDS = {
    "gLatin1": 0x2, "gMacRoman": 0x6, "gJISX0201": 0x1B, "gJISX0208": 0x11A,
    "gJISX0212": 0x11E, "gShiftJIS": 0x104, "gBig5": 0x107,
    "gCNS11643Plane1": 0x118, "gCNS11643Plane2": 0x119, "gGB2312": 0x11F,
    "gKSC5601": 0x11C, "gISO8859_2": 0xA, "gISO8859_3": 0xE,
    "gISO8859_4": 0xF, "gISO8859_5": 0x10, "gISO8859_6": 0x11,
    "gISO8859_7": 0x12, "gISO8859_8": 0x13, "gISO8859_9": 0x14,
    "gAppleSymbol": 0x15, "gAppleDingbats": 0x16,
}

# Byte formats: (format, format-2 entries of (sub-format, length, first low,
# first high, code high low, code low low, code high high, code low high)).
F_SINGLE, F_EUC1, F_EUC3, F_CNS2 = (0, None), (3, None), (4, None), (5, None)
F_SJIS = (2, [(0, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F),
              (0, 1, 0xA1, 0xDF, 0x00, 0xA1, 0x00, 0xDF),
              (1, 2, 0x81, 0x9F, 0x81, 0x40, 0x9F, 0xFC),
              (1, 2, 0xE0, 0xFC, 0xE0, 0x40, 0xFC, 0xFC)])
F_BIG5 = (2, [(0, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F),
              (1, 2, 0xA1, 0xFE, 0xA1, 0x40, 0xFE, 0xFE)])
F_EUCJP_KANA = (2, [(0, 1, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F),
                    (3, 2, 0x8E, 0x8E, 0x00, 0xA1, 0x00, 0xDF)])
# Rows (table id AND 63) of the byte-format table used by the table sets.
BYTE_FORMATS = {0x02: F_SINGLE, 0x04: F_SJIS, 0x06: F_SINGLE, 0x07: F_BIG5,
                24: F_EUC1, 25: F_CNS2, 26: F_EUC1, 27: F_EUCJP_KANA,
                28: F_EUC1, 30: F_EUC3, 31: F_EUC1}
for row in range(10, 23):
    BYTE_FORMATS[row] = F_SINGLE

# Table sets: (id, group, planes of (table id, first low, first high)).
TABLE_SETS = [(sid, "base" if sid in (2, 6) else "sb", [(sid, 0x00, 0xFF)])
              for sid in (2, 6, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22)] + [
    (261, "jpn", [(0x11A, 0xA1, 0xFE), (0x1B, 0x20, 0x7E), (0x1B, 0x8E, 0x8E),
                  (0x11E, 0x8F, 0x8F)]),
    (260, "jpn", [(0x104, 0x00, 0xFF)]),
    (263, "cck", [(0x107, 0x81, 0xFC), (0x2, 0x00, 0x7E)]),
    (265, "cck", [(0x118, 0xA1, 0xFE), (0x119, 0x8E, 0x8E), (0x2, 0x00, 0x7E)]),
    (264, "cck", [(0x11F, 0xA1, 0xFE), (0x2, 0x00, 0x7E)]),
    (284, "cck", [(0x11C, 0xA1, 0xFE), (0x2, 0x00, 0x7E)]),
]

# Tables of each group's lists (the CCK group lists ISO 8859-1 as well).
GROUP_TABLES = {"base": ("gLatin1", "gMacRoman"),
                "jpn": ("gJISX0208", "gJISX0201", "gJISX0212", "gShiftJIS"),
                "cck": ("gBig5", "gLatin1", "gCNS11643Plane1", "gCNS11643Plane2",
                        "gGB2312", "gKSC5601"),
                "sb": ("gISO8859_2", "gISO8859_3", "gISO8859_4", "gISO8859_5",
                       "gISO8859_6", "gISO8859_7", "gISO8859_8", "gISO8859_9",
                       "gAppleSymbol", "gAppleDingbats")}

INDEX_SHIFT = 6
INDEX_BLOCK = 1 << INDEX_SHIFT
SEQUENCE_BROKEN = 0xFF000000

(READ_END, READ_BYTE, READ_PAIR, READ_PAIR_EUC, READ_SHIFTED, READ_UTF8_TWO,
 READ_UTF8_THREE, READ_SS3, READ_CNS2, READ_UNDEFINED) = range(10)
FIRST_STOP, FIRST_SINGLE, FIRST_PAIR, FIRST_PAIR_EUC, FIRST_STEPS = range(5)


def paint(t):
    """All 65536 answers of first-match lookup in table t."""
    index = [NO_MAPPING] * 0x10000
    for kind, first, last, datum in reversed(t.cells):
        if kind == KIND_LINEAR:
            for c in range(first, last + 1):
                index[c] = (datum + c - first) & 0xFFFF
        elif kind == KIND_ARRAY:
            index[first:last + 1] = t.values[datum:datum + last - first + 1]
        else:
            index[first] = datum
    return index


def write_code(fmt, code):
    """The bytes format `fmt` writes for `code`, or None when it cannot."""
    hi, lo = code >> 8, code & 0xFF
    f, entries = fmt
    if f == 0:
        return [lo]
    if f == 3:
        return [hi | 0x80, lo | 0x80]
    if f == 4:
        return [0x8F, hi | 0x80, lo | 0x80]
    if f == 5:
        return [0x8E, 0xA2, hi | 0x80, lo | 0x80]
    for sub, length, _, _, chl, cll, chh, clh in entries:
        if chl <= hi <= chh and cll <= lo <= clh:
            break
    else:
        return None
    out = {0: [lo], 1: [hi, lo], 2: [hi | 0x80, lo | 0x80], 3: [0x8E, lo]}[sub]
    if len(out) != length:
        raise SystemExit("format entry length differs from its sub-format")
    return out


def resolve_read(fmt, b):
    """(op, length) of reading a sequence that starts with byte b, or None."""
    f, entries = fmt
    if f == 0:
        return (READ_BYTE, 1)
    if f == 3:
        return (READ_PAIR_EUC, 2)
    if f == 4:
        return (READ_SS3, 3) if b == 0x8F else None
    if f == 5:
        return (READ_CNS2, 4) if b == 0x8E else None
    for sub, length, fl, fh, _, _, _, _ in entries:
        if fl <= b <= fh:
            ops = (READ_BYTE, READ_PAIR, READ_PAIR_EUC, READ_SHIFTED)
            needs = (1, 2, 2, 2)
            return (ops[sub], max(length, needs[sub]))
    return None


def read_dispatch(planes):
    """First bytes and plane steps of a To plan; planes are (index, format,
    first low, first high). A first byte is (kind, slot, unit): the plane
    slot of a pair, the row of `steps` for a byte that walks steps."""
    first, steps = [], []
    for b in range(256):
        row = []
        for slot, (ix, fmt, lo, hi) in enumerate(planes):
            if lo <= b <= hi:
                r = resolve_read(fmt, b)
                if r:
                    row.append((r[0], r[1], slot))
        if b == 0:
            first.append((FIRST_STOP, 0, NO_MAPPING))
        elif b < 0x20:
            first.append((FIRST_SINGLE, 0, b))
        elif not row:
            first.append((FIRST_SINGLE, 0, NO_MAPPING))
        elif len(row) == 1 and row[0][:2] == (READ_BYTE, 1):
            first.append((FIRST_SINGLE, 0, planes[row[0][2]][0][b]))
        elif len(row) == 1 and row[0][:2] == (READ_PAIR, 2):
            first.append((FIRST_PAIR, row[0][2], NO_MAPPING, b << 2))
        elif len(row) == 1 and row[0][:2] == (READ_PAIR_EUC, 2):
            first.append((FIRST_PAIR_EUC, row[0][2], NO_MAPPING, (b & 0x7F) << 2))
        else:
            if row in steps:
                first.append((FIRST_STEPS, steps.index(row), NO_MAPPING))
            else:
                first.append((FIRST_STEPS, len(steps), NO_MAPPING))
                steps.append(row)
    ascii_run = all(first[b][0] == FIRST_SINGLE and first[b][2] == b
                    for b in range(0x01, 0x7F))
    return first, steps, ascii_run


def write_sequences(planes):
    """The packed byte sequence of every code unit of a From plan."""
    w = [0] * 0x10000
    for u in range(0x10000):
        seq = 0
        for ix, fmt, lo, hi in planes:
            code = ix[u]
            if code == NO_MAPPING:
                continue
            b = write_code(fmt, code)
            if b is None:
                seq = SEQUENCE_BROKEN
                break
            # only through a plane that would read the sequence back
            if not lo <= b[0] <= hi:
                continue
            if len(b) == 4:
                seq = 4 << 24 | b[3] << 8 | b[2]
            else:
                seq = len(b) << 24
                for i, x in enumerate(b):
                    seq |= x << (8 * i)
            break
        w[u] = seq
    ascii_run = all(w[u] == (1 << 24 | u) or (w[u] == 0 and u <= 0x20)
                    for u in range(0x01, 0x7F))
    return w, ascii_run


class BlockPool:
    """Blocks of INDEX_BLOCK entries shared by the indexes of one file.
    Pages are taken in groups of `unit` (a group is stored once, its blocks
    consecutive, so that a row of codes can be read without its pages);
    groups in the page range `dense` are stored in order and never shared,
    so that the whole range can be read as one array."""

    def __init__(self):
        self.groups = {}
        self.order = []

    def pages(self, flat, unit=1, dense=(0, 0)):
        pages = []
        for p in range(0, 0x10000 >> INDEX_SHIFT, unit):
            group = tuple(flat[p << INDEX_SHIFT:(p + unit) << INDEX_SHIFT])
            if dense[0] <= p < dense[0] + dense[1]:
                first = len(self.order)
            elif group in self.groups:
                first = self.groups[group]
            else:
                first = self.groups[group] = len(self.order)
            if first == len(self.order):
                for k in range(unit):
                    self.order.append(group[k * INDEX_BLOCK:(k + 1) * INDEX_BLOCK])
            pages.extend(range(first, first + unit))
        if len(self.order) > 0xFFFF:
            raise SystemExit("too many index blocks")
        return pages


# Pages read as one row by a double-byte plane: four (a lead byte's 256
# codes) for plain pairs, two (128 codes) for EUC pairs, whose second byte
# loses its top bit.
ROW_PAGES = {0x104: 4, 0x107: 4, 0x11A: 2, 0x118: 2, 0x11F: 2, 0x11C: 2}


def dense_pages(w):
    """The page range of a write plan kept as one array: the CJK symbols,
    kana, Hangul of the Unicode 1.1 form and the ideographs when the set
    maps anything there, else Latin-1."""
    lo, hi = 0x3000 >> INDEX_SHIFT, 0xA000 >> INDEX_SHIFT
    if any(w[lo << INDEX_SHIFT:hi << INDEX_SHIFT]):
        return (lo, hi - lo)
    return (0, 0x100 >> INDEX_SHIFT)


def emit_words(name, ctype, words, fmt, per_line):
    out = ["alignas(64) const %s %s[%d] = {\n" % (ctype, name, len(words))]
    for k in range(0, len(words), per_line):
        out.append("  " + ",".join(fmt % x for x in words[k:k + per_line]) + ",\n")
    out.append("};\n")
    return "".join(out)


def emit_plans(groups):
    """Source text of nls/nlscnv/uplanes_data.cpp and the byte sizes of its
    arrays."""
    tables = {}
    for group in groups.values():
        for t in group:
            tables[t.name] = t
    by_id = {}
    for base, tid in TABLE_IDS.items():
        by_id[tid] = base
    code_pool, seq_pool = BlockPool(), BlockPool()
    painted, index_pages = {}, {}

    # Only To tables get a committed index: a From table is read only to
    # derive the write sequences, which are committed instead.
    def index_of(name):
        if name not in painted:
            painted[name] = paint(tables[name])
            if name.endswith("ToTable"):
                tid = TABLE_IDS[name[:-len("ToTable")]]
                index_pages[name] = code_pool.pages(painted[name], ROW_PAGES.get(tid, 1))
        return painted[name]

    body, plans, sizes = [], [], {"index": 0, "dispatch": 0, "sequences": 0}
    for sid, group, planes in TABLE_SETS:
        for direction, suffix in ((0, "ToTable"), (1, "FromTable")):
            names = []
            for tid, lo, hi in planes:
                base = by_id[tid]
                if base not in GROUP_TABLES[group]:
                    raise SystemExit("set %d: table 0x%X not in its group" % (sid, tid))
                names.append(base + suffix)
            resolved = [(index_of(n), BYTE_FORMATS[tid & 63], lo, hi)
                        for n, (tid, lo, hi) in zip(names, planes)]
            label = "%s%d" % ("To" if direction == 0 else "From", sid)
            if direction == 0:
                first, steps, ascii_run = read_dispatch(resolved)
                rows = "nullptr"
                if steps:
                    rows = "kSteps" + label
                    body.append("const uReadStep %s[%d][5] = {\n" % (rows, len(steps)))
                    for row in steps:
                        body.append("    {" + "".join("{%d,%d,%d}," % x for x in row) + "},\n")
                    body.append("};\n")
                body.append("const uReadDispatch kDispatch%s = {\n  {" % label)
                for b in range(256):
                    if b % 8 == 0:
                        body.append("\n   ")
                    f = first[b]
                    if len(f) == 4:
                        # the pages of the codes this byte leads, from the
                        # page table of the pair's slot
                        pages = index_pages[names[f[1]]]
                        body.append(" {%d,%d,0x%04X,%d}," % (
                            f[0], f[1], f[2], pages[f[3]] << INDEX_SHIFT))
                    else:
                        body.append(" {%d,%d,0x%04X,0}," % f[:3])
                body.append("\n  },\n  %s};\n" % rows)
                indexes = ", ".join("{kCodePages + %d, kCodeBlocks}" %
                                    (list(index_pages).index(n) * (0x10000 >> INDEX_SHIFT))
                                    for n in names)
                body.append("const uReadPlan kRead%s = {&kDispatch%s, {%s}, %d};\n\n"
                            % (label, label, indexes, ascii_run))
                sizes["dispatch"] += 256 * 8 + len(steps) * 5 * 3
                read, write = "&kRead" + label, "nullptr"
            else:
                w, ascii_run = write_sequences(resolved)
                dense = dense_pages(w)
                pages = seq_pool.pages(w, 1, dense)
                body.append(emit_words("kPages%s" % label, "uint16_t", pages, "%d", 24))
                body.append("const uWritePlan kWrite%s = {{kPages%s, kSequenceBlocks}, %d, %d, %d};\n\n"
                            % (label, label, ascii_run, dense[0], dense[1]))
                sizes["sequences"] += 2 * len(pages)
                read, write = "nullptr", "&kWrite" + label
            tabs = ", ".join(names + ["nullptr"] * (4 - len(names)))
            info = ", ".join(["{0x%X, 0x%02X, 0x%02X}" % p for p in planes] +
                             ["{0, 0xFF, 0}"] * (4 - len(planes)))
            plans.append("    {%d, %d, {%s}, {%s}, %s, %s},\n"
                         % (sid, direction, tabs, info, read, write))
    head = [HEADER,
            "// Committed direct indexes and conversion plans of the table sets\n"
            "// (see nls/nlscnv/uplanes.h); derived from the tables of utbldata_*.cpp.\n\n",
            "#include \"nls/nlscnv/uplanes.h\"\n#include \"nls/nlscnv/utbldata.h\"\n\n",
            "namespace {\n\n"]
    code_words = [x for block in code_pool.order for x in block]
    head.append(emit_words("kCodeBlocks", "uint16_t", code_words, "0x%04X", 12))
    page_words = [x for n in index_pages for x in index_pages[n]]
    head.append(emit_words("kCodePages", "uint16_t", page_words, "%d", 24))
    seq_words = [x for block in seq_pool.order for x in block]
    head.append(emit_words("kSequenceBlocks", "uint32_t", seq_words, "0x%X", 10))
    head.append("\n")
    sizes["index"] = 2 * (len(code_words) + len(page_words))
    sizes["sequences"] += 4 * len(seq_words)
    tail = ["}  // namespace\n\n",
            "extern \"C\" const uCommittedIndex gCommittedIndexes[] = {\n"]
    for n in index_pages:
        tail.append("    {%s, {kCodePages + %d, kCodeBlocks}},\n"
                    % (n, list(index_pages).index(n) * (0x10000 >> INDEX_SHIFT)))
    tail.append("    {nullptr, {nullptr, nullptr}}};\n\n")
    tail.append("extern \"C\" const uCommittedPlan gCommittedPlans[] = {\n")
    tail.extend(plans)
    tail.append("    {0, 0, {nullptr, nullptr, nullptr, nullptr}, "
                "{{0, 0xFF, 0}, {0, 0xFF, 0}, {0, 0xFF, 0}, {0, 0xFF, 0}}, nullptr, nullptr}};\n")
    return "".join(head + body + tail), sizes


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
    plans, sizes = emit_plans(groups)
    write(os.path.join(args.out, "nls", "nlscnv", "uplanes_data.cpp"), plans)
    write(os.path.join(args.out, "tests", "nls", "data", "mapping_sample.txt"),
          "# generated by tools/gen_nls_tables.py; do not edit\n"
          "# table code unicode: a sample of the published mappings (before the\n"
          "# library's own choices are applied)\n" + "\n".join(samples) + "\n")
    for group in ("base", "jpn", "cck", "sb"):
        for t in groups[group]:
            print("%-26s %5d cells %6d words" % (t.name, len(t.cells), len(t.words)))
    print("committed indexes %d bytes, read dispatches %d bytes, write sequences %d bytes"
          % (sizes["index"], sizes["dispatch"], sizes["sequences"]))


if __name__ == "__main__":
    sys.exit(main())
