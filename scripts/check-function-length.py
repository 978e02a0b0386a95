#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Fails when a function of src/ has a body longer than 80 lines.

A body runs from the line of its opening brace to the line of its closing brace, both counted.
The scan matches braces outside comments, string and character literals and preprocessor
lines. A brace at namespace or class level opens a function body when the text before it (since
the last ";", "{" or "}" at that level) holds a parameter list and is no namespace, class,
struct, union, enum, extern block or initialiser ("= {"); a constructor's member initialisers
("a{1}, b(2)") are passed over. Lambdas and local classes count as part of the function that
holds them.

Usage: check-function-length.py [FILE...]   (default: every C++ file under src/)
"""
import pathlib
import re
import sys

LIMIT = 80
SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".h.in")


def blank_out(text):
    """The text with comments, literals and preprocessor lines turned into blanks (lines kept)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif (c == "R" and _word_before(text, i) in ("", "u8", "u", "U", "L")
              and re.match(r'R"([^()\\ \t\n]{0,16})\(', text[i:])):
            delim = re.match(r'R"([^()\\ \t\n]{0,16})\(', text[i:]).group(1)
            end = text.find(")" + delim + '"', i)
            end = n if end < 0 else end + len(delim) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            if c == "'" and _word_before(text, i)[:1].isdigit():
                # A digit separator (1'000'000), not a character literal.
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j + 1, n) - i))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _word_before(text, i):
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
        j -= 1
    return text[j:i]


def matching(code, open_at):
    """The index of the brace that closes the one at open_at."""
    depth = 0
    for k in range(open_at, len(code)):
        if code[k] == "{":
            depth += 1
        elif code[k] == "}":
            depth -= 1
            if depth == 0:
                return k
    return len(code) - 1


def strip_templates(header):
    """The header without its template<...> prefixes."""
    header = header.strip()
    while header.startswith("template"):
        rest = header[len("template"):].lstrip()
        if not rest.startswith("<"):
            break
        depth = 0
        for k, ch in enumerate(rest):
            depth += ch == "<"
            depth -= ch == ">"
            if depth == 0:
                header = rest[k + 1:].strip()
                break
        else:
            break
    return header


def kind_of(header):
    """What the brace after header opens: 'scope' (namespace, class...), 'function' or 'data'."""
    h = strip_templates(re.sub(r"\[\[.*?\]\]", " ", header))
    if re.match(r"(inline\s+)?namespace\b", h) or re.match(r'extern\s*$', h):
        return "scope"
    if re.match(r"(typedef\s+)?(class|struct|union|enum)\b", h) and "(" not in h.split(":")[0]:
        return "scope"
    if h.endswith("=") or re.search(r"=\s*$", h) or "(" not in h:
        return "data"
    # An initialiser with a parameter list in it: auto f = [](int) {, T x = T(1) {...
    depth = 0
    for ch in h:
        depth += ch in "(<["
        depth -= ch in ")>]"
        if ch == "=" and depth == 0:
            return "data"
    return "function"


def has_initialisers(header):
    """Whether a constructor's header ends in ": member initialisers" after its parameters."""
    depth, last_close = 0, -1
    for k, ch in enumerate(header):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0 and last_close < 0:
                last_close = k
    if last_close < 0:
        return False
    return re.search(r"(?<!:):(?!:)", header[last_close + 1:]) is not None


def long_functions(path):
    code = blank_out(path.read_text(encoding="utf-8", errors="replace"))
    found = []

    def scan(start, end):
        header_start = start
        k = start
        while k < end:
            ch = code[k]
            if ch in ";}":
                header_start = k + 1
            elif ch == "{":
                header = code[header_start:k]
                kind = kind_of(header)
                if kind == "function" and has_initialisers(header):
                    before = header.rstrip()
                    if before and (before[-1].isalnum() or before[-1] in "_>"):
                        # A member initialiser's brace: a{1}. The body comes after.
                        k = matching(code, k) + 1
                        continue
                close = matching(code, k)
                if kind == "scope":
                    scan(k + 1, close)
                elif kind == "function":
                    first = code.count("\n", 0, k) + 1
                    last = code.count("\n", 0, close) + 1
                    if last - first + 1 > LIMIT:
                        name = re.sub(r"^.*\b(public|protected|private)\s*:(?!:)", "",
                                      " ".join(header.split())).strip()
                        found.append((first, last - first + 1, name))
                k = close
                header_start = close + 1
            k += 1

    scan(0, len(code))
    return found


def main(args):
    root = pathlib.Path(__file__).resolve().parent.parent
    if args:
        files = [pathlib.Path(a) for a in args]
    else:
        files = sorted(p for p in (root / "src").rglob("*") if p.name.endswith(SUFFIXES))
    failures = 0
    for path in files:
        for line, length, name in long_functions(path):
            shown = path.relative_to(root) if path.is_relative_to(root) else path
            print(f"{shown}:{line}: {length} lines (at most {LIMIT}): {name[-100:]}")
            failures += 1
    if failures:
        print(f"check-function-length: {failures} function(s) longer than {LIMIT} lines")
        return 1
    print(f"check-function-length: {len(files)} files, no function longer than {LIMIT} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
