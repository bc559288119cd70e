#!/usr/bin/python3
"""Runs the Windows test program under Wine and passes only when it says so.

    windows_test_verdict.py WINE_RUN PROGRAM [ARGUMENTS...]

Wine's exit code alone is no verdict: a program that crashed part-way can
end with 0. So the program first lists the tests it has (--gtest_list_tests),
then runs them all beside the local HTTPS servers (https_test_server.py)
and writes its own report (--gtest_output=xml). The run passes only when
the program ended with 0, Wine reported no crash, the report is there and
whole, every test listed ran, and none failed. The last line printed is the
verdict; its first words, "Windows test program:", come from nowhere else,
so a child copy of the program cannot be taken for it.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

VERDICT = "Windows test program:"
# Wine's own line for an exception nothing handled ("wine: Unhandled page
# fault on write access ...", "wine: Unhandled exception 0x...").
CRASH = re.compile(r"^wine: Unhandled .*", re.MULTILINE)
NAMES_SHOWN = 10


def listed_tests(listing):
    """The tests a --gtest_list_tests output names that a whole run runs."""
    tests = []
    suite = None
    for line in listing.splitlines():
        if not line.strip():
            continue
        name = line.split("#", 1)[0].strip()
        if not line.startswith(" "):
            suite = name[:-1] if name.endswith(".") else None
        elif suite is not None and name:
            tests.append(f"{suite}.{name}")
    return [t for t in tests
            if not any(part.startswith("DISABLED_") for part in t.split("."))]


def some(names):
    shown = ", ".join(names[:NAMES_SHOWN])
    return shown + (f" and {len(names) - NAMES_SHOWN} more" if len(names) > NAMES_SHOWN else "")


def judge(listing, report, output, code):
    """(passed, sentence) for a run: the list of tests the program has, its
    XML report (None when it wrote none), what it printed, its exit code."""
    expected = listed_tests(listing)
    if not expected:
        return False, f"{VERDICT} it listed no tests, so nothing can be judged."
    problems = []

    def refused():
        return False, f"{VERDICT} " + "; ".join(problems) + "."

    crash = CRASH.search(output)
    if crash:
        problems.append(f"Wine reported a crash ({crash.group(0).strip()})")
    if code != 0:
        problems.append(f"it ended with code {code}")
    if report is None:
        problems.append("it stopped before its end: it wrote no report")
        return refused()
    try:
        root = ElementTree.fromstring(report)
    except ElementTree.ParseError as error:
        problems.append(f"its report is cut short or damaged ({error})")
        return refused()
    ran = set()
    failed = []
    skipped = 0
    for case in root.iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        if case.get("status") != "run":
            continue
        ran.add(name)
        if case.find("failure") is not None or case.find("error") is not None:
            failed.append(name)
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
    # A failure outside every test (a whole suite's set-up, say).
    outside = len(list(root.iter("failure"))) - sum(
        len(case.findall("failure")) for case in root.iter("testcase"))
    missing = [name for name in expected if name not in ran]
    if missing:
        problems.append(f"its report is short: {len(missing)} of its {len(expected)} tests "
                        f"did not run ({some(missing)})")
    if failed:
        problems.append(f"{len(failed)} {'test' if len(failed) == 1 else 'tests'} failed "
                        f"({some(failed)})")
    if outside > 0:
        problems.append("its report has a failure outside any test")
    if problems:
        return refused()
    count = len(expected)
    text = f"{VERDICT} all {count} tests ran and passed"
    if skipped:
        text += f" ({skipped} skipped)"
    return True, text + "."


def run(command):
    """Runs the command, showing its output as it comes; (output, code)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
    pieces = []
    for line in iter(process.stdout.readline, b""):
        sys.stdout.buffer.write(line)
        sys.stdout.flush()
        pieces.append(line)
    code = process.wait()
    return b"".join(pieces).decode("utf-8", "replace"), code


def windows_path(path):
    """Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    wine_run, program, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
    servers = os.path.join(os.path.dirname(os.path.abspath(__file__)), "https_test_server.py")
    listing = subprocess.run([wine_run, program, "--gtest_list_tests"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory(prefix="tavelin-verdict-") as folder:
        report_path = os.path.join(folder, "report.xml")
        output, code = run([sys.executable, servers, wine_run, program, *arguments,
                            "--gtest_output=xml:" + windows_path(report_path)])
        report = None
        if os.path.isfile(report_path):
            with open(report_path, "rb") as file:
                report = file.read()
    passed, sentence = judge(listing.stdout.decode("utf-8", "replace"), report, output, code)
    print(sentence, flush=True)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
