#!/usr/bin/env python3
"""Writes src/foundation/unicode_tables.cpp from the Unicode Character Database.

Run from the repository's top folder after the unicode-data package changes:
    python3 tools/gen_unicode_tables.py [/usr/share/unicode]
The output is committed, so building the program needs none of these files.
"""

import os
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "foundation",
                   "unicode_tables.cpp")


def ucd_version(name):
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        first = f.readline()
    match = re.search(r"-(\d+\.\d+\.\d+)\.txt", first)
    return match.group(1) if match else "unknown"


def property_points(name, wanted):
    points = set()
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            field, prop = [part.strip() for part in line.split(";")[:2]]
            if prop != wanted:
                continue
            if ".." in field:
                first, last = field.split("..")
                points.update(range(int(first, 16), int(last, 16) + 1))
            else:
                points.add(int(field, 16))
    return points


def unicode_data():
    """Yields (code point, general category, simple lower-case mapping or None)."""
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        pending_first = None
        for line in f:
            fields = line.rstrip("\n").split(";")
            code = int(fields[0], 16)
            name, category, lower = fields[1], fields[2], fields[13]
            if name.endswith(", First>"):
                pending_first = code
                continue
            if name.endswith(", Last>"):
                for c in range(pending_first, code + 1):
                    yield c, category, None
                pending_first = None
                continue
            yield code, category, int(lower, 16) if lower else None


def ranges(points):
    result = []
    for c in sorted(points):
        if result and result[-1][1] == c - 1:
            result[-1][1] = c
        else:
            result.append([c, c])
    return result


def case_runs(mapping):
    """Groups (from, to) pairs into runs sharing one difference, with stride 1
    (a block of capitals) or 2 (capitals and small letters alternating)."""
    runs = []
    for c in sorted(mapping):
        delta = mapping[c] - c
        if runs:
            first, last, run_delta, stride = runs[-1]
            if run_delta == delta:
                if stride == 0 and c - last in (1, 2):
                    runs[-1] = [first, c, delta, c - last]
                    continue
                if stride and c - last == stride:
                    runs[-1][1] = c
                    continue
        runs.append([c, c, delta, 0])
    return [[first, last, delta, stride or 1] for first, last, delta, stride in runs]


def full_lower_case_expansions(simple_lower):
    """The unconditional lower-case mappings of SpecialCasing.txt that the simple
    mapping cannot give (U+0130 becomes i and a combining dot above)."""
    expansions = {}
    with open(os.path.join(UCD, "SpecialCasing.txt"), encoding="utf-8") as f:
        for line in f:
            fields = [part.strip() for part in line.split("#", 1)[0].split(";")]
            if len(fields) < 4 or not fields[0]:
                continue
            if len(fields) > 4 and fields[4]:
                continue  # a language or context condition
            code = int(fields[0], 16)
            lower = [int(part, 16) for part in fields[1].split()]
            if lower != [simple_lower.get(code, code)]:
                expansions[code] = lower
    return expansions
def upper_case_full():
    """Every character whose full upper-case mapping is not itself: the
    unconditional mappings of SpecialCasing.txt over the simple ones."""
    upper = {}
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if fields[12]:
                upper[int(fields[0], 16)] = [int(fields[12], 16)]
    with open(os.path.join(UCD, "SpecialCasing.txt"), encoding="utf-8") as f:
        for line in f:
            fields = [part.strip() for part in line.split("#", 1)[0].split(";")]
            if len(fields) < 4 or (len(fields) > 5 and fields[4]):
                continue  # blank, or only under a condition
            upper[int(fields[0], 16)] = [int(c, 16) for c in fields[3].split()]
    return {c: m for c, m in upper.items() if m != [c]}


def upper_case_full_parts():
    mapping = upper_case_full()
    longest = max(len(m) for m in mapping.values())
    assert longest <= 3, "UpperMapping holds at most three characters"
    parts = ["constexpr UpperMapping upper_case_full_entries[] = {"]
    for c in sorted(mapping):
        chars = ", ".join(f"0x{m:04X}" for m in mapping[c])
        parts.append(f"    {{0x{c:04X}, {{{chars}}}}},")
    parts.append("};")
    parts.append("")
    return parts


def main():
    white_space = property_points("PropList.txt", "White_Space")
    alphabetic = property_points("DerivedCoreProperties.txt", "Alphabetic")
    numeric = set()
    decimal_digit = set()
    control = set()
    lower = {}
    for code, category, lower_code in unicode_data():
        if category == "Cc":
            control.add(code)
        if category in ("Nd", "Nl", "No"):
            numeric.add(code)
        if category == "Nd":
            decimal_digit.add(code)
        if lower_code is not None and lower_code != code:
            lower[code] = lower_code

    lower_expansions = full_lower_case_expansions(lower)

    version = ucd_version("PropList.txt")
    tables = (("white_space", white_space), ("alphabetic", alphabetic), ("numeric", numeric),
              ("decimal_digit", decimal_digit), ("control", control))
    parts = [
        "// Generated by tools/gen_unicode_tables.py from the Unicode Character",
        f"// Database {version}. Do not edit by hand; run the script again instead.",
        "// clang-format off",
        '#include "foundation/unicode_tables.h"',
        "",
        "namespace tavelin::unicode::tables {",
        "",
        "namespace {",
        "",
    ]
    for name, points in tables:
        parts.append(f"constexpr Range {name}_ranges[] = {{")
        for first, last in ranges(points):
            parts.append(f"    {{0x{first:04X}, 0x{last:04X}}},")
        parts.append("};")
        parts.append("")
    parts.append("constexpr CaseRun lower_case_runs[] = {")
    for first, last, delta, stride in case_runs(lower):
        parts.append(f"    {{0x{first:04X}, 0x{last:04X}, {delta}, {stride}}},")
    parts.append("};")
    parts.append("")
    parts.append("constexpr LowerExpansion lower_case_expansion_list[] = {")
    for code in sorted(lower_expansions):
        mapped = lower_expansions[code]
        if len(mapped) > 3:
            raise SystemExit(f"U+{code:04X} lower-cases to more than three characters")
        chars = ", ".join(f"0x{c:04X}" for c in mapped + [0] * (3 - len(mapped)))
        parts.append(f"    {{0x{code:04X}, {{{chars}}}}},")
    parts.append("};")
    parts.append("")
    parts += upper_case_full_parts()
    parts.append("}  // namespace")
    parts.append("")
    parts.append("const std::span<const UpperMapping> upper_case_full{upper_case_full_entries};")
    for name, _ in tables:
        parts.append(f"const std::span<const Range> {name}{{{name}_ranges}};")
    parts.append("const std::span<const CaseRun> lower_case{lower_case_runs};")
    parts.append("const std::span<const LowerExpansion> lower_case_expansions{lower_case_expansion_list};")
    parts.append("")
    parts.append("}  // namespace tavelin::unicode::tables")
    with open(OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
