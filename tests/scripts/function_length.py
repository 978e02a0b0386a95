#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""scripts/check-function-length.py on small C++ files of the test's own: where it draws the
line, what it takes for a function's body, and what it passes over.

    function_length.py PATH-TO-CHECK-FUNCTION-LENGTH
"""
import os
import re
import subprocess
import sys
import tempfile


def function(header, span, inside=""):
    """A function whose body runs span lines from its opening brace to its closing one."""
    filler = ["    x += %d;" % i for i in range(span - 2 - inside.count("\n"))]
    return "%s {\n%s%s\n}\n" % (header, inside, "\n".join(filler))


TRICKY = (
    '    const char* s = "}}} {";\n'
    "    const char c = '}';\n"
    "    const char16_t w = u'{';\n"
    "    const int n = 1'000'000;\n"
    "    // } a closing brace in a comment\n"
    "    /* { and in a block\n"
    "       comment } */\n"
    '    const char* r = R"x(}" } )x";\n'
    "#define OPEN {\n"
)

# name, file text, the (line, length) pairs that must be reported
CASES = [
    ("81 lines are too long, 80 are not",
     function("int a()", 81) + function("int b()", 80),
     [(1, 81)]),
    ("braces in literals, comments and preprocessor lines do not count",
     function("void f()", 81, TRICKY) + function("void g()", 80, TRICKY),
     [(1, 81)]),
    ("a constructor's member initialisers in braces come before its body",
     "namespace n {\nclass K {\n  public:\n"
     + function("    K() : a_{1}, b_(2), c_{3}", 81)
     + function("    K(int) : a_{1}", 80)
     + "    int a_, b_, c_;\n};\n} // namespace n\n",
     [(4, 81)]),
    ("functions in classes and namespaces, and templates",
     "namespace {\nstruct S {\n"
     + function("    template <class T> T f() const noexcept", 82)
     + "};\n"
     + function("auto g() -> int", 81)
     + "} // namespace\n",
     [(3, 82), (86, 81)]),
    ("tables, enumerations and lambdas inside a function are no functions of their own",
     "const int table[] = {\n" + ",\n".join(["    %d" % i for i in range(90)]) + "\n};\n"
     + "enum class E {\n" + ",\n".join(["    V%d" % i for i in range(90)]) + "\n};\n"
     + function("void h()", 80, "    auto l = [] {\n        return 1;\n    };\n"),
     []),
]


def main():
    check = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for number, (name, text, expected) in enumerate(CASES):
            path = os.path.join(folder, "case%d.cpp" % number)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            run = subprocess.run([sys.executable, check, path], capture_output=True, text=True,
                                 timeout=60)
            found = [(int(line), int(length)) for line, length in
                     re.findall(r"^.*?case\d+\.cpp:(\d+): (\d+) lines", run.stdout, re.M)]
            ok = found == expected and (run.returncode != 0) == bool(expected)
            print("%s: %s" % ("PASS" if ok else "FAIL", name))
            if not ok:
                print("  expected %s, found %s, exit %d\n%s%s"
                      % (expected, found, run.returncode, run.stdout, run.stderr))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
