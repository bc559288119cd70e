#!/usr/bin/python3
"""The Windows test run's verdict, judged on small saved samples of runs."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree

import windows_test_verdict  # noqa: E402


def sample(name):
    with open(os.path.join(HERE, "verdict_samples", name), "rb") as file:
        return file.read()


LISTING = sample("listing.txt").decode()
CRASHED = sample("crashed.txt").decode()


class Verdict(unittest.TestCase):
    def test_only_a_whole_clean_run_passes(self):
        # (what, report, output, exit code, passes, words the sentence holds)
        cases = [
            ("a whole run", "whole.xml", "", 0, True,
             ["all 4 tests ran and passed (1 skipped)."]),
            ("a run with a failure", "failed.xml", "", 1, False,
             ["1 test failed (SettingsWindow.AnUnreadableFileIsRefusedWithTheFocusWhereItWas)",
              "ended with code 1"]),
            ("a failure reported with exit code 0", "failed.xml", "", 0, False,
             ["1 test failed"]),
            ("a crash that Wine ended with 0, no report", None, CRASHED, 0, False,
             ["Wine reported a crash (wine: Unhandled page fault on write access",
              "it stopped before its end: it wrote no report"]),
            ("a short run that ended quietly", None, "", 0, False,
             ["it stopped before its end: it wrote no report"]),
            ("a crash after a whole report", "whole.xml", CRASHED, 0, False,
             ["Wine reported a crash"]),
            ("a whole report, then a bad exit code", "whole.xml", "", 5, False,
             ["it ended with code 5"]),
            ("a child copy's report only", "child.xml", "", 0, False,
             ["its report is short: 4 of its 4 tests did not run",
              "FoundationWin32.TwoCopiesSavingFoodLookupsAtOnceKeepEveryOne"]),
            ("a report cut short", "cut.xml", "", 0, False,
             ["its report is cut short or damaged"]),
        ]
        for what, report, output, code, passes, words in cases:
            with self.subTest(what):
                passed, sentence = windows_test_verdict.judge(
                    LISTING, sample(report) if report else None, output, code)
                self.assertEqual(passed, passes, sentence)
                self.assertTrue(sentence.startswith("Windows test program: "), sentence)
                for word in words:
                    self.assertIn(word, sentence)

    def test_a_program_that_lists_nothing_never_passes(self):
        passed, sentence = windows_test_verdict.judge("", sample("whole.xml"), "", 0)
        self.assertFalse(passed)
        self.assertIn("it listed no tests", sentence)

    def test_the_listing_leaves_out_what_a_whole_run_does_not_run(self):
        self.assertEqual(windows_test_verdict.listed_tests(LISTING), [
            "FoundationWin32.TwoCopiesSavingFoodLookupsAtOnceKeepEveryOne",
            "FoundationWin32.CrashLineIsWrittenWithoutWaitingForTheTurnAnotherCopyKeeps",
            "SettingsWindow.AnUnreadableFileIsRefusedWithTheFocusWhereItWas",
            "Sizes/Layout.Fits/0",
        ])


if __name__ == "__main__":
    unittest.main()
